// The purchase page, the twin of the sales page: its header fields and
// their labels by the kind of operation, the date rules, the document
// buttons with the purchase forms of later folders, "Duplizieren" with the
// copy of the purchase positions, and the delete.

#include <tuple>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/FieldCodes.h"
#include "app/mainwindow/A1_.h"
#include "app/mainwindow/Anzeige.h"
#include "app/mainwindow/F1_.h"
#include "app/mainwindow/FocusHook.h"
#include "platform/rtl/DateTime.h"
#include "platform/ui/Dialogs.h"

namespace {

constexpr const char* kDarfNicht = "Der Vorgang darf nicht gelöscht werden, weil sich Buchungen darauf beziehen!";
// An unfinished sentence: EKLoeschenClick appends the number of the sales operation and the
// closing verb.
constexpr const char* kRetourenVorhanden =
    "Der Vorgang darf nicht gelöscht werden, weil sich Retouren darauf beziehen. Sie müssen zunächst den "
    "Vorgang (Ausgang) Nr.";
constexpr const char* kLoeschenFrage =
    "Wollen Sie diesen Vorgang und alle darauf bezogenen Lieferungen, Rechnungen und Bestandsänderungen "
    "wirklich löschen?";
constexpr const char* kNichtAenderbar = "Feldinhalt kann nicht geändert werden";
// The print-default kind whose offset shows sales operation numbers.
constexpr int kVorgangsart = 75;

const char* const kLSteuerItems[] = {"Inland", "EU-Erwerb", "Ausland", "§19(1),privat", "§24", "§13b"};

// Asked before Edit, so that a record already being edited or inserted simply goes on.
bool editing(const TDataSet& table) { return table.State() == dsEdit || table.State() == dsInsert; }

// The parent comes first because the geometry counts from its corner. setParent also hides the
// widget, so this belongs before the panel is shown; a widget moved later needs its own show().
void place(QWidget& widget, QWidget& parent, int left, int top, int width, int height) {
  widget.setParent(&parent);
  widget.setGeometry(left, top, width, height);
}

// The parent owns the label and deletes it; the pointer returned serves to set the buddy.
QLabel* label(const char* text, QWidget& parent, int left, int top, int width) {
  auto* result = new QLabel(QString::fromUtf8(text), &parent);
  result->setGeometry(left, top, width, 16);
  return result;
}


}  // namespace

// Lays the controls out in fixed pixels, panel by panel, with x and y as running positions. It
// needs no data: binding to the tables is left to bind_purchase_events.
void TA1::build_purchase_fields() {
  // head row
  place(DBEditEKNr, Panel24, 76, 6, 70, 21);
  DBEditEKNr.SetReadOnly(true);
  DBEditEKNr.setToolTip(QString::fromUtf8(kNichtAenderbar));
  int x = 152;
  for (QLabel* letter : {&EKStatusB, &EKStatusL, &EKStatusR}) {
    place(*letter, Panel24, x, 7, 18, 19);
    letter->setAlignment(Qt::AlignCenter);
    // Without this a label lets its panel's background show through instead of its own colour.
    letter->setAutoFillBackground(true);
    x += 20;
  }
  EKStatusB.setText("B");
  EKStatusL.setText("L");
  EKStatusR.setText("R");
  x = 220;
  // Each button starts two pixels after the one before: 220, then 220 + 70 + 2 = 292, 319, 346,
  // 373 and 435.
  for (auto [button, text, width] :
       {std::tuple<QPushButton*, const char*, int>{&EKAuftraege, "Aufträge", 70}, {&EKVorheriger, "<", 25},
        {&EKNaechster, ">", 25}, {&EKLetzter, ">|", 25}, {&EKNeu, "Neu", 60}, {&EKLoeschen, "Löschen", 60}}) {
    button->setText(QString::fromUtf8(text));
    place(*button, Panel24, x, 5, width, 23);
    x += width + 2;
  }

  // supplier area
  place(LabelLieferant, Panel25, 4, 7, 124, 16);
  LabelLieferant.setBuddy(&DBEdit101);
  place(DBEdit101, Panel25, 130, 4, 60, 21);
  Lieferanten.setText("Lieferanten");
  place(Lieferanten, Panel25, 192, 3, 90, 23);
  int y = 30;
  for (TDBEdit* edit : {&DBEdit102, &DBEdit103, &DBEdit104, &DBEdit105}) {
    place(*edit, Panel25, 4, y, 278, 21);
    y += 27;
  }
  label("Steuer", Panel25, 300, 7, 100)->setBuddy(&DBComboBox101);
  place(DBComboBox101, Panel25, 402, 4, 130, 21);
  label("USt-Id-Nummer", Panel25, 300, 35, 100)->setBuddy(&DBEdit106);
  place(DBEdit106, Panel25, 402, 32, 130, 21);

  // date row
  x = 4;
  // Three pairs of label and field, 240 pixels apart: labels at 4, 244 and 484, each field 98
  // further right.
  for (auto [caption, edit] : {std::pair{&LabelEKDatum, &DBEdit107}, {&LabelEKBesteller, &DBEdit108},
                               {&LabelEKAngebot, &DBEdit109}}) {
    place(*caption, Panel26, x, 8, 96, 16);
    caption->setBuddy(edit);
    place(*edit, Panel26, x + 98, 5, 120, 21);
    x += 240;
  }
  // Lies exactly on top of DBEdit109, as EKbeschriftung shows just one of the two. The geometry is
  // copied, so this has to come after the loop that places DBEdit109.
  place(DBEditEKRetoure, Panel26, DBEdit109.x(), DBEdit109.y(), DBEdit109.width(), DBEdit109.height());
  DBEditEKRetoure.hide();
  // A company without purchase operations shows the page captioned too.
  EKbeschriftung(false);

  // button column and bottom strip
  Duplizieren.setText("Duplizieren");
  place(Duplizieren, Panel22, 6, 2, 135, 24);
  x = 4;
  for (QWidget* widget : std::initializer_list<QWidget*>{&EKVersandart, &EKVersandkosten, &EKVerpackung}) {
    place(*widget, Panel23, x, 24, 100, 21);
    x += 106;
  }
  place(EKKostenstelle, Panel23, 428, 24, 100, 21);
  y = 2;
  for (auto [caption, edit] : {std::pair{"Gesamt netto", &EKGesamtNetto}, {"Umsatzsteuer", &EKUmsatzsteuer},
                               {"Gesamt brutto", &EKGesamtBrutto}}) {
    label(caption, Panel23, 560, y + 3, 90)->setBuddy(edit);
    place(*edit, Panel23, 652, y, 90, 21);
    // The totals are for reading only; the user cannot type over them.
    edit->SetReadOnly(true);
    y += 24;
  }
}

