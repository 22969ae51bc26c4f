/*
 * Shows the reorder proposal and turns it into orders. The days, the rule and the supplier choice
 * are read into tage, bp and lp, and TMP_BED is rebuilt from them: at once for a radio button,
 * after a pause for the days. The user can then edit or delete rows, print the list, or let
 * BitBtn2Click walk the rows supplier by supplier. That walk writes purchase operations with their
 * positions, or prints a requisition for an internal supplier, and commits at its end.
 */
#include "app/purchasing/A28_.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/data/ArticleNames.h"
#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/D1_.h"
#include "app/data/WriteTransaction.h"
#include "app/mainwindow/Spaltentitel.h"
#include "app/purchasing/A29_.h"
#include "app/purchasing/Bestellbedarf.h"
#include "app/report/Brief_.h"
#include "platform/db/FieldTypes.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Messages.h"

namespace {

constexpr int kKorrespondenzdrucker = 1;
constexpr int kVerzoegerungMs = 2000;
constexpr int kTageVorgabe = 14, kTageMin = 1, kTageMax = 365;
// Value of the supplier's field Art that leads to a printed requisition instead of a purchase
// operation.
constexpr int kIntern = 3;

// The position of a text is the value of bp, which is cast to purchasing::bestellregel. Texts and
// enum have to keep the same order; the same holds for kWahlen and lieferantenwahl.
const char* const kRegeln[] = {"Mindestbestand oder hochgerechneter Bedarf unterschritten",
                               "Mindestbestand unterschritten", "Hochgerechneter Bedarf unterschritten",
                               "Mindestbestand und hochgerechneter Bedarf unterschritten"};
const char* const kWahlen[] = {"Niedrigster Preis ", "Kürzeste Lieferzeit"};

// The supplier's two name lines of a new operation, by salutation.
std::pair<std::string, std::string> name_lines(int anrede, const std::string& name1, const std::string& name2) {
  // Both fall back to name1 when name2 is empty. With name1 "Muster" and name2 "Eva", zweite is
  // "Eva" and person "Eva Muster".
  const std::string zweite = name2.empty() ? name1 : name2;
  const std::string person = name2.empty() ? name1 : name2 + " " + name1;
  switch (anrede) {
    case 0: return {name2.empty() ? "" : name1, zweite};
    // With both names the first line carries name1, as in "Firma Muster", and the second name2.
    // With one name the first line is just "Firma" and the name moves to the second.
    case 1: return {name2.empty() ? "Firma" : "Firma " + name1, zweite};
    case 2: return {"", person};
    case 3: return {"Herrn", person};
    case 4: return {"Frau", person};
    case 5: return {umdrehen(name1), umdrehen(name2)};
    // Two people sharing the surname in name1: the parts of name2 are their first names, so "Eva"
    // and "Jan" with "Muster" give "Frau Eva und" and "Herrn Jan Muster".
    case 6: return {"Frau " + getteil(name2, 1) + " und", "Herrn " + getteil(name2, 2) + " " + name1};
    case 7: return {"Frau " + umdrehen(name1), "Herrn " + umdrehen(name2)};
    // An unknown salutation leaves both name lines empty.
    default: return {"", ""};
  }
}

// The tax status of a new purchase operation of the supplier KK stands on.
int supplier_tax_status(TVDRTable& kk, const std::string& land) {
  // kk has to stand on the supplier already. Without a country the status starts at 0.
  int status = land.empty() ? 0 : C1->getSteuerStatus(land);
  // Status 2 needs a UStIdNr; without one it becomes 1 and is then not touched by the check for 0
  // below.
  if (status == 2 && kk.FieldByName("UStIdNr").AsString().empty()) status = 1;
  // Only status 0 is refined by the supplier's flags: no Steuerausweis gives 4, Steuerausweis with
  // P24_Ausweis gives 5, Steuerausweis alone stays 0.
  if (status == 0) {
    const bool ausweis = kk.FieldByName("Steuerausweis").AsBoolean();
    if (!ausweis) status = 4;
    else if (kk.FieldByName("P24_Ausweis").AsBoolean()) status = 5;
  }
  return status;
}

}  // namespace

TA28::TA28()
    : Label1(this),
      UpDown1(this),
      DBGrid1(this),
      PopupMenu1(this),
      BitBtn1(this),
      BitBtn2(this),
      BitBtn3(this),
      RW(nullptr) {
  build();
}

TA28::~TA28() {
  // Stopped first so no rebuild can start while the grid and the source are being detached and the
  // table closed.
  Timer1.stop();
  DBGrid1.SetDataSource(nullptr);
  TMP_BEDsource.SetDataSet(nullptr);
  if (TMP_BED.Active()) TMP_BED.Close();
}

