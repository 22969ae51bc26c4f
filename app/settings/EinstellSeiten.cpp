// The pages of the settings dialog: their controls with the system's names
// and captions, and the handlers that act at once.

#include <QAction>
#include <QEvent>
#include <functional>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/CompanyData.h"
#include "app/data/SettingsNumbers.h"
#include "app/data/WriteTransaction.h"
#include "app/report/Email_.h"
#include "app/settings/Einstell_.h"
#include "app/settings/Kontenrahmen.h"
#include "engine/access/VDRQuery.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/ui/Dialogs.h"

namespace {

// QString::fromStdString reads the bytes as UTF-8, and s() below writes UTF-8 back, so umlauts
// survive the way from the model to a control and back.
QString q(const std::string& s) { return QString::fromStdString(s); }
std::string s(const QString& text) { return text.toStdString(); }

// Makes a titled box in one grid cell and hands back its form layout, so the callers deal in rows
// only. The box needs no parent here: the grid is already installed on the page, and addWidget
// makes the page the owner. The box is always one column wide; rowspan lets a tall box stand
// beside several short ones.
QFormLayout& gruppe(QGridLayout& grid, const char* titel, int row, int col, int rowspan = 1) {
  auto* box = new QGroupBox(QString::fromUtf8(titel));
  auto* form = new QFormLayout(box);
  grid.addWidget(box, row, col, rowspan, 1);
  return *form;
}

// Runs an action on a double click into the watched widget.
class doppelklick : public QObject {
 public:
  // The filter is a child of the widget it watches. That is why a caller may create it with new
  // and keep no pointer: it lives as long as the widget and is deleted with it.
  doppelklick(QWidget& widget, std::function<void()> action) : QObject(&widget), action_(std::move(action)) {
    widget.installEventFilter(this);
  }
  // The action runs before the widget sees the double click. Returning false passes the event on,
  // so the edit still does its own double click handling; true would swallow it.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonDblClick) ui::guarded(action_);
    return false;
  }

 private:
  std::function<void()> action_;
};

QLabel* label(const char* text) { return new QLabel(QString::fromUtf8(text)); }

// The pattern must match the whole text, and the patterns used here end in a star, so an empty
// field stays valid. A validator checks what the user enters; text put in with setText is not held
// to it. The edit owns the validator.
void nur(QLineEdit& edit, const char* muster) {
  edit.setValidator(new QRegularExpressionValidator(QRegularExpression(muster), &edit));
}

// Letters and digits only, shown in capitals while typing. The handler hangs on textEdited, which
// setText does not emit; with textChanged its own setText would call it again. Text set by code is
// therefore left in the case it arrives in.
void gross(QLineEdit& edit) {
  nur(edit, "[A-Za-z0-9]*");
  QObject::connect(&edit, &QLineEdit::textEdited, &edit, [&edit](const QString& text) {
    // setText moves the cursor to the end. Without restoring the position, a letter typed in the
    // middle of an IBAN would throw the user to its end. Upper case keeps the length here, as the
    // validator admits plain letters and digits only, so the old position still fits.
    const int pos = edit.cursorPosition();
    edit.setText(text.toUpper());
    edit.setCursorPosition(pos);
  });
}

// Row 0 of a grid holds the headings, so data starts at row 1 everywhere in these pages. Each
// column starts out editable; a caller that wants a fixed column switches it off afterwards. The
// grid has no parent yet and gets one when it is put into a layout.
THyperGrid* neues_raster(const std::vector<const char*>& spalten, const char* name) {
  auto* grid = new THyperGrid();
  grid->setObjectName(name);
  grid->SetColCount(static_cast<int>(spalten.size()));
  for (size_t c = 0; c < spalten.size(); ++c) {
    grid->SetCells(static_cast<int>(c), 0, spalten[c]);
    grid->SetColumnEditable(static_cast<int>(c), true);
  }
  return grid;
}

}  // namespace

// ---- Page 1 ----

