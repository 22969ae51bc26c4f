// The history editors on a fresh company: rows grouped by date, the
// letterhead and stamp codes, the footer's line breaks, the status list,
// pictures converted in memory, and closing that checks before it
// replaces the group's rows (which stay in the table while the editor is
// open).

#include <gtest/gtest.h>

#include <fstream>

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QCoreApplication>
#include <QProcess>
#include <csignal>
#include <cstdlib>
#include <QImage>
#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

#include "app/data/C1_.h"
#include "app/data/CompanyData.h"
#include "app/data/testing/CompanyFixture.h"
#include "app/settings/EinstellHistorie_.h"
#include "engine/access/VDRQuery.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/ui/UiTest.h"

namespace {

using Rows = std::vector<std::string>;

// Flattens a result set into one string per record, its fields joined by "|", so a whole table
// state can be compared in one expectation. Dates read as "01.01.2020", and an empty last field
// leaves a trailing "|", as in "5|01.01.2021|". Without ORDER BY in the statement the sequence of
// rows is not guaranteed, so comparisons of several rows sort.
Rows all_of(const std::string& sql) {
  Rows rows;
  const auto query = data::company_query(sql);
  query->Open();
  for (; !query->Eof(); query->Next()) {
    std::string row;
    for (int i = 0; i < query->FieldCount(); ++i) row += (i ? "|" : "") + query->Fields()[i].AsString();
    rows.push_back(row);
  }
  return rows;
}

// googletest builds a new fixture object for each test, so every test has its own company and
// starts without an editor. A test clears the art numbers it works on, adds its rows, drives the
// editor between open() and close(), and then reads the table itself rather than the grid.
class Historie : public ui::test::FormTest {
 protected:
  // A failed ASSERT leaves the test with its editor still open. Hiding sends no close event, so
  // the editor's check and its writing are not triggered by the clean-up, and no unscripted
  // message can come up from there.
  void TearDown() override {
    if (editor_) {
      editor_->hide();
      ui::test::settle();
      editor_.reset();
    }
  }
  // The number picks the editor; the tests pair 1 with art 1 and 2, 2 with art 3 to 5, 6 with 29,
  // 7 with 21, 8 with 22 and 9 with 41. The returned reference ends with the next successful
  // close(), or with another open(), which replaces editor_.
  TEinstellHistorie& open(int n) {
    editor_ = erzeuge_historieneditor(n);
    editor_->Show();
    ui::test::settle();
    return *editor_;
  }
  // Tells whether the editor let itself be closed. A refusal shows as a window that is still
  // visible; the object is then kept and the caller's reference stays usable for correcting the
  // input. After true the editor is destroyed and old references must not be touched.
  bool close() {
    editor_->close();
    ui::test::settle();
    const bool closed = !editor_->isVisible();
    if (closed) editor_.reset();
    return closed;
  }
  void add(int art, TDateTime ab, const std::string& wert) { company_.c1().seteinstellung(art, ab, wert, ""); }
  // Cells takes the column first, then the row. Data begins at row 1, and RowCount counts row 0
  // too, so one stored date gives a count of 2.
  static Rows row(const THyperGrid& grid, int r) {
    Rows cells;
    for (int c = 0; c < grid.ColCount(); ++c) cells.push_back(grid.Cells(c, r));
    return cells;
  }

