/*
 * Shows the subscriber table in one grid and the distinct programs found in it in a second.
 * Selecting a program puts its name into the read-only Edit1, and that text change refilters the
 * table and collects the addresses in Memo1. Posting a row rereads the program list, which can set
 * off the same chain again. The two searches move the table's cursor, while the address comparison
 * writes to the customer table C1->KK inside one transaction.
 */
#include "app/masterdata/Abonnements_.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>

#include "app/data/C1_.h"
#include "app/data/CompanyData.h"
#include "app/data/WriteTransaction.h"
#include "engine/access/VDRQuery.h"
#include "engine/access/VDRTable.h"
#include "engine/sql/parse/VDRSQLQuote.h"
#include "platform/rtl/Format.h"
#include "platform/ui/Controls.h"

namespace {

// The SQL texts below spell this table name out themselves, so a new name has to be entered there
// too.
constexpr const char* kTabelle = "abonnenten";
constexpr const char* kSucheAdresse = "Suche nach Adresse";

// Shows the busy cursor for a scope.
struct hourglass {
  // The destructor resets the cursor even when an exception ends the scope. It sets crDefault, not
  // the former cursor, so an inner hourglass would end the display of an outer one.
  hourglass() { Screen->SetCursor(crHourGlass); }
  ~hourglass() { Screen->SetCursor(crDefault); }
};

}  // namespace

