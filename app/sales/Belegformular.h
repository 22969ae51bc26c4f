#pragma once
// What the document forms of sales and purchasing (delivery note, invoice,
// order, credit note) share of their controls: the letterhead buttons, the
// option boxes as one stored word, the language list, the three text lists
// over the document's row, and the output controls beside the preview.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QToolButton>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>

#include "app/report/RptWorks.h"
#include "engine/access/VDRTable.h"
#include "platform/rtl/StringList.h"

namespace sales {

// 1 or 2 when that letterhead button is down, else 3.
int briefkopf_modus(const QToolButton& eins, const QToolButton& zwei);
// Presses the button of modus; any other value presses the standard
// letterhead (3).
void briefkopf_druecken(QToolButton& eins, QToolButton& zwei, QToolButton& drei, int modus);
// The buttons as toggles of one exclusive group, whatever other toggles
// share their parent.
void knoepfe_gruppieren(std::initializer_list<QToolButton*> buttons);
// The three buttons as one exclusive group with their hints, the standard
// letterhead (3) down.
void briefkopf_knoepfe_einrichten(QToolButton& eins, QToolButton& zwei, QToolButton& drei);

// The lists show the opening, closing and attachment text the row names.
void texte_zeigen(QComboBox& eroeffnung, QComboBox& schluss, QComboBox& anlage, TVDRTable& beleg);
// The lists offer the text blocks the caller filled in.
void textlisten_fuellen(QComboBox& eroeffnung, QComboBox& schluss, QComboBox& anlage, const TStrings& eroeffnungen,
                        const TStrings& schluesse, const TStrings& anlagen);
// A choice in one of the lists calls choose with the list and the row's
// field it names.
void textwahl_verbinden(QObject& form, QComboBox& eroeffnung, QComboBox& schluss, QComboBox& anlage,
                        const std::function<void(QComboBox& box, const char* field)>& choose);

// The reference of the purchase return retoure: shown in the field, and
// each change of it written at once (nothing when there is no such return).
void ruecksendung_referenz_zeigen(QLineEdit& referenz, int retoure);
void ruecksendung_referenz_verbinden(QObject& form, QLineEdit& referenz, const std::function<int()>& retoure);

// Each label's text, and the control it names.
void beschriften(std::initializer_list<std::tuple<QLabel*, const char*, QWidget*>> labels);

// A choice in the language list becomes the document's language, shown
// again unless the form is loading (sperre).
void sprachwahl_verbinden(QObject& form, QComboBox& sprache, int& spr, const bool& sperre,
                          const std::function<void()>& render);
// The editable choice of a stored document or "neu": read when chosen, or
// when left with a text other than the choice last read.
void belegwahl_verbinden(QObject& form, QComboBox& wahl, const QString& gelesen, const std::function<void()>& lesen);
// The mouse wheel over the form scrolls the preview by a twentieth of its
// height while it has a scroll bar; true when the event was taken.
bool vorschau_rollen(QScrollArea& vorschau, QEvent* event);

// Chooses the correspondence printer and fills the language list.
void korrespondenz_vorbereiten(QComboBox& sprache);
// Selects the language index; returns the language the document prints in
// (0 when the list has no such entry).
int sprache_waehlen(QComboBox& sprache, int index);
// A number setting on a day; 0 when it is no number.
int einstellung_zahl(int number, TDateTime at);
// The mail server, its login name and password are set.
bool email_moeglich();
// Empty when they are, else which of them the settings still need, in a
// sentence for the hint of "EMail (PDF)".
std::string email_fehlt();
// "EMail (PDF)" enabled when the form is ready for it and the mail settings
// are complete; while they are not, its hint names what is missing.
void email_freigeben(QPushButton& email, bool sonst_bereit);

// Copies (0 to max_kopien, 1 at first), "Drucken" as the default button,
// "EMail (PDF)", the page spinner, and the preview at 130 % in its scroll box.
// neben_vorschau keeps these four, with the label that names the copies,
// in sight below the column of options.
void ausgabe_einrichten(QSpinBox& kopien, int max_kopien, QPushButton& drucken, QPushButton& email, QSpinBox& seite,
                        TReportWorks& rw, QScrollArea& vorschau);
// The form's layout: the options column on the left, scrolling on a screen
// lower than it, with the output controls below it, and the language list
// over the preview on the right.
void neben_vorschau(QWidget& form, QWidget& spalte, QComboBox& sprache, QScrollArea& vorschau);

// A check box of a form and the bit it stands for in the stored option word.
template <class Form>
struct option_bit {
  QCheckBox Form::*box;
  int bit;
};

template <class Form>
int optionswort(const Form& form, std::type_identity_t<std::span<const option_bit<Form>>> options) {
  int word = 0;
  for (const option_bit<Form>& option : options)
    if ((form.*option.box).isChecked()) word |= option.bit;
  return word;
}

template <class Form>
void optionen_setzen(Form& form, std::type_identity_t<std::span<const option_bit<Form>>> options, int word) {
  for (const option_bit<Form>& option : options) (form.*option.box).setChecked((word & option.bit) != 0);
}

}  // namespace sales