void TA28::build() {
  SetName("A28");
  SetCaption("Bestellungen");
  SetClientSize(760, 520);
  Label1.setText("Tage");
  UpDown1.setRange(kTageMin, kTageMax);
  UpDown1.setValue(kTageVorgabe);
  // Only the arrows change the days.
  UpDown1.findChild<QLineEdit*>()->setReadOnly(true);
  // Radio buttons exclude each other within one parent. The two boxes therefore keep the choice of
  // rule and the choice of supplier independent.
  auto* regeln = new QGroupBox(this);
  auto* regeln_layout = new QVBoxLayout(regeln);
  for (int i = 0; i < 4; ++i) {
    Regel[i].setText(QString::fromUtf8(kRegeln[i]));
    regeln_layout->addWidget(&Regel[i]);
  }
  Regel[0].setChecked(true);
  auto* wahlen = new QGroupBox(this);
  auto* wahlen_layout = new QVBoxLayout(wahlen);
  for (int i = 0; i < 2; ++i) {
    Wahl[i].setText(QString::fromUtf8(kWahlen[i]));
    wahlen_layout->addWidget(&Wahl[i]);
  }
  Wahl[0].setChecked(true);
  DBGrid1.setToolTip("Doppelklick zum Bearbeiten");
  PopupMenu1.addAction("Datensatz löschen", this, [this] {
    ui::guarded([this] {
      if (!TMP_BED.IsEmpty()) TMP_BED.Delete();
    });
  });
  DBGrid1.setContextMenuPolicy(Qt::CustomContextMenu);
  connect(&DBGrid1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupMenu1.popup(DBGrid1.mapToGlobal(at)); });
  DBGrid1.OnDblClick = [this] { ui::guarded([this] { DBGrid1DblClick(); }); };
  BitBtn1.setText("Liste drucken");
  BitBtn2.setText("Bestellungen erzeugen");
  BitBtn3.setText("Schließen");
  Timer1.setSingleShot(false);
  Timer1.setInterval(kVerzoegerungMs);
  RW.setVisible(false);

  auto* options = new QHBoxLayout();
  auto* days = new QVBoxLayout();
  days->addWidget(&Label1);
  days->addWidget(&UpDown1);
  days->addStretch();
  options->addLayout(days);
  options->addWidget(regeln, 1);
  options->addWidget(wahlen);
  auto* buttons = new QHBoxLayout();
  buttons->addWidget(&BitBtn1);
  buttons->addSpacing(16);
  buttons->addWidget(&BitBtn2);
  buttons->addStretch();
  buttons->addWidget(&BitBtn3);
  auto* main = new QVBoxLayout(this);
  main->addLayout(options);
  main->addWidget(&DBGrid1, 1);
  main->addLayout(buttons);

  auto guarded = [](auto fn) { return [fn] { ui::guarded(fn); }; };
  // clicked comes from the user, not from setChecked, so the presets above do not rebuild the
  // proposal.
  for (QRadioButton* b : {&Regel[0], &Regel[1], &Regel[2], &Regel[3], &Wahl[0], &Wahl[1]})
    connect(b, &QRadioButton::clicked, this, guarded([this] { checkcontrols(); }));
  // Connected after the preset value was set, so building the form does not start the timer.
  connect(&UpDown1, &QSpinBox::valueChanged, this, [this] { UpDown1Click(); });
  connect(&Timer1, &QTimer::timeout, this, guarded([this] { Timer1Timer(); }));
  connect(&BitBtn1, &QPushButton::clicked, this, guarded([this] { BitBtn1Click(); }));
  connect(&BitBtn2, &QPushButton::clicked, this, guarded([this] { BitBtn2Click(); }));
  connect(&BitBtn3, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
}

