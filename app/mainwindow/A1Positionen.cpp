// The sales position grid: its record pop-up with the group delete, the
// arrow keys of its fields, the enter and leave handlers of the grid and of
// its fields, the article picker and the serial-number form it opens; and
// the series customer list that message 1026 fills.

#include <algorithm>
#include <utility>
#include <vector>

#include <QApplication>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/OperationRules.h"
#include "app/data/Sizes_.h"
#include "app/data/WriteTransaction.h"
#include "app/mainwindow/A1_.h"
#include "app/mainwindow/Formulare.h"
#include "app/mainwindow/ListBoxPort.h"
#include "app/mainwindow/Schrift.h"
#include "platform/rtl/Exceptions.h"

namespace {

using mainwindow::font_colour;

constexpr const char* kEinzel = "Einzel";
constexpr const char* kMarkieren = "Markieren Sie die Kunden und betätigen dann \"Anwenden\"";

bool editing(const TDataSet& table) { return table.State() == dsEdit || table.State() == dsInsert; }


bool inside(const QWidget* widget, const QWidget& area) {
  return widget != nullptr && (widget == &area || area.isAncestorOf(widget));
}

}  // namespace

void TA1::bind_position_events() {
  Datensatzhinzufuegen1 = PopupMenu1.addAction(QString::fromUtf8("Datensatz hinzufügen"));
  Datensatzloeschen1 = PopupMenu1.addAction(QString::fromUtf8("Datensatz löschen"));
  Auswahlliste1 = ArtikelPopup.addAction("Auswahlliste");
  connect(Datensatzhinzufuegen1, &QAction::triggered, this,
          [this] { ui::guarded([this] { DatensatzHinzufuegenClick(); }); });
  connect(Datensatzloeschen1, &QAction::triggered, this,
          [this] { ui::guarded([this] { DatensatzLoeschenClick(); }); });
  connect(Auswahlliste1, &QAction::triggered, this, [this] { ui::guarded([this] { AuswahllisteClick(); }); });
  popup_on(DBCtrlGrid1, PopupMenu1);
  popup_on(VKUPos, PopupMenu1);
  popup_on(VKArtikel, ArtikelPopup);
  font_colour(VKArtikel, clTeal);

  // Moves between windows (a dialog opening or closing) are no enter or
  // leave of the grid; only moves inside this window count.
  connect(qApp, &QApplication::focusChanged, this,
          [this](QWidget* old, QWidget* now) { ui::guarded([&] { positionsfokus(old, now); }); });

  auto* layout = new QVBoxLayout(&Serienliste);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(&Serienkunden, 2);
  layout->addWidget(&Serienmeldungen, 1);
  Serienkunden.setSelectionMode(QAbstractItemView::MultiSelection);
  // Read, not chosen from: the lines stay readable while the customers are
  // greyed in a running series.
  Serienmeldungen.setSelectionMode(QAbstractItemView::NoSelection);
  Serienmeldungen.setFocusPolicy(Qt::NoFocus);
  Serienmeldungen.hide();
  VKDupl.setCheckable(true);
  VKSerie.setCheckable(true);
  connect(&VKDupl, &QPushButton::clicked, this, [this] {
    ui::guarded([this] {
      if (serienmodus())
        EinzelClick();
      else
        DuplClick();
    });
  });
}

void TA1::popup_on(QWidget& control, QMenu& menu) {
  control.setContextMenuPolicy(Qt::CustomContextMenu);
  connect(&control, &QWidget::customContextMenuRequested, this, [this, &control, &menu](const QPoint& at) {
    popup_component_ = &control;
    menu.popup(control.mapToGlobal(at));
  });
}

// --- record pop-up

bool TA1::einkaufsraster() const { return popup_component_ == &DBCtrlGrid2 || popup_component_ == &EKUPos; }

void TA1::DatensatzHinzufuegenClick() {
  // The group-label edit belongs to the grid: its records are the grid's.
  TDataSource* source = (einkaufsraster() ? DBCtrlGrid2 : DBCtrlGrid1).DataSource();
  if (source == nullptr || source->DataSet() == nullptr) return;
  source->DataSet()->Append();
}

void TA1::DatensatzLoeschenClick() {
  const bool purchase = einkaufsraster();
  if (B1 == nullptr || !(purchase ? B1->EKPOS : B1->VKPOS).Active()) return;
  TVDRTable& positions = purchase ? B1->EKPOS : B1->VKPOS;
  if ((purchase ? EKUPos : VKUPos).hasFocus()) {
    int& lastuposnr = purchase ? EKlastuposnr : VKlastuposnr;
    lastuposnr = positions.IsEmpty() ? 0 : positions.FieldByName("UPosnr").AsInteger();
    if (positions.State() != dsInsert) gruppe_loeschen(positions, lastuposnr);
    return;
  }
  if (positions.IsEmpty()) return;
  positions.Delete();
}