// Connects the controls to the purchase tables and the buttons to their handlers. Without B1 the
// data part is left out but the buttons are still connected, which is why the handlers that use B1
// test it themselves.
void TA1::bind_purchase_events() {
  DBComboBox101.SetItems(std::vector<std::string>(std::begin(kLSteuerItems), std::end(kLSteuerItems)));
  if (B1 != nullptr) {
    // All header fields hang on the one source EKsource, so a move in EK changes them together.
    for (auto [control, field] : std::initializer_list<std::pair<ui::FieldControl*, const char*>>{
             {&DBEditEKNr, "Nr"}, {&DBEdit101, "Lieferant"}, {&DBEdit102, "LName1"}, {&DBEdit103, "LName2"},
             {&DBEdit104, "LStrasse"}, {&DBEdit105, "LPlzOrt"}, {&DBComboBox101, "LSteuer"},
             {&DBEdit106, "LUstIdNr"}, {&DBEdit107, "Datum"}, {&DBEdit108, "Besteller"}, {&DBEdit109, "Angebot"},
             {&DBEditEKRetoure, "Retoure"}, {&EKVersandkosten, "VK"}, {&EKVerpackung, "VPK"},
             {&EKKostenstelle, "KS"}, {&EKGesamtNetto, "Gesamtnetto"}, {&EKUmsatzsteuer, "GesamtUst"},
             {&EKGesamtBrutto, "Gesamtbrutto"}}) {
      control->SetDataSource(&B1->EKsource);
      control->SetDataField(field);
    }
    // The two boxes use two sources: the list comes from its own table, while the Index of the
    // chosen row belongs to field VA or ZA of the operation. The user sees Name.
    for (auto [box, list, field] : {std::tuple{&EKVersandart, &B1->IVAsource, "VA"},
                                    {&Zahlungswunsch, &B1->IZAsource, "ZA"}}) {
      box->SetListSource(list);
      box->SetKeyField("Index");
      box->SetListField("Name");
      box->SetDataSource(&B1->EKsource);
      box->SetDataField(field);
    }
    DBCtrlGrid2.SetDataSource(&B1->EKPOSsource);
    for (auto [control, field] : std::initializer_list<std::pair<ui::FieldControl*, const char*>>{
             {&EKUPos, "UPos"}, {&EKArtikel, "Artikel"}, {&EKBestell, "Bestell"}, {&EKAnzahl, "Anzahl"},
             {&EKEinheit, "Einheit"}, {&EKBezeichnung, "Bezeichnung"}, {&EKLpreis, "LPreis"},
             {&EKRabatt, "Rabatt"}, {&EKEpreis, "EPreis"}, {&EKGPreis, "GPreis"}, {&EKSteuer, "Steuer"}}) {
      control->SetDataSource(&B1->EKPOSsource);
      control->SetDataField(field);
    }
    // A null field means that the record as a whole changed, such as after a move; edits of a
    // single field do not reach EKChange.
    B1->EKsource.OnDataChange = [this](TDataSource&, TField* field) {
      if (field == nullptr) ui::guarded([this] { EKChange(); });
    };
  }
  // Delivery terms do not set a default shipping cost here; they refresh.
  const auto refresh = [this] { post(data::main_window_port::ZR_RefreshEK); };
  // The activated signal comes from a choice by the user, not from setting the box in code, so
  // showing another record posts no refresh. The lambda copies refresh, a local that is gone when
  // the signal arrives.
  connect(&EKVersandart, &QComboBox::activated, this, [refresh](int) { refresh(); });
  DBComboBox101.OnClick = refresh;
  // The cost fields refresh on leaving, when the entry is finished, not at each key. The hooks are
  // kept in focus_hooks_, which owns them.
  focus_hooks_.push_back(std::make_unique<mainwindow::focus_hook>(EKVersandkosten, QEvent::FocusOut, refresh));
  focus_hooks_.push_back(std::make_unique<mainwindow::focus_hook>(EKVerpackung, QEvent::FocusOut, refresh));
  focus_hooks_.push_back(
      std::make_unique<mainwindow::focus_hook>(DBEdit107, QEvent::FocusIn, [this] { EKDatumEnter(); }));
  focus_hooks_.push_back(
      std::make_unique<mainwindow::focus_hook>(DBEdit109, QEvent::FocusIn, [this] { EKAngebotEnter(); }));

  // The handlers are captured by value because the connections outlive this loop. Each click runs
  // through ui::guarded, so a new button belongs in this table rather than in a connect of its
  // own.
  for (auto [button, handler] : std::initializer_list<std::pair<QPushButton*, void (TA1::*)()>>{
           {&Bestellung, &TA1::BestellungClick},
           {&Bestaetigungseingang, &TA1::BestaetigungseingangClick},
           {&Lieferungseingang, &TA1::LieferungseingangClick},
           {&Rechnungseingang, &TA1::RechnungseingangClick},
           {&GutschriftErteilen, &TA1::GutschriftErteilenClick},
           {&Zahlung, &TA1::ZahlungClick},
           {&Duplizieren, &TA1::DuplizierenClick},
           {&Lieferanten, &TA1::LieferantenClick},
           {&EKLoeschen, &TA1::EKLoeschenClick},
           {&EKNeu, &TA1::EKNeuClick}})
    connect(button, &QPushButton::clicked, this, [this, handler] { ui::guarded([&] { (this->*handler)(); }); });
  connect(&EKAuftraege, &QPushButton::clicked, this, [this] { ui::guarded([this] { zeige_fenster(mainwindow::kTR1); }); });
  for (auto [button, move] : std::initializer_list<std::pair<QPushButton*, void (TDataSet::*)()>>{
           {&EKVorheriger, &TDataSet::Prior}, {&EKNaechster, &TDataSet::Next}, {&EKLetzter, &TDataSet::Last}})
    connect(button, &QPushButton::clicked, this, [this, move] { ui::guarded([&] { EKNavigiereClick(move); }); });
  // From here on the events of these two controls pass through this form's eventFilter before the
  // controls get them.
  DBEdit101.installEventFilter(this);
  EKNeu.installEventFilter(this);
  bind_purchase_grid();
}

