#pragma once
// What the display conversions read of the payment-file and booking-list
// forms: the currency factor and name of the run they show. The DTAUS
// file form (A15), the cheque-submission form (A17) and the booking-list
// form (A24) derive from it and set their global while they are open.

#include <string>

namespace data {

class run_form_port {
 public:
  virtual ~run_form_port() = default;
  double waehrungsfaktor = 1;
  std::string waehrung;
};

}  // namespace data

// Null while the form is closed.
extern data::run_form_port* A15;
extern data::run_form_port* A17;
extern data::run_form_port* A24;
