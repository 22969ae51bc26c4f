#pragma once
// What the two operation pickers share: a modeless window over the main
// window's own operations table (moving here moves the main window), a
// search by number or by party, an invoice search that shows the invoice
// beside the picker, and "OK", which hands the operation to the returns
// page. The sales twin TO1 and the purchase twin TR1 add what differs.

#include <memory>
#include <string>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/mainwindow/Formulare.h"
#include "app/mainwindow/Rechnungsanzeige.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DBGrids.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"

class TVDRTable;
class TA1;

namespace mainwindow {

class vorgangsauswahl : public TForm, public formular {
  Q_OBJECT

 public:
  // What the twins differ in besides their invoice search.
  struct seite {
    const char* name;           // the form's name, for its stored geometry
    bool verkauf;               // the sales twin
    const char* vorgang_modus;  // caption of the number mode button
    const char* partner_modus;  // caption of the party mode button
    const char* partner_index;  // the operations' index by party
    const char* partner_feld;   // the operation's party field
    const char* nummer_feld;    // the operation number column
    const char* nummer_titel;   // its title; empty: the field's
    const char* name1, *name2;  // the party's name columns
  };

  ~vorgangsauswahl() override;

  TForm& fenster() override { return *this; }

  // The colour that fills a status block: spalte 0 is "B" (ordered), 1 "L"
  // (delivered), 2 "R" (invoiced); bestellt is the row's "B" state, wert
  // the column's state; schrift the grid's text colour, kept for a state
  // that has no colour.
  static TColor status_farbe(int spalte, int bestellt, int wert, TColor schrift);

  rechnungsanzeige& begleiter() { return *begleiter_; }

  TDBGrid DBGrid1;
  TPanel Panel1;                // search row
  QLabel Label1;                // "Suchen"
  QPushButton SpeedButton1;     // number mode
  QPushButton SpeedButton2;     // party mode
  QLineEdit Edit1;              // search field
  QLabel Label2;                // "Rechung suchen"
  QLineEdit Edit2;              // invoice search field
  TPanel Panel2;                // right-aligned, holds "OK"
  QPushButton OKButton;         // "OK"

 protected:
  vorgangsauswahl(const seite& s, std::unique_ptr<rechnungsanzeige> begleiter);

  // The operations table of the main window's data module.
  TVDRTable& vorgaenge() const;
  // The main window that made the picker (its Tag).
  TA1* hauptfenster() const;
  // Runs the invoice search for the typed text.
  virtual void rechnung_suchen(const std::string& text) = 0;
  // The operation number "OK" writes into the returns page.
  virtual int ok_nummer() const = 0;
  // Positions the operations on operation vorgang as the mode says, fills
  // and shows the invoice beside the picker with caption, and gives the
  // invoice search field the keyboard again.
  void zeige_rechnung(int vorgang, const std::string& caption, const rechnungsanzeige::zeilen& rechnung,
                      const rechnungsanzeige::zeilen& zahlungen);
  // The amount of a stored value at date datum, in that day's currency.
  static std::string betrag(double wert, TDateTime datum);
  // Lays out the search row; the columns follow the grid.
  virtual void layout_search_row();
  void FormResize() override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ModusClick(bool partner);
  void Edit1Change();
  void OKClick();
  void spaltenbreiten();

  const seite& seite_;
  std::unique_ptr<rechnungsanzeige> begleiter_;
  // The picker takes the keyboard back after showing an invoice; that
  // activation keeps the invoice shown.
  bool refocus_pending_ = false;
};

}  // namespace mainwindow