void TA28::define_fields() {
  TMP_BED.AddField<TStringField>("Artikel", 30).SetDisplayLabel("Artikel");
  TMP_BED.AddField<TFloatField>("VBestand");
  TMP_BED.AddField<TFloatField>("MBedarf").SetDisplayLabel("Mindestbedarf");
  TMP_BED.AddField<TFloatField>("ZBedarf").SetDisplayLabel("Berechneter Bedarf");
  TField& lieferant = TMP_BED.AddField<TIntegerField>("Lieferant");
  lieferant.SetDisplayLabel("Lieferant");
  // A number that names no party is not taken, without a word.
  lieferant.OnSetText = [](TField& f, const std::string& text) {
    // Text that is no number becomes -1 and is refused like an unknown number. Abort leaves before
    // SetAsInteger, so the field keeps its old value.
    const int nr = StrToIntDef(Trim(text), -1);
    if (nr < 0 || !C1->isInDatabase(nr)) Abort();
    f.SetAsInteger(nr);
  };
  TMP_BED.AddField<TFloatField>("Bestellen").SetDisplayLabel("Bestellmenge");
  // Calculated fields are not stored; TMP_BEDCalcFields fills them for each row from the article
  // and supplier numbers.
  for (auto [name, size] : {std::pair{"AName", 60}, std::pair{"LName", 40}})
    TMP_BED.AddField<TStringField>(name, size).SetFieldKind(fkCalculated);
  TMP_BED.OnCalcFields = [this](TDataSet& d) { TMP_BEDCalcFields(d); };
}

// The names follow an edited supplier number this way. The printed list reads both, and
// BitBtn2Click copies AName into the order position.
void TA28::TMP_BEDCalcFields(TDataSet&) {
  TMP_BED.FieldByName("AName").SetAsString(C1->getartikelbezeichnung(TMP_BED.FieldByName("Artikel").AsString()));
  TMP_BED.FieldByName("LName").SetAsString(C1->getlieferantenname(TMP_BED.FieldByName("Lieferant").AsInteger()));
}

void TA28::FormCreate() {
  ApplyProgramLook();
  C1->getsetprinter(kKorrespondenzdrucker, "");
  // The fields are defined before the table is bound, and the source and grid are attached last,
  // so the grid meets a complete table.
  define_fields();
  purchasing::bestellbedarf_binden(TMP_BED);
  TMP_BED.SetExclusive(true);
  TMP_BEDsource.SetDataSet(&TMP_BED);
  DBGrid1.SetDataSource(&TMP_BEDsource);
  size_columns();
}

void TA28::size_columns() {
  // Wider than 400 pixels the columns share the width less 16 in the
  // proportions 6, 3, 3, 2, 3 of 17, the first 4 pixels narrower.
  const int w = DBGrid1.width();
  auto share = [w](int parts, int fallback) { return w > 400 ? (w - 16) * parts / 17 : fallback; };
  // At 696 pixels there are 680 to share, 40 per part: 236, 120, 120, 80 and 120. At 400 or less
  // the fixed widths apply, 574 in total.
  std::vector<TColumn> columns{{"Artikel", "Artikel", share(6, 204) - (w > 400 ? 4 : 0), true, {}},
                               {"MBedarf", "Mindestbedarf", share(3, 100), true, {}},
                               {"ZBedarf", "Berechneter Bedarf", share(3, 100), true, {}},
                               {"Lieferant", "Lieferant", share(2, 70), false, {}},
                               {"Bestellen", "Bestellmenge", share(3, 100), false, {}}};
  mainwindow::titel_schuetzen(DBGrid1, columns);
  DBGrid1.SetColumns(std::move(columns));
}

void TA28::FormResize() { size_columns(); }

void TA28::FormShow() {
  // The signals are blocked because a changed value would start Timer1 and rebuild the proposal a
  // second time, two seconds after the direct call below.
  UpDown1.blockSignals(true);
  UpDown1.setValue(kTageVorgabe);
  UpDown1.blockSignals(false);
  checkcontrols();
}

// A rebuild still waiting must not run once the form is hidden.
void TA28::FormHide() { Timer1.stop(); }

// Reads all controls anew on each call, so it does not matter which of them triggered it.
void TA28::checkcontrols() {
  tage = UpDown1.value();
  bp = 0;
  for (int i = 0; i < 4; ++i)
    if (Regel[i].isChecked()) bp = i;
  lp = Wahl[1].isChecked() ? 1 : 0;
  // Keeps the grid from painting while the table is rebuilt; updates_on switches painting back on
  // even if the rebuild throws.
  DBGrid1.setUpdatesEnabled(false);
  struct updates_on {
    TDBGrid& grid;
    ~updates_on() { grid.setUpdatesEnabled(true); }
  } on{DBGrid1};
  makeBestellbedarf(tage, bp, lp);
}

void TA28::makeBestellbedarf(int t, int b, int l) {
  purchasing::makeBestellbedarf(TMP_BED, t, static_cast<purchasing::bestellregel>(b),
                                static_cast<purchasing::lieferantenwahl>(l));
}

void TA28::UpDown1Click() {
  // Each change starts the two seconds again, so a run of clicks causes one rebuild. Changes at 0,
  // 1 and 1.5 seconds lead to a rebuild at 3.5.
  Timer1.stop();
  Timer1.start();
}

