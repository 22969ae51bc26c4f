/*
 * Runs the offer form over the current row of B1->VKANG. Showing it loads the operation's offer or
 * appends one from the standard settings, sets the controls, renders once, stores the row and then
 * draws the preview. Later clicks redraw the preview from the controls, while dates, request
 * number and text choices go into the row first. Storing packs the check boxes into one option
 * word and the mode with the language into another. Both output buttons store before they produce
 * anything and close the form only after the output has been checked.
 */
#include "app/sales/I1_.h"

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/D1_.h"
#include "app/report/DocumentOutput.h"
#include "platform/rtl/Format.h"

namespace {

constexpr int kSpracheVorgabe = 58;

// Option bits of the check boxes; bit 12 is "A", 13 "brutto", 14 "Fax".
constexpr int kAngebotBit = 4096, kBruttoBit = 8192, kFaxBit = 16384;

constexpr TBriefformular::beschriftung kBeschriftung{
    "I1", "", {"Anfrage vom", "Anfrage Nr.", "Freibleibend bis"}, {"Eröffnungstext", "Schlusstext", nullptr}};

bool editing(const TDataSet& table) { return table.State() == dsEdit || table.State() == dsInsert; }

}  // namespace

TI1::TI1()
    : TBriefformular(kBeschriftung),
      CheckBox7(&Panel4),
      CheckBox8(&Panel4),
      CheckBox9(&Panel4),
      CheckBox10(&Panel4),
      CheckBox12(&Panel4),
      RadioButton1(&Panel4),
      RadioButton2(&Panel4),
      SpeedButton5(&Panel4),
      SpeedButton6(&Panel4) {
  const std::pair<QCheckBox*, const char*> boxes[] = {{&CheckBox7, "Listenpreis (brutto) a'"},
                                                      {&CheckBox8, "Rabatt"},
                                                      {&CheckBox9, "Nettopreis a'"},
                                                      {&CheckBox10, "Gesamtpreis"},
                                                      {&CheckBox12, "Gesamtsumme angeben"}};
  for (const auto& [box, caption] : boxes) box->setText(QString::fromUtf8(caption));
  RadioButton1.setText("netto");
  RadioButton2.setText("brutto");
  // The starting choices are made before any signal is connected, so building the form renders
  // nothing.
  RadioButton1.setChecked(true);
  SpeedButton5.setText("A");
  SpeedButton5.setToolTip("Angebot");
  SpeedButton6.setText("V");
  SpeedButton6.setToolTip("Kostenvoranschlag");
  // A QButtonGroup is exclusive by default, so pressing one of the two releases the other and
  // angebot() needs to ask only the first.
  for (QToolButton* b : {&SpeedButton5, &SpeedButton6}) {
    b->setCheckable(true);
    art_group_.addButton(b);
  }
  SpeedButton5.setChecked(true);
  build({&CheckBox7, &CheckBox8, &CheckBox9, &CheckBox10, &RadioButton1, &RadioButton2, &CheckBox11, &CheckBox12,
         &SpeedButton5, &SpeedButton6});

  auto guarded = [](auto fn) { return [fn] { ui::guarded(fn); }; };
  // clicked is sent for the user's action but not for setChecked(), so set_options() can restore
  // twelve boxes without twelve previews.
  for (QCheckBox* box : {&CheckBox1, &CheckBox2, &CheckBox3, &CheckBox4, &CheckBox5, &CheckBox6, &CheckBox7, &CheckBox8,
                         &CheckBox9, &CheckBox10, &CheckBox11, &CheckBox12})
    connect(box, &QCheckBox::clicked, this, guarded([this] { render_preview(); }));
  for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{&RadioButton1, &RadioButton2, &SpeedButton5,
                                                                    &SpeedButton6})
    connect(b, &QAbstractButton::clicked, this, guarded([this] { render_preview(); }));
  const std::pair<QLineEdit*, const char*> dates[] = {{&DBEdit1, "Anfragedatum"}, {&DBEdit3, "Freibleibend"}};
  // Pointer and field name are copied into the handler, because the array and the loop's bindings
  // are gone when the signal arrives.
  for (const auto& [edit, field] : dates)
    connect(edit, &QLineEdit::editingFinished, this, [this, edit = edit, field = field] {
      ui::guarded([&] {
        set_date(B1->VKANG, field, edit->text());
        render_preview();
      });
    });
  connect(&DBEdit2, &QLineEdit::editingFinished, this, guarded([this] {
            // A field can be written only while the row is being edited or inserted. Storing posts
            // the row, so the first change after that has to open it again.
            if (!editing(B1->VKANG)) B1->VKANG.Edit();
            B1->VKANG.FieldByName("Anfragenummer").SetAsString(DBEdit2.text().toStdString());
            render_preview();
          }));
  const std::pair<QComboBox*, const char*> texts[] = {{&DBComboBox1, "Angeboteroeffnung"},
                                                      {&DBComboBox2, "Angebotschluss"}};
  // activated comes only from a choice by the user; filling the lists or selecting an entry from
  // code does not write to the row.
  for (const auto& [box, field] : texts)
    connect(box, &QComboBox::activated, this, [this, box = box, field = field](int) {
      ui::guarded([&] {
        choose_text(B1->VKANG, *box, field);
        render_preview();
      });
    });
  connect(&BitBtn20, &QPushButton::clicked, this, guarded([this] { BitBtn20Click(); }));
  connect(&BitBtn1, &QPushButton::clicked, this, guarded([this] { BitBtn1Click(); }));
}

