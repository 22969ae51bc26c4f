// Duplicate and series orders of the sales page: "Dupl." copies the shown
// operation, "Serie" makes one operation per customer found by a key, and
// the document runs go through the operations of the series after copying
// the positions of the first into the others once.

#include <algorithm>
#include <map>

#include <QFontMetrics>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QVBoxLayout>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/CompanyData.h"
#include "app/data/WriteTransaction.h"
#include "app/mainwindow/A1_.h"
#include "app/mainwindow/PickerSql.h"
#include "app/mainwindow/Schrift.h"
#include "app/mainwindow/Serie.h"
#include "engine/access/VDRQuery.h"
#include "platform/rtl/Strings.h"

namespace {

using mainwindow::font_colour;

constexpr const char* kEinzel = "Einzel";
constexpr const char* kKundenliste = "Kundenliste";
// The caption also selects what the button does: KundenlisteClick compares it with the same word,
// so the two must change together.
constexpr const char* kStart = "Start";
constexpr const char* kSchluesselHinweis =
    "Geben Sie einen Schlüssel an und betätigen dann \"Start\" oder betätigen Sie \"Einzel\"";
// The print-default kind whose offset shows sales operation numbers.
constexpr int kVorgangsart = 75;
constexpr int kSpeedButtonRow = 28;

bool editing(const TDataSet& table) { return table.State() == dsEdit || table.State() == dsInsert; }

// The series panel's controls fill the narrow button column.
constexpr int kSerienBreite = 157 - 6;
constexpr int kSerienKnopf = 44;

// The caption broken at its blanks into the lines that fit the button.
void umbrechen(QPushButton& button) {
  // The button must already have its final size, because the room for text is measured from its
  // current contents rectangle.
  QStyleOptionButton option;
  option.initFrom(&button);
  const int room = button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button).width();
  const QFontMetrics metrics(button.font());
  QStringList lines;
  // Fills each line greedily and starts a new one when the next word would not fit. A single word
  // wider than the button gets its own line and is not split, which is why the captions carry
  // hyphens followed by a blank as possible break points.
  for (const QString& word : button.text().split(' ', Qt::SkipEmptyParts)) {
    if (!lines.isEmpty() && metrics.horizontalAdvance(lines.back() + ' ' + word) <= room)
      lines.back() += ' ' + word;
    else
      lines.push_back(word);
  }
  button.setText(lines.join('\n'));
}



}  // namespace

namespace mainwindow {

// Turns the key into an upper-case pattern that matches anywhere in the field, unless the user put
// a wildcard at an end. "abc" becomes "*ABC*", "?b" becomes "?B*", and an empty key becomes a
// single "*". Only the letters a to z are raised; other bytes stay as they are.
std::string serienmuster(std::string_view schluessel) {
  std::string muster(schluessel);
  if (muster.empty() || (muster.front() != '*' && muster.front() != '?')) muster.insert(muster.begin(), '*');
  // back() is valid even for an empty key, since the line above has put at least one character in.
  if (muster.back() != '*' && muster.back() != '?') muster.push_back('*');
  for (char& c : muster)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return muster;
}

}  // namespace mainwindow

// Places the controls of series mode while they are not yet in use. The key field and its caption
// stay hidden until SerieClick lays them over the customer number.
void TA1::build_series_controls() {
  Schluessel.setParent(&Panel11);
  Schluessel.hide();
  SchluesselPanel.setParent(&Panel11);
  SchluesselPanel.SetCaption("Schlüssel");
  SchluesselPanel.hide();
  Serienvorgaenge.setParent(&Serienliste);
  Serienvorgaenge.hide();
  SerienHinweis.setParent(&Panel8);
  SerienHinweis.setText(
      "Name für den Auftrag (wird bei EMails mit PDF-Anhang für die Textvariable GEGENSTAND eingesetzt)");
  SerienHinweis.setWordWrap(true);
  SerienName.setParent(&Panel8);
  SerieDrucken.setParent(&Panel8);
  SerieDrucken.setText("Drucke Rechnung (zweifach) und vermerke Lieferung");
  SerieVersenden.setParent(&Panel8);
  SerieVersenden.setText("Versende Rech- nung als PDF- Anhang und drucke eine Kopie");
  SerieEtiketten.setParent(&Panel8);
  SerieEtiketten.setText("Adressetiketten");
  // The width has to be set before the captions are broken, and the breaking has to be done before
  // the heights are read below.
  for (QPushButton* button : {&SerieDrucken, &SerieVersenden}) {
    button->setStyleSheet("text-align: center;");
    button->resize(kSerienBreite, kSerienKnopf);
    umbrechen(*button);
  }
  int y = 8;
  // Stacks the controls with a gap of 8: the hint at 8, the name at 112, the first button at 141.
  // The button heights come from sizeHint after wrapping, so a caption of many lines gets more
  // than the minimum of 44.
  for (auto [widget, height] : {std::pair<QWidget*, int>{&SerienHinweis, 96}, {&SerienName, 21},
                                {&SerieDrucken, std::max(kSerienKnopf, SerieDrucken.sizeHint().height())},
                                {&SerieVersenden, std::max(kSerienKnopf, SerieVersenden.sizeHint().height())},
                                {&SerieEtiketten, 30}}) {
    widget->setGeometry(6, y, kSerienBreite, height);
    y += height + 8;
  }
}

