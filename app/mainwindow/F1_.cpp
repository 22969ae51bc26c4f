/*
 * Finds customers and suppliers and passes the chosen number to the form that opened the picker. A
 * search leaves its WHERE line in abfragebedingung, schnellsuche from one text, erweitertesuche
 * from several fields; suchen puts it into Query1 together with the party kind and the order, runs
 * it and counts the hits. Moving in the grid takes B1->KK to the same number. BitBtn1Click writes
 * the number where the caller wants it, or hands it to the caller, and then sends the count to
 * other forms. The condition outlives a search, so a change of kind or order repeats the last one.
 */
#include "app/mainwindow/F1_.h"

#include <exception>

#include <QEvent>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/CompanyData.h"
#include "app/data/D1_.h"
#include "app/data/MainWindowPort.h"
#include "app/mainwindow/PickerCaller.h"
#include "app/mainwindow/PickerSql.h"
#include "platform/db/NumericField.h"
#include "platform/db/StringField.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Dialogs.h"

TF1* F1 = nullptr;
TForm* A34 = nullptr;

namespace {

// Indexed by the field number that Labels, Felder and the switches share, so the order here has to
// match those constants.
constexpr const char* feld_titel[TF1::feld_count] = {"Bezeichnung", "EMail",     "PLZ",
                                                     "Ort",         "Straße",    "Telefon",
                                                     "Bemerkung",   "Schlüssel", "Schriftverk."};
constexpr const char* enthalten_titel[] = {"Alle", "Kunden", "Lieferanten"};
// Indexed by the checked id of "Enthalten". The ids 1 and 2 are at the same time the values suchen
// compares with art.
constexpr const char* caption_nach_enthalten[] = {"Kunden und Lieferanten", "Kunden", "Lieferanten"};
constexpr const char* gefunden = " Datensätze gefunden";

// Column shares of the grid in 34ths of its client width.
struct spalte {
  const char* field;
  int share;
};
// The shares add up to 34, the divisor used in layout_columns; a changed share needs another one
// or the divisor adjusted.
constexpr spalte spalten[] = {{"Nr", 4}, {"Bezeichnung", 10}, {"Adresse", 10}, {"Telefon", 5}, {"EMail", 5}};

// The number list of a field: the query selecting the numbers, with the
// upper-cased text (and, for the correspondence, the text as typed) as
// its literals.
std::string nummern_sql(int field, const std::string& x, const std::string& t) {
  using mainwindow::like_literal;
  // Whatever the table calls it, the party number is the first column, which nummernliste reads by
  // position.
  switch (field) {
    case TF1::PLZ: return "SELECT DISTINCT nr FROM kadr WHERE upper(intplz) LIKE " + like_literal(x);
    case TF1::Ort: return "SELECT DISTINCT nr FROM kadr WHERE upper(ort) LIKE " + like_literal(x);
    case TF1::Strasse: return "SELECT DISTINCT nr FROM kadr WHERE upper(strasse) LIKE " + like_literal(x);
    case TF1::Telefon: return "SELECT DISTINCT ktonr FROM ktel WHERE upper(telefon) LIKE " + like_literal(x);
    default:
      return "SELECT DISTINCT ktonr FROM knot WHERE ((notiz like " + like_literal(t) +
             ")or(upper(gegenstand) LIKE " + like_literal(x) + "))";
  }
}

}  // namespace

TF1::TF1() {
  SetName("F1");
  build();
  ApplyProgramLook();
}