void TEinstell::baue_stammdaten() {
  QWidget& p = seite(settings::kStammdaten);
  auto* grid = new QGridLayout(&p);
  // For values that come from a history: the field is read-only and is entered in anzeigen_ under
  // its setting number, by which it can be found again later. Fields made with neues_edit on the
  // same page take typing directly.
  auto anzeige_edit = [this, &p](int nummer, const char* name) -> QLineEdit& {
    auto* edit = new QLineEdit(&p);
    edit->setObjectName(name);
    edit->setReadOnly(true);
    // These values are dated; an empty one shows the way to enter it.
    edit->setPlaceholderText(QString::fromUtf8("über „Ändern“ eintragen"));
    anzeigen_[nummer] = edit;
    return *edit;
  };
  // Button n opens the history editor n, and its slot in Aendern is n - 1. This page makes buttons
  // 1 to 6, the letterhead page 7 to 9, so the two pages together fill slots 0 to 8 without
  // overlap.
  auto aendern = [this, &p](int n) {
    auto* button = new QPushButton(QString::fromUtf8("Ändern"), &p);
    button->setObjectName(q("Button" + IntToStr(n)));
    Aendern[n - 1] = button;
    // n is captured by value because the click comes long after this function has returned; a
    // reference to the parameter would dangle by then.
    connect(button, &QPushButton::clicked, this, [this, n] { ui::guarded([this, n] { historie(n); }); });
    return button;
  };
  QFormLayout& stamm = gruppe(*grid, "Stammdaten", 0, 0);
  stamm.addRow(label("Name (1)"), &anzeige_edit(1, "Edit1"));
  stamm.addRow(label("Name (2)"), &anzeige_edit(2, "Edit2"));
  stamm.addRow(nullptr, aendern(1));
  stamm.addRow(label("Straße"), &anzeige_edit(3, "Edit3"));
  // Postcode and town are two settings, 4 and 5, that share one row, hence the inner layout in
  // place of a single field.
  auto* plz = new QHBoxLayout();
  plz->addWidget(&anzeige_edit(4, "Edit4"));
  plz->addWidget(&anzeige_edit(5, "Edit5"));
  stamm.addRow(label("PLZ/Ort"), plz);
  stamm.addRow(nullptr, aendern(2));
  stamm.addRow(label("Absenderzeile"), &anzeige_edit(6, "Edit6"));
  stamm.addRow(nullptr, aendern(3));
  stamm.addRow(label("Telefon"), &neues_edit(p, 7, "Edit7"));
  stamm.addRow(label("Fax"), &neues_edit(p, 8, "Edit8"));
  stamm.addRow(label("Mobil"), &neues_edit(p, 65, "Edit32"));
  stamm.addRow(label("eMail"), &neues_edit(p, 9, "Edit9"));

  QFormLayout& hr = gruppe(*grid, "Handelsregister", 1, 0);
  hr.addRow(label("Registergericht"), &anzeige_edit(62, "Edit10"));
  hr.addRow(label("Abt./ Nr."), &anzeige_edit(63, "Edit11"));
  hr.addRow(label("Gesetzliche Vertreter"), &anzeige_edit(64, "Edit12"));
  hr.addRow(nullptr, aendern(4));

  QFormLayout& st = gruppe(*grid, "Steuernummern", 2, 0);
  st.addRow(label("Identifikations-Nr."), &neues_edit(p, 24, "Edit13"));
  st.addRow(label("Steuernummer"), &anzeige_edit(25, "Edit14"));
  st.addRow(nullptr, aendern(5));
  st.addRow(label("USt-Id-Nr."), &neues_edit(p, 23, "Edit15"));

  // Two rows high, so the box with both banks stands beside the master data and the commercial
  // register, and the tax status can follow below it in row 2.
  QFormLayout& bank = gruppe(*grid, "Bankverbindungen", 0, 1, 2);
  // One entry per bank account: first the setting numbers, then the object names in the same
  // order. The two halves are matched by position, so 14 (iban) belongs to "Edit20" in the first
  // entry. A new field needs its place in both halves and in both entries.
  const struct {
    int konto, blz, name, land, bic, iban, inhaber, sepa;
    const char *n_konto, *n_blz, *n_name, *n_land, *n_bic, *n_iban, *n_inhaber, *n_sepa;
  } banken[] = {{10, 11, 12, 176, 13, 14, 171, 172, "Edit16", "Edit17", "Edit18", "ComboBox2", "Edit19", "Edit20",
                 "Edit26", "CheckBox39"},
                {15, 16, 17, 177, 18, 19, 173, 174, "Edit21", "Edit22", "Edit23", "ComboBox15", "Edit24", "Edit25",
                 "Edit29", "CheckBox40"}};
  for (const auto& b : banken) {
    QLineEdit& konto = neues_edit(p, b.konto, b.n_konto);
    nur(konto, "[0-9]*");
    bank.addRow(label("Konto-Nr."), &konto);
    QLineEdit& blz = neues_edit(p, b.blz, b.n_blz);
    nur(blz, "[0-9]*");
    bank.addRow(label("BLZ"), &blz);
    bank.addRow(label("Bank"), &neues_edit(p, b.name, b.n_name));
    QComboBox& land = neue_combo(p, b.land, b.n_land);
    // The items keep the order of settings::bundeslaender(), so an index in this box is an index
    // into that list.
    for (const char* item : settings::bundeslaender()) land.addItem(QString::fromUtf8(item));
    bank.addRow(label("Bundesland d. Hauptverw."), &land);
    QLineEdit& bic = neues_edit(p, b.bic, b.n_bic);
    gross(bic);
    bank.addRow(label("BIC"), &bic);
    QLineEdit& iban = neues_edit(p, b.iban, b.n_iban);
    gross(iban);
    bank.addRow(label("IBAN"), &iban);
    bank.addRow(label("Kontoinhaber"), &neues_edit(p, b.inhaber, b.n_inhaber));
    bank.addRow(nullptr, &neue_check(p, b.sepa, b.n_sepa, "Für SEPA Lastschr. zugel."));
  }
  bank.addRow(nullptr, &neue_check(p, 20, "CheckBox2", "Im Schriftverk. angeben"));
  // A double click into the IBAN of the first bank works it out from the bank code (11) and
  // account number (10) as they stand on the page, typed but perhaps not yet stored, and fills the
  // BIC (13) from the same bank code. Whatever stood in 13 and 14 is overwritten. Both are set by
  // code, so the upper case handler of gross does not run on them.
  new doppelklick(edit(14), [this] {
    const std::string blz = s(edit(11).text());
    edit(14).setText(q(C1->getibanfromkonto(blz, s(edit(10).text()))));
    edit(13).setText(q(C1->getbicfromblz(blz)));
  });

  QFormLayout& status = gruppe(*grid, "Steuerstatus", 2, 1);
  status.addRow(label("Umsatzsteuerberechnung"), &anzeige_edit(29, "Edit33"));
  status.addRow(nullptr, aendern(6));
  status.addRow(nullptr, &neue_check(p, 57, "CheckBox6", "Leistungsempf. kann Steuerschuldner sein §13b  UStG"));

  QFormLayout& weiteres = gruppe(*grid, "Weiteres", 3, 0);
  weiteres.addRow(label("Internetadresse"), &neues_edit(p, 109, "Edit54"));
  weiteres.addRow(label("EIGENERNAME"), &neues_edit(p, 32, "Edit59"));
  QFormLayout& glaeubiger = gruppe(*grid, "Gläubiger-Identifikationsnummer", 3, 1);
  QLineEdit& id = neues_edit(p, 175, "Edit27");
  nur(id, "[A-Za-z0-9]*");
  glaeubiger.addRow(&id);
}

// ---- Page 2 ----