void TI1::FormShow() {
  UpDown1.setValue(C1->getKopien(kArtAngebot));
  show_fax();
  TVDRTable& ang = B1->VKANG;
  neuesangebot = ang.IsEmpty();
  if (neuesangebot) {
    // The call returns all standards together; the attachment, the copies and the last value are
    // not used here. The number of copies was already set from getKopien.
    int eroeffnung = 0, schluss = 0, anlage = 0, positionen = 0, formular = 3, kopien = 1, ignored = 0;
    C1->getStandard(kArtAngebot, eroeffnung, schluss, anlage, positionen, formular, kopien, ignored);
    // The low byte is the mode. For a new offer the language comes from its own setting, with 0
    // when that is not a number, instead of from the high part.
    press_mode(formular % 256);
    int sprache = 0;
    select_language(TryStrToInt(C1->geteinstellungstr(kSpracheVorgabe, 0, Date()), sprache) ? sprache : 0);
    set_options(positionen);
    ang.Append();
    ang.FieldByName("Vorgang").SetAsInteger(B1->VK.FieldByName("Nr").AsInteger());
    ang.FieldByName("Angeboteroeffnung").SetAsInteger(eroeffnung);
    ang.FieldByName("Angebotschluss").SetAsInteger(schluss);
  } else {
    ang.First();
    const int formular = ang.FieldByName("Formular").AsInteger();
    // A stored 515 splits into mode 515 % 256 = 3 and language 515 / 256 = 2.
    press_mode(formular % 256);
    select_language(formular / 256);
    set_options(ang.FieldByName("Angebotpositionen").AsInteger());
  }
  show_text_lists(ang, {"Angeboteroeffnung", "Angebotschluss"});
  DBEdit1.setText(QString::fromUtf8(date_text(ang, "Anfragedatum").c_str()));
  DBEdit2.setText(QString::fromUtf8(ang.FieldByName("Anfragenummer").AsString().c_str()));
  DBEdit3.setText(QString::fromUtf8(date_text(ang, "Freibleibend").c_str()));
  // A new offer has no date during this first run, so it is printed with today's; store() then
  // writes one.
  printangebot();
  // The offer is stored as soon as it is shown, closed without output or not.
  store();
  render_preview();
}

