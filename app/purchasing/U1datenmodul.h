#pragma once
// TU1datenmodul: the work table TMP_EK_R of the incoming-invoice form, one
// line per invoiced position and two extra-cost lines. It shows money in
// the currency of a line's date, prices also in the invoice currency of the
// form's fields, and computes the line amount and the document's totals.

#include <map>
#include <string>

#include "engine/access/VDRTable.h"
#include "platform/rtl/DateTime.h"
#include "platform/db/DataSource.h"

class QLineEdit;

class TU1datenmodul {
 public:
  static constexpr const char* kTabelle = "TMP_EK_R";

  // Opens the work table, made when it is missing; a leftover table is
  // opened as it stands.
  TU1datenmodul();
  // Closes and drops the work table.
  ~TU1datenmodul();
  TU1datenmodul(const TU1datenmodul&) = delete;
  TU1datenmodul& operator=(const TU1datenmodul&) = delete;

  TVDRTable TMP_EK_R;
  TDataSource TMP_EK_Rsource;

  // The form's "Umrechnungsfaktor" and "Rechnungswährung"; without them
  // prices show nothing and take no entry.
  void SetForm(const QLineEdit* umrechnungsfaktor, const QLineEdit* waehrung);
  // A line's amount in whole cents of the currency of its day, and its
  // VAT rate.
  struct line_amount {
    double net = 0;
    double rate = 0;
  };
  struct totals {
    double net = 0;
    double vat = 0;
  };
  // The document's net and VAT as printed, with line i1 as own and every
  // other line as stored: the lines' amounts in whole cents, each rate's
  // VAT from that rate's net, in whole cents of the currency of day d.
  totals sumtmp_ek_r(int i1, const line_amount& own, TDateTime d) const;
  // Deletes every line.
  void leeren();
  // The conversion factor of a text: a factor that does not read as a
  // number above 0 counts as 1.
  static double faktor(const std::string& text);

 private:
  void create_fields();
  void TMP_EK_RCalcFields(TDataSet& dataset);
  void remember_line(TDataSet& dataset);
  void forget_line(TDataSet& dataset);
  double factor_of_form() const;

  const QLineEdit* faktor_ = nullptr;
  const QLineEdit* waehrung_ = nullptr;
  static line_amount amount_of(TDataSet& dataset);

  // The stored lines' amounts by line number; kept per change instead of
  // being read again for every shown line.
  std::map<int, line_amount> stored_;
};
