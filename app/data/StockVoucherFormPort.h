#pragma once
// What the data module reaches of the stock-voucher form: whether it is
// open (its global is set while it exists), and emptying the lines the
// user has entered but not saved, so that a deleted voucher's entries are
// never booked. The form implements it; tests fake it
// (app/data/testing/FakePorts.h).

namespace data {

class stock_voucher_form_port {
 public:
  virtual ~stock_voucher_form_port() = default;

  // The form's temporary tables: TMP_PL holds the lines leaving stock (for
  // a production voucher those entering it), TMP_PL2 the lines a
  // conversion brings into stock.
  enum class entered_lines { TMP_PL, TMP_PL2 };
  // Closes, empties and reopens the table.
  virtual void empty(entered_lines table) = 0;
};

}  // namespace data

// The stock-voucher form; null while it is closed.
extern data::stock_voucher_form_port* PL;
