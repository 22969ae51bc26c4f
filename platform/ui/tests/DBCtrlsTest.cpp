/*
 * Checks how controls bound to a field show, accept and write its value, with key and mouse events
 * on a shown form. The fixture holds two records in memory and a form with two edits; the tests
 * add further controls as needed. Typing into an edit puts the dataset into edit state at once,
 * but the text reaches the field only when the edit is left, Enter is pressed or the navigator
 * posts, so the tests look at state, field and shown text separately. Error messages and delete
 * questions are answered by a dialog handler, either scripted or one that runs pending events
 * first.
 */
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include "platform/db/testing/VectorDataSet.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"
#include "platform/ui/UiTest.h"

namespace {

struct Row {
  int nr;
  std::string name;
  double betrag;
  bool aktiv;
};

// Needs an open dataset with these four fields, which is why the list of the lookup test also
// declares Betrag and Aktiv. Other fields, such as Notiz and Art, are left unset. Ends on the
// first record, not on the last one appended.
void fill(TVectorDataSet& ds, const std::vector<Row>& rows) {
  for (const Row& r : rows) {
    ds.Append();
    ds.FieldByName("Nr").SetAsInteger(r.nr);
    ds.FieldByName("Name").SetAsString(r.name);
    ds.FieldByName("Betrag").SetAsFloat(r.betrag);
    ds.FieldByName("Aktiv").SetAsBoolean(r.aktiv);
    ds.Post();
  }
  ds.First();
}

class DBControlTest : public ui::test::FormTest {
 protected:
  DBControlTest() {
    ds.SetName("KK");
    ds.FieldDefs().Add("Nr", ftInteger);
    ds.FieldDefs().Add("Name", ftString, 20);
    ds.FieldDefs().Add("Betrag", ftFloat);
    ds.FieldDefs().Add("Aktiv", ftBoolean);
    ds.FieldDefs().Add("Notiz", ftString, 200);
    ds.FieldDefs().Add("Art", ftInteger);
    ds.Open();
    fill(ds, {{1, "Müller", 10.5, true}, {2, "Schmidt", 20, false}});
    source.SetDataSet(&ds);
    form.SetClientSize(300, 200);
    name.setGeometry(10, 10, 120, 22);
    betrag.setGeometry(10, 40, 120, 22);
    // The shown and the entered text differ, as with the amounts of the forms.
    TField& amount = ds.FieldByName("Betrag");
    // With display set, 10.5 becomes "10,50 €"; without it, the text to edit is "10,50". A null
    // amount gives an empty text both ways, without the currency sign.
    amount.OnGetText = [](TField& f, std::string& text, bool display) {
      text = f.IsNull() ? "" : FloatToStrF(f.AsFloat(), ffFixed, 15, 2) + (display ? " €" : "");
    };
    name.SetDataSource(&source);
    name.SetDataField("Name");
    betrag.SetDataSource(&source);
    betrag.SetDataField("Betrag");
    form.show();
  }