// Every position of the group goes through the position rules, from the
// first on; one the rules refuse stays. All deletions are one transaction:
// an error part-way takes back the positions already deleted, as a refused
// one has written nothing, and the views are read again before the error
// is shown.
void TA1::gruppe_loeschen(TVDRTable& positions, int uposnr) {
  // The rules refresh the positions after each deletion, which moves the
  // cursor; the group's keys are taken first.
  std::vector<std::pair<TVariant, TVariant>> group;
  positions.DisableControls();
  {
    struct controls_on {
      TDataSet& table;
      ~controls_on() { table.EnableControls(); }
    } on{positions};
    for (positions.First(); !positions.Eof(); positions.Next())
      if (positions.FieldByName("UPosnr").AsInteger() == uposnr)
        group.emplace_back(positions.FieldByName("Nr").Value(), positions.FieldByName("Index").Value());
  }
  try {
    data::write_transaction transaction(C1 != nullptr ? C1->transaction_database() : nullptr);
    for (const auto& [nr, index] : group) {
      if (!positions.Locate("Nr;Index", TVariant::ArrayOf({nr, index}), {})) continue;
      try {
        positions.Delete();
      } catch (const EAbort&) {
        // Refused by the rules, which told the user why.
      }
    }
    transaction.commit();
  } catch (...) {
    try {
      if (positions.State() != dsBrowse) positions.Cancel();
      (&positions == &B1->EKPOS ? B1->EK : B1->VK).Refresh();
      positions.Refresh();
    } catch (...) {
      // The failure of the deletion is the one the user is shown.
    }
    throw;
  }
}

void TA1::AuswahllisteClick() {
  if (popup_component_ != &VKArtikel && popup_component_ != &EKArtikel) return;
  ArtikelauswahlClick();
}

void TA1::SNRClick() {
  if (B1 == nullptr || !B1->VK.Active()) return;
  const int nr = B1->VK.FieldByName("Nr").AsInteger();
  mainwindow::seriennummern_belege belege;
  if (B1->VK.FieldByName("Retoure").AsInteger() <= 0)
    belege.vk = nr;
  else
    belege.er = nr;
  seriennummern(B1->VKPOS.FieldByName("Artikel").AsString(), belege);
}

void TA1::EKSNRClick() {
  if (B1 == nullptr || !B1->EK.Active()) return;
  const int nr = B1->EK.FieldByName("Nr").AsInteger();
  mainwindow::seriennummern_belege belege;
  if (B1->EK.FieldByName("Retoure").AsInteger() <= 0)
    belege.ek = nr;
  else
    belege.vr = nr;
  seriennummern(B1->EKPOS.FieldByName("Artikel").AsString(), belege);
}

void TA1::seriennummern(const std::string& artikel, const mainwindow::seriennummern_belege& belege) {
  std::unique_ptr<mainwindow::seriennummern_formular> form =
      mainwindow::erzeuge_formular<mainwindow::seriennummern_formular>(mainwindow::kTA41);
  if (!form) return;
  if (Sizes != nullptr) Sizes->sset(form->fenster());
  form->setze(artikel, belege);
  form->fenster().ShowModal();
  if (Sizes != nullptr) Sizes->sstore(form->fenster());
}

// --- enter and leave

// The fields are those of the grid's column lists, all but the
// serial-number panel.
bool TA1::positionsfeld(const QWidget* widget, bool* upper) const {
  if (widget == nullptr || widget == &VKSNR) return false;
  const bool in_upper = std::find(HSub1.begin(), HSub1.end(), widget) != HSub1.end();
  if (upper != nullptr) *upper = in_upper;
  return in_upper || std::find(HSub2.begin(), HSub2.end(), widget) != HSub2.end();
}

void TA1::positionsfokus(QWidget* old, QWidget* now) {
  if (old == nullptr || now == nullptr || old->window() != this || now->window() != this) return;
  const bool was_in = inside(old, DBCtrlGrid1);
  const bool is_in = inside(now, DBCtrlGrid1);
  if (positionsfeld(old)) positionsfeld_verlassen(*old);
  if (was_in && !is_in) DBCtrlGrid1Exit();
  if (!was_in && is_in) DBCtrlGrid1Enter();
  // The grid's enter may have sent the focus on to the article number,
  // whose own enter has run then.
  if (positionsfeld(now) && now->hasFocus()) positionsfeld_betreten(*now);
}

void TA1::DBCtrlGrid1Enter() {
  if (B1 == nullptr || !B1->VK.Active() || !B1->VKPOS.Active()) return;
  if (B1->VK.IsEmpty()) B1->VK.Append();
  if (B1->VKPOS.IsEmpty()) B1->VKPOS.Append();
  const QWidget* focused = focusWidget();
  if (focused != &VKGPreis && positionsfeld(focused)) return;
  VKArtikel.setFocus();
}

// A position only entered, never typed into, stays unstored as a new row
// the next move drops; one with an entry is stored.
void TA1::DBCtrlGrid1Exit() {
  if (B1 != nullptr && editing(B1->VKPOS) && B1->VKPOS.Modified()) B1->VKPOS.Post();
}

