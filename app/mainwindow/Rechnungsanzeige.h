#pragma once
// The small window beside an operation picker that shows one invoice found
// by its number and the payments made on it. It hides itself as soon as it
// loses the activation.

#include <string>
#include <vector>

#include <QLabel>
#include <QTableWidget>

#include "platform/ui/Forms.h"

namespace mainwindow {

class rechnungsanzeige : public TForm {
  Q_OBJECT

 public:
  using zeilen = std::vector<std::vector<std::string>>;

  rechnungsanzeige(const std::string& name, const std::vector<std::string>& rechnung_titel,
                   const std::vector<std::string>& zahlung_titel, bool always_on_top);

  // Shows the invoice's rows and its payments' rows, as texts.
  void fuelle(const zeilen& rechnung, const zeilen& zahlungen);

  QLabel Label1;         // "Rechnung"
  QTableWidget Rechnung;
  QLabel Label2;         // "Zahlung(en)"
  QTableWidget Zahlungen;

 protected:
  void FormResize() override;
  bool event(QEvent* event) override;
};

}  // namespace mainwindow