// --- the shown operation

void TA1::EKChange() {
  if (B1 == nullptr || !B1->EK.Active()) return;
  const TField& nr = B1->EK.FieldByName("Nr");
  // Minus one stands for a record without a number, so a new record also counts as a change from
  // the one shown before.
  const int shown = nr.IsNull() ? -1 : nr.AsInteger();
  // Data changes also arrive for the operation already shown, for instance after a refresh.
  // Stopping here keeps EKsperreaufgehoben as it is until another number appears; without it, a
  // lifted lock would be lost at the next refresh.
  if (shown == shown_purchase_) return;
  shown_purchase_ = shown;
  EKsperreaufgehoben = false;
  // Must not refresh: this runs inside the data change of EK, and a refresh would set off another
  // one.
  EKaktualisierestatus(false);
  // A record being inserted has no number yet.
  if (nr.IsNull()) return;
  const bool ret = B1->EK.FieldByName("Retoure").AsInteger() != 0;
  EKbeschriftung(ret);
  // These actions are closed to returns and open again as soon as an ordinary purchase is shown.
  for (QPushButton* button : {&Duplizieren, &Bestellung, &Bestaetigungseingang, &EKVorlageHin, &EKVorlageZurueck})
    button->setEnabled(!ret);
}

// Only captions and visibility change, not the bindings: for a return, DBEdit108 still writes to
// the field Besteller, which then holds the other side's return number. The two fields at the
// right share one place, so their visibility must stay opposite.
void TA1::EKbeschriftung(bool ret) {
  LabelLieferant.setText(ret ? "Kundennr." : "Lieferantennummer");
  LabelEKDatum.setText(ret ? "Annahmedatum" : "Bestelldatum");
  LabelEKBesteller.setText(ret ? "fremde Ret.Nr." : "Besteller");
  LabelEKAngebot.setText(ret ? "Retoure Nr." : "Angebot vom");
  DBEditEKRetoure.setVisible(ret);
  DBEdit109.setVisible(!ret);
}