void TF1::build() {
  SetCaption("Kunden");
  SetClientSize(840, 560);

  GroupBox1.setParent(this);
  GroupBox1.setTitle("Schnellsuche");
  Edit1.setParent(&GroupBox1);
  Edit1.setGeometry(8, 20, 150, 22);
  Button1.setParent(&GroupBox1);
  Button1.setText("Suche");
  Button1.setGeometry(166, 19, 70, 24);
  GroupBox1.resize(244, 52);

  GroupBox2.setParent(this);
  GroupBox2.setTitle("Erweiterte Suche (* für beliebige Zeichenfolge ? für beliebiges Einzelzeichen)");
  for (int i = 0; i < feld_count; ++i) {
    // Five rows to a column: field 7 lands in row 2 of the second column, at x 348 and y 72.
    const int row = i % 5, column = i / 5, x = 8 + column * 340, y = 20 + row * 26;
    Labels[i].setParent(&GroupBox2);
    Labels[i].setText(feld_titel[i]);
    Labels[i].setGeometry(x, y + 2, 80, 20);
    Felder[i].setParent(&GroupBox2);
    Felder[i].setGeometry(x + 84, y, 180, 22);
    // This field gets no connector buttons; erweitertesuche puts its condition in without asking
    // connector().
    if (i == Bezeichnung) continue;
    for (auto* button : {&UButtons[i], &OButtons[i]}) {
      button->setParent(&GroupBox2);
      button->setCheckable(true);
      // A group per field makes U and O exclude each other within a row but not across rows.
      connector_groups_[i].addButton(button);
    }
    UButtons[i].setText("U");
    OButtons[i].setText("O");
    UButtons[i].setGeometry(x + 268, y, 24, 22);
    OButtons[i].setGeometry(x + 294, y, 24, 22);
    OButtons[i].setChecked(true);
  }
  Button2.setParent(&GroupBox2);
  Button2.setText("Suche");
  Button3.setParent(&GroupBox2);
  Button3.setText("Felder leeren");
  GroupBox2.resize(700, 160);

  RadioGroup1.setParent(this);
  RadioGroup1.setTitle("Enthalten");
  for (int i = 0; i < 3; ++i) {
    Enthalten[i].setParent(&RadioGroup1);
    Enthalten[i].setText(enthalten_titel[i]);
    Enthalten[i].move(8 + i * 100, 20);
    Enthalten[i].adjustSize();
    enthalten_group_.addButton(&Enthalten[i], i);
  }
  Enthalten[0].setChecked(true);
  RadioGroup1.setGeometry(8, 8, 316, 48);
  RadioGroup2.setParent(this);
  RadioGroup2.setTitle("Reihenfolge");
  Reihenfolge[0].setText("numerisch");
  Reihenfolge[1].setText("alphabetisch");
  for (int i = 0; i < 2; ++i) {
    Reihenfolge[i].setParent(&RadioGroup2);
    Reihenfolge[i].move(8 + i * 110, 20);
    Reihenfolge[i].adjustSize();
    reihenfolge_group_.addButton(&Reihenfolge[i], i);
  }
  Reihenfolge[0].setChecked(true);
  RadioGroup2.setGeometry(332, 8, 236, 48);

  data::bind_to_company(Query1);
  Query1.SQL().Add("SELECT art, matchcode, nr, (name1+', '+name2) AS bezeichnung, email");
  Query1.SQL().Add("FROM kk");
  Query1.SQL().Add(" ");
  Query1.SQL().Add("ORDER BY nr");
  Query1.AddField<TSmallintField>("art");
  Query1.AddField<TStringField>("matchcode", 30);
  Query1.AddField<TIntegerField>("nr").SetDisplayLabel("Nr");
  // Two names of 40 and the ", " between them, as the engine sizes the
  // result column; shown 80 wide.
  TField& bezeichnung = Query1.AddField<TStringField>("bezeichnung", 82);
  bezeichnung.SetDisplayWidth(80);
  bezeichnung.SetDisplayLabel("Bezeichnung");
  // A party without a second name shows no dangling ", ".
  bezeichnung.OnGetText = [](TField& sender, std::string& text, bool) {
    // Changes the shown text only, not the field's value: "Nord, " is shown as "Nord".
    text = sender.AsString();
    if (text.size() >= 2 && text[text.size() - 2] == ',') text.resize(text.size() - 2);
  };
  Query1.AddField<TStringField>("email", 40).SetDisplayLabel("EMail");
  for (auto [name, size] : {std::pair{"Adresse", 70}, std::pair{"Telefon", 20}}) {
    TField& field = Query1.AddField<TStringField>(name, size);
    // Not part of the SELECT; Query1CalcFields fills both from the party number.
    field.SetFieldKind(fkCalculated);
  }
  Query1.OnCalcFields = [this](TDataSet& DataSet) { Query1CalcFields(DataSet); };
  DataSource1.SetDataSet(&Query1);
  DataSource1.OnDataChange = [this](TDataSource&, TField*) { DataSource1DataChange(); };

  DBGrid1.setParent(this);
  DBGrid1.SetOptions(dgRowSelect);
  DBGrid1.SetDataSource(&DataSource1);
  DBGrid1.OnDblClick = [this] { BitBtn1Click(); };
  Label1.setParent(this);

  BitBtn1.setParent(this);
  BitBtn1.setText("Übernehmen");
  BitBtn1.resize(100, 28);
  BitBtn2.setParent(this);
  BitBtn2.setText("Abbrechen");
  BitBtn2.resize(100, 28);

  connect(&Button1, &QPushButton::clicked, this, [this] { ui::guarded([this] { schnellsuche(); }); });
  connect(&Button2, &QPushButton::clicked, this, [this] { ui::guarded([this] { erweitertesuche(); }); });
  connect(&Button3, &QPushButton::clicked, this, [this] { FelderLeeren(); });
  // idClicked comes from a click and not from setChecked, so SetEnthaltenIndex changes the choice
  // without starting a search.
  connect(&enthalten_group_, &QButtonGroup::idClicked, this, [this] { ui::guarded([this] { EnthaltenClick(); }); });
  connect(&reihenfolge_group_, &QButtonGroup::idClicked, this,
          [this] { ui::guarded([this] { ReihenfolgeClick(); }); });
  connect(&BitBtn1, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtn1Click(); }); });
  connect(&BitBtn2, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
  // Entering a search part makes its "Suche" the button Enter presses.
  SetKeyPreview(true);
  Edit1.installEventFilter(this);
  for (QLineEdit& feld : Felder) feld.installEventFilter(this);
}

