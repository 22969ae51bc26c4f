#include "app/payments/Payments.h"

namespace payments {

void formulare_registrieren() {
  // No form of this folder is registered yet; the main window tells the
  // user which window is missing when one is asked for.
}

}  // namespace payments