// Colours the letters B, L and R from the fields bestellt, geliefert and berechnet. Handlers that
// have just worked on a document pass true to read the record anew; EKChange passes false, as its
// record is the current one.
void TA1::EKaktualisierestatus(bool refresh) {
  if (B1 == nullptr || !B1->EK.Active()) return;
  if (refresh) B1->EK.Refresh();
  colour_status(EKStatusB, EKStatusL, EKStatusR, B1->EK.FieldByName("bestellt").AsInteger(),
                B1->EK.FieldByName("geliefert").AsInteger(), B1->EK.FieldByName("berechnet").AsInteger());
}

// Entering an empty date field fills in the present time; a date already there is kept. The record
// stays in edit state, since nothing is posted here.
void TA1::EKDatumEnter() {
  if (B1 == nullptr || !B1->EK.Active() || B1->EK.IsEmpty() || !DBEdit107.text().isEmpty()) return;
  if (!editing(B1->EK)) B1->EK.Edit();
  B1->EK.FieldByName("Datum").SetAsDateTime(Now());
}

void TA1::EKAngebotEnter() {
  if (B1 == nullptr || !B1->EK.Active() || B1->EK.IsEmpty() || !DBEdit109.text().isEmpty()) return;
  if (!editing(B1->EK)) B1->EK.Edit();
  const TDateTime datum = B1->EK.FieldByName("Datum").AsDateTime();
  const TDateTime now = Now();
  // The order date is proposed if it is set and already past, otherwise the present time. On 10
  // May an order date of 3 May gives 3 May, while one of 12 May, or none, gives 10 May.
  B1->EK.FieldByName("Angebot").SetAsDateTime(datum > 0 && datum < now ? datum : now);
}

// The step comes in as a pointer to a dataset method, so one handler serves back, forward and
// last. The focus then goes to the supplier number.
void TA1::EKNavigiereClick(void (TDataSet::*move)()) {
  if (B1 == nullptr || !B1->EK.Active()) return;
  (B1->EK.*move)();
  DBEdit101.setFocus();
}

void TA1::EKNeuClick() {
  if (B1 == nullptr || !B1->EK.Active()) return;
  // Lives until the end of the method and so spans both the append and the change of focus.
  const mainwindow::anzeige_aus off(B1->EK);
  B1->EK.Append();
  DBEdit101.setFocus();
}

// --- document buttons

bool TA1::EKpositionscheck() const {
  // The order matters: the pointer and the open table are tested before a field is read. An
  // operation passes with a number above zero and at least one position.
  return B1 != nullptr && B1->EK.Active() && B1->EK.FieldByName("Nr").AsInteger() > 0 && !B1->EKPOS.IsEmpty();
}

// Hands the purchase page's own button group and lock flag to belegformular; the callers differ in
// form class, usages and whether the lock may be lifted.
void TA1::EKdokument(const std::string& klasse, std::initializer_list<int> usages, bool lift_lock) {
  belegformular(&TA1::EKBTNS, EKsperreaufgehoben, klasse, usages, lift_lock, nullptr);
}

void TA1::BestellungClick() {
  // Cleared ahead of the check, so an earlier lifted lock ends even if no form opens.
  EKsperreaufgehoben = false;
  if (!EKpositionscheck()) return;
  EKdokument(mainwindow::kTQ1, {21, 22, 23}, false);
  EKaktualisierestatus(true);
}