// default_ repeats what setDefault marks, because FormKeyDown has to know which button to click;
// change both only through here.
void TF1::set_default(QPushButton& button) {
  for (QPushButton* b : {&Button1, &Button2, &BitBtn1}) b->setDefault(b == &button);
  default_ = &button;
}

bool TF1::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    // The filter is installed on Edit1 and Felder, so another line edit seen here belongs to the
    // extended search.
    if (watched == &Edit1) set_default(Button1);
    else if (dynamic_cast<QLineEdit*>(watched)) set_default(Button2);
  }
  return TForm::eventFilter(watched, event);
}

void TF1::FormKeyDown(int& key, Qt::KeyboardModifiers) {
  if ((key != Qt::Key_Return && key != Qt::Key_Enter) || !default_) return;
  key = 0;
  default_->click();
}

int TF1::EnthaltenIndex() const { return enthalten_group_.checkedId(); }

void TF1::SetEnthaltenIndex(int index) { Enthalten.at(index).setChecked(true); }

void TF1::FormShow() {
  // The grid's visible width is known only now that the window is shown.
  layout_columns();
  // Empties the input fields but not abfragebedingung: the search below runs with whatever
  // condition is set at this moment.
  FelderLeeren();
  Edit1.setFocus();
  suchen();
}

void TF1::FormResize() {
  const int w = ClientWidth();
  GroupBox2.setGeometry(16, 64, w - 32, 160);
  Button3.resize(100, 26);
  Button2.resize(100, 26);
  Button3.move(GroupBox2.width() - Button3.width() - 8, 124);
  Button2.move(Button3.x(), 94);
  GroupBox1.move(w - GroupBox1.width() - 16, 4);
  const int grid_top = 232, button_top = ClientHeight() - 40;
  // Below the grid 28 pixels stay free for Label1, which has 4 above and 4 below its height of 20.
  DBGrid1.setGeometry(8, grid_top, w - 16, button_top - grid_top - 28);
  Label1.setGeometry(8, button_top - 24, 300, 20);
  BitBtn1.move(w - BitBtn1.width() - 16, button_top);
  BitBtn2.move(w - 2 * BitBtn2.width() - 48, button_top);
  layout_columns();
}

void TF1::layout_columns() {
  const int client = DBGrid1.View().viewport()->width();
  std::vector<TColumn> columns;
  for (const spalte& s : spalten) {
    TColumn column;
    column.FieldName = s.field;
    column.Title = s.field;
    column.Width = gw(client, 34, s.share) - 1;
    columns.push_back(column);
  }
  DBGrid1.SetColumns(std::move(columns));
}

void TF1::Query1CalcFields(TDataSet& DataSet) {
  const int nr = DataSet.FieldByName("nr").AsInteger();
  DataSet.FieldByName("Adresse").SetAsString(C1->getPlzOrt(nr, 0) + "; " + C1->getStrasse(nr, 0));
  DataSet.FieldByName("Telefon").SetAsString(C1->getTelefon(nr));
}

void TF1::DataSource1DataChange() {
  // suchen calls this directly too, also after a failed search, when the query may be closed or
  // empty and has no number to read.
  if (!B1 || !Query1.Active() || Query1.IsEmpty()) return;
  try {
    B1->KK.FindKey({TVariant(Query1.FieldByName("nr").AsInteger())});
  } catch (const std::exception&) {
    // Forms bound to KK merely stay where they are.
  }
}