 public:
  // Public because the lambdas in the case tables reach these through a DBControlTest&, which C++
  // would not allow for protected members from within a derived test class. The form is declared
  // before its edits so that they are destroyed first and it does not delete them as its children.
  TVectorDataSet ds;
  TDataSource source;
  TForm form;
  TDBEdit name{&form};
  TDBEdit betrag{&form};
};

TEST_F(DBControlTest, TypedTextReachesTheFieldThroughOnSetTextWhenLeftOrOnEnter) {
  std::vector<std::string> set_texts;
  // Upper case marks text that went through the handler: "Meier" is typed and "MEIER" must come
  // back, in the field and in the edit. The list of calls also shows that the handler ran just
  // once.
  ds.FieldByName("Name").OnSetText = [&](TField& f, const std::string& text) {
    set_texts.push_back(text);
    f.SetAsString(UpperCase(text));
  };
  struct Case {
    const char* how;
    std::function<void(DBControlTest&)> finish;
  };
  const Case cases[] = {
      {"leaving", [](DBControlTest& t) { ui::test::focus(t.betrag); }},
      {"Enter", [](DBControlTest& t) { ui::test::press_key(t.name, Qt::Key_Return); }},
  };
  for (const Case& c : cases) {
    set_texts.clear();
    ui::test::focus(name);
    name.selectAll();
    ui::test::type_text(name, "Meier");
    EXPECT_EQ(ds.State(), dsEdit) << c.how;
    EXPECT_EQ(ds.FieldByName("Name").AsString(), "Müller") << "nothing written while typing";
    c.finish(*this);
    EXPECT_EQ(set_texts, std::vector<std::string>{"Meier"}) << c.how;
    EXPECT_EQ(ds.FieldByName("Name").AsString(), "MEIER") << c.how;
    EXPECT_EQ(name.text(), "MEIER") << c.how;
    // Brings back "Müller", so that the second case starts like the first.
    ds.Cancel();
  }
}

TEST_F(DBControlTest, EscapeDropsTheEntryAndNothingIsWritten) {
  int set_calls = 0;
  ds.FieldByName("Name").OnSetText = [&](TField& f, const std::string& text) {
    ++set_calls;
    f.SetAsString(text);
  };
  ui::test::focus(name);
  // Nothing is selected beforehand, so the letters are added to the stored name.
  ui::test::type_text(name, "xyz");
  ASSERT_EQ(name.text(), "Müllerxyz");
  ui::test::press_key(name, Qt::Key_Escape);
  EXPECT_EQ(name.text(), "Müller");
  // Leaving the edit is what normally writes an entry; after Escape it must not call the handler.
  ui::test::focus(betrag);
  EXPECT_EQ(set_calls, 0);
  EXPECT_EQ(ds.FieldByName("Name").AsString(), "Müller");
}

TEST_F(DBControlTest, ShowsDisplayTextAndEditsTheEntryText) {
  EXPECT_EQ(betrag.text(), "10,50 €");
  ui::test::focus(betrag);
  EXPECT_EQ(betrag.text(), "10,50");
  // Nothing was typed, so leaving the amount only brings the currency sign back.
  ui::test::focus(name);
  EXPECT_EQ(betrag.text(), "10,50 €");
  ds.Next();
  EXPECT_EQ(name.text(), "Schmidt");
  EXPECT_EQ(betrag.text(), "20,00 €");
}

// Tab into an amount selects its entry text (without the currency), so
// that what is typed replaces it.
TEST_F(DBControlTest, TabSelectsTheEntryTextThatTypingReplaces) {
  ui::test::focus(name);
  // A Tab key is needed here: focus() passes OtherFocusReason, while a Qt line edit selects its
  // text when Tab brings the focus.
  ui::test::press_key(name, Qt::Key_Tab);
  ASSERT_TRUE(betrag.hasFocus());
  EXPECT_EQ(betrag.text(), "10,50");
  EXPECT_EQ(betrag.selectedText(), "10,50");
  // The edit already has the focus, so the focus() call inside type_text() leaves the selection
  // alone.
  ui::test::type_text(betrag, "7,25");
  EXPECT_EQ(betrag.text(), "7,25");
  ds.Cancel();
}

// A key into the field of an empty dataset starts a new record, whose
// preset then shows in the field: the key replaces the preset, as it would
// replace a preset shown before it.
TEST_F(DBControlTest, AKeyThatStartsANewRecordReplacesItsPreset) {
  TVectorDataSet leer;
  leer.FieldDefs().Add("Name", ftString, 20);
  leer.Open();
  leer.OnNewRecord = [](TDataSet& d) { d.FieldByName("Name").SetAsString("0*0000"); };
  TDataSource quelle;
  quelle.SetDataSet(&leer);
  TDBEdit feld(&form);
  feld.setGeometry(10, 70, 120, 22);
  feld.SetDataSource(&quelle);
  feld.SetDataField("Name");
  feld.show();
  ui::test::focus(feld);
  ASSERT_EQ(feld.text(), "");
  // Two keys, because they act differently: "1" starts the record and replaces the preset
  // "0*0000", then "2" must be added to the "1" and not replace it in turn.
  QTest::keyClicks(&feld, "12");
  EXPECT_EQ(leer.State(), dsInsert);
  EXPECT_EQ(feld.text(), "12");
  ui::test::press_key(feld, Qt::Key_Return);
  EXPECT_EQ(leer.FieldByName("Name").AsString(), "12");
  leer.Cancel();
}

TEST_F(DBControlTest, FieldThatCannotChangeSwallowsTyping) {
  struct Case {
    const char* name;
    std::function<void(DBControlTest&)> lock;
  };
  const Case cases[] = {
      {"read-only field", [](DBControlTest& t) { t.ds.FieldByName("Name").SetReadOnly(true); }},
      {"no auto edit", [](DBControlTest& t) { t.source.SetAutoEdit(false); }},
      {"read-only control", [](DBControlTest& t) { t.name.SetReadOnly(true); }},
  };
  for (const Case& c : cases) {
    c.lock(*this);
    ui::test::focus(name);
    ui::test::type_text(name, "x");
    EXPECT_EQ(name.text(), "Müller") << c.name;
    EXPECT_EQ(ds.State(), dsBrowse) << c.name;
    // All three locks are undone whichever was set, so each case tests its own lock alone.
    ds.FieldByName("Name").SetReadOnly(false);
    source.SetAutoEdit(true);
    name.SetReadOnly(false);
  }
}

TEST_F(DBControlTest, RefusedEntryKeepsTheFocusAndShowsOnlyRealErrors) {
  // "0" is refused silently through Abort(), "5" with a message. Both must keep the focus, but
  // only the second may open a box.
  ds.FieldByName("Betrag").OnSetText = [](TField&, const std::string& text) {
    if (text == "0") Abort();
    throw Exception("Betrag ungültig: " + text);
  };
  ui::DialogScript script;
  // Just one answer is scripted, for "5". done() at the end shows that this box did come.
  script.answer("Betrag ungültig: 5", mrOk);
  for (const char* typed : {"0", "5"}) {
    ui::test::focus(betrag);
    // In the second round this selects the refused "0", which is still in the edit, so that "5"
    // replaces it.
    betrag.selectAll();
    ui::test::type_text(betrag, typed);
    ui::test::focus(name);
    ui::test::settle();
    EXPECT_TRUE(betrag.hasFocus()) << typed;
    EXPECT_EQ(betrag.text(), typed) << "the entry stays for correction";
  }
  EXPECT_TRUE(script.done());
}

// Answers every dialog as a person would once it is on the screen: the
// events that come meanwhile run first, as they do while a box waits.
class BoxesThatWait : public ui::DialogHandler {
 public:
  // Installs itself and remembers the handler it displaces, which the destructor puts back.
  // Handlers therefore have to go in the reverse order of their creation, and a copy would restore
  // the old one a second time.
  BoxesThatWait() : previous_(ui::set_dialog_handler(this)) {}
  ~BoxesThatWait() override { ui::set_dialog_handler(previous_); }
  BoxesThatWait(const BoxesThatWait&) = delete;
  BoxesThatWait& operator=(const BoxesThatWait&) = delete;

