/*
 * Rescales net sales prices so that gross prices survive a change of tax rate. FormShow reads old
 * and new rates for both tax codes, fills the edits and lists the articles. Typing in an edit
 * reparses all four rates through saetze_lesen. OK collects the selected article numbers, derives
 * one factor per tax code and passes both to bruttopreise_anpassen, which rewrites articles and
 * variants in one transaction and then refreshes the views.
 */
#include "app/settings/A46_.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/CompanyData.h"
#include "app/data/WriteTransaction.h"
#include "engine/access/VDRTable.h"
#include "platform/rtl/Format.h"

namespace settings {
namespace {

constexpr int kArtikelnummerRolle = Qt::UserRole;

QString q(const std::string& text) { return QString::fromStdString(text); }

// A zero value is left without an edit or post, since scaling could not change it.
void skaliere(TVDRTable& table, const char* field, double faktor) {
  const double wert = table.FieldByName(field).AsFloat();
  if (wert == 0) return;
  table.Edit();
  table.FieldByName(field).SetAsFloat(wert * faktor);
  table.Post();
}

// Works through first-level variants, then the second-level variants under each of them. FindKey
// goes to the first row of a key and Next walks on while the key fields still match, so both loops
// rely on the tables being ordered by those fields.
void skaliere_varianten(TC1& c1, const std::string& nummer, double faktor) {
  const TVariant artikel(nummer);
  std::vector<int> erste;
  for (bool da = c1.AV1.FindKey({artikel}); da && !c1.AV1.Eof() && c1.AV1.FieldByName("Artikelnummer").AsString() == nummer;
       c1.AV1.Next()) {
    skaliere(c1.AV1, "VK_Zuschlag", faktor);
    erste.push_back(c1.AV1.FieldByName("Nummer").AsInteger());
  }
  for (const int x : erste)
    for (bool da = c1.AV2.FindKey({artikel, TVariant(x)});
         da && !c1.AV2.Eof() && c1.AV2.FieldByName("Artikelnummer").AsString() == nummer &&
         c1.AV2.FieldByName("Var1Nummer").AsInteger() == x;
         c1.AV2.Next())
      skaliere(c1.AV2, "VK_Zuschlag", faktor);
}

}  // namespace

// From 19 % to 16 % the factor is 1.19 / 1.16, about 1.0259: a net price of 100 becomes 102.59,
// and both give 119 gross.
double anpassungsfaktor(double alt, double neu) { return (1 + alt) / (1 + neu); }

// Each number should appear once in artikel, as every occurrence multiplies the prices again. An
// exception on the way skips both the commit and the refresh.
void bruttopreise_anpassen(const std::vector<std::string>& artikel, double faktor1, double faktor2) {
  data::write_transaction transaction(C1->transaction_database());
  for (const std::string& nummer : artikel) {
    if (!C1->AST.FindKey({TVariant(nummer)})) continue;
    const int code = C1->AST.FieldByName("Steuersatz").AsInteger();
    if (code != 1 && code != 2) continue;
    const double faktor = code == 1 ? faktor1 : faktor2;
    skaliere(C1->AST, "VKPreis", faktor);
    skaliere_varianten(*C1, nummer, faktor);
  }
  transaction.commit();
  // The article form shows TB1's rows, which still hold the prices read
  // before: left so, it shows the old price and an edit there writes it back.
  for (const char* table : {"AST", "AV1", "AV2", "AEI"}) C1->refresh_view(table);
}

}  // namespace settings