void TF1::suchen() {
  ui::HourglassCursor hourglass;
  try {
    Query1.Close();
  } catch (const std::exception&) {
  }
  const int enthalten = EnthaltenIndex();
  if (!abfragebedingung.empty()) {
    // Works on a copy, so abfragebedingung itself does not gain the kind: "WHERE (nr=12)" runs as
    // "WHERE (nr=12)AND(art=1)" for customers, and the next call can add another kind or none.
    std::string line = abfragebedingung;
    if (enthalten > 0) line += "AND(art=" + std::to_string(enthalten) + ")";
    Query1.SQL().Put(2, line);
  } else {
    // "Alle" after "Kunden" or "Lieferanten" lists every party again.
    Query1.SQL().Put(2, enthalten > 0 ? "WHERE (art=" + std::to_string(enthalten) + ")" : " ");
  }
  Query1.SQL().Put(3, Reihenfolge[1].isChecked() ? "ORDER BY matchcode" : "ORDER BY nr");
  // Keeps the grid from following the counting loop. The handler below swallows standard
  // exceptions, so EnableControls is reached after a refused query too.
  Query1.DisableControls();
  try {
    Query1.Open();
    int count = 0;
    ListBox1.Clear();
    for (Query1.First(); !Query1.Eof(); Query1.Next()) {
      ListBox1.Add(Query1.FieldByName("nr").AsString());
      ++count;
    }
    // BitBtn1Click reads the count back from this label, as the part before the first blank; the
    // number has to stay in front.
    Label1.setText(QString::fromStdString(std::to_string(count) + gefunden));
    Query1.First();
  } catch (const std::exception&) {
    // A condition the engine refuses leaves the grid empty and the count
    // as it was.
  }
  Query1.EnableControls();
  // The first found party is the selection KK follows.
  DataSource1DataChange();
  // After a search Enter takes the current party, until a search field gets the focus again.
  set_default(BitBtn1);
}

void TF1::schnellsuche() {
  const std::string text = Edit1.text().toStdString();
  int nr = 0;
  // A positive whole number searches by nr. Other input, "0" and "12a" included, is a match code
  // prefix: "12a" becomes the pattern "12A*", an empty text just "*".
  if (TryStrToInt(text, nr) && nr > 0)
    abfragebedingung = "WHERE (nr=" + std::to_string(nr) + ")";
  else
    abfragebedingung = "WHERE (UPPER(matchcode) LIKE " + mainwindow::like_literal(upstr(text) + "*") + ")";
  suchen();
}

std::string TF1::connector(const std::string& condition, int field) const {
  // "WHERE " with its blank is the marker for a condition still empty, set and tested again in
  // erweitertesuche; the three must be the same.
  if (condition == "WHERE ") return "";
  return UButtons[field].isChecked() ? "AND" : "OR";
}

// Turns the numbers found into a bracketed list: 5 and 9 give "((nr=5)OR(nr=9))", after the
// connector if one is due. The condition is changed by the last line alone, so neither an empty
// result nor an exception leaves half a list in it.
void TF1::nummernliste(std::string& condition, int field, const std::string& sql) const {
  const auto query = data::company_query(sql);
  query->Open();
  if (query->IsEmpty()) return;
  std::string list = connector(condition, field) + "(";
  for (query->First(); !query->Eof(); query->Next())
    list += "(nr=" + std::to_string(query->Fields()[0].AsInteger()) + ")OR";
  list.resize(list.size() - 2);
  condition += list + ")";
}

void TF1::erweitertesuche() {
  std::string condition = "WHERE ";
  for (int i = 0; i < feld_count; ++i) {
    const std::string t = Felder[i].text().toStdString();
    if (t.empty()) continue;
    const std::string x = AnsiUpperCase(t);
    using mainwindow::like_literal;
    switch (i) {
      case Bezeichnung:
        // The text has to begin with * for name2 to be searched as well.
        condition += t.front() == '*' ? "((upper(name1) LIKE " + like_literal(x) + ")or(upper(name2) LIKE " +
                                            like_literal(x) + "))"
                                      : "((upper(name1) LIKE " + like_literal(x) + "))";
        break;
      case EMail: condition += connector(condition, i) + "(upper(email) LIKE " + like_literal(x) + ")"; break;
      case Bemerkung: condition += connector(condition, i) + "(upper(frei2) LIKE " + like_literal(x) + ")"; break;
      case Schluessel: condition += connector(condition, i) + "(upper(frei1) LIKE " + like_literal(x) + ")"; break;
      case Schriftverkehr:
        try {
          nummernliste(condition, i, nummern_sql(i, x, t));
        } catch (...) {
          // Reported, and the whole search is given up: abfragebedingung and the grid stay as they
          // were.
          Application->HandleException(std::current_exception());
          return;
        }
        break;
      default:
        try {
          nummernliste(condition, i, nummern_sql(i, x, t));
        } catch (const std::exception&) {
          // An address or telephone criterion that fails restricts nothing.
        }
    }
  }
  // Criteria that found nothing to restrict by leave no condition: every
  // party is listed, as for empty criteria.
  abfragebedingung = condition == "WHERE " ? std::string() : condition;
  suchen();
}