void TEinstell::baue_briefkopf() {
  QWidget& p = seite(settings::kBriefkopf);
  auto* grid = new QGridLayout(&p);
  // Like the display fields of page 1, but the keys start at 1001. These values are parts of a
  // letterhead or stamp row and not settings with a number of their own; the high keys keep them
  // apart from the setting numbers in the shared anzeigen_.
  auto teil = [this, &p](int schluessel, const char* name) -> QLineEdit& {
    auto* edit = new QLineEdit(&p);
    edit->setObjectName(name);
    edit->setReadOnly(true);
    anzeigen_[schluessel] = edit;
    return *edit;
  };
  auto aendern = [this, &p](int n) {
    auto* button = new QPushButton(QString::fromUtf8("Ändern"), &p);
    button->setObjectName(q("Button" + IntToStr(n)));
    Aendern[n - 1] = button;
    connect(button, &QPushButton::clicked, this, [this, n] { ui::guarded([this, n] { historie(n); }); });
    return button;
  };
  QFormLayout& kopf = gruppe(*grid, "Briefkopf", 0, 0);
  const char* titel[] = {"Links (cm)", "Oben (cm)", "Breite (cm)", "Höhe (cm)", "Datum links", "Datum oben"};
  // i = 0 gives key 1001 with the name "Briefkopf1", i = 5 gives 1006 with "Briefkopf6". The order
  // of titel is thus the order of the keys; swapping two captions alone would label the wrong
  // value.
  for (int i = 0; i < 6; ++i) kopf.addRow(label(titel[i]), &teil(1001 + i, ("Briefkopf" + std::to_string(i + 1)).c_str()));
  const char* optionen[] = {"Az", "Aa", "Fz"};
  auto* reihe = new QHBoxLayout();
  for (int i = 0; i < 3; ++i) {
    BriefkopfOptionen[i] = new QCheckBox(optionen[i], &p);
    // Disabled because they only show the options of the letterhead; the boxes that can be changed
    // are in its history editor, opened by button 7.
    BriefkopfOptionen[i]->setEnabled(false);
    reihe->addWidget(BriefkopfOptionen[i]);
  }
  kopf.addRow(reihe);
  kopf.addRow(nullptr, aendern(7));
  QFormLayout& stempel = gruppe(*grid, "Unterschrift / Stempel", 0, 1);
  stempel.addRow(label("Breite (cm)"), &teil(1007, "Stempel1"));
  stempel.addRow(label("Höhe (cm)"), &teil(1008, "Stempel2"));
  stempel.addRow(nullptr, aendern(8));
  // Index 0 is the letterhead's picture and goes under its fields, index 1 the stamp's. The labels
  // are 80 pixels high and stretch the picture to their size.
  for (int i = 0; i < 2; ++i) {
    Bilder[i] = new QLabel(&p);
    Bilder[i]->setObjectName(i == 0 ? "Image1" : "Image2");
    Bilder[i]->setFixedHeight(80);
    Bilder[i]->setScaledContents(true);
    (i == 0 ? kopf : stempel).addRow(Bilder[i]);
  }
  // The stamp's sizes are editable for the preview only.
  for (int n : {1007, 1008}) {
    anzeige(n).setReadOnly(false);
    // textEdited fires for typing only, so filling the two fields by code does not redraw the
    // pictures through this connection.
    connect(&anzeige(n), &QLineEdit::textEdited, this, [this] { ui::guarded([this] { bilder_zeigen(); }); });
  }
  QFormLayout& fuss = gruppe(*grid, "Fußzeile", 1, 0);
  Fusszeile = new QPlainTextEdit(&p);
  Fusszeile->setObjectName("Memo1");
  Fusszeile->setReadOnly(true);
  fuss.addRow(label("Fußzeile (ohne Bankverbindung)"), Fusszeile);
  fuss.addRow(nullptr, aendern(9));
}

// ---- Page 3 ----

void TEinstell::baue_rechengroessen() {
  QWidget& p = seite(settings::kRechengroessen);
  auto* grid = new QGridLayout(&p);
  // The names skip "HyperGrid7", which is the account grid of the posting page. From index 6 on,
  // the index in Raster and the number in the name therefore differ by two instead of one.
  const char* namen[] = {"HyperGrid1", "HyperGrid2", "HyperGrid3", "HyperGrid4",
                         "HyperGrid5", "HyperGrid6", "HyperGrid8"};
  const char* titel[] = {"Systemwährung", "Allgem. Umsatzsteuersatz", "Erm. Umsatzsteuersatz",
                         "§24 Forstwirtsch.Erzeugnisse", "§24 Landwirtsch.Erzeugnisse", "§24 Übrige Erzeugnisse",
                         "Basiszinssatz"};
  for (int i = 0; i < 7; ++i) {
    // The currency needs a symbol and a factor per date; the other six grids hold one rate per
    // date. Column 0 is the valid-from date in all seven, which raster_hinzufuegen relies on.
    Raster[i] = i == 0 ? neues_raster({"Ab", "Symbol", "Faktor"}, namen[i]) : neues_raster({"Ab", "Satz"}, namen[i]);
    // With this policy Qt builds the context menu from the actions added to the grid below, so no
    // menu has to be created or shown by hand. The actions belong to their grid, and the captured
    // i tells the handlers which one was meant.
    Raster[i]->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* plus = new QAction(QString::fromUtf8("Hinzufügen"), Raster[i]);
    auto* minus = new QAction(QString::fromUtf8("Löschen"), Raster[i]);
    connect(plus, &QAction::triggered, this, [this, i] { ui::guarded([this, i] { raster_hinzufuegen(i); }); });
    connect(minus, &QAction::triggered, this, [this, i] { ui::guarded([this, i] { raster_loeschen(i); }); });
    Raster[i]->addAction(plus);
    Raster[i]->addAction(minus);
    // The first six grids fill two rows of three: i = 4 lands in row 1, column 1. The seventh, the
    // base interest rate, gets no box here because it is placed with the dunning fields further
    // down.
    if (i < 6) {
      QFormLayout& box = gruppe(*grid, titel[i], i / 3, i % 3);
      box.addRow(Raster[i]);
    }
  }

  QFormLayout& preise = gruppe(*grid, "Preisgruppen und Rabatte", 2, 0);
  ListBox1 = new QListWidget(&p);
  ListBox1->setObjectName("ListBox1");
  // The row number is what selects a price group in the model, so the order of these names is part
  // of the data's meaning and not just of the display.
  for (const char* g : {"Rabattaktion", "Händler", "Großhändler", "Kollege"}) ListBox1->addItem(QString::fromUtf8(g));
  preise.addRow(ListBox1);
  Edit43 = new QLineEdit(&p);
  Edit43->setObjectName("Edit43");
  preise.addRow(label("Rabatt in %"), Edit43);
  RadioGroup1 = new TRadioGruppe("RadioGroup1", "für folgende Warengruppen...", {"alle", "alle, außer...", "diese"}, &p);
  preise.addRow(RadioGroup1);
  Memo2 = new QPlainTextEdit(&p);
  Memo2->setObjectName("Memo2");
  preise.addRow(Memo2);
  // The row is -1 when the list has no current entry. While fuellt_ is set the dialog itself is
  // moving the selection, and the handler stays out of it. Otherwise the model switches to the
  // group first, and only then are the fields filled from it.
  connect(ListBox1, &QListWidget::currentRowChanged, this, [this](int row) {
    if (fuellt_ || row < 0) return;
    ui::guarded([this, row] {
      modell_.preisgruppe_zeigen(row);
      zeige_preisgruppe();
    });
  });
  connect(Edit43, &QLineEdit::textEdited, this, [this](const QString& text) {
    // The number serves as a test only and is dropped. "12" passes and reports the change; "12,"
    // or an empty field fails, and the change is not passed on.
    int prozent = 0;
    // A percent that is not a whole number is not stored while typing.
    if (TryStrToInt(s(text), prozent)) ui::guarded([this] { preisgruppe_geaendert(); });
  });
  RadioGroup1->OnClick = [this] { preisgruppe_geaendert(); };
  // Unlike a line edit, QPlainTextEdit has no signal for typing alone. textChanged also fires when
  // code sets the text, so showing another price group can reach preisgruppe_geaendert too.
  connect(Memo2, &QPlainTextEdit::textChanged, this, [this] { ui::guarded([this] { preisgruppe_geaendert(); }); });

  QFormLayout& mahn = gruppe(*grid, "Mahnwesen", 2, 1, 1);
  mahn.addRow(label(titel[6]), Raster[6]);
  EditAlign1 = new QLineEdit(&p);
  EditAlign1->setObjectName("EditAlign1");
  EditAlign2 = new QLineEdit(&p);
  EditAlign2->setObjectName("EditAlign2");
  mahn.addRow(label("Mahngebühr 1. Mahnung"), EditAlign1);
  mahn.addRow(label("Mahngebühr 2. Mahnung"), EditAlign2);
  mahn.addRow(label("Vorgaben für neue Kunden"));
  mahn.addRow(label("Tage bis zur Zahungserinnerung"), &neues_edit(p, 33, "EditAlign3"));
  mahn.addRow(label("Tage zwischen den Mahnstufen"), &neues_edit(p, 34, "EditAlign4"));
  Button18 = new QPushButton(QString::fromUtf8("Diese Werte auch für bestehende Kunden setzen"), &p);
  Button18->setObjectName("Button18");
  connect(Button18, &QPushButton::clicked, this, [this] { ui::guarded([this] { Button18Click(); }); });
  mahn.addRow(Button18);
  RadioGroup6 = new TRadioGruppe("RadioGroup6", "Verzugszinsen",
                                 {"Keine", "Gesetzlich (BGB)", "Individuell", "Immer          %"}, &p);
  mahn.addRow(RadioGroup6);
  Edit58 = new QLineEdit(&p);
  Edit58->setObjectName("Edit58");
  // Digits and a comma, so that a rate such as 8,5 can be entered; signs and letters are refused
  // while typing.
  nur(*Edit58, "[0-9,]*");
  mahn.addRow(Edit58);
  // Index 3 is the choice with a fixed rate, so the cursor goes straight to the field for it. The
  // test on isVisible keeps the focus where it is when the choice is set before the dialog is on
  // screen.
  RadioGroup6->OnClick = [this] {
    if (RadioGroup6->ItemIndex() == 3 && isVisible()) Edit58->setFocus();
  };
}