  // Declared before editor_ because members are destroyed in reverse order: the company must
  // outlast an editor working on it.
  data::testing::company_fixture company_;
  std::unique_ptr<TEinstellHistorie> editor_;
};

TEST_F(Historie, LetterheadLoadsInMillimetresAndWritesBackUnchanged) {
  data::testing::run_sql("DELETE FROM einstellungen WHERE art=21");
  // The code stores lengths in centimetres while the grid shows millimetres: W19 becomes 190, H4
  // becomes 40, A13 becomes 130 and B10 becomes 100. Z is a sum of bits for the check boxes, and 7
  // ticks all of them.
  add(21, EncodeDate(2020, 1, 1), "L0T0W19H4A13B10Z7");
  TEinstellHistorie& editor = open(7);
  ASSERT_EQ(editor.HyperGrid1.RowCount(), 2);
  EXPECT_EQ(row(editor.HyperGrid1, 1), (Rows{"01.01.2020", "0", "0", "190", "40", "130", "100"}));
  for (const QCheckBox& box : editor.Optionen) EXPECT_TRUE(box.isChecked());
  ASSERT_TRUE(close());
  // Closing without an edit must give back the identical text, or merely looking at the editor
  // would alter the letterhead.
  EXPECT_EQ(all_of("SELECT ab, wert FROM einstellungen WHERE art=21"), (Rows{"01.01.2020|L0T0W19H4A13B10Z7"}));

  TEinstellHistorie& again = open(7);
  // 195 mm is stored as 19,5 with a decimal comma, so the way back must not round to whole
  // centimetres. Unticking the box at index 1 takes away bit 2, and Z goes from 7 to 5.
  again.HyperGrid1.SetCells(3, 1, "195");
  again.Optionen[1].setChecked(false);
  ASSERT_TRUE(close());
  EXPECT_EQ(all_of("SELECT wert FROM einstellungen WHERE art=21"), (Rows{"L0T0W19,5H4A13B10Z5"}));
}

TEST_F(Historie, FooterLineBreaksAreTypedAsBars) {
  data::testing::run_sql("DELETE FROM einstellungen WHERE art=41");
  TEinstellHistorie& editor = open(9);
  EXPECT_TRUE(editor.Hinweis.isVisible());
  // Adds a row dated today, which the check on column 0 below relies on.
  editor.Button2Click();
  ASSERT_EQ(editor.HyperGrid1.RowCount(), 2);
  EXPECT_EQ(editor.HyperGrid1.Cells(0, 1), DateToStr(Date()));
  // The bar stands for a line break in the one-line cell: "a|b" is stored as "a\nb", and loading
  // turns it back into the bar.
  editor.HyperGrid1.SetCells(1, 1, "a|b");
  ASSERT_TRUE(close());
  EXPECT_EQ(all_of("SELECT wert FROM einstellungen WHERE art=41"), (Rows{"a\nb"}));
  EXPECT_EQ(open(9).HyperGrid1.Cells(1, 1), "a|b");
}

TEST_F(Historie, RowsGroupByDateAndStayInTheTableWhileOpen) {
  data::testing::run_sql("DELETE FROM einstellungen WHERE (art>=3)AND(art<=5)");
  add(3, EncodeDate(2020, 1, 1), "Weg 1");
  // 2020 gets no row for art 5, so its town cell loads empty, while 2021 has all three values.
  // Three art numbers of one date share one grid row, which makes five table rows two grid rows.
  add(4, EncodeDate(2020, 1, 1), "79098");
  add(3, EncodeDate(2021, 1, 1), "Weg 2");
  add(4, EncodeDate(2021, 1, 1), "79100");
  add(5, EncodeDate(2021, 1, 1), "Freiburg");
  // A snapshot taken before the editor opens; it is compared once while the editor is open and
  // again after a refused close.
  const Rows stored = all_of("SELECT art, ab, wert FROM einstellungen WHERE (art>=3)AND(art<=5) ORDER BY ab, art");
  TEinstellHistorie& editor = open(2);
  ASSERT_EQ(editor.HyperGrid1.RowCount(), 3);
  EXPECT_EQ(row(editor.HyperGrid1, 1), (Rows{"01.01.2020", "Weg 1", "79098", ""}));
  EXPECT_EQ(row(editor.HyperGrid1, 2), (Rows{"01.01.2021", "Weg 2", "79100", "Freiburg"}));
  // A process ended now finds every row where it was.
  EXPECT_EQ(all_of("SELECT art, ab, wert FROM einstellungen WHERE (art>=3)AND(art<=5) ORDER BY ab, art"), stored);

  // An unreadable date keeps the editor open and changes nothing.
  editor.HyperGrid1.SetCells(0, 1, "32.01.2020");
  {
    // The script has to exist before close(), because the message comes up during that call.
    // done() then proves that it was really shown and answered.
    ui::DialogScript script;
    script.answer("Zeile 1: \"32.01.2020\" ist kein gültiges Datum.", mrOk);
    EXPECT_FALSE(close());
    EXPECT_TRUE(script.done());
  }
  EXPECT_EQ(all_of("SELECT art, ab, wert FROM einstellungen WHERE (art>=3)AND(art<=5) ORDER BY ab, art"), stored);
  // An empty date removes the row; the date without a town gets none.
  editor.HyperGrid1.SetCells(0, 1, "01.01.2020");
  // Changes one cell of the 2021 row, to show that its neighbours come back as they were when the
  // group is replaced.
  editor.HyperGrid1.SetCells(2, 2, "79102");
  ASSERT_TRUE(close());
  // The row with art 5 for 2020 is missing on purpose: an empty cell whose date never had that
  // value must not create one.
  EXPECT_EQ(all_of("SELECT art, ab, wert FROM einstellungen WHERE (art>=3)AND(art<=5) ORDER BY ab, art"),
            (Rows{"3|01.01.2020|Weg 1", "4|01.01.2020|79098", "3|01.01.2021|Weg 2", "4|01.01.2021|79102",
                  "5|01.01.2021|Freiburg"}));
  // A value cleared on a date that had it stays cleared for that date.
  TEinstellHistorie& cleared = open(2);
  // Here the town had a stored row, so clearing the cell keeps that row with an empty value.
  // Dropping it would make the earlier case, no value for this date, out of a deliberate deletion.
  cleared.HyperGrid1.SetCells(3, 2, "");
  ASSERT_TRUE(close());
  EXPECT_EQ(all_of("SELECT art, ab, wert FROM einstellungen WHERE art=5"), (Rows{"5|01.01.2021|"}));
  TEinstellHistorie& again = open(2);
  // Emptying the date removes the whole grid row, so art 3 and art 4 of 2020 go together; the
  // three rows of 2021 stay, the empty town among them.
  again.HyperGrid1.SetCells(0, 1, "");
  ASSERT_TRUE(close());
  EXPECT_EQ(all_of("SELECT art, ab FROM einstellungen WHERE (art>=3)AND(art<=5) ORDER BY ab, art"),
            (Rows{"3|01.01.2021", "4|01.01.2021", "5|01.01.2021"}));
}

TEST_F(Historie, StatusOutsideTheListShowsEmptyAndIsNotWrittenBack) {
  data::testing::run_sql("DELETE FROM einstellungen WHERE art=29");
  add(29, EncodeDate(2019, 1, 1), "2");
  // 7 has no entry in the status list, whereas the 2 above does and is shown by its text.
  add(29, EncodeDate(2020, 1, 1), "7");
  TEinstellHistorie& editor = open(6);
  EXPECT_EQ(editor.HyperGrid1.Cells(1, 1), "§24 UStG (Land-/ Forstwirte)");
  EXPECT_EQ(editor.HyperGrid1.Cells(1, 2), "");
  editor.Button2Click();  // a new row whose status is never chosen
  // Missing statuses do not stop the closing. Both the row loaded with 7 and the new one have an
  // empty status cell and are left out, so 2019 alone remains.
  ASSERT_TRUE(close());
  EXPECT_EQ(all_of("SELECT ab, wert FROM einstellungen WHERE art=29"), (Rows{"01.01.2019|2"}));
}

TEST_F(Historie, StampPictureIsConvertedInMemoryAndKeptWithItsRow) {
  data::testing::run_sql("DELETE FROM einstellungen WHERE art=22");
  // Stamp sizes follow the letterhead's rule: W4,5 shows as 45 mm and H2 as 20 mm. The new row
  // goes the other way, 50 and 25 becoming W5 and H2,5.
  add(22, EncodeDate(2020, 1, 1), "W4,5H2");
  QTemporaryDir dir;
  const std::string file = (dir.path() + "/stempel.jpg").toStdString();
  QImage image(40, 20, QImage::Format_RGB32);
  image.fill(Qt::red);
  ASSERT_TRUE(image.save(QString::fromStdString(file), "JPG"));

  TEinstellHistorie& editor = open(8);
  EXPECT_EQ(row(editor.HyperGrid1, 1), (Rows{"01.01.2020", "45", "20"}));
  editor.Button2Click();
  editor.HyperGrid1.SetCells(1, 2, "50");
  editor.HyperGrid1.SetCells(2, 2, "25");
  // The picture goes to the selected row, so the selection is set to the 2020 row before the
  // button is pressed.
  editor.HyperGrid1.SelectCell(1, 1);
  {
    ui::DialogScript script;
    script.choose(ui::DialogKind::open_file, file);
    editor.Button4Click();
    EXPECT_TRUE(script.done());
  }
  ASSERT_TRUE(close());
  EXPECT_EQ(all_of("SELECT ab, wert FROM einstellungen WHERE art=22 ORDER BY ab"),
            (Rows{"01.01.2020|W4,5H2", DateToStr(Date()) + "|W5H2,5"}));
  const auto query = data::company_query("SELECT feld FROM einstellungen WHERE art=22 ORDER BY ab");
  query->Open();
  const TVariant::Bytes bild = query->Fields()[0].AsBytes();
  // Guards the two-byte comparison below, which would read past the end of a shorter value.
  ASSERT_GT(bild.size(), 2u);
  // "BM" opens a Windows bitmap, so the JPEG was converted before it was stored and not copied as
  // a file.
  EXPECT_EQ(std::string(bild.begin(), bild.begin() + 2), "BM");
  QImage stored;
  ASSERT_TRUE(stored.loadFromData(bild.data(), static_cast<int>(bild.size())));
  EXPECT_EQ(stored.size(), QSize(40, 20));
  query->Next();
  // The row without a picture may hold NULL or an empty value; either one counts as none.
  EXPECT_TRUE(query->Fields()[0].IsNull() || query->Fields()[0].AsBytes().empty());
}

// "Bild laden" takes a PNG as it takes a bitmap or a JPEG; a file that is
// no picture is named in a message and leaves the row's picture as it was.
TEST_F(Historie, LetterheadTakesAPngAndRefusesAFileThatIsNoPicture) {
  data::testing::run_sql("DELETE FROM einstellungen WHERE art=21");
  add(21, EncodeDate(2020, 1, 1), "L0T0W19H4A13B10Z7");
  QTemporaryDir dir;
  const std::string png = (dir.path() + "/briefkopf.png").toStdString();
  QImage image(60, 16, QImage::Format_ARGB32);
  image.fill(Qt::blue);
  ASSERT_TRUE(image.save(QString::fromStdString(png), "PNG"));
  const std::string kaputt = (dir.path() + "/kaputt.png").toStdString();
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // editor tries to read it.
  std::ofstream(kaputt) << "kein Bild";

  TEinstellHistorie& editor = open(7);
  editor.HyperGrid1.SelectCell(1, 1);
  {
    ui::DialogScript script;
    // The answers are used in order: the first click takes the PNG, the second takes the broken
    // file and then meets the message.
    script.choose(ui::DialogKind::open_file, png);
    script.choose(ui::DialogKind::open_file, kaputt);
    script.answer("Die Datei „kaputt.png“ ist kein Bild, das gelesen werden kann. Bitte wählen Sie ein Bild im Format "
                  "BMP, JPEG oder PNG.",
                  mrOk);
    editor.Button4Click();
    editor.Button4Click();
    EXPECT_TRUE(script.done());
  }
  ASSERT_TRUE(close());
  const auto query = data::company_query("SELECT feld FROM einstellungen WHERE art=21");
  query->Open();
  const TVariant::Bytes bild = query->Fields()[0].AsBytes();
  QImage stored;
  ASSERT_TRUE(stored.loadFromData(bild.data(), static_cast<int>(bild.size())));
  EXPECT_EQ(stored.size(), QSize(60, 16)) << "the PNG, kept when the second file was refused";
}

TEST_F(Historie, NamesWithoutRowsShowTheFourDesignRows) {
  data::testing::run_sql("DELETE FROM einstellungen WHERE art<3");
  TEinstellHistorie& editor = open(1);
  // Row 0 and four empty rows make five. Closing must not store them, hence the empty result
  // below.
  EXPECT_EQ(editor.HyperGrid1.RowCount(), 5);
  ASSERT_TRUE(close());
  EXPECT_TRUE(all_of("SELECT art FROM einstellungen WHERE art<3").empty());
}

// What Qt says when a view refuses its editor.
std::vector<std::string>& qt_warnings() {
  // A Qt message handler is a plain function pointer, so the lambda installed as one cannot
  // capture a local list and needs this static one.
  static std::vector<std::string> warnings;
  return warnings;
}

// Types into the cell's real editor, the way a person reaches it.
enum class Weg { tippen, f2, doppelklick, enter };

// Opens the cell's editor in the given way, enters the text and commits it with Return. The text
// must not be empty, and for tippen its first character must be ASCII, because front() passes a
// single byte.
void in_zelle(THyperGrid& grid, int col, int row, Weg weg, const std::string& text) {
  grid.SelectCell(col, row);
  ui::test::focus(grid);
  switch (weg) {
    case Weg::tippen: QTest::keyClick(&grid, text.front()); break;
    case Weg::f2: ui::test::press_key(grid, Qt::Key_F2); break;
    case Weg::doppelklick: {
      // The model does not count the grid's row 0, so grid row 1 is model row 0.
      const QPoint at = grid.visualRect(grid.model()->index(row - 1, col)).center();
      QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, at);
      QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, at);
      break;
    }
    case Weg::enter: ui::test::press_key(grid, Qt::Key_Return); break;
  }
  ui::test::settle();
  // The focus widget is the editor if one opened. A failed ASSERT here leaves just this helper;
  // the calling test goes on.
  auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_NE(editor, nullptr) << "an editor opened";
  if (weg == Weg::tippen) {
    // The first key both opened the editor and landed in it, so the rest follows. The other ways
    // open it without typing, so there the old content is selected and replaced.
    QTest::keyClicks(editor, QString::fromUtf8(text.substr(1)));
  } else {
    editor->selectAll();
    QTest::keyClicks(editor, QString::fromUtf8(text));
  }
  QTest::keyClick(editor, Qt::Key_Return);
  ui::test::settle();
}