// Records the confirmation without opening a form, so no positions are required. A missing order
// date is filled in and posted first, then the confirmation is written, then C1 is told, and last
// the status is read anew.
void TA1::BestaetigungseingangClick() {
  if (B1 == nullptr || C1 == nullptr || !B1->EK.Active()) return;
  const int nr = B1->EK.FieldByName("Nr").AsInteger();
  if (nr < 1) return;
  TVDRTable& ek = B1->EK;
  if (ek.FieldByName("Datum").IsNull() || ek.FieldByName("Datum").AsDateTime() <= 0) {
    if (!editing(ek)) ek.Edit();
    ek.FieldByName("Datum").SetAsDateTime(Now());
    ek.Post();
  }
  TVDRTable& confirmation = B1->EKBESTAE;
  // Refreshed before the test for emptiness, so that an existing confirmation is found. It then
  // gets a new date instead of a second row beside it; VG is set on a new row only.
  confirmation.Refresh();
  if (confirmation.IsEmpty()) {
    confirmation.Append();
    confirmation.FieldByName("VG").SetAsInteger(nr);
  } else {
    confirmation.Edit();
  }
  confirmation.FieldByName("Datum").SetAsDateTime(Now());
  confirmation.Post();
  C1->EKaddBestaetigung(nr);
  EKaktualisierestatus(true);
}

void TA1::LieferungseingangClick() {
  EKsperreaufgehoben = false;
  if (!EKpositionscheck()) return;
  // C1 gets the number before the form opens. The invoice and credit note handlers keep the same
  // order, and all three reread the status afterwards to show what changed.
  C1->EKaddBestellung(B1->EK.FieldByName("Nr").AsInteger());
  EKdokument(mainwindow::kTT1, {}, true);
  EKaktualisierestatus(true);
}

void TA1::RechnungseingangClick() {
  EKsperreaufgehoben = false;
  if (!EKpositionscheck()) return;
  C1->EKaddBestellung(B1->EK.FieldByName("Nr").AsInteger());
  EKdokument(mainwindow::kTU1, {}, true);
  EKaktualisierestatus(true);
}

void TA1::GutschriftErteilenClick() {
  if (!EKpositionscheck()) return;
  C1->EKaddBestellung(B1->EK.FieldByName("Nr").AsInteger());
  EKdokument(mainwindow::kTV1, {24, 25, 26}, true);
  EKaktualisierestatus(true);
}

void TA1::ZahlungClick() {
  // A payment needs a numbered operation but no positions, and the status letters are not reread
  // after it.
  if (B1 == nullptr || !B1->EK.Active() || B1->EK.FieldByName("Nr").AsInteger() < 1) return;
  EKdokument(mainwindow::kTW1, {}, false);
}

void TA1::LieferantenClick() {
  DBEdit101.setFocus();
  auto picker = CreateForm<TF1>();
  picker->SetEnthaltenIndex(2);
  picker->SetCaption("Lieferanten");
  // The tag carries this form's address as a TForm pointer. The cast to TForm comes first because
  // the address of a base can differ from that of the whole object; whoever reads the tag must
  // cast back to TForm, not to TA1.
  picker->SetTag(reinterpret_cast<std::intptr_t>(static_cast<TForm*>(this)));
  picker->ShowModal();
}

// Nothing is deleted until three hurdles are passed in turn: no postings refer to the operation,
// no return does, and the user has not answered No. The user is thus not asked about a delete that
// would be refused anyway.
void TA1::EKLoeschenClick() {
  if (B1 == nullptr || C1 == nullptr || !B1->EK.Active() || B1->EK.IsEmpty()) return;
  const int nr = B1->EK.FieldByName("Nr").AsInteger();
  if (!C1->Darf(C1->EK, nr)) {
    MessageDlg(kDarfNicht, mtWarning, mbOK);
    return;
  }
  // A result above zero is the number of the sales operation to be deleted first. The offset turns
  // it into the number the user sees: with an offset of 1000, operation 120 is named as 1120.
  if (const int n = C1->WarRetoure(C1->EK, nr); n > 0) {
    MessageDlg(std::string(kRetourenVorhanden) + std::to_string(n + C1->getOffset(kVorgangsart)) + " löschen.",
               mtWarning, mbOK);
    return;
  }
  if (MessageDlg(kLoeschenFrage, mtConfirmation, mbYesNo) == mrNo) return;
  B1->EK.Delete();
  DBEdit101.setFocus();
}

// --- duplicate

void TA1::DuplizierenClick() { duplizieren(mainwindow::seite::einkauf); }