// RowCount includes the heading row, so the old count is the index of the new last row: with a
// heading and two entries it is 3, and the grid grows to 4. Only the date is filled in; the other
// cells are left to the user. The new row is selected and scrolled into view.
void TEinstell::raster_hinzufuegen(int index) {
  THyperGrid& grid = *Raster[index];
  const int row = grid.RowCount();
  grid.SetRowCount(row + 1);
  Word jahr = 0, monat = 0, tag = 0;
  DecodeDate(Date(), jahr, monat, tag);
  // The suggestion is the first day of the current month, because such values usually start with a
  // month: on the 17th of March it is the 1st of March. The cell stays editable.
  grid.SetCells(0, row, DateToStr(EncodeDate(jahr, monat, 1)));
  grid.SelectCell(0, row);
  grid.scrollToBottom();
}

void TEinstell::raster_loeschen(int index) {
  THyperGrid& grid = *Raster[index];
  // Row counts the heading as row 0, while removeRow counts data rows only, hence the minus one:
  // the first entry is grid row 1 and is removed as 0. Anything below 1 means that no entry is
  // selected, and nothing is removed. The deletion does not ask first.
  const int row = grid.Row();
  if (row < 1) return;
  grid.removeRow(row - 1);
}

// Takes the days as they stand in the two fields, whether or not the settings have been stored,
// and writes them to the customers at once. Both texts are checked before the first statement is
// sent.
void TEinstell::Button18Click() {
  // The days go into the statements as whole numbers only: any other text
  // changes no customer.
  int karenz = 0, abstand = 0;
  if (!TryStrToInt(s(edit(33).text()), karenz) || !TryStrToInt(s(edit(34).text()), abstand)) {
    MessageDlg("Die Tage müssen ganze Zahlen sein. Es wurde kein Kunde geändert.", mtError, mbOK, 0);
    return;
  }
  // Set after the check, so the error message appears under the normal cursor. The object restores
  // the cursor when the function is left, also by an exception.
  ui::HourglassCursor hourglass;
  auto update = [](const std::string& sql) {
    auto query = data::company_query(sql);
    query->ExecSQL();
  };
  // Both values of every customer, or none.
  data::write_transaction transaktion(C1->transaction_database());
  update("UPDATE kk SET mahnkarenz = " + IntToStr(karenz) + " WHERE (art=1)");
  update("UPDATE kk SET mahnabstand = " + IntToStr(abstand) + " WHERE (art=1)");
  // Reached only when both statements have run. An exception from either one leaves the function
  // before this line, so nothing is committed.
  transaktion.commit();
}

// ---- Page 8 ----

void TEinstell::baue_kontierung() {
  QWidget& p = seite(settings::kKontierung);
  auto* grid = new QGridLayout(&p);
  HyperGrid7 = neues_raster({"Nr", "Kontierung", "Konto", "Erfolgsart"}, "HyperGrid7");
  // The number and the description of a posting identify the row and are fixed; the account and
  // the kind of result can be edited.
  HyperGrid7->SetColumnEditable(0, false);
  HyperGrid7->SetColumnEditable(1, false);
  grid->addWidget(HyperGrid7, 0, 0, 3, 1);
  Button12 = new QPushButton(QString::fromUtf8("Daten für ausgewählten Kontenrahmen einsetzen"), &p);
  Button12->setObjectName("Button12");
  connect(Button12, &QPushButton::clicked, this, [this] { ui::guarded([this] { Button12Click(); }); });
  ListBox8 = new QListWidget(&p);
  ListBox8->setObjectName("ListBox8");
  // Button12Click stores the row of this list as modell_.kontenrahmen, so the list must keep the
  // order of kontenrahmen_liste() and must not be sorted for display.
  for (const settings::kontenrahmen& k : settings::kontenrahmen_liste()) ListBox8->addItem(QString::fromUtf8(k.name));
  ListBox9 = new QListWidget(&p);
  ListBox9->setObjectName("ListBox9");
  for (const char* v : {"Sollversteuerung", "Istversteuerung", "Einnahmenüberschussrechnung"})
    ListBox9->addItem(QString::fromUtf8(v));
  QFormLayout& rahmen = gruppe(*grid, "Kontenrahmen", 0, 1);
  rahmen.addRow(ListBox8);
  rahmen.addRow(Button12);
  QFormLayout& ust = gruppe(*grid, "Umsatzsteuer", 1, 1);
  ust.addRow(ListBox9);
}