void TA1::bind_series_events() {
  if (auto* layout = qobject_cast<QVBoxLayout*>(Serienliste.layout())) layout->insertWidget(0, &Serienvorgaenge);
  // Only pressing the button starts series mode; a click that releases it does nothing here.
  connect(&VKSerie, &QPushButton::clicked, this, [this](bool down) {
    ui::guarded([this, down] {
      if (down) SerieClick();
    });
  });
  connect(&Anwenden, &QPushButton::clicked, this, [this] { ui::guarded([this] { AnwendenClick(); }); });
  // Return in the key field does the same as the button captioned "Start".
  connect(&Schluessel, &QLineEdit::returnPressed, this, [this] { ui::guarded([this] { StartClick(); }); });
  connect(&SerieDrucken, &QPushButton::clicked, this, [this] { ui::guarded([this] { SerienlaufClick(1); }); });
  connect(&SerieVersenden, &QPushButton::clicked, this, [this] { ui::guarded([this] { SerienlaufClick(2); }); });
  connect(&SerieEtiketten, &QPushButton::clicked, this, [this] { ui::guarded([this] { AdressetikettClick(); }); });
}

// --- duplicate

void TA1::DuplClick() {
  // Lets the button up again on each way out, also when the copying throws.
  struct released {
    QPushButton& button;
    ~released() { button.setChecked(false); }
  } up{VKDupl};
  duplizieren(mainwindow::seite::verkauf);
}

// --- series mode

void TA1::SerieClick() {
  // Switches the sales page into series mode: a hint replaces Panel3, the key field covers the
  // customer number, and the functions for a single operation are disabled.
  Panel10.setGeometry(Panel3.geometry());
  Panel10.SetCaption(kSchluesselHinweis);
  Panel10.show();
  Panel10.raise();
  Panel3.hide();
  // The button is locked but not released. Its checked state is what LieferungClick, RechnungClick
  // and RechnungLieferungClick test to choose a run over the whole series.
  VKSerie.setEnabled(false);
  Schluessel.setGeometry(DBEdit2.geometry());
  Schluessel.clear();
  Schluessel.show();
  Schluessel.raise();
  SchluesselPanel.setGeometry(LabelKundennr.geometry());
  SchluesselPanel.show();
  SchluesselPanel.raise();
  // From now on KundenlisteClick passes a click on this button to StartClick.
  Kundenliste.setText(kStart);
  Kundenliste.setDefault(true);
  // findChildren also goes through nested panels, so the three controls needed for the key are
  // left out by name.
  for (TPanel* column : {&Panel11, &Panel12, &Panel13})
    for (QWidget* control : column->findChildren<QWidget*>())
      if (control != &Schluessel && control != &SchluesselPanel && control != &Kundenliste) control->setEnabled(false);
  font_colour(DBComboBox2, clGray);
  Panel9.show();
  Panel9.raise();
  Anwenden.setEnabled(false);
  VKDupl.setText(kEinzel);
  VKDupl.setChecked(false);
  DBCtrlGrid1.setEnabled(false);
  for (QWidget* grey : std::initializer_list<QWidget*>{&DBCtrlGrid1, &HeaderControl1, &HeaderControl2})
    font_colour(*grey, clGray);
  for (QPushButton* button : {&VKPlus, &VKMinus, &Auftraege, &Vorheriger, &Naechster, &Letzter, &Loeschen, &Neu})
    button->setEnabled(false);
  for (QPushButton* button : vk_group()) button->setEnabled(false);
  OffeneAusgaenge1->setEnabled(false);
  aufsuchen_schalten();
  Schluessel.setFocus();
}