// The header above the field follows the focus by itself (eventFilter).
void TA1::positionsfeld_betreten(QWidget& field) {
  font_colour(field, clNavy);
  if (auto* edit = dynamic_cast<QLineEdit*>(&field)) edit->selectAll();
}

void TA1::positionsfeld_verlassen(QWidget& field) {
  if (exiter) {
    exiter = false;
    return;
  }
  bool upper = true;
  positionsfeld(&field, &upper);
  font_colour(field, &field == &VKArtikel ? clTeal : clBlack);
  post(ZR_RefreshVK);
  if (upper && B1 != nullptr) B1->fbc.clear();
}

// --- arrow keys and typing

void TA1::leeren_artikel_ersetzen(QLineEdit& artikel, const QKeyEvent& key) {
  const QString typed = key.text();
  if (typed.isEmpty() || !typed.front().isPrint()) return;
  // The empty article is the position's default, not what the person typed.
  if (artikel.text().toStdString() != data::no_article || artikel.selectedText() == artikel.text()) return;
  artikel.selectAll();
}

bool TA1::PositionKeyDown(int key, TVDRTable& positions, QWidget& artikel) {
  if ((key != Qt::Key_Down && key != Qt::Key_Up) || !positions.Active()) return false;
  if (key == Qt::Key_Up) {
    positions.Prior();
    return true;
  }
  positions.Next();
  if (positions.Eof()) {
    positions.Append();
    artikel.setFocus();
  }
  return true;
}

// --- series customer list

bool TA1::serienmodus() const { return VKDupl.text() == kEinzel; }

void TA1::ZR_Serienliste_(TMessage& message) {
  // Only a series run lists customers; a single operation ignores the count.
  if (!serienmodus()) return;
  Screen->SetCursor(crDefault);
  if (message.LParam < 1) {
    if (Panel10.isHidden()) return;
    Panel10.hide();
    EinzelClick();
    VKSerie.setChecked(false);
    return;
  }
  if (C1 != nullptr) {
    mainwindow::list_box_port liste(Serienkunden);
    C1->addkundendata(liste);
  }
  Serienliste.show();
  Serienliste.raise();
  Panel9.show();
  Panel9.raise();
  for (QPushButton* button : {&Angebot, &Bestaetigung, &BestellungVermerken, &Lieferung, &Rechnung,
                              &Versandmitteilung, &RechnungLieferung, &Adressetikett, &Zahlungseingang,
                              &VKVorlageHin, &VKVorlageZurueck, &VKPlus, &VKMinus})
    button->setEnabled(false);
  DBCtrlGrid1.setEnabled(false);
  for (QWidget* grey : std::initializer_list<QWidget*>{&DBCtrlGrid1, &HeaderControl1, &HeaderControl2})
    font_colour(*grey, clGray);
  Anwenden.setEnabled(true);
  OffeneAusgaenge1->setEnabled(true);
  VKDupl.setText(kEinzel);
  Panel10.SetCaption(kMarkieren);
  Adressetikett.setEnabled(true);
  aufsuchen_schalten();
}

void TA1::EinzelClick() {
  serienauftrag_name.clear();
  serienauftrag_art = 0;
  Panel10.hide();
  Panel3.show();
  ismultiplicated = false;
  VKSerie.setEnabled(true);
  Kundenliste.setText("Kundenliste");
  Kundenliste.show();
  Serienliste.hide();
  Panel9.hide();
  firstserienauftrag = 0;
  lastserienauftrag = 0;
  for (QPushButton* button : {&Auftraege, &Vorheriger, &Naechster, &Letzter, &Neu, &Loeschen, &Angebot,
                              &Bestaetigung, &BestellungVermerken, &Lieferung, &Adressetikett, &Rechnung,
                              &Versandmitteilung, &RechnungLieferung, &Zahlungseingang, &VKVorlageHin,
                              &VKVorlageZurueck, &VKPlus, &VKMinus, &Anwenden})
    button->setEnabled(true);
  OffeneAusgaenge1->setEnabled(true);
  DBCtrlGrid1.setEnabled(true);
  for (QWidget* black : std::initializer_list<QWidget*>{&DBCtrlGrid1, &HeaderControl1, &HeaderControl2})
    font_colour(*black, clBlack);
  for (TPanel* column : {&Panel11, &Panel12, &Panel13})
    for (QWidget* control : column->findChildren<QWidget*>()) control->setEnabled(true);
  font_colour(DBComboBox2, clBlack);
  VKDupl.setText("Dupl.");
  VKDupl.setChecked(false);
  VKSerie.setChecked(false);
  Panel8.hide();
  Schluessel.hide();
  SchluesselPanel.hide();
  Kundenliste.setDefault(false);
  Serienvorgaenge.hide();
  Serienkunden.setEnabled(true);
  Serienmeldungen.clear();
  Serienmeldungen.hide();
  SerieDrucken.setEnabled(true);
  SerieVersenden.setEnabled(true);
  aufsuchen_schalten();
}
