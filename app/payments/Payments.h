#pragma once
// The payment folder's forms, registered by class name at program start.

namespace payments {

void formulare_registrieren();

}  // namespace payments