// Looks up the customers whose frei1 matches the key and hands them over as a list. An empty key
// leaves series mode the way "Einzel" does.
void TA1::StartClick() {
  const std::string key = Trim(Schluessel.text().toStdString());
  if (key.empty()) {
    VKDupl.setChecked(true);
    // With its old caption back, the button opens the customer picker again.
    Kundenliste.setText(kKundenliste);
    EinzelClick();
    return;
  }
  // The key is a value, never SQL: its wildcards become LIKE's in the
  // quoted literal only.
  const std::string sql = "SELECT nr FROM kk WHERE UPPER(frei1) LIKE " +
                          mainwindow::like_literal(mainwindow::serienmuster(Schluessel.text().toStdString())) +
                          " ORDER BY nr";
  Screen->SetCursor(crHourGlass);
  // Restores the cursor on the early return below and when the query fails.
  struct cursor_back {
    ~cursor_back() { Screen->SetCursor(crDefault); }
  } back;
  const std::unique_ptr<TVDRQuery> query = data::company_query(sql);
  query->Open();
  // The numbers are collected before the list is touched, so a key without a match leaves the
  // earlier list standing.
  std::vector<std::string> numbers;
  for (; !query->Eof(); query->Next()) numbers.push_back(query->Fields()[0].AsString());
  if (numbers.empty()) return;
  Serienkunden.clear();
  for (const std::string& number : numbers) Serienkunden.addItem(QString::fromStdString(number));
  // The message carries the number of customers found; its handler continues from there.
  post(ZR_Serienliste, static_cast<std::intptr_t>(numbers.size()));
}

// Creates one sales operation for each selected customer and then switches the page to working on
// the series. With nothing selected, series mode ends as with "Einzel".
void TA1::AnwendenClick() {
  if (B1 == nullptr || C1 == nullptr) return;
  std::vector<std::string> kunden;
  // Only the text before the first blank is the customer number, so a row reading "1042 Name"
  // gives "1042".
  for (int row = 0; row < Serienkunden.count(); ++row)
    if (Serienkunden.item(row)->isSelected())
      kunden.push_back(Serienkunden.item(row)->text().section(' ', 0, 0).toStdString());
  if (kunden.empty()) {
    VKDupl.setChecked(true);
    EinzelClick();
    return;
  }
  {
    // One transaction spans the whole series: if the third customer fails, commit is not reached
    // for the first two either.
    data::write_transaction transaction(C1->transaction_database());
    TVDRTable& vk = B1->VK;
    for (size_t i = 0; i < kunden.size(); ++i) {
      vk.Append();
      // Makes sure the row accepts values even if the table is no longer in an editing state after
      // Append.
      if (!editing(vk)) vk.Edit();
      vk.FieldByName("Kunde").SetAsString(kunden[i]);
      vk.FieldByName("Zahlungsart").SetAsInteger(C1->VKgetZAezwm());
      vk.Post();
      const int nr = vk.FieldByName("Nr").AsInteger();
      // The series is remembered only as its first and last number. serienlauf visits the numbers
      // in between and skips those it cannot find.
      if (i == 0) firstserienauftrag = nr;
      lastserienauftrag = nr;
    }
    transaction.commit();
  }
  serienlauf_knoepfe();
  Serienkunden.setEnabled(false);
  Panel9.hide();
  formset();
  // Stored numbers are shown with the offset added: 42 to 45 with an offset of 1000 reads "1042
  // bis 1045".
  const int offset = C1->getOffset(kVorgangsart);
  Serienvorgaenge.setText(QString::fromUtf8("Vorgänge ") + QString::number(firstserienauftrag + offset) + " bis " +
                          QString::number(lastserienauftrag + offset));
  Serienvorgaenge.show();
  // The first operation is shown because its positions serve as the pattern for the others.
  B1->VK.Locate("Nr", TVariant(firstserienauftrag), {});
  Panel10.hide();
  // The series panel leaves the speed buttons free: "Einzel" ends the run.
  Panel8.setGeometry(0, kSpeedButtonRow, Panel2.width(), Panel2.height() - kSpeedButtonRow);
  Panel8.show();
  Panel8.raise();
}