  ui::DialogAnswer answer(const ui::DialogRequest& request) override {
    // Noted before the events run, so a box opened by one of them is listed after this one.
    texts.push_back(request.text);
    ui::test::settle();
    ui::DialogAnswer answer;
    answer.result = mrOk;
    return answer;
  }
  std::vector<std::string> texts;

 private:
  ui::DialogHandler* previous_;
};

// Letters in a number field are told once, even when leaving the field has
// posted work that stores the record while the message waits; the stored
// value shows again and stays.
TEST_F(DBControlTest, AnEntryThatIsNoNumberIsToldOnceAndTheStoredValueStays) {
  ui::test::focus(betrag);
  betrag.selectAll();
  ui::test::type_text(betrag, "abc");
  // What the main window posts when a field is left: the record is stored.
  QTimer::singleShot(0, &form, [this] { ui::guarded([this] { ds.CheckBrowseMode(); }); });
  BoxesThatWait boxes;
  ui::test::focus(name);
  ui::test::settle();
  // The whole list is compared, so a second message, from the posted work for instance, would fail
  // here.
  EXPECT_EQ(boxes.texts, std::vector<std::string>{
                             "„abc“ ist keine gültige Zahl. Bitte geben Sie im Feld „Betrag“ eine Zahl wie 12,50 ein."});
  EXPECT_EQ(ds.State(), dsBrowse) << "the posted work stored the record";
  EXPECT_EQ(ds.FieldByName("Betrag").AsFloat(), 10.5);
  EXPECT_TRUE(betrag.hasFocus()) << "back to the field to mend it";
  // The edit has the focus again, so it shows the entry text of the stored 10.5, without the
  // currency sign.
  EXPECT_EQ(betrag.text(), "10,50");
}

TEST_F(DBControlTest, CheckBoxWritesOnPostAndUsesTextValuesForTextFields) {
  TDBCheckBox aktiv(&form);
  aktiv.show();
  aktiv.setText("Aktiv");
  aktiv.adjustSize();
  aktiv.SetDataSource(&source);
  aktiv.SetDataField("Aktiv");
  EXPECT_TRUE(aktiv.isChecked());
  ui::test::click(aktiv);
  EXPECT_FALSE(aktiv.isChecked());
  EXPECT_EQ(ds.State(), dsEdit);
  // The focus has not moved since the click, so Post itself has to get the box's value into the
  // field.
  ds.Post();
  EXPECT_FALSE(ds.FieldByName("Aktiv").AsBoolean());

  TDBCheckBox notiz(&form);
  notiz.show();
  notiz.setText("Notiz");
  notiz.setGeometry(10, 100, 100, 20);
  // The checked value is a list separated by semicolons: the stored "J" matches its second entry
  // and ticks the box. The click then unticks it, and "nein" is stored.
  notiz.ValueChecked = "ja;J";
  notiz.ValueUnchecked = "nein";
  notiz.SetDataSource(&source);
  notiz.SetDataField("Notiz");
  ds.Edit();
  ds.FieldByName("Notiz").SetAsString("J");
  EXPECT_TRUE(notiz.isChecked());
  ui::test::click(notiz);
  ds.Post();
  EXPECT_EQ(ds.FieldByName("Notiz").AsString(), "nein");
}

// A form's rule may set the box's field while the mouse button is down
// (work the press set off by taking the focus from another control): the
// click still turns the box from what the person clicked on.
TEST_F(DBControlTest, ACheckBoxClickTurnsWhatWasShownWhenPressed) {
  TDBCheckBox aktiv(&form);
  aktiv.setText("Aktiv");
  aktiv.setGeometry(10, 100, 100, 20);
  aktiv.show();
  aktiv.SetDataSource(&source);
  aktiv.SetDataField("Aktiv");
  ds.Next();  // "Schmidt", not active
  for (const bool set_meanwhile : {true, false}) {
    SCOPED_TRACE(set_meanwhile ? "ticked meanwhile" : "nothing meanwhile");
    ASSERT_FALSE(aktiv.isChecked());
    const QPoint at(8, aktiv.height() / 2);
    QTest::mousePress(&aktiv, Qt::LeftButton, {}, at);
    if (set_meanwhile) {
      ds.Edit();
      ds.FieldByName("Aktiv").SetAsBoolean(true);
      ds.Post();
      ASSERT_TRUE(aktiv.isChecked());
    }
    // The box shows a tick by now in the first round, so simply turning it at the release would
    // untick it. The turn has to start from the unticked box of the press, which gives a tick in
    // both rounds.
    QTest::mouseRelease(&aktiv, Qt::LeftButton, {}, at);
    ui::test::settle();
    EXPECT_TRUE(aktiv.isChecked());
    ds.Post();
    EXPECT_TRUE(ds.FieldByName("Aktiv").AsBoolean());
    // Unticks the stored value again, since the next round expects to start from an unticked box.
    ds.Edit();
    ds.FieldByName("Aktiv").SetAsBoolean(false);
    ds.Post();
  }
}

TEST_F(DBControlTest, ComboBoxChoiceIsWrittenAsTextAndReportedByOnClick) {
  TDBComboBox art(&form);
  art.show();
  art.SetStyle(TDBComboBox::csDropDownList);
  art.SetItems({"Kasse", "Scheck", "Lastschrift"});
  art.SetDataSource(&source);
  art.SetDataField("Notiz");
  EXPECT_EQ(art.currentIndex(), -1);
  std::string seen_on_click;
  art.OnClick = [&] { seen_on_click = art.Text(); };
  ui::test::focus(art);
  // As when the user picks the second entry.
  art.setCurrentIndex(1);
  emit art.activated(1);
  EXPECT_EQ(ds.State(), dsEdit);
  EXPECT_EQ(seen_on_click, "Scheck");
  // The choice is looked for in the field only after the focus has left the box.
  ui::test::focus(name);
  EXPECT_EQ(ds.FieldByName("Notiz").AsString(), "Scheck");
  ds.Post();
  ds.Next();
  // The second record has no Notiz, so the box must show no entry and not keep the one of the
  // first record.
  EXPECT_EQ(art.currentIndex(), -1);
  ds.Prior();
  EXPECT_EQ(art.Text(), "Scheck");
}

TEST_F(DBControlTest, MemoKeepsLineBreaksAsCarriageReturnLineFeed) {
  TDBMemo memo(&form);
  memo.show();
  memo.setGeometry(10, 70, 200, 80);
  memo.SetDataSource(&source);
  memo.SetDataField("Notiz");
  ds.Edit();
  ds.FieldByName("Notiz").SetAsString("Zeile 1\r\nZeile 2");
  ds.Post();
  // The widget separates lines with a bare line feed; the carriage return exists only in the
  // field.
  EXPECT_EQ(memo.toPlainText(), "Zeile 1\nZeile 2");
  ui::test::focus(memo);
  memo.moveCursor(QTextCursor::End);
  // In a memo, Return starts a new line and does not finish the entry as it does in an edit. When
  // the memo is left, the old and the new break are both written as carriage return and line feed.
  ui::test::press_key(memo, Qt::Key_Return);
  ui::test::type_text(memo, "Zeile 3");
  ui::test::focus(name);
  EXPECT_EQ(ds.FieldByName("Notiz").AsString(), "Zeile 1\r\nZeile 2\r\nZeile 3");
}

TEST_F(DBControlTest, LookupComboListsTheOtherDatasetAndWritesTheKey) {
  TVectorDataSet kinds;
  kinds.FieldDefs().Add("Nr", ftInteger);
  kinds.FieldDefs().Add("Name", ftString, 20);
  kinds.FieldDefs().Add("Betrag", ftFloat);
  kinds.FieldDefs().Add("Aktiv", ftBoolean);
  kinds.Open();
  // The keys 3 and 4 differ from the list positions 0 and 1, so writing the position in place of
  // the key would show.
  fill(kinds, {{3, "Kasse", 0, false}, {4, "Scheck", 0, false}});
  // Placed away from the first record, so that reading the list without returning to the old place
  // would be noticed.
  kinds.Last();
  TDataSource kinds_source;
  kinds_source.SetDataSet(&kinds);

  TDBLookupComboBox art(&form);
  art.show();
  art.SetListSource(&kinds_source);
  art.SetKeyField("Nr");
  art.SetListField("Name");
  art.SetDataSource(&source);
  art.SetDataField("Art");
  ASSERT_EQ(art.count(), 2);
  EXPECT_EQ(art.itemText(1), "Scheck");
  EXPECT_EQ(kinds.FieldByName("Nr").AsInteger(), 4) << "the list dataset keeps its place";
  EXPECT_EQ(art.currentIndex(), -1);

  art.setCurrentIndex(0);
  emit art.activated(0);
  // The key is expected in the field right after the choice, with no change of focus in between.
  EXPECT_EQ(ds.FieldByName("Art").AsInteger(), 3);
  ds.Post();
  ds.Next();
  EXPECT_EQ(art.currentIndex(), -1);
  ds.Prior();
  EXPECT_EQ(art.currentText(), "Kasse");
  EXPECT_EQ(art.KeyValue().AsInt64(), 3);
}

TEST_F(DBControlTest, RadioGroupStoresTheValueOfTheChosenCaption) {
  TDBRadioGroup kind(&form);
  kind.show();
  // Captions and values belong together by position: button 1, "Firmenlastschriften", stands for
  // "15", which the integer field holds as 15.
  kind.SetItems({"Basis-Lastschriften", "Firmenlastschriften", "Überweisungen"}, {"5", "15", "51"});
  kind.SetDataSource(&source);
  kind.SetDataField("Art");
  EXPECT_EQ(kind.ItemIndex(), -1);
  int field_in_click = 0;
  // Reads the field from inside the handler, to show that the value is written before OnClick
  // runs.
  kind.OnClick = [&] { field_in_click = ds.FieldByName("Art").AsInteger(); };
  ui::test::click(kind.Button(1));
  EXPECT_EQ(field_in_click, 15);
  EXPECT_EQ(kind.Value(), "15");
  ds.Post();
  ds.Next();
  EXPECT_EQ(kind.ItemIndex(), -1);
  ds.Prior();
  EXPECT_EQ(kind.ItemIndex(), 1);

  kind.SetItems({"A", "B"});
  ds.Edit();
  // The group is still bound to Art here, so it has to pick up this value when SetDataField turns
  // it to Notiz. "B" is the second caption, hence index 1.
  ds.FieldByName("Notiz").SetAsString("B");
  kind.SetDataField("Notiz");
  EXPECT_EQ(kind.ItemIndex(), 1) << "without values the captions are stored";
}

TEST_F(DBControlTest, LabelShowsTheDisplayText) {
  TDBText label(&form);
  label.show();
  label.SetDataSource(&source);
  label.SetDataField("Betrag");
  EXPECT_EQ(label.text(), "10,50 €");
  // A field name the dataset does not have empties the label and raises no error.
  label.SetDataField("Gibtsnicht");
  EXPECT_EQ(label.text(), "");
}

TEST_F(DBControlTest, NavigatorEnablesWhatFitsTheStateAndAsksBeforeDeleting) {
  TDBNavigator nav(&form);
  nav.show();
  nav.SetDataSource(&source);
  struct Expect {
    const char* state;
    std::function<void(DBControlTest&)> go;
    bool first, next, insert, del, edit, post;
  };
  // The steps build on each other: editing begins on the last record, so First stays enabled and
  // Next disabled, while Edit and Post change places.
  const Expect table[] = {
      {"first record", [](DBControlTest& t) { t.ds.First(); }, false, true, true, true, true, false},
      {"last record", [](DBControlTest& t) { t.ds.Last(); }, true, false, true, true, true, false},
      {"editing", [](DBControlTest& t) { t.ds.Edit(); }, true, false, true, true, false, true},
  };
  for (const Expect& e : table) {
    e.go(*this);
    EXPECT_EQ(nav.Button(nbFirst).isEnabled(), e.first) << e.state;
    EXPECT_EQ(nav.Button(nbNext).isEnabled(), e.next) << e.state;
    EXPECT_EQ(nav.Button(nbInsert).isEnabled(), e.insert) << e.state;
    EXPECT_EQ(nav.Button(nbDelete).isEnabled(), e.del) << e.state;
    EXPECT_EQ(nav.Button(nbEdit).isEnabled(), e.edit) << e.state;
    EXPECT_EQ(nav.Button(nbPost).isEnabled(), e.post) << e.state;
  }
  // Back to browsing, so that the deletions below start without a pending edit.
  ds.Cancel();

  ui::DialogScript script;
  // The answers are used in order: the first click is cancelled and keeps both records, the second
  // deletes "Schmidt", the current one. That leaves "Müller" for the last part.
  script.answer("Datensatz löschen?", mrCancel).answer("Datensatz löschen?", mrOk);
  ui::test::click(nav.Button(nbDelete));
  EXPECT_EQ(ds.StoredRows(), 2);
  ui::test::click(nav.Button(nbDelete));
  EXPECT_EQ(ds.StoredRows(), 1);

  // The edit keeps the focus; Post writes its entry first.
  ui::test::focus(name);
  // The "!" is still only in the edit when the button is clicked. As the focus does not move,
  // leaving the edit cannot be what writes it.
  ui::test::type_text(name, "!");
  ui::test::click(nav.Button(nbPost));
  EXPECT_TRUE(name.hasFocus());
  EXPECT_EQ(ds.State(), dsBrowse);
  EXPECT_EQ(ds.FieldByName("Name").AsString(), "Müller!");
}

}  // namespace
