#pragma once
// TA29 "Bestellungen": one line of the reorder proposal, bound to the
// proposal's current line. The order quantity and the supplier are edited;
// the supplier list offers the article's suppliers.

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "platform/db/DataSource.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/Forms.h"

class TA29 : public TForm {
  Q_OBJECT

 public:
  explicit TA29(TDataSource& lines);
  ~TA29() override;

  QLabel Label1, Label2, Label3, Label4, Label5, Label6;
  TDBText DBText1, DBText2, DBText3, DBText4, DBText5, DBText6;  // article, name, stock, two demands, supplier name
  TDBEdit DBEdit1;  // "Bestellmenge"
  QComboBox Lieferant;
  TDBNavigator DBNavigator1;
  QPushButton BitBtn1;  // "OK"

  // Refills the supplier list when the shown article changed.
  void refresh_suppliers();
  // Takes the chosen supplier into the line (refused silently without party).
  void LieferantChange();

 protected:
  void FormShow() override;

 private:
  TDataSource& lines_;
  std::string shown_article_;
};
