#pragma once
// Small sales rows for the tests and benchmarks of the business rules:
// stock records, operation headers, positions and delivery notes, written
// through the company module's own table components.

#include <string>
#include <vector>

#include "platform/rtl/DateTime.h"

class TC1;
class TVDRTable;

namespace rules::testing {

// A stock record of the article (its master is the key's text before the
// first "*"), kept in stock.
void add_stock(TC1& c1, const std::string& artikel, double bestand);
// A sales operation header; retoure >= 1 makes it a return to a supplier.
void add_operation(TC1& c1, int nr, int retoure = 0);
// A position of operation vg; its Index.
int add_position(TC1& c1, int vg, int uposnr, const std::string& upos, const std::string& artikel, double anzahl,
                 double epreis = 0);
// A position field of operation vg, found by its Index (sales or purchase).
void set_position_field(TVDRTable& positions, int vg, int index, const char* field, double value);
// A document row (delivery note, goods receipt, …) of operation vg.
void add_document(TVDRTable& documents, int vg, int nr, TDateTime datum);
// The quantity the user took into the document being booked.
void set_current_quantity(TC1& c1, int vg, int index, double aktanzahl);
void add_delivery_note(TC1& c1, int vg, int nr, TDateTime datum);
// A counter of the article's stock record.
double stock(TC1& c1, const std::string& artikel, const char* field);
void set_stock(TC1& c1, const std::string& artikel, const char* field, double value);
// A field of the tracking row; "-" when the row does not exist.
std::string tracking(TC1& c1, int vg, int uposnr, const std::string& artikel, const char* field);

// While it lives, a booking's post fails at the stock record of failing:
// its storage place is emptied and made required, the other articles'
// records get one.
class failing_stock_post {
 public:
  failing_stock_post(TC1& c1, const std::vector<std::string>& articles, const std::string& failing);
  ~failing_stock_post();
  failing_stock_post(const failing_stock_post&) = delete;
  failing_stock_post& operator=(const failing_stock_post&) = delete;

 private:
  TC1& c1_;
};

}  // namespace rules::testing