void TF1::FelderLeeren() {
  for (QLineEdit& feld : Felder) feld.clear();
}

void TF1::EnthaltenClick() {
  SetCaption(caption_nach_enthalten[EnthaltenIndex()]);
  suchen();
}

// The order too sets the caption from "Enthalten" before the search runs.
void TF1::ReihenfolgeClick() { EnthaltenClick(); }

// An order that already has a customer is changed only after a Yes; No leaves its customer alone
// and starts a new order. The number is entered but not posted here, so the record stays open.
void TF1::uebernehmen_vk(int nr) {
  TVDRTable& vk = B1->VK;
  if (vk.IsEmpty()) vk.Append();
  const int kunde = vk.FieldByName("Kunde").AsInteger();
  if (kunde > 0 &&
      MessageDlg("Soll im Auftrag Nr. " + vk.FieldByName("Auftrag").AsString() + " der Kunde Nr. " +
                     std::to_string(kunde) + " durch den Kunden Nr. " + std::to_string(nr) + " ersetzt werden?",
                 mtConfirmation, mbYesNo) == mrNo)
    vk.Append();
  // After Append the record is in insert state already; Edit is for an existing order not yet
  // being edited.
  if (vk.State() != dsEdit && vk.State() != dsInsert) vk.Edit();
  vk.FieldByName("Kunde").SetAsInteger(nr);
}

void TF1::uebernehmen_ek(int nr) {
  TVDRTable& ek = B1->EK;
  if (ek.IsEmpty()) ek.Append();
  const int lieferant = ek.FieldByName("Lieferant").AsInteger();
  // The question shows Nr plus an offset, not the Nr stored in the table.
  if (lieferant > 0 &&
      MessageDlg("Soll im Auftrag Nr. " + std::to_string(ek.FieldByName("Nr").AsInteger() + C1->getOffset(80)) +
                     " der Lieferant Nr. " + std::to_string(lieferant) + " durch den Lieranten Nr. " +
                     std::to_string(nr) + " ersetzt werden?",
                 mtConfirmation, mbYesNo) == mrNo)
    ek.Append();
  if (ek.State() != dsEdit && ek.State() != dsInsert) ek.Edit();
  ek.FieldByName("Lieferant").SetAsInteger(nr);
}

void TF1::BitBtn1Click() {
  // Without a found party there is no number to take.
  if (!Query1.Active() || Query1.IsEmpty()) return;
  const int nr = Query1.FieldByName("nr").AsInteger();
  using target = mainwindow::picker_caller::target;
  if (mainwindow::picker_caller* caller = mainwindow::caller_of(*this)) {
    switch (const target where = caller->active_target()) {
      case target::sales_customer: uebernehmen_vk(nr); break;
      case target::purchase_supplier: uebernehmen_ek(nr); break;
      case target::payment_number:
      case target::article_manager: caller->take_number(where, std::to_string(nr)); break;
      case target::article_supplier_grid:
        // A line already being inserted is filled; otherwise a new one is added, so the supplier
        // of a stored line is not replaced.
        if (B1->EKLIEFER.State() != dsInsert) B1->EKLIEFER.Append();
        B1->EKLIEFER.FieldByName("Nr").SetAsInteger(nr);
        break;
      default: break;
    }
  }
  // Gives 0 while the label holds no count.
  const int count = StrToIntDef(Label1.text().section(' ', 0, 0).toStdString(), 0);
  // Reached only if the steps above did not throw, as is mrOk: a failure leaves the picker open
  // and the other forms unnotified.
  if (A1) A1->post(ZR_Serienliste, count);
  if (A34) SendMessage(A34, ZR_Serienliste, 0, count);
  SetModalResult(mrOk);
}