void TA28::Timer1Timer() {
  // The timer is not single-shot; without the stop the proposal would be rebuilt every two
  // seconds.
  Timer1.stop();
  checkcontrols();
}

void TA28::DBGrid1DblClick() {
  if (TMP_BED.IsEmpty()) return;
  // Posts a cell edit first, because the editor works on the same source and thus on the same
  // current row.
  if (TMP_BED.State() != dsBrowse) TMP_BED.Post();
  const auto editor = CreateForm<TA29>(TMP_BEDsource);
  editor->ShowModal();
}

// Groups the rows by supplier with a change of number as the border: the first usable row of a
// supplier opens an operation or a requisition, the following rows add to it. Rows of one supplier
// have to be adjacent, otherwise the supplier gets a second one.
void TA28::BitBtn2Click() {
  if (TMP_BED.State() != dsBrowse) TMP_BED.Post();
  if (TMP_BED.IsEmpty()) return;
  TVDRTable& kk = C1->KK;
  TVDRTable& ek = C1->EK;
  TVDRTable& ekpos = C1->EKPOS;
  const TDateTime heute = Date();
  // -1 can never equal a supplier, since only numbers above 0 get past the check in the loop, so
  // the first usable row always opens a group.
  int gruppe = -1, ersterVorgang = 0, anzahlVorgaenge = 0, vorgang = 0;
  bool gruppe_gilt = false, intern = false;
  int lsteuer = 0;
  // commit is reached only after the whole loop; an exception in any row leaves the method without
  // it.
  data::write_transaction transaction(C1->transaction_database());
  TMP_BED.DisableControls();
  struct controls_on {
    TVDRTable& table;
    ~controls_on() { table.EnableControls(); }
  } on{TMP_BED};
  for (TMP_BED.First(); !TMP_BED.Eof(); TMP_BED.Next()) {
    const double bestellen = TMP_BED.FieldByName("Bestellen").AsFloat();
    const int lieferant = TMP_BED.FieldByName("Lieferant").AsInteger();
    // Rows without an amount or a supplier are passed over and do not end the current group.
    if (bestellen <= 0 || lieferant <= 0) continue;
    const std::string artikel = TMP_BED.FieldByName("Artikel").AsString();
    if (lieferant != gruppe) {
      gruppe = lieferant;
      // The previous requisition has to be closed before the next supplier starts a document on
      // the same RW.
      if (anforderung_offen_) printbestellung(beenden, 0, "", 0);
      // gruppe is already set here, so an unknown supplier is looked up once and its remaining
      // rows are dropped by the check of gruppe_gilt below.
      gruppe_gilt = kk.Locate("Nr", TVariant(lieferant), {});
      if (!gruppe_gilt) continue;
      intern = kk.FieldByName("Art").AsInteger() == kIntern;
      if (intern) {
        printbestellung(beginnen, lieferant, "", 0);
      } else {
        vorgang = C1->getNextEKNr();
        const std::string land = C1->getLand(lieferant, 0);
        const auto [name1, name2] = name_lines(kk.FieldByName("Anrede").AsInteger(), kk.FieldByName("Name1").AsString(),
                                               kk.FieldByName("Name2").AsString());
        // Found once per supplier and kept for the price calculation of each of its positions.
        lsteuer = supplier_tax_status(kk, land);
        ek.Append();
        ek.FieldByName("Nr").SetAsInteger(vorgang);
        ek.FieldByName("Retoure").SetAsInteger(0);
        ek.FieldByName("Datum").SetAsDateTime(heute);
        ek.FieldByName("Lieferant").SetAsInteger(lieferant);
        ek.FieldByName("LName1").SetAsString(name1);
        ek.FieldByName("LName2").SetAsString(name2);
        ek.FieldByName("LStrasse").SetAsString(C1->getStrasse(lieferant, 0));
        ek.FieldByName("LPlzOrt").SetAsString(C1->getPlzOrt(lieferant, 0));
        ek.FieldByName("LUstIdNr").SetAsString(kk.FieldByName("UStIdNr").AsString());
        ek.FieldByName("LLand").SetAsString(land);
        ek.FieldByName("LSteuer").SetAsInteger(lsteuer);
        ek.Post();
        // Remembers the first number only; the message works out the last one from the count.
        if (anzahlVorgaenge++ == 0) ersterVorgang = vorgang;
      }
    }
    if (!gruppe_gilt) continue;
    TVDRTable& ast = C1->AST;
    // Leaves AST on the article's master record, from which the tax rate and the unit are read
    // below.
    if (!ast.FindKey({TVariant(data::article_master(artikel))})) continue;
    // Internal suppliers get no EKPOS record: the article goes to the requisition and its amount
    // to addpbestellt.
    if (intern) {
      printbestellung(zeile, lieferant, artikel, bestellen);
      C1->addpbestellt(artikel, bestellen);
      continue;
    }
    TVDRTable& ekliefer = C1->EKLIEFER;
    // The supplier's own terms come first, then those stored under supplier 0. The second search
    // runs only if the first fails, so EKLIEFER stands on the record that was found. With neither,
    // price and discount are 0 and Bestell is empty.
    const bool terms = ekliefer.FindKey({TVariant(lieferant), TVariant(artikel)}) ||
                       ekliefer.FindKey({TVariant(0), TVariant(artikel)});
    const int steuersatz = ast.FieldByName("Steuersatz").AsInteger();
    const double preis = terms ? ekliefer.FieldByName("Preis").AsFloat() : 0;
    const double rabatt = terms ? ekliefer.FieldByName("Rabatt").AsFloat() : 0;
    // Adds the tax of the article's own rate: a price of 100 at a rate of 0.19 gives 119.
    const double lpreis = preis * (1 + C1->getUstSatz(heute, steuersatz));
    // Code whose tax is taken out again for EPreis. Supplier status 2, 3 or 4 uses code 0, status
    // 5 uses code 3, and the others use the article's own.
    const int preiscode = (lsteuer == 2 || lsteuer == 3 || lsteuer == 4) ? 0 : lsteuer == 5 ? 3 : steuersatz;
    ekpos.Append();
    ekpos.FieldByName("Nr").SetAsInteger(vorgang);
    ekpos.FieldByName("UPosNr").SetAsInteger(1);
    ekpos.FieldByName("UPos").SetAsString("");
    ekpos.FieldByName("Artikel").SetAsString(artikel);
    ekpos.FieldByName("Bestell").SetAsString(terms ? ekliefer.FieldByName("Bestell").AsString() : "");
    ekpos.FieldByName("Anzahl").SetAsFloat(bestellen);
    ekpos.FieldByName("Einheit").SetAsString(ast.FieldByName("Liefereinheit").AsString());
    ekpos.FieldByName("Bezeichnung").SetAsString(TMP_BED.FieldByName("AName").AsString());
    ekpos.FieldByName("LPreis").SetAsFloat(lpreis);
    // With the article's own code the tax cancels out: 119 / 1.19 with a discount of 0.1 gives 90.
    // Another code divides by its own rate, so the result differs from the plain price.
    ekpos.FieldByName("EPreis").SetAsFloat(lpreis / (1 + C1->getUstSatz(heute, preiscode)) * (1 - rabatt));
    ekpos.FieldByName("Rabatt").SetAsFloat(rabatt);
    ekpos.FieldByName("Steuer").SetAsInteger(steuersatz);
    ekpos.FieldByName("AktAnzahl").SetAsFloat(0);
    ekpos.Post();
  }
  // Inside the loop a requisition is closed only by the next supplier, so the last one is closed
  // here.
  if (anforderung_offen_) printbestellung(beenden, 0, "", 0);
  transaction.commit();
  // Reached when only requisitions were made or no row was usable. mrNo tells the caller that no
  // purchase operation exists, and no message is shown.
  if (anzahlVorgaenge == 0) {
    SetModalResult(mrNo);
    return;
  }
  if (B1 != nullptr) {
    // After the commit, so that the refreshed table holds the new operations; it is then placed on
    // the first of them.
    B1->EK.Refresh();
    B1->EK.Locate("Nr", TVariant(ersterVorgang), {});
  }
  // The offset is added for display only, the records keep the plain numbers. First number 120,
  // three operations and offset 1000 read "1120 bis 1122", which relies on getNextEKNr having
  // counted up by one within this run.
  const int offset = C1->getOffset(kArtVorgang);
  const std::string text =
      anzahlVorgaenge == 1
          ? "Es wurde ein Einkaufvorgang mit der Nr." + std::to_string(ersterVorgang + offset) +
                " vorbereitet. Die eigentliche Bestellung müssen Sie noch veranlassen."
          : "Es wurden " + std::to_string(anzahlVorgaenge) + " Einkaufvorgänge mit den Nrn." +
                std::to_string(ersterVorgang + offset) + " bis " +
                std::to_string(ersterVorgang + anzahlVorgaenge - 1 + offset) +
                " vorbereitet. Die eigentlichen Bestellungen müssen Sie noch veranlassen.";
  MessageDlg(text, mtInformation, mbOK, 0);
  SetModalResult(mrYes);
}