TEST_F(Historie, TheCompanysNameAndAddressAreTypedIntoTheCells) {
  data::testing::run_sql("DELETE FROM einstellungen WHERE art<=5");
  qt_warnings().clear();
  // Collects what Qt reports while cells are edited; the previous handler is kept so that it can
  // be put back before the results are read.
  const QtMessageHandler before = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
    qt_warnings().push_back(m.toStdString());
  });
  {
    TEinstellHistorie& namen = open(1);
    in_zelle(namen.HyperGrid1, 1, 1, Weg::tippen, "Muster GmbH");
    in_zelle(namen.HyperGrid1, 2, 1, Weg::f2, "Handel & Service");
    EXPECT_EQ(row(namen.HyperGrid1, 1), (Rows{DateToStr(Date()), "Muster GmbH", "Handel & Service"}))
        << "a design row gets today's date with its first value";
    ASSERT_TRUE(close());
    TEinstellHistorie& adresse = open(2);
    // Uses a row added by the button, while the names above were typed into a design row; both
    // ways must end up in the table.
    adresse.Button2Click();
    in_zelle(adresse.HyperGrid1, 1, 1, Weg::doppelklick, "Hauptstr. 1");
    in_zelle(adresse.HyperGrid1, 2, 1, Weg::enter, "79098");
    in_zelle(adresse.HyperGrid1, 3, 1, Weg::tippen, "Freiburg");
    ASSERT_TRUE(close());
  }
  qInstallMessageHandler(before);
  const std::string heute = DateToStr(Date());
  EXPECT_EQ(all_of("SELECT art, ab, wert FROM einstellungen WHERE art<=5 ORDER BY art"),
            (Rows{"1|" + heute + "|Muster GmbH", "2|" + heute + "|Handel & Service", "3|" + heute + "|Hauptstr. 1",
                  "4|" + heute + "|79098", "5|" + heute + "|Freiburg"}));
  // Two phrases count as failures, a refused editor and an invalid index; other Qt messages are
  // tolerated.
  for (const std::string& w : qt_warnings()) {
    EXPECT_EQ(w.find("editing failed"), std::string::npos) << w;
    EXPECT_EQ(w.find("index was invalid"), std::string::npos) << w;
  }
}

