/*
 * Supplies the payment forms with their shared controls and steps: a radio group with settable
 * captions, combos filled through the data module, the layout of a record's detail dialog, and the
 * handling of a refused run. The combo fillers hand the data module an in-memory list first and
 * copy its strings into the widget afterwards. Button handlers run through ui::guarded.
 */
#include "app/payments/Auswahl.h"

#include <QFontMetrics>
#include <QVBoxLayout>

#include "app/data/C1_.h"
#include "app/data/DurableWrite.h"
#include "app/data/ListPort.h"
#include "app/data/Sizes_.h"
#include "app/payments/Laufabschluss.h"
#include "platform/rtl/StringList.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"

namespace payments {
namespace {

// The data module fills a string list; the combo takes it afterwards.
class liste_port : public data::list_port {
 public:
  TStrings& items() override { return items_; }
  int item_index() const override { return index_; }
  void set_item_index(int index) override { index_ = index; }
  // An index outside the list, such as the initial -1, reads as empty text.
  std::string text() const override { return index_ >= 0 && index_ < items_.Count() ? items_.Get(index_) : ""; }
  void set_text(const std::string& text) override { index_ = items_.IndexOf(text); }
  int text_width(const std::string& text) const override {
    return QFontMetrics(QFont()).horizontalAdvance(QString::fromStdString(text));
  }