// Sets each button explicitly on or off, so it can be called again after a run whatever state the
// forms left behind.
void TA1::serienlauf_knoepfe() {
  for (QPushButton* button : {&Auftraege, &Vorheriger, &Naechster, &Letzter, &Neu, &Loeschen, &Angebot,
                              &Bestaetigung, &BestellungVermerken, &Zahlungseingang, &VKVorlageHin})
    button->setEnabled(false);
  for (QPushButton* button : {&Rechnung, &Versandmitteilung, &Lieferung, &RechnungLieferung, &Adressetikett,
                              &VKVorlageZurueck, &VKPlus, &VKMinus})
    button->setEnabled(true);
  OffeneAusgaenge1->setEnabled(false);
  aufsuchen_schalten();
  DBCtrlGrid1.setEnabled(true);
  for (QWidget* black : std::initializer_list<QWidget*>{&DBCtrlGrid1, &HeaderControl1, &HeaderControl2})
    font_colour(*black, clBlack);
}

// Produces the chosen documents for each operation of the series. The positions are multiplied
// first, since the later operations would otherwise have none to print.
void TA1::serienlauf(serienbeleg beleg) {
  multiplicatepos();
  // The messages tell what this run passed over.
  Serienmeldungen.clear();
  Serienmeldungen.hide();
  // Each kind of form is shown until one of its kind is not closed with OK.
  std::map<std::string, bool> zeigen;
  // try_emplace sets the flag to true only on the first use of a form class, so a later operation
  // finds the earlier answer. Delivery and invoice forms have separate flags. The address of a
  // flag stays valid while others are added, because a std::map does not move its elements.
  const auto run = [&](const char* klasse, std::initializer_list<int> usages) {
    auto flag = zeigen.try_emplace(klasse, true).first;
    dokument(klasse, usages, true, &flag->second);
  };
  for (int k = firstserienauftrag; k <= lastserienauftrag; ++k) {
    // A number without an operation is passed over, and the run goes on.
    if (!B1->VK.Locate("Nr", TVariant(k), {})) continue;
    // Done before the forms open, in the same order as in the handlers for a single operation.
    C1->VKaddBestellung(k);
    if (beleg == serienbeleg::lieferung) {
      run(mainwindow::kTK1, {7, 8, 9});
    } else if (beleg == serienbeleg::rechnung) {
      run(mainwindow::kTL1, {10, 11, 12});
    } else if (gleiche_adressen()) {
      run(mainwindow::kTN1, {13, 14, 15});
    } else {
      run(mainwindow::kTK1, {7, 8, 9});
      run(mainwindow::kTL1, {10, 11, 12});
    }
  }
  // Only a pure delivery run goes back to the first operation; the other runs leave the table on
  // the last one they found.
  if (beleg == serienbeleg::lieferung) B1->VK.Locate("Nr", TVariant(firstserienauftrag), {});
  // The form pattern switched the whole group on; the run keeps its own.
  serienlauf_knoepfe();
  VKaktualisiereStatus(true);
}

void TA1::SerienlaufClick(int art) {
  // Sending needs a name for the order. Without one the focus goes to the name field and nothing
  // is started or disabled.
  if (art == 2) {
    if (SerienName.text().isEmpty()) {
      SerienName.setFocus();
      return;
    }
    serienauftrag_name = SerienName.text().toStdString();
  }
  // Stored before the run, which begins inside RechnungLieferungClick below and reaches serienlauf
  // because VKSerie is still down.
  serienauftrag_art = art;
  SerieDrucken.setEnabled(false);
  SerieVersenden.setEnabled(false);
  RechnungLieferungClick();
}

// The run hides the list at its start, so it appears only once there is something to report.
// Scrolling keeps the newest message in view.
void TA1::serienmeldung(const std::string& text) {
  Serienmeldungen.addItem(QString::fromStdString(text));
  Serienmeldungen.show();
  Serienmeldungen.scrollToBottom();
}

void TA1::aufsuchen_schalten() {
  // The window may not be open, and it may have no action button; in both cases there is nothing
  // to switch.
  if (mainwindow::formular* liste = offenes_fenster(mainwindow::kTA37))
    if (QAbstractButton* aufsuchen = liste->aktionsknopf()) aufsuchen->setEnabled(!serienmodus());
}
