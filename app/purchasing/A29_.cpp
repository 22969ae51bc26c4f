/*
 * Edits one row of a reorder proposal that the caller owns, through the data source passed to the
 * constructor. The bound texts, the quantity field and the navigator follow that source's current
 * row by themselves. The supplier box is not bound: refresh_suppliers fills it when the form is
 * shown and whenever the source reports a change, and LieferantChange writes the choice back.
 * Since the source is only borrowed, the destructor has to unhook what the constructor attached.
 */
#include "app/purchasing/A29_.h"

#include <QFormLayout>
#include <QVBoxLayout>

#include "app/data/C1_.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Messages.h"

TA29::TA29(TDataSource& lines)
    : Label1(this),
      Label2(this),
      Label3(this),
      Label4(this),
      Label5(this),
      Label6(this),
      DBText1(this),
      DBText2(this),
      DBText3(this),
      DBText4(this),
      DBText5(this),
      DBText6(this),
      DBEdit1(this),
      Lieferant(this),
      DBNavigator1(this),
      BitBtn1(this),
      lines_(lines) {
  SetName("A29");
  SetCaption("Bestellungen");
  SetClientSize(440, 300);
  Lieferant.setEditable(true);
  auto* form = new QFormLayout();
  const std::tuple<QLabel*, const char*, QWidget*> rows[] = {{&Label1, "Artikel", &DBText1},
                                                             {&Label2, "Berechneter Bestand", &DBText3},
                                                             {&Label3, "Mindestbedarf", &DBText4},
                                                             {&Label4, "Hochgerechneter Bedarf", &DBText5},
                                                             {&Label5, "Bestellmenge", &DBEdit1},
                                                             {&Label6, "Lieferant", &Lieferant}};
  for (const auto& [label, text, buddy] : rows) {
    label->setText(QString::fromUtf8(text));
    label->setBuddy(buddy);
    form->addRow(label, buddy);
    // The article's name gets a row of its own without a label, directly under the article key.
    if (buddy == &DBText1) form->addRow(nullptr, &DBText2);
  }
  form->addRow(nullptr, &DBText6);
  const std::pair<TDBText*, const char*> fields[] = {{&DBText1, "Artikel"}, {&DBText2, "AName"},
                                                     {&DBText3, "VBestand"}, {&DBText4, "MBedarf"},
                                                     {&DBText5, "ZBedarf"}, {&DBText6, "LName"}};
  for (const auto& [text, field] : fields) {
    text->SetDataSource(&lines_);
    text->SetDataField(field);
  }
  DBEdit1.SetDataSource(&lines_);
  DBEdit1.SetDataField("Bestellen");
  DBNavigator1.SetDataSource(&lines_);
  DBNavigator1.SetVisibleButtons((1u << nbFirst) | (1u << nbPrior) | (1u << nbNext) | (1u << nbLast) |
                                 (1u << nbDelete));
  // The navigator's delete button removes the proposal line without asking first.
  DBNavigator1.ConfirmDelete = false;
  BitBtn1.setText("OK");
  auto* main = new QVBoxLayout(this);
  main->addLayout(form);
  main->addWidget(&DBNavigator1);
  main->addWidget(&BitBtn1);
  connect(&BitBtn1, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
  // Qt raises activated for the user's choice only, so the text refresh_suppliers sets does not
  // come back here as a change to store.
  connect(&Lieferant, &QComboBox::activated, this, [this] { ui::guarded([this] { LieferantChange(); }); });
  // The handler captures this and sits in a source that outlives the form, so it must not remain
  // there after destruction.
  lines_.OnDataChange = [this](TDataSource&, TField*) { ui::guarded([this] { refresh_suppliers(); }); };
}

TA29::~TA29() {
  // Cleared before the controls are detached, so that no change notice can reach a form already
  // being taken down.
  lines_.OnDataChange = nullptr;
  for (TDBText* t : {&DBText1, &DBText2, &DBText3, &DBText4, &DBText5, &DBText6}) t->SetDataSource(nullptr);
  DBEdit1.SetDataSource(nullptr);
  DBNavigator1.SetDataSource(nullptr);
}

void TA29::FormShow() {
  // Forgetting the article makes the refresh rebuild the supplier list even when the form reopens
  // on the article it showed last.
  shown_article_.clear();
  refresh_suppliers();
  DBEdit1.setFocus();
}

void TA29::refresh_suppliers() {
  TDataSet* lines = lines_.DataSet();
  // A closed dataset has no current row to read the article and supplier from.
  if (lines == nullptr || !lines->Active()) return;
  const std::string artikel = lines->FieldByName("Artikel").AsString();
  const std::string nr = std::to_string(lines->FieldByName("Lieferant").AsInteger());
  // Data changes within the same article, such as a new quantity, leave the list alone; only
  // another article costs a new lookup.
  if (artikel != shown_article_) {
    shown_article_ = artikel;
    TStringList suppliers;
    C1->makelieferantenliste(artikel, suppliers);
    Lieferant.clear();
    for (int i = 0; i < suppliers.Count(); ++i) Lieferant.addItem(QString::fromStdString(suppliers[i]));
  }
  // Must come after the refill: clearing empties the text and the first item added becomes
  // current, which would hide the number stored in the line.
  Lieferant.setEditText(QString::fromStdString(nr));
}

void TA29::LieferantChange() {
  TDataSet* lines = lines_.DataSet();
  if (lines == nullptr || lines->IsEmpty()) return;
  // Text that is no whole number becomes -1 and is refused below together with numbers the company
  // does not know.
  const int nr = StrToIntDef(Trim(Lieferant.currentText().toStdString()), -1);
  if (nr < 0 || !C1->isInDatabase(nr)) {
    // A refused entry is replaced by the number still stored, so box and line agree again.
    Lieferant.setEditText(QString::number(lines->FieldByName("Lieferant").AsInteger()));
    return;
  }
  // Posted at once, so the choice is stored without waiting for the user to leave the line.
  lines->Edit();
  lines->FieldByName("Lieferant").SetAsInteger(nr);
  lines->Post();
}