// A round trip through the model. The accounts typed in the grid go in first, so the model works
// on what the user sees; then the chosen chart is set and applied, and the accounts come back into
// the grid. Without the first step, edits not yet in the model would be replaced by its older
// values.
void TEinstell::Button12Click() {
  for (size_t i = 0; i < modell_.konten.size(); ++i)
    modell_.konten[i].konto = HyperGrid7->Cells(2, static_cast<int>(i) + 1);
  // currentRow is -1 when no chart is selected, and the model receives it as it is.
  modell_.kontenrahmen = ListBox8->currentRow();
  modell_.kontenrahmen_einsetzen();
  // Entry i of the model stands in grid row i + 1, below the heading. The grid is written by the
  // same index by which it was read, so its rows must stay in the order of modell_.konten.
  for (size_t i = 0; i < modell_.konten.size(); ++i)
    HyperGrid7->SetCells(2, static_cast<int>(i) + 1, modell_.konten[i].konto);
}

// ---- Page 10 ----

void TEinstell::baue_system() {
  QWidget& p = seite(settings::kSystem);
  auto* grid = new QGridLayout(&p);
  QFormLayout& drucker = gruppe(*grid, "Drucker", 0, 0);
  drucker.addRow(&neue_check(p, 92, "CheckBox31", "Druckerdialog vor dem Druck"));
  drucker.addRow(label("Drucker für Schriftverkehr"), &neue_combo(p, 94, "ComboBox10"));
  drucker.addRow(label("Drucker für Etiketten"), &neue_combo(p, 95, "ComboBox11"));
  // Two groups of four: indexes 0 to 3 describe the sheet, 4 to 7 the single label. That is why
  // the two margin captions appear twice.
  const char* etiketten[] = {"Spalten", "Zeilen", "Oberer Rand", "Linker Rand",
                             "Breite",  "Höhe",   "Oberer Rand", "Linker Rand"};
  drucker.addRow(label("Bogen"));
  for (int i = 0; i < 8; ++i) {
    // At i = 4 the second heading is put in before the field, which separates the label's sizes
    // from those of the sheet. The field names run from "EditAlign6" to "EditAlign13".
    if (i == 4) drucker.addRow(label("Etikett"));
    Etiketten[i] = new QLineEdit(&p);
    Etiketten[i]->setObjectName(q("EditAlign" + IntToStr(6 + i)));
    nur(*Etiketten[i], "[0-9]*");
    drucker.addRow(label(etiketten[i]), Etiketten[i]);
  }
  drucker.addRow(label("(Maße in Zehntel-MM 1cm=100)"));

  QFormLayout& mail = gruppe(*grid, "EMail", 0, 1);
  mail.addRow(label("SMTP Server"), &neues_edit(p, 101, "Edit62"));
  auto* konto = new QHBoxLayout();
  konto->addWidget(&neues_edit(p, 102, "Edit63"));
  QLineEdit& passwort = neues_edit(p, 103, "Edit64");
  passwort.setEchoMode(QLineEdit::Password);
  konto->addWidget(&passwort);
  mail.addRow(label("Konto/ Passwort"), konto);
  QComboBox& port = neue_combo(p, 168, "ComboBox17");
  // The three usual mail ports are offered, but a provider may use another one, so the port can
  // also be typed.
  port.setEditable(true);
  port.addItems({"25", "587", "465"});
  // currentTextChanged covers both picking from the list and typing. It is connected after
  // addItems, so building the list does not call the handler.
  connect(&port, &QComboBox::currentTextChanged, this, [this] { ui::guarded([this] { ComboBox17Change(); }); });
  mail.addRow(label("Port"), &port);
  mail.addRow(&neue_check(p, 169, "CheckBox41", "SSL/TLS"));
  mail.addRow(label("Absenderadresse"), &neues_edit(p, 104, "Edit65"));
  mail.addRow(label("Absender(name)"), &neues_edit(p, 105, "Edit67"));
  mail.addRow(label("Antwortadresse"), &neues_edit(p, 106, "Edit66"));
  mail.addRow(label("Antwortname"), &neues_edit(p, 107, "Edit68"));
  mail.addRow(&neue_check(p, 108, "CheckBox32", "BCC an Absender (Antwortadresse)"));
  mail.addRow(&neue_check(p, 99, "CheckBox36", "Testmodus (Alle EMails an Absender)"));
  mail.addRow(&neue_check(p, report::kMailZertifikatPruefen, "CheckBox42", "Zertifikat des Servers prüfen"));
  mail.addRow(label("Zusätzliche Zertifikatsdatei"), &neues_edit(p, report::kMailZertifikatsdatei, "Edit72"));
  mail.addRow(&neue_check(p, report::kMailAnmeldungOhneTls, "CheckBox43", "Anmeldung auch ohne TLS"));
  Button16 = new QPushButton(QString::fromUtf8("Test der Einstellungen"), &p);
  Button16->setObjectName("Button16");
  connect(Button16, &QPushButton::clicked, this, [this] { ui::guarded([this] { Button16Click(); }); });
  mail.addRow(Button16);

  QFormLayout& ordner = gruppe(*grid, "Verzeichnisse (Ordner)", 1, 0);
  const struct {
    int nummer;
    const char *name, *titel;
  } ordnerfelder[] = {{43, "Edit69", "Exporte für Buchhaltung"},
                      {44, "Edit70", "Zahlungsverkehrsdateien"},
                      {45, "Edit71", "PDF-Dateien"}};
  // The lambda below holds a reference to the edit widget, not to the loop's variables, so it
  // stays good after the loop. The edit and its button sit on the same page.
  for (const auto& o : ordnerfelder) {
    auto* reihe = new QHBoxLayout();
    QLineEdit& edit = neues_edit(p, o.nummer, o.name);
    reihe->addWidget(&edit);
    auto* suchen = new QPushButton("Durchsuchen", &p);
    reihe->addWidget(suchen);
    connect(suchen, &QPushButton::clicked, this, [&edit] {
      ui::guarded([&edit] {
        TSaveDialog dialog;
        dialog.InitialDir = s(edit.text());
        // A file dialog is used here to choose a folder. The invented file name gives the dialog
        // something to confirm, and only the parent path of the result is kept:
        // /daten/export/[Platzhalter] becomes /daten/export. Cancelling leaves the field as it
        // was.
        dialog.FileName = "[Platzhalter]";
        if (dialog.Execute()) edit.setText(q(std::filesystem::path(dialog.FileName).parent_path().string()));
      });
    });
    ordner.addRow(label(o.titel), reihe);
  }
  RadioGroup5 = new TRadioGruppe(
      "RadioGroup5", "Datenbankmodus",
      {"Datenbank aus Datei betreiben", "Datenbank in den Arbeitsspeicher laden"}, &p);
  ordner.addRow(RadioGroup5);

  QFormLayout& pdf = gruppe(*grid, "PDF", 1, 1);
  pdf.addRow(&neue_check(
      p, 96, "CheckBox33",
      "PDF Dateien nach dem Erstellen anzeigen (gilt nicht für Serienaufträge oder -briefe)"));
  RadioGroup3 = new TRadioGruppe("RadioGroup3", "PDF Auflösung (dpi)", {"75", "150", "300", "600"}, &p);
  pdf.addRow(RadioGroup3);
  pdf.addRow(&neue_check(
      p, 98, "CheckBox34",
      "Bei PDF-Rechnungen, -Gutschriften und eigenen Bestellungen eine Kopie an Standarddrucker"));
  pdf.addRow(&neue_check(p, 110, "CheckBox37", "PDF signieren ->"));
  auto* anwendung = new QHBoxLayout();
  QLineEdit& programm = neues_edit(p, 111, "Edit56");
  anwendung->addWidget(&programm);
  auto* waehlen = new QPushButton("...", &p);
  anwendung->addWidget(waehlen);
  connect(waehlen, &QPushButton::clicked, this, [&programm] {
    ui::guarded([&programm] {
      TOpenDialog dialog;
      // The dialog starts from the program already entered, and the field changes only if the
      // choice is confirmed.
      dialog.FileName = s(programm.text());
      if (dialog.Execute()) programm.setText(q(dialog.FileName));
    });
  });
  pdf.addRow(label("Anwendung"), anwendung);
}