TA46::TA46() : Button1("Alle markieren", this), BitBtn1("OK", this) {
  SetName("A46");
  SetCaption("Bruttopreisanpassung");
  ListBox1.setSelectionMode(QAbstractItemView::MultiSelection);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Artikel", this));
  layout->addWidget(&ListBox1);
  // The edits are members that the layout reparents to a box made with new. Members are destroyed
  // before the form deletes its children, so the box no longer holds them by then.
  const auto gruppe = [&](const char* titel, QLineEdit& alt, QLineEdit& neu) {
    auto* box = new QGroupBox(titel, this);
    auto* grid = new QGridLayout(box);
    grid->addWidget(new QLabel("bisher zu Grunde gelegter Steuersatz (%)", box), 0, 0);
    grid->addWidget(&alt, 0, 1);
    grid->addWidget(new QLabel("neu zu Grunde zu legendender Steuersatz (%)", box), 1, 0);
    grid->addWidget(&neu, 1, 1);
    layout->addWidget(box);
  };
  gruppe("Artikel zum normalen Umsatzsteuersatz", Edit1, Edit2);
  gruppe("Artikel zum ermäßigten Umsatzsteuersatz", Edit3, Edit4);
  layout->addWidget(&Button1);
  layout->addWidget(&BitBtn1);
  const QString komma = QRegularExpression::escape(QString(QChar(rtl::format_settings().DecimalSeparator)));
  for (QLineEdit* edit : {&Edit1, &Edit2, &Edit3, &Edit4}) {
    // Admits digits and the decimal separator only, so a typed rate cannot be negative and the
    // divisor in anpassungsfaktor stays at 1 or more. Empty text still passes; saetze_lesen deals
    // with it.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9" + komma + "]*"), edit));
    connect(edit, &QLineEdit::textChanged, this, [this] { saetze_lesen(); });
  }
  connect(&Button1, &QPushButton::clicked, this, [this] { ListBox1.selectAll(); });
  connect(&BitBtn1, &QPushButton::clicked, this, [this] {
    ui::guarded([this] { BitBtn1Click(); });
    SetModalResult(mrOk);
  });
  ApplyProgramLook();
}

void TA46::FormShow() {
  const TDateTime heute = Date();
  const TDateTime damals = heute - settings::kAlteSaetzeVorTagen;
  s1neu = C1->getUstSatz(heute, 1);
  s2neu = C1->getUstSatz(heute, 2);
  S1alt = C1->getUstSatz(damals, 1);
  s2alt = C1->getUstSatz(damals, 2);
  // Same order as the edits and as ziele in saetze_lesen: old and new general rate, then old and
  // new reduced rate.
  vorgabe_[0] = S1alt;
  vorgabe_[1] = s1neu;
  vorgabe_[2] = s2alt;
  vorgabe_[3] = s2neu;
  {
    // Without the blockers the first setText would make saetze_lesen read all four edits, three of
    // them not yet filled, and replace the rates just fetched.
    const QSignalBlocker b1(Edit1), b2(Edit2), b3(Edit3), b4(Edit4);
    Edit1.setText(settings::q(FloatToStr(S1alt * 100)));
    Edit2.setText(settings::q(FloatToStr(s1neu * 100)));
    Edit3.setText(settings::q(FloatToStr(s2alt * 100)));
    Edit4.setText(settings::q(FloatToStr(s2neu * 100)));
  }
  // The article current in B1, if there is one, starts out selected.
  const std::string aktuell =
      B1 != nullptr && B1->AST.Active() && !B1->AST.IsEmpty() ? B1->AST.FieldByName("Artikelnummer").AsString() : "";
  ListBox1.clear();
  const auto artikel = data::company_table("AST");
  for (artikel->Open(); !artikel->Eof(); artikel->Next()) {
    const std::string nummer = artikel->FieldByName("Artikelnummer").AsString();
    auto* item = new QListWidgetItem(
        settings::q(nummer + "    (" + artikel->FieldByName("Kurzbezeichnung").AsString() + ")"), &ListBox1);
    // The visible text also carries the short name, so the bare number is kept apart for
    // BitBtn1Click to read back.
    item->setData(settings::kArtikelnummerRolle, settings::q(nummer));
    item->setSelected(!aktuell.empty() && nummer == aktuell);
  }
}

// An edit holding "19" gives 0.19; one without a number returns to the rate fetched by FormShow,
// not to zero.
void TA46::saetze_lesen() {
  double* const ziele[] = {&S1alt, &s1neu, &s2alt, &s2neu};
  const QLineEdit* const edits[] = {&Edit1, &Edit2, &Edit3, &Edit4};
  for (int i = 0; i < 4; ++i) {
    double prozent = 0;
    *ziele[i] = TryStrToFloat(edits[i]->text().toStdString(), prozent) ? prozent / 100 : vorgabe_[i];
  }
}

void TA46::BitBtn1Click() {
  std::vector<std::string> artikel;
  for (int i = 0; i < ListBox1.count(); ++i)
    if (ListBox1.item(i)->isSelected())
      artikel.push_back(ListBox1.item(i)->data(settings::kArtikelnummerRolle).toString().toStdString());
  settings::bruttopreise_anpassen(artikel, settings::anpassungsfaktor(S1alt, s1neu),
                                  settings::anpassungsfaktor(s2alt, s2neu));
}