TEST_F(Historie, TheTaxStatusIsChosenFromItsList) {
  data::testing::run_sql("DELETE FROM einstellungen WHERE art=29");
  TEinstellHistorie& editor = open(6);
  editor.Button2Click();
  editor.HyperGrid1.SelectCell(1, 1);
  ui::test::focus(editor.HyperGrid1);
  ui::test::press_key(editor.HyperGrid1, Qt::Key_F2);
  // A cast to QComboBox fails if the cell opens a text editor instead, and the null check reports
  // it.
  auto* liste = qobject_cast<QComboBox*>(QApplication::focusWidget());
  ASSERT_NE(liste, nullptr) << "a drop-down list, no free text";
  EXPECT_FALSE(liste->isEditable());
  ASSERT_EQ(liste->count(), 3);
  // Index 1 is "Normal" and is stored as "1": the table holds the number, the cell shows the text.
  liste->setCurrentIndex(1);
  QTest::keyClick(liste, Qt::Key_Return);
  ui::test::settle();
  EXPECT_EQ(editor.HyperGrid1.Cells(1, 1), "Normal");
  ASSERT_TRUE(close());
  EXPECT_EQ(all_of("SELECT wert FROM einstellungen WHERE art=29"), (Rows{"1"}));
}

// A process ended hard while an editor is open loses no row: the rows stay
// in the table until the editor closes. The parent runs this binary again
// as the child, which opens the editor and kills itself.
constexpr const char* kKindOrdner = "ZR_SETTINGS_KILL_FOLDER";