TAbonnements::TAbonnements() : table_(data::company_table(kTabelle)), programme_(data::company_query("")) {
  SetName("Abonnements");
  SetCaption("Abonnements");
  SetClientSize(760, 520);
  programme_->SQL().SetText("SELECT DISTINCT Programm\r\nFROM abonnenten");
  // A posted row can bring in a new program or remove the last use of one, so the distinct list is
  // read again after each post.
  table_->AfterPost = [this](TDataSet&) { programme_lesen(); };
  table_->Open();
  programme_lesen();

  DataSource1.SetDataSet(table_.get());
  DBGrid1.setParent(this);
  DBGrid1.SetDataSource(&DataSource1);
  DBGrid1.SetOptions(dgEditing);
  DBGrid1.SetColumns({{"Kundennummer", "Kunde", 70, false, {}},
                      {"Name", "Name", 200, false, {}},
                      {"EMail", "EMail", 240, false, {}},
                      {"Programm", "Programm", 180, false, {}}});
  DataSource2.SetDataSet(programme_.get());
  DataSource2.OnDataChange = [this](TDataSource&, TField*) {
    // While programme_lesen has the query closed, or when no program exists, there is no row to
    // read; Edit1 then keeps its text.
    if (programme_->Active() && !programme_->IsEmpty())
      Edit1.setText(QString::fromStdString(programme_->FieldByName("Programm").AsString()));
  };
  DBGrid2.setParent(this);
  DBGrid2.SetDataSource(&DataSource2);
  DBGrid2.SetOptions(dgRowSelect);
  DBGrid2.SetColumns({{"Programm", "Programm", 200, false, {}}});
  Memo1.setParent(this);

  Edit1.setParent(this);
  Edit1.setReadOnly(true);
  CheckBox1.setParent(this);
  CheckBox1.setText("Alle anzeigen");
  CheckBox1.setChecked(true);
  Label2.setParent(this);
  Label2.setText(kSucheAdresse);
  Edit2.setParent(this);
  Label3.setParent(this);
  Label3.setText("Suche nach Nummer");
  Edit3.setParent(this);
  for (auto [button, text] : {std::pair{&Button1, "Los"}, std::pair{&Button2, "Los"},
                              std::pair{&Button3, "Kopiere in Zwischenablage"}, std::pair{&Button6, "EMail Abgleich"},
                              std::pair{&BitBtn1, "Schließen"}}) {
    button->setParent(this);
    button->setText(QString::fromUtf8(text));
  }
  // Edit1 is filled only by code, so this needs textChanged; textEdited does not fire for setText.
  // Texts set before this connection do not start the filter.
  connect(&Edit1, &QLineEdit::textChanged, this, [this] { ui::guarded([this] { Edit1Change(); }); });
  connect(&CheckBox1, &QCheckBox::clicked, this, [this] { ui::guarded([this] { Edit1Change(); }); });
  // The address field takes what is typed in lower case.
  connect(&Edit2, &QLineEdit::textEdited, this, [this](const QString& text) {
    // setText does not emit textEdited, so the handler does not call itself. It does move the
    // cursor to the end, hence the saved position. Button1Click relies on the lower case, as it
    // compares with lower(email).
    if (text != text.toLower()) {
      const int at = Edit2.cursorPosition();
      Edit2.setText(text.toLower());
      Edit2.setCursorPosition(at);
    }
  });
  connect(&Button1, &QPushButton::clicked, this, [this] { ui::guarded([this] { Button1Click(); }); });
  connect(&Button2, &QPushButton::clicked, this, [this] { ui::guarded([this] { Button2Click(); }); });
  connect(&Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
  connect(&Button6, &QPushButton::clicked, this, [this] { ui::guarded([this] { Button6Click(); }); });
  connect(&BitBtn1, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
  Edit2.installEventFilter(this);
  Edit3.installEventFilter(this);
  standardknopf(BitBtn1);
  ApplyProgramLook();
}

// Both sources let go of their data sets first, so closing the table no longer reaches the grids.
TAbonnements::~TAbonnements() {
  DataSource1.SetDataSet(nullptr);
  DataSource2.SetDataSet(nullptr);
  table_->Close();
}

// Splits the area above a 64 pixel bar two to one. At 760 x 520, lower is (520 - 64) / 3 = 152,
// the subscriber grid gets the remaining 304 and the bar's controls start at y = 462.
void TAbonnements::FormResize() {
  const int w = ClientWidth(), h = ClientHeight();
  const int bar = 64;
  const int lower = (h - bar) / 3;
  DBGrid1.setGeometry(0, 0, w, h - bar - lower);
  DBGrid2.setGeometry(0, h - bar - lower, 220, lower);
  Memo1.setGeometry(220, h - bar - lower, w - 220, lower);
  const int y = h - bar + 6;
  Edit1.setGeometry(8, y, 140, 22);
  CheckBox1.setGeometry(8, y + 28, 140, 20);
  Label2.setGeometry(160, y, 140, 18);
  Edit2.setGeometry(160, y + 20, 150, 22);
  Button1.setGeometry(312, y + 20, 36, 22);
  Label3.setGeometry(356, y, 120, 18);
  Edit3.setGeometry(356, y + 20, 70, 22);
  Button2.setGeometry(428, y + 20, 36, 22);
  Button3.setGeometry(472, y, 170, 24);
  Button6.setGeometry(472, y + 28, 170, 24);
  BitBtn1.setGeometry(w - 100, y + 28, 92, 24);
}

// Posts a row still being edited or inserted, so that hiding the window does not leave it unsaved.
void TAbonnements::FormHide() {
  if (table_->State() == dsEdit || table_->State() == dsInsert) table_->Post();
}

void TAbonnements::programme_lesen() {
  programme_->Close();
  programme_->Open();
}

// Keeps exactly one of the three buttons the default; Button3 and Button6 never take that role
// here.
void TAbonnements::standardknopf(QPushButton& button) {
  for (QPushButton* b : {&Button1, &Button2, &BitBtn1}) b->setDefault(b == &button);
}

bool TAbonnements::eventFilter(QObject* watched, QEvent* event) {
  // Entering a search field makes its own "Los" the default button. The event is still passed on,
  // so the field handles the focus as usual.
  if (event->type() == QEvent::FocusIn) {
    if (watched == &Edit2) standardknopf(Button1);
    if (watched == &Edit3) standardknopf(Button2);
  }
  return TForm::eventFilter(watched, event);
}

// Runs for a new program and for a click on "Alle anzeigen". The table is walked in both cases and
// ends on its first row, but the addresses reach Memo1 only when one program is shown. Two rows
// with addresses a and b give "a; b".
void TAbonnements::Edit1Change() {
  const bool alle = CheckBox1.isChecked();
  // The literal function quotes the program name, so an apostrophe in it does not end the filter's
  // string.
  table_->SetFilterText("Programm = " + vdr::sql_string_literal(Edit1.text().toStdString()));
  table_->SetFiltered(!alle);
  Memo1.clear();
  std::string adressen;
  table_->DisableControls();
  // Gives the controls back even if the walk throws; otherwise the grid would stay frozen.
  struct controls_back {
    TDataSet& table;
    ~controls_back() { table.EnableControls(); }
  } back{*table_};
  for (table_->First(); !table_->Eof(); table_->Next()) {
    if (!adressen.empty()) adressen += "; ";
    adressen += table_->FieldByName("EMail").AsString();
  }
  table_->First();
  if (!alle) Memo1.setPlainText(QString::fromStdString(adressen));
}

// The selection only shows the user what was taken. The clipboard gets the whole memo, including
// changes typed into it.
void TAbonnements::Button3Click() {
  Memo1.selectAll();
  QApplication::clipboard()->setText(Memo1.toPlainText());
}

void TAbonnements::naechster_kunde(int nr) {
  const auto query = data::company_query("SELECT MIN(kundennummer) FROM abonnenten WHERE kundennummer>=" +
                                         vdr::sql_integer_literal(nr));
  query->Open();
  // MIN over no rows still yields one row holding NULL, so the null test is what catches a number
  // above the highest. With customers 100 and 105, 103 leads to 105, and 106 leaves the cursor
  // where it is.
  if (query->Eof() || query->Fields()[0].IsNull()) return;
  table_->Locate("Kundennummer", TVariant(query->Fields()[0].AsInteger()), {});
}

// Label2 doubles as the result display, showing the customer number found or "nicht gefunden". An
// empty field searches nothing and only hands the default back to the close button.
void TAbonnements::Button1Click() {
  const std::string adresse = Edit2.text().toStdString();
  if (!adresse.empty()) {
    const auto query =
        data::company_query("SELECT * FROM abonnenten WHERE lower(email)=" + vdr::sql_string_literal(adresse));
    query->Open();
    if (query->Eof()) {
      Label2.setText("nicht gefunden");
    } else {
      const int nr = query->FieldByName("Kundennummer").AsInteger();
      Label2.setText(QString::number(nr));
      table_->Locate("Kundennummer", TVariant(nr), {});
    }
  }
  standardknopf(BitBtn1);
}

void TAbonnements::Button2Click() {
  // Comes before the conversion because StrToInt throws on text that is no number, which would
  // skip any later step.
  standardknopf(BitBtn1);
  naechster_kunde(StrToInt(Edit3.text().toStdString()));
}

void TAbonnements::Button6Click() {
  const hourglass busy;
  const auto query = data::company_query("SELECT DISTINCT kundennummer, email FROM abonnenten");
  query->Open();
  TVDRTable& kunden = C1->KK;
  // Commit follows the loop, so an exception at any customer leaves the method without committing
  // the earlier ones.
  data::write_transaction transaction(C1->transaction_database());
  for (; !query->Eof(); query->Next()) {
    const int nr = query->Fields()[0].AsInteger();
    const std::string email = query->Fields()[1].AsString();
    // Numbers without a customer are passed over, and equal addresses are not written again.
    if (!kunden.Locate("Nr", TVariant(nr), {})) continue;
    if (kunden.FieldByName("Email").AsString() == email) continue;
    kunden.Edit();
    kunden.FieldByName("Email").SetAsString(email);
    kunden.Post();
  }
  transaction.commit();
}