// Port 465 expects TLS from the first byte, so choosing it ticks the box. It works in one
// direction: going to another port leaves the tick alone, since TLS can be wanted there too. While
// the dialog is being filled, the stored combination must appear unchanged, hence the test on
// fuellt_.
void TEinstell::ComboBox17Change() {
  if (!fuellt_ && combo(168).currentText() == "465") check(169).setChecked(true);
}

// ---- Page 4 (presentation; the print defaults follow in their own unit) ----

// ---- Page 5, 7, 9: reference tables ----

void TEinstell::baue_zahlungsarten() {
  QWidget& p = seite(settings::kZahlungsarten);
  auto* grid = new QGridLayout(&p);
  // Built first although it sits in the bottom row: these defaults are ordinary settings and
  // appear even without the reference tables. Everything after the check on B1 needs them, so
  // without B1 the grids, buttons and memos of this page are not created, and their pointers must
  // not be assumed to be set.
  QFormLayout& vorgaben = gruppe(*grid, "Vorgaben für Zahlungsweise und Versandart bei neuen Aufträgen", 2, 0);
  vorgaben.addRow(label("Zahlungsweise"), &neue_combo(p, 90, "ComboBox6"));
  vorgaben.addRow(label("Lastschrift (bei Einzug wenn möglich)"), &neue_combo(p, 178, "ComboBox16"));
  vorgaben.addRow(label("Versandart"), &neue_combo(p, 91, "ComboBox7"));
  if (B1 == nullptr) return;
  iza_.SetDataSet(&B1->IZA);
  iva_.SetDataSet(&B1->IVA);
  // Ties a database control to its table: parent, name, source, then field. Being generic, it
  // returns the pointer in its own type, so the result can go straight into a member such as
  // DBEdit1 or into a layout.
  auto feld = [&p](auto* control, TDataSource& source, const char* name, const char* field) {
    control->setParent(&p);
    control->setObjectName(name);
    control->SetDataSource(&source);
    control->SetDataField(field);
    return control;
  };
  // The references captured here are used only while the page is being built, unlike the click
  // handlers at the end, which copy what they need.
  auto haken = [&](TDataSource& source, const char* name, const char* caption, const char* field) {
    auto* box = feld(new TDBCheckBox(), source, name, field);
    box->setText(QString::fromUtf8(caption));
    return box;
  };

  QFormLayout& za = gruppe(*grid, "Zahlungsweisen", 0, 0);
  DBGrid1 = new TDBGrid(&p);
  DBGrid1->setObjectName("DBGrid1");
  DBGrid1->SetColumns({TColumn{"Name", "Zahlungsweise", 200, false, {}}});
  DBGrid1->SetDataSource(&iza_);
  za.addRow(DBGrid1);
  auto* za_knoepfe = new QHBoxLayout();
  BitBtn2 = new QPushButton(QString::fromUtf8("Hinzufügen"), &p);
  BitBtn2->setObjectName("BitBtn2");
  BitBtn3 = new QPushButton(QString::fromUtf8("Löschen"), &p);
  BitBtn3->setObjectName("BitBtn3");
  za_knoepfe->addWidget(BitBtn2);
  za_knoepfe->addWidget(BitBtn3);
  za.addRow(za_knoepfe);
  DBEdit1 = feld(new TDBEdit(), iza_, "DBEdit1", "Name");
  za.addRow(label("Bezeichnung"), DBEdit1);
  auto* eigenschaften = new QHBoxLayout();
  eigenschaften->addWidget(haken(iza_, "DBCheckBox1", "Bar", "Bar"));
  eigenschaften->addWidget(haken(iza_, "DBCheckBox2", "Scheck", "Scheck"));
  eigenschaften->addWidget(haken(iza_, "DBCheckBox3", "Kreditkarte", "Kreditkarte"));
  eigenschaften->addWidget(haken(iza_, "DBCheckBox4", "Bankeinzug", "Einzug"));
  eigenschaften->addWidget(haken(iza_, "DBCheckBox5", "Einzug wenn möglich", "EinzugWM"));
  za.addRow(label("Eigenschaften"), eigenschaften);
  za.addRow(label("Zahlungsfrist (Tage)"), feld(new TDBEdit(), iza_, "DBEdit2", "Frist"));
  // The names are computed: i = 1 gives DBEdit3 on Skontofrist1 and DBEdit4 on Skonto1, i = 2
  // gives DBEdit5 and DBEdit6 on the second pair.
  for (int i = 1; i <= 2; ++i) {
    auto* skonto = new QHBoxLayout();
    skonto->addWidget(feld(new TDBEdit(), iza_, ("DBEdit" + std::to_string(1 + 2 * i)).c_str(),
                           ("Skontofrist" + std::to_string(i)).c_str()));
    skonto->addWidget(label("Tagen"));
    skonto->addWidget(feld(new TDBEdit(), iza_, ("DBEdit" + std::to_string(2 + 2 * i)).c_str(),
                           ("Skonto" + std::to_string(i)).c_str()));
    skonto->addWidget(label("%"));
    za.addRow(label("Skonto bei Zahlung innerhalb von"), skonto);
  }
  ComboBox5 = new QComboBox(&p);
  ComboBox5->setObjectName("ComboBox5");
  za.addRow(label("Sprache"), ComboBox5);
  DBMemo1 = feld(new TDBMemo(), iza_, "DBMemo1", "Text");
  DBMemo2 = feld(new TDBMemo(), iza_, "DBMemo2", "Text2");
  za.addRow(label("Text bei Verwendung in Ausgangsrechnungen"), DBMemo1);
  za.addRow(label("Text bei Verwendung in Bestellungen (Eingänge)"), DBMemo2);
  // The two memos show one language at a time by changing their field, not the record. Index 0
  // uses the columns Text and Text2, index 1 uses T2_1 and T2_2, index 4 uses T5_1 and T5_2. The
  // index is -1 while the box is empty, for instance when sprachen_fuellen clears it, and then the
  // fields stay as they are.
  connect(ComboBox5, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (index < 0 || index > 4) return;
    const std::string n = IntToStr(index + 1);
    DBMemo1->SetDataField(index == 0 ? "Text" : "T" + n + "_1");
    DBMemo2->SetDataField(index == 0 ? "Text2" : "T" + n + "_2");
  });
  // A printed legend of the words that can be used in the two text memos; it is not bound to data.
  // A word added to the texts' replacement has to be added here by hand.
  auto* variablen = new QPlainTextEdit(&p);
  variablen->setObjectName("Memo3");
  variablen->setReadOnly(true);
  variablen->setPlainText(QString::fromUtf8(
      "BETRAG (Rechnungsbetrag)\nFRIST (Zahlungsfrist in Tagen)\nFRISTDAT (nur Ausgang - Termin der "
      "Zahlungsfälligkeit)\nSKONTO1 (\"[1.Skontosatz]%\")\nSFRIST1 (Frist in Tagen bis zu der der 1.Skontosatz "
      "abgezogen werden darf)\nSFRIST1DAT (nur Ausgang - Termin bis zu dem der 1.Skontosatz abgezogen werden "
      "darf)\nSKONTO2 (\"[2.Skontosatz]%\")\nSFRIST2 (Frist in Tagen bis zu deren Ablauf der 2.Skontosatz "
      "abgezogen werden darf)\nSFRIST2DAT (nur Ausgang - Termin bis zu dem der 2.Skontosatz abgezogen werden "
      "darf)\nKUNDEIBAN (nur Ausgang - IBAN des Kunden)\nKUNDEBANK (nur Ausgang - Bank des Kunden)\nKUNDEBIC (nur "
      "Ausgang - BIC des Kunden)\nMANDAT (nur Ausgang - Referenznumer des SEPA-Mandats)\nMANDATDATUM (nur Ausgang - "
      "Datum der Erteilung des SEPA-Mandats)\nSEPADATUM (nur Ausgang - voraussichtliches (frühestes) Datum der "
      "Belastung)\nGLID (Gläubiger-Identifikationsnummer)\nBANK1 (nur Eingang - \"IBAN: [IBAN], BIC: [BIC] bei der "
      "[Bank]\")\nBANK2 (nur Eingang - \"IBAN: [IBAN], BIC: [BIC] bei der [Bank]\")\n\nKUNDEKONTO (nur Ausgang - "
      "Bankkonto des Kunden)\nKUNDEBLZ (nur Ausgang - BIC des Kunden)"));
  QFormLayout& tv = gruppe(*grid, "Textvariablen", 0, 1);
  tv.addRow(variablen);

  QFormLayout& va = gruppe(*grid, "Versandarten", 1, 0);
  DBGrid2 = new TDBGrid(&p);
  DBGrid2->setObjectName("DBGrid2");
  DBGrid2->SetColumns({TColumn{"Name", "Versandart", 200, true, {}}});
  DBGrid2->SetDataSource(&iva_);
  va.addRow(DBGrid2);
  auto* va_knoepfe = new QHBoxLayout();
  BitBtn1 = new QPushButton(QString::fromUtf8("Hinzufügen"), &p);
  BitBtn1->setObjectName("BitBtn1");
  BitBtn4 = new QPushButton(QString::fromUtf8("Löschen"), &p);
  BitBtn4->setObjectName("BitBtn4");
  va_knoepfe->addWidget(BitBtn1);
  va_knoepfe->addWidget(BitBtn4);
  va.addRow(va_knoepfe);
  DBEdit7 = feld(new TDBEdit(), iva_, "DBEdit7", "Name");
  va.addRow(label("Bezeichnung"), DBEdit7);
  va.addRow(label("Kostenvorgabe"), feld(new TDBEdit(), iva_, "DBEdit8", "Kostenvorgabe"));
  va.addRow(haken(iva_, "CheckBox35", "Kosten mit USt", "USt-Berechnung"));
  QFormLayout& buchhaltung = gruppe(*grid, "Buchhaltung", 1, 1);
  buchhaltung.addRow(label("Bei Verkauf im Inland"), feld(new TDBEdit(), iva_, "DBEdit9", "F_VKinland"));
  buchhaltung.addRow(label("Bei Verkauf in die EU (stfrei)"), feld(new TDBEdit(), iva_, "DBEdit10", "F_VKegstfrei"));
  buchhaltung.addRow(label("Bei Verkauf in die EU (stpfl)"), feld(new TDBEdit(), iva_, "DBEdit11", "F_VKegstpfl"));
  buchhaltung.addRow(label("Bei Verkauf ins Ausland"), feld(new TDBEdit(), iva_, "DBEdit12", "F_VKausland"));

  // Starts a new record and puts the cursor into its name field, since a fresh record has nothing
  // to show in the grid yet.
  auto hinzufuegen = [this](TVDRTable& table, QWidget* name) {
    table.Append();
    name->setFocus();
  };
  auto loeschen = [](TVDRTable& table) {
    // An empty table has no current record to delete, so the question is not even asked.
    if (table.IsEmpty()) return;
    if (MessageDlg("Bitte bestätigen Sie die Löschung!", mtConfirmation, mbOK | mbCancel, 0) == mrOk) table.Delete();
  };
  // The local lambdas end with this function, so the click handlers hold copies of them. B1 is
  // looked up at the click, while DBEdit1 and DBEdit7 are read through this.
  connect(BitBtn2, &QPushButton::clicked, this, [=, this] { ui::guarded([=, this] { hinzufuegen(B1->IZA, DBEdit1); }); });
  connect(BitBtn3, &QPushButton::clicked, this, [=] { ui::guarded([=] { loeschen(B1->IZA); }); });
  connect(BitBtn1, &QPushButton::clicked, this, [=, this] { ui::guarded([=, this] { hinzufuegen(B1->IVA, DBEdit7); }); });
  connect(BitBtn4, &QPushButton::clicked, this, [=] { ui::guarded([=] { loeschen(B1->IVA); }); });
}