void TI1::FormHide() {
  // An inserted row is still open only if showing stopped before store(); cancelling drops it. B1
  // is tested because the form may be hidden after the data module is gone.
  if (B1 != nullptr && B1->VKANG.State() == dsInsert) B1->VKANG.Cancel();
}

void TI1::set_options(int word) {
  // The order is the bit order and must match the array in options().
  QCheckBox* const boxes[] = {&CheckBox1, &CheckBox2, &CheckBox3, &CheckBox4, &CheckBox5,  &CheckBox6,
                              &CheckBox7, &CheckBox8, &CheckBox9, &CheckBox10, &CheckBox11, &CheckBox12};
  for (int bit = 0; bit < 12; ++bit) boxes[bit]->setChecked((word & (1 << bit)) != 0);
  // The fax button's visibility must be settled before this, hence show_fax() early in FormShow().
  // isHidden() is used because isVisible() would be false as long as the form itself is not on
  // screen.
  SpeedButton4.setChecked((word & kFaxBit) != 0 && !SpeedButton4.isHidden());
  (word & kBruttoBit ? RadioButton2 : RadioButton1).setChecked(true);
  (word & kAngebotBit ? SpeedButton5 : SpeedButton6).setChecked(true);
}

int TI1::options() const {
  const QCheckBox* const boxes[] = {&CheckBox1, &CheckBox2, &CheckBox3, &CheckBox4, &CheckBox5,  &CheckBox6,
                                    &CheckBox7, &CheckBox8, &CheckBox9, &CheckBox10, &CheckBox11, &CheckBox12};
  // CheckBox1 and CheckBox2 with "A" and "netto" give 1 + 2 + 4096 = 4099.
  int word = 0;
  for (int bit = 0; bit < 12; ++bit)
    if (boxes[bit]->isChecked()) word |= 1 << bit;
  if (SpeedButton5.isChecked()) word |= kAngebotBit;
  if (RadioButton2.isChecked()) word |= kBruttoBit;
  if (SpeedButton4.isChecked()) word |= kFaxBit;
  return word;
}

void TI1::store() {
  TVDRTable& ang = B1->VKANG;
  if (!editing(ang)) ang.Edit();
  // An offer loaded from the table keeps its date, and with it the date its prices are formatted
  // for.
  if (neuesangebot) ang.FieldByName("Angebotdatum").SetAsDateTime(Now());
  ang.FieldByName("Angebotpositionen").SetAsInteger(options());
  // Mode 3 with language 2 gives 3 + 512 = 515. The mode must stay below 256 or it would spill
  // into the language.
  ang.FieldByName("Formular").SetAsInteger(mode() + spr * 256);
  ang.Post();
}

// A failed output keeps the form open: the offer did not go out.
void TI1::BitBtn20Click() {
  store();
  // The guard is set up before the output so that it covers all copies. Closing depends on check()
  // leaving this method after a failure, as the next line has no condition of its own.
  report::output_guard guard(RW);
  print_copies(UpDown1.value());
  guard.check();
  SetModalResult(mrOk);
}

void TI1::BitBtn1Click() {
  store();
  report::output_guard guard(RW);
  // The file output is made once; the number of copies plays no part.
  render(dFile);
  guard.check();
  SetModalResult(mrOk);
}

std::string TI1::shown_number() const {
  return IntToStr(B1->VKANG.FieldByName("Nr").AsInteger() + offset(kArtAngebot));
}

std::string TI1::shown_operation() const {
  return IntToStr(B1->VKANG.FieldByName("Vorgang").AsInteger() + offset(kArtVorgang));
}

std::string TI1::file_name() const {
  // The layout cuts these words off by length to get the number back, so they and its prefix
  // lengths change together.
  return std::string(angebot() ? "Angebot " : "Kostenvoranschlag ") + shown_number() + "-" + shown_operation();
}
