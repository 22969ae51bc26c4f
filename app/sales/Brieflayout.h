#pragma once
// The pages the offer and the order confirmation share: letterhead without
// footer, the address (by fax when asked), title, customer line, salutation,
// opening text, the position table with group titles closed by their
// subtotals in brackets, closing text and the page change. Each document
// adds its columns and cells, its totals and what follows the closing text.

#include <string>
#include <vector>

#include "app/report/DocumentTable.h"
#include "app/report/RptWorks.h"
#include "platform/rtl/DateTime.h"

struct brief_position {
  int index = 0;
  int uposnr = 0;
  std::string upos, artikel, einheit, bezeichnung;
  double anzahl = 0, lpreis = 0, epreis = 0, rabatt = 0;
  int steuer = 0;
};

// The customer's reference on the customer line: a number and a date, with
// the words before them (word numbers of the document's word kind).
struct brief_bezug {
  std::string nummer;
  TDateTime datum = 0;
  int wort_nummer = 0, wort_vom = 0, wort_nur_datum = 0;
};

class brieflayout {
 public:
  brieflayout(TReportWorks& rw, int sprache, int wortart);
  virtual ~brieflayout() = default;
  brieflayout(const brieflayout&) = delete;
  brieflayout& operator=(const brieflayout&) = delete;

  // The whole document on rw's destination; StartDoc to EndDoc.
  void draw();

 protected:
  // --- what each document states
  virtual TDateTime datum() const = 0;
  virtual int mode() const = 0;
  // The address is the customer's fax (the caller knows the destination).
  virtual bool fax() const = 0;
  virtual bool beschreibung() const = 0;
  virtual std::vector<report::table_column> columns() const = 0;
  // The cell of a column the frame does not fill (codes above 5).
  virtual std::string cell(int code, const brief_position& p) const = 0;
  // The total column's code (0: none) and a position's amount in it.
  virtual int total_code() const = 0;
  virtual double amount(const brief_position& p) const = 0;
  virtual std::string title() const = 0;
  virtual int kunde_wort() const = 0;
  virtual brief_bezug bezug() const = 0;
  virtual std::string eroeffnung() = 0;
  virtual double eroeffnung_oben() const = 0;
  virtual double eroeffnung_grenze() const = 0;
  virtual double kopf_abstand() const = 0;
  virtual int weiter_wort() const = 0;
  virtual std::string continuation(int page) const = 0;
  // After the last position (and its title's subtotal).
  virtual void totals() = 0;
  // From the closing text to the end.
  virtual void schluss() = 0;

  // --- the frame's parts the documents use
  std::string tx(int n) const;
  void np();
  // The closing text from y + 1, a page change first when it does not fit
  // above 26; y below it + 0.5.
  void closing_text(const std::string& text);
  // A rule over the total column at y.
  void total_rule();
  void in_total_column(const std::string& text);
  // The text wrapped at 1.5 on 16 cm from y down to limit; y below it.
  std::string wrapped(const std::string& text, double limit);

  TReportWorks& rw_;
  const int spr_;
  const int wortart_;
  const int vg_;
  const int kunde_;
  report::position_table table_;
  double y_ = 0;
  double footer_top_ = 27;
  double grand_total_ = 0;

 private:
  void address();
  void customer_line();
  void opening_text();
  void rows(const std::vector<brief_position>& positions);
  void subtotal();
  std::string frame_cell(int code, const brief_position& p, const std::string& nummer) const;
  double page_limit() const { return total_code() != 0 ? 23 : 25; }

  double subtotal_ = 0;
};

// The positions of the operation in their printed order (by group number).
std::vector<brief_position> read_brief_positions(int vg);