void TEinstell::baue_laender() {
  QWidget& p = seite(settings::kLaenderBanken);
  auto* grid = new QGridLayout(&p);
  Edit48 = new QLineEdit(&p);
  Edit48->setObjectName("Edit48");
  nur(*Edit48, "[0-9]*");
  connect(Edit48, &QLineEdit::textChanged, this, [this] { ui::guarded([this] { Edit48Change(); }); });
  // The search field exists in any case, the two grids only with the reference tables. The layout
  // part below asks for each grid again, so the page is still complete in form without them.
  if (B1 != nullptr) {
    il_.SetDataSet(&B1->IL);
    ibk_.SetDataSet(&B1->IBK);
    DBGrid3 = new TDBGrid(&p);
    DBGrid3->setObjectName("DBGrid3");
    DBGrid3->SetOptions(dgEditing);
    DBGrid3->SetColumns({TColumn{"KFZ", "KFZ-Kennzeichen", 130, false, {}},
                         TColumn{"LAND", "Land", 160, false, {}},
                         TColumn{"STATUS", "USt-Status", 80, false, {"Inland", "EU", "Ausland"}},
                         TColumn{"WAEHRUNG", "Währung", 100, false, {}},
                         TColumn{"WAEHRUNGSKUERZEL", "Kürzel", 70, false, {}},
                         TColumn{"VORWAHL", "Vorwahl", 80, false, {}}});
    DBGrid3->SetDataSource(&il_);
    DBGrid4 = new TDBGrid(&p);
    DBGrid4->setObjectName("DBGrid4");
    DBGrid4->SetOptions(dgEditing);
    DBGrid4->SetColumns({TColumn{"BLZ", "Bankleitzahl", 90, false, {}}, TColumn{"BANK", "Bank", 200, false, {}},
                         TColumn{"BIC", "BIC", 100, false, {}}});
    DBGrid4->SetDataSource(&ibk_);
  }
  QFormLayout& laender = gruppe(*grid, "Länderverzeichnis", 0, 0);
  if (DBGrid3) laender.addRow(DBGrid3);
  QFormLayout& banken = gruppe(*grid, "Bankenverzeichnis", 1, 0);
  banken.addRow(label("Suche Bankleitzahl"), Edit48);
  if (DBGrid4) banken.addRow(DBGrid4);
}

