#pragma once
// Small purchase rows for the tests of the business rules: operation
// headers, positions, goods receipts and supplier articles, written through
// the company module's own table components.

#include <string>

#include "platform/rtl/DateTime.h"

class TC1;

namespace rules::testing {

// A purchase operation header of the supplier, dated datum; retoure >= 1
// makes it one taken back from a customer.
void add_purchase(TC1& c1, int nr, int lieferant, TDateTime datum, int retoure = 0);
// A position of purchase operation vg; its Index.
int add_purchase_position(TC1& c1, int vg, int uposnr, const std::string& upos, const std::string& artikel,
                          double anzahl, double epreis = 0, int steuer = 1);
void set_purchase_quantity(TC1& c1, int vg, int index, const char* field, double value);
void add_receipt(TC1& c1, int vg, int nr, TDateTime datum);
void add_supplier_article(TC1& c1, int lieferant, const std::string& artikel, double bezug, double lieferzeit);
double supplier_article(TC1& c1, int lieferant, const std::string& artikel, const char* field);
// A field of the purchase tracking row; "-" when the row does not exist.
std::string purchase_tracking(TC1& c1, int vg, int uposnr, const std::string& artikel, const char* field);

}  // namespace rules::testing