 private:
  TStringList items_;
  int index_ = -1;
};

}  // namespace

auswahl_gruppe::auswahl_gruppe(QWidget* parent) : QGroupBox(parent) {
  group_.setExclusive(true);
  new QVBoxLayout(this);
  // idClicked comes from user clicks, not from setChecked, so SetItemIndex stays silent. OnClick
  // is looked up at each click and may be set after construction.
  connect(&group_, &QButtonGroup::idClicked, this, [this](int) {
    if (OnClick) ui::guarded(OnClick);
  });
}

void auswahl_gruppe::setze_eintraege(const std::vector<std::string>& captions) {
  for (QRadioButton* button : buttons_) {
    group_.removeButton(button);
    delete button;
  }
  buttons_.clear();
  captions_ = captions;
  for (size_t i = 0; i < captions.size(); ++i) {
    auto* button = new QRadioButton(QString::fromStdString(captions[i]), this);
    layout()->addWidget(button);
    // The id is the caption's position, which lets ItemIndex address captions_ directly; ids
    // chosen by QButtonGroup itself would be negative.
    group_.addButton(button, static_cast<int>(i));
    buttons_.push_back(button);
  }
}

void auswahl_gruppe::SetItemIndex(int index) {
  // An exclusive group refuses to uncheck its checked button, so exclusivity is lifted meanwhile.
  // An index of -1, or one past the end, thus clears the choice.
  group_.setExclusive(false);
  for (int i = 0; i < static_cast<int>(buttons_.size()); ++i) buttons_[static_cast<size_t>(i)]->setChecked(i == index);
  group_.setExclusive(true);
}

std::string auswahl_gruppe::text() const {
  const int index = ItemIndex();
  return index >= 0 ? captions_[static_cast<size_t>(index)] : std::string();
}

// The first of equal captions wins; -1 when there is none.
int auswahl_gruppe::IndexOf(const std::string& caption) const {
  for (size_t i = 0; i < captions_.size(); ++i)
    if (captions_[i] == caption) return static_cast<int>(i);
  return -1;
}

int waehrungen_fuellen(TC1& c1, QComboBox& liste, std::vector<TFaktor>& faktoren) {
  liste_port port;
  const int gueltig = c1.setwaehrungsliste(port, faktoren);
  liste.clear();
  for (int i = 0; i < port.items().Count(); ++i) liste.addItem(QString::fromStdString(port.items().Get(i)));
  // Set after the items are in, since adding to an empty combo selects its first entry; a negative
  // index leaves nothing selected.
  liste.setCurrentIndex(gueltig);
  return gueltig;
}

// An index set on the port is not carried over to the combo.
void sprachen_fuellen(TC1& c1, QComboBox& liste) {
  liste_port port;
  c1.setsprachenlistbox(port);
  liste.clear();
  for (int i = 0; i < port.items().Count(); ++i) liste.addItem(QString::fromStdString(port.items().Get(i)));
}

std::vector<TColumn> spalten(const std::vector<std::string>& felder) {
  std::vector<TColumn> ergebnis;
  for (const std::string& feld : felder) {
    TColumn spalte;
    spalte.FieldName = feld;
    ergebnis.push_back(std::move(spalte));
  }
  return ergebnis;
}


// Call once per form: the click handlers are connected anew each time. Four lines with the default
// measures give 120 pixels of rows, buttons at 150 and a client height of 200; fields start at 140
// and are 370 wide. The source and the widgets in zeilen are used by pointer or reference and must
// outlive the dialog.
void einzelheiten_aufbauen(TForm& form, const std::vector<detail_zeile>& zeilen, TDataSource& quelle,
                           TDBNavigator& navigator, QPushButton& loeschen, std::function<void()> bei_loeschen,
                           QPushButton& schliessen, std::function<void()> bei_schliessen,
                           const detail_masse& masse) {
  const int zeilen_hoehe = 30 * static_cast<int>(zeilen.size());
  const int unten = zeilen_hoehe + masse.knopf_abstand;
  form.SetClientSize(520, zeilen_hoehe + 80);
  const int feld_x = masse.label_breite + 10;
  for (size_t i = 0; i < zeilen.size(); ++i) {
    const detail_zeile& z = zeilen[i];
    const int y = static_cast<int>(i) * 30;
    z.label->setParent(&form);
    z.label->setText(QString::fromStdString(z.text));
    z.label->setGeometry(8, 10 + y, masse.label_breite, 20);
    z.label->setBuddy(z.edit);
    z.edit->setParent(&form);
    z.edit->setGeometry(feld_x, 8 + y, 510 - feld_x, 22);
    z.edit->SetDataSource(&quelle);
    z.edit->SetDataField(z.feld);
  }
  navigator.setParent(&form);
  navigator.SetDataSource(&quelle);
  navigator.SetVisibleButtons(NavButton(nbPrior) | NavButton(nbNext));
  navigator.setGeometry(8, unten, 80, 28);
  loeschen.setParent(&form);
  loeschen.setText(QString::fromStdString("Löschen"));
  loeschen.setGeometry(300, unten, 100, 28);
  schliessen.setParent(&form);
  schliessen.setText(QString::fromStdString(masse.schliessen));
  schliessen.setGeometry(410, unten, 100, 28);
  QObject::connect(&loeschen, &QPushButton::clicked, &form, [f = std::move(bei_loeschen)] { ui::guarded(f); });
  QObject::connect(&schliessen, &QPushButton::clicked, &form, [f = std::move(bei_schliessen)] { ui::guarded(f); });
}

// Without Sizes the form opens at its own size and nothing is kept. Storing comes after ShowModal
// returns, when the user's resizing is done; an exception from it skips the storing.
void mit_groesse_zeigen(TForm& form) {
  if (Sizes != nullptr) Sizes->sset(form);
  form.ShowModal();
  if (Sizes != nullptr) Sizes->sstore(form);
}

void einzelheit_loeschen(TForm& form, TDataSet& daten) {
  if (!daten.IsEmpty()) daten.Delete();
  // Checked again after the deletion, so removing the last record closes the dialog, as does a
  // click on an already empty set.
  if (daten.IsEmpty()) form.SetModalResult(mrOk);
}

bool lauf_abschliessen(const std::function<void()>& abschliessen) {
  try {
    abschliessen();
    return true;
  } catch (const data::EWriteBack& fehler) {
    // Only this case adds kNichtsGebucht to the reason; the other shows its message alone.
    MessageDlg(fehler.Message() + "\r\n" + kNichtsGebucht, mtError, mbOK);
  } catch (const ELaufVergeben& fehler) {
    MessageDlg(fehler.Message(), mtError, mbOK);
  }
  return false;
}

}  // namespace payments
