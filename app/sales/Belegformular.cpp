/*
 * Builds and wires the controls shared by the forms that preview, print and mail a document:
 * letterhead buttons, text choices, language and document selection, output controls and the
 * layout beside the preview. The functions keep no state of their own; they work on widgets passed
 * in and reach the company's data through C1. Order matters in two places: text lists must be
 * filled before a document's texts are shown, and ausgabe_einrichten and beschriften must run
 * before neben_vorschau, which finds the output controls by their mark and their labels by the
 * buddy. Handlers keep references to the caller's variables, which must live as long as the form.
 */
#include "app/sales/Belegformular.h"

#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QWheelEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/data/C1_.h"
#include "app/sales/ComboPort.h"
#include "platform/rtl/Format.h"
#include "platform/ui/Forms.h"

namespace sales {

namespace {

constexpr int kKorrespondenzdrucker = 1;
constexpr int kZoom = 130;
constexpr int kSmtpServer = 101, kAnmeldename = 102, kPasswort = 103;
// Marks the output controls, which stay below the options' scroll area.
constexpr const char* kAusgabe = "zr_ausgabe";

// The output controls of the column in its order, each with the label
// that names it.
std::vector<QWidget*> ausgabe_der_spalte(QWidget& spalte) {
  // Collected first and moved later by the caller, because removing widgets during the loop would
  // shift the layout's indexes.
  std::vector<QWidget*> found;
  QLayout* layout = spalte.layout();
  if (layout == nullptr) return found;
  auto markiert = [](const QWidget* w) { return w != nullptr && w->property(kAusgabe).toBool(); };
  for (int i = 0; i < layout->count(); ++i) {
    // Null for spacers and nested layouts, so a control is found if it sits directly in the
    // column's layout.
    QWidget* w = layout->itemAt(i)->widget();
    const auto* label = qobject_cast<QLabel*>(w);
    if (markiert(w) || (label != nullptr && markiert(label->buddy()))) found.push_back(w);
  }
  return found;
}

}  // namespace

// With no button pressed the answer is 3, the same standard letterhead that briefkopf_druecken
// falls back to.
int briefkopf_modus(const QToolButton& eins, const QToolButton& zwei) {
  if (eins.isChecked()) return 1;
  if (zwei.isChecked()) return 2;
  return 3;
}

// Mode 2 presses buttons[1]; 0 or 7 presses buttons[2]. The other two are released by the
// exclusive group, so briefkopf_knoepfe_einrichten has to run first.
void briefkopf_druecken(QToolButton& eins, QToolButton& zwei, QToolButton& drei, int modus) {
  QToolButton* const buttons[] = {&eins, &zwei, &drei};
  // A default or document that names no letterhead prints the standard one.
  buttons[modus >= 1 && modus <= 3 ? modus - 1 : 2]->setChecked(true);
}

// The list must not be empty, as its first button supplies the parent. That parent owns the group
// and deletes it.
void knoepfe_gruppieren(std::initializer_list<QToolButton*> buttons) {
  // A group of its own: the form's other toggles are siblings of these
  // buttons, and sibling exclusivity would let one group release the other.
  auto* group = new QButtonGroup((*buttons.begin())->parent());
  group->setExclusive(true);
  for (QToolButton* button : buttons) {
    button->setCheckable(true);
    button->setAutoExclusive(false);
    group->addButton(button);
  }
}

void briefkopf_knoepfe_einrichten(QToolButton& eins, QToolButton& zwei, QToolButton& drei) {
  const std::tuple<QToolButton*, const char*, const char*> modes[] = {{&eins, "1", "Briefbögen verwenden"},
                                                                     {&zwei, "2", "Briefkopf mit Graphik verwenden"},
                                                                     {&drei, "3", "Standardbriefkopf"}};
  knoepfe_gruppieren({&eins, &zwei, &drei});
  for (const auto& [button, text, hint] : modes) {
    button->setToolTip(QString::fromUtf8(hint));
    button->setText(text);
  }
  // Works because the grouping above made the button checkable; setChecked has no effect on a
  // button that is not.
  drei.setChecked(true);
}

// Finds each text by its wording, so the lists must already be filled. A text missing from its
// list gives index -1 and leaves the box without a selection.
void texte_zeigen(QComboBox& eroeffnung, QComboBox& schluss, QComboBox& anlage, TVDRTable& beleg) {
  for (const auto& [box, field] :
       {std::pair{&eroeffnung, "Eroeffnung"}, std::pair{&schluss, "Schluss"}, std::pair{&anlage, "Anlage"}})
    box->setCurrentIndex(
        box->findText(QString::fromUtf8(C1->getTextText(beleg.FieldByName(field).AsInteger()).c_str())));
}

void textlisten_fuellen(QComboBox& eroeffnung, QComboBox& schluss, QComboBox& anlage, const TStrings& eroeffnungen,
                        const TStrings& schluesse, const TStrings& anlagen) {
  for (const auto& [box, list] : {std::pair{&eroeffnung, &eroeffnungen}, std::pair{&schluss, &schluesse},
                                  std::pair{&anlage, &anlagen}}) {
    // Emptied first, so the function can be called again without doubling entries. Items keep the
    // list's order, so an index in the box is also the index in the list.
    box->clear();
    for (int i = 0; i < list->Count(); ++i) box->addItem(QString::fromUtf8((*list)[i].c_str()));
  }
}

void textwahl_verbinden(QObject& form, QComboBox& eroeffnung, QComboBox& schluss, QComboBox& anlage,
                        const std::function<void(QComboBox& box, const char* field)>& choose) {
  // activated fires on the user's choice and not on setCurrentIndex, so showing a document through
  // texte_zeigen does not call choose.
  for (const auto& [box, field] :
       {std::pair{&eroeffnung, "Eroeffnung"}, std::pair{&schluss, "Schluss"}, std::pair{&anlage, "Anlage"}})
    QObject::connect(box, &QComboBox::activated, &form, [choose, box = box, field = field](int) {
      ui::guarded([&] { choose(*box, field); });
    });
}

namespace {

// Through the company's table: the data module's return table books the
// return anew (or refuses the post) whenever one of its rows is posted.
bool ruecksendung_finden(int retoure) {
  // A hit also moves the table to that record, and both callers then read or edit the current
  // record without a further lookup.
  return C1->EKRET.Locate("Nr", TVariant(retoure), {});
}

}  // namespace

// If the return is not found, the field keeps the text it had.
void ruecksendung_referenz_zeigen(QLineEdit& referenz, int retoure) {
  if (ruecksendung_finden(retoure))
    referenz.setText(QString::fromUtf8(C1->EKRET.FieldByName("Referenz").AsString().c_str()));
}

void ruecksendung_referenz_verbinden(QObject& form, QLineEdit& referenz, const std::function<int()>& retoure) {
  // textEdited reports typing but not setText, so showing the reference does not post it back.
  // Each change of the text posts the record at once, and the number is asked for at that moment,
  // so it follows the return currently shown.
  QObject::connect(&referenz, &QLineEdit::textEdited, &form, [&referenz, retoure] {
    ui::guarded([&] {
      if (!ruecksendung_finden(retoure())) return;
      TVDRTable& ekret = C1->EKRET;
      ekret.Edit();
      ekret.FieldByName("Referenz").SetAsString(referenz.text().toStdString());
      ekret.Post();
    });
  });
}

void beschriften(std::initializer_list<std::tuple<QLabel*, const char*, QWidget*>> labels) {
  for (const auto& [label, text, buddy] : labels) {
    label->setText(QString::fromUtf8(text));
    // The buddy is more than a keyboard aid here: ausgabe_der_spalte uses it to move a label
    // together with its output control.
    label->setBuddy(buddy);
  }
}

void sprachwahl_verbinden(QObject& form, QComboBox& sprache, int& spr, const bool& sperre,
                          const std::function<void()>& render) {
  // spr and sperre are held by reference, so the handler sees the lock as it is when the user
  // chooses, not as it was when connected.
  QObject::connect(&sprache, &QComboBox::activated, &form, [&spr, &sperre, render](int index) {
    ui::guarded([&] {
      // Stored even while locked; the lock holds back the rendering, and the next one uses the new
      // language.
      spr = index;
      if (!sperre) render();
    });
  });
}

void belegwahl_verbinden(QObject& form, QComboBox& wahl, const QString& gelesen, const std::function<void()>& lesen) {
  QObject::connect(&wahl, &QComboBox::activated, &form, [lesen] { ui::guarded(lesen); });
  // The box must be editable, or it has no line edit. editingFinished also comes when the field
  // merely loses focus, so the text is compared with the one last read to avoid reading the same
  // document again. The caller keeps gelesen up to date.
  QObject::connect(wahl.lineEdit(), &QLineEdit::editingFinished, &form, [&wahl, &gelesen, lesen] {
    ui::guarded([&] {
      if (wahl.currentText() != gelesen) lesen();
    });
  });
}

// True means the wheel event is used up. Other events, and a preview without a visible scroll bar,
// give false so that the caller can pass them on.
bool vorschau_rollen(QScrollArea& vorschau, QEvent* event) {
  if (event->type() != QEvent::Wheel) return false;
  QScrollBar* bar = vorschau.verticalScrollBar();
  if (!bar->isVisible()) return false;
  // A twentieth of the visible height per event: 20 pixels at a height of 400. Turning the wheel
  // up gives a positive delta and so lowers the bar's value.
  const int step = vorschau.height() / 20;
  const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
  bar->setValue(std::clamp(bar->value() + (delta > 0 ? -step : step), 0, bar->maximum()));
  return true;
}

void korrespondenz_vorbereiten(QComboBox& sprache) {
  C1->getsetprinter(kKorrespondenzdrucker, "");
  combo_port port(sprache);
  C1->setsprachenlistbox(port);
}

int sprache_waehlen(QComboBox& sprache, int index) {
  sprache.setCurrentIndex(index);
  // An empty box has the current index -1; callers get 0 instead and can use the result as a
  // language index.
  return std::max(0, sprache.currentIndex());
}

// A setting that is empty or no number reads as 0, so callers cannot tell it from a stored 0.
int einstellung_zahl(int number, TDateTime at) {
  int value = 0;
  return TryStrToInt(C1->geteinstellungstr(number, 0, at), value) ? value : 0;
}

// An empty result means that all three settings are filled; whether they work is not tested. With
// server and password missing, the message ends in "SMTP Server, Passwort".
std::string email_fehlt() {
  std::string fehlt;
  for (const auto& [number, name] : {std::pair{kSmtpServer, "SMTP Server"}, std::pair{kAnmeldename, "Konto"},
                                     std::pair{kPasswort, "Passwort"}})
    if (C1->geteinstellungstr(number, 0, Date()).empty()) fehlt += std::string(fehlt.empty() ? "" : ", ") + name;
  if (fehlt.empty()) return fehlt;
  return "Für den Versand als EMail fehlt in Einstellungen, Systemeinstellungen, EMail: " + fehlt;
}

bool email_moeglich() { return email_fehlt().empty(); }

void email_freigeben(QPushButton& email, bool sonst_bereit) {
  const std::string fehlt = email_fehlt();
  email.setEnabled(sonst_bereit && fehlt.empty());
  // Set in both cases: it names what is missing, and an empty text removes an earlier hint once
  // the settings are complete. The state is worked out at the time of the call, so a changed
  // setting shows after the next one.
  email.setToolTip(QString::fromStdString(fehlt));
}

void ausgabe_einrichten(QSpinBox& kopien, int max_kopien, QPushButton& drucken, QPushButton& email, QSpinBox& seite,
                        TReportWorks& rw, QScrollArea& vorschau) {
  // The range comes before the value, because a spin box forces its value into the current range.
  // 0 copies can be chosen.
  kopien.setRange(0, max_kopien);
  kopien.setValue(1);
  drucken.setText("Drucken");
  drucken.setDefault(true);
  email.setText("EMail (PDF)");
  seite.setRange(1, 1);
  // The mark that neben_vorschau looks for; a control without it would stay in the scrolling
  // column.
  for (QWidget* w : std::initializer_list<QWidget*>{&kopien, &drucken, &email, &seite}) w->setProperty(kAusgabe, true);
  rw.Destination = dPreview;
  rw.ZoomPercent = kZoom;
  // The scroll area becomes the parent of rw.
  vorschau.setWidget(&rw);
}

void neben_vorschau(QWidget& form, QWidget& spalte, QComboBox& sprache, QScrollArea& vorschau) {
  // Installs itself as the form's layout, so the form must not have one yet.
  auto* main = new QHBoxLayout(&form);
  // On a screen lower than the column of options the column scrolls, so
  // that the form fits the screen with its preview; it never scrolls sideways.
  auto* rahmen = new QScrollArea(&form);  // owned by the form
  rahmen->setFrameShape(QFrame::NoFrame);
  rahmen->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  rahmen->setWidgetResizable(true);
  // Copies, "Drucken", "EMail (PDF)" and the page stay in sight below it.
  auto* ausgabe = new QWidget(&form);  // owned by the form
  auto* unten = new QVBoxLayout(ausgabe);
  unten->setContentsMargins(spalte.layout() != nullptr ? spalte.layout()->contentsMargins() : QMargins());
  for (QWidget* w : ausgabe_der_spalte(spalte)) {
    // The widget leaves its old layout before it joins the new one, so that two layouts do not
    // manage it at once.
    spalte.layout()->removeWidget(w);
    unten->addWidget(w);
  }
  rahmen->setWidget(&spalte);
  // Measured after the output controls have moved out, so this is the width of the options alone.
  // The scroll bar's width is added because sideways scrolling is off and the bar would otherwise
  // cut into the options.
  rahmen->setFixedWidth(spalte.sizeHint().width() + rahmen->verticalScrollBar()->sizeHint().width());
  ausgabe->setFixedWidth(rahmen->width());
  auto* links = new QVBoxLayout();
  // The stretch gives spare height to the options, while the output controls below keep their
  // natural height.
  links->addWidget(rahmen, 1);
  links->addWidget(ausgabe);
  main->addLayout(links);
  // Where the screen is high enough the whole column shows at once.
  const QMargins rand = main->contentsMargins();
  // The form can grow here but not shrink. With 500 for the options, 120 for the output, 6 spacing
  // and margins of 9 and 9, a height of 600 becomes 644, while 800 stays.
  form.resize(form.width(), std::max(form.height(), spalte.sizeHint().height() + ausgabe->sizeHint().height() +
                                                        links->spacing() + rand.top() + rand.bottom()));
  auto* right = new QVBoxLayout();
  right->addWidget(&sprache, 0, Qt::AlignRight);
  right->addWidget(&vorschau, 1);
  // The left column has a fixed width, so extra width goes to the preview.
  main->addLayout(right, 1);
}

}  // namespace sales