// Searches while typing by filling the entry up to a full bank code of eight digits: 3705 becomes
// 37050000, and FindNearest moves to that code or the next one after it. So the grid lands on the
// first bank of the typed range. Digits after the eighth are ignored, and an empty field leaves
// the position alone.
void TEinstell::Edit48Change() {
  const std::string typed = s(Edit48->text()).substr(0, 8);
  if (typed.empty() || B1 == nullptr) return;
  std::string key = typed;
  key.resize(8, '0');
  B1->IBK.FindNearest({TVariant(key)});
}

void TEinstell::baue_sprachen() {
  QWidget& p = seite(settings::kSprachen);
  auto* grid = new QGridLayout(&p);
  QFormLayout& namen = gruppe(*grid, "Sprachen", 0, 0);
  // Five languages, with field names "Edit49" to "Edit53". The position here is the same index
  // that modell_.sprachen uses in sprachen_fuellen.
  for (int i = 0; i < 5; ++i) {
    Sprachnamen[i] = new QLineEdit(&p);
    Sprachnamen[i]->setObjectName(q("Edit" + IntToStr(49 + i)));
    namen.addRow(label(("Sprache " + std::to_string(i + 1)).c_str()), Sprachnamen[i]);
  }
  ComboBox14 = new QComboBox(&p);
  ComboBox14->setObjectName("ComboBox14");
  namen.addRow(label("Sprachvorgabe"), ComboBox14);
  ComboBox9 = new QComboBox(&p);
  ComboBox9->setObjectName("ComboBox9");
  // The position in this list plus one is the value of the column art in the table SPRACHE:
  // "Angebot" is 1, "Rechnung/Gutschrift" is 4. A new kind of text can only be added at the end
  // without shifting the others.
  for (const char* g : {"Angebot", "Auftragsbestätigung", "Lieferung", "Rechnung/Gutschrift", "Zahlungsweise",
                        "Anreden", "Mahnungen", "Bestellung", "Briefformular"})
    ComboBox9->addItem(QString::fromUtf8(g));
  QFormLayout& texte = gruppe(*grid, "Texte", 0, 1);
  texte.addRow(ComboBox9);
  // The page opens a table object of its own, so its filter and position do not disturb other
  // users of SPRACHE. The data source gets a bare pointer, so sprache_tabelle_ must stay alive as
  // long as the controls use it.
  sprache_tabelle_ = data::company_table("SPRACHE");
  sprache_tabelle_->Open();
  sprache_.SetDataSet(sprache_tabelle_.get());
  DBGrid5 = new TDBGrid(&p);
  DBGrid5->setObjectName("DBGrid5");
  DBGrid5->SetColumns({TColumn{"Unterartbez", "Textgrundlage", 300, true, {}}});
  DBGrid5->SetDataSource(&sprache_);
  texte.addRow(DBGrid5);
  for (int i = 0; i < 5; ++i) {
    auto* edit = new TDBEdit(&p);
    edit->setObjectName(q("DBEdit" + IntToStr(15 + i)));
    edit->SetDataSource(&sprache_);
    // Each edit shows one language of the same record: DBEdit15 is T1, DBEdit19 is T5. Moving in
    // the grid changes all five together.
    edit->SetDataField("T" + IntToStr(i + 1));
    texte.addRow(edit);
  }
  connect(ComboBox9, &QComboBox::currentIndexChanged, this, [this] { ui::guarded([this] { ComboBox9Change(); }); });
  // The first entry became current before the signal was connected, so the filter for it has to be
  // applied by hand once.
  if (!sprache_tabelle_->IsEmpty()) ComboBox9Change();
}

// Limits the texts to the chosen kind. The filter is switched off, rewritten and switched on
// again, so the table is never filtered by a half-changed condition. Index 3 gives "art=4 and
// unterart<>0"; with no selection the index is -1, which max turns into 0 and so into the first
// kind.
void TEinstell::ComboBox9Change() {
  if (!sprache_tabelle_) return;
  sprache_tabelle_->SetFiltered(false);
  sprache_tabelle_->SetFilterText("art=" + IntToStr(std::max(0, ComboBox9->currentIndex()) + 1) +
                                  " and unterart<>0");
  sprache_tabelle_->SetFiltered(true);
}

// Always adds five entries, so that the index of the box is the index of the language. An unnamed
// language is shown with a substitute text instead of being left out, because skipping it would
// move the ones after it. The earlier choice is lost: the box ends on the first language, and
// handlers connected to it see these changes.
void TEinstell::sprachen_fuellen(QComboBox& combo) {
  combo.clear();
  for (int i = 0; i < 5; ++i) {
    const std::string name = modell_.sprachen[i];
    combo.addItem(q(name.empty() ? "nicht definiert" : name));
  }
  combo.setCurrentIndex(0);
}