// Has no company member, unlike Historie, because both tests choose the folder themselves and the
// parent has to open and leave the company at set moments.
class HistorieKill : public ui::test::FormTest {};

TEST_F(HistorieKill, Kind) {
  // In a normal run the variable is not set and the test skips; without this the kill below would
  // end the whole test program.
  const char* folder = std::getenv(kKindOrdner);
  if (folder == nullptr) GTEST_SKIP() << "runs as the child of KilledWithAnEditorOpenLosesNoRow";
  data::testing::company_fixture::options how;
  how.folder = folder;
  data::testing::company_fixture company(how);
  std::unique_ptr<TEinstellHistorie> editor = erzeuge_historieneditor(2);
  editor->Show();
  ui::test::settle();
  // SIGKILL cannot be caught, so no destructor, close event or other clean-up runs after it.
  std::raise(SIGKILL);
}

TEST_F(HistorieKill, KilledWithAnEditorOpenLosesNoRow) {
  QTemporaryDir dir;
  data::testing::company_fixture::options how;
  how.folder = dir.path().toStdString();
  Rows before;
  {
    // The block ends the parent's use of the company before the child opens the same folder.
    data::testing::company_fixture company(how);
    data::testing::run_sql("DELETE FROM einstellungen WHERE (art>=3)AND(art<=5)");
    for (int art : {3, 4, 5}) company.c1().seteinstellung(art, EncodeDate(2021, 1, 1), "Wert " + IntToStr(art), "");
    before = all_of("SELECT art, ab, wert FROM einstellungen WHERE (art>=3)AND(art<=5) ORDER BY art");
  }
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(kKindOrdner, dir.path());
  child.setProcessEnvironment(env);
  // The filter restricts the child to Kind. Without it the child would also run this test and
  // start children of its own.
  child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=HistorieKill.Kind"});
  ASSERT_TRUE(child.waitForFinished(120000));
  // CrashExit shows that the signal ended the child. A child that skipped or failed early would
  // exit normally, and the comparison below would then prove nothing.
  EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAllStandardOutput().toStdString();
  data::testing::company_fixture company(how);
  EXPECT_EQ(all_of("SELECT art, ab, wert FROM einstellungen WHERE (art>=3)AND(art<=5) ORDER BY art"), before);
}

}  // namespace
