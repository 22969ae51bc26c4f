/*
 * Checks the conversion of filter strings of the form "title|pattern" into Qt's filter syntax, and
 * the layout of the file dialogs built from a request. The filter test takes the converted string
 * apart again with patterns and tries file names on each choice with matches. The dialog test
 * opens one dialog of each listed kind and expects no layout fault.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Dialogs.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/UiTest.h"

namespace {

// The patterns of each choice, as the file dialog reads them.
std::vector<QStringList> patterns(const std::string& qt_filter) {
  std::vector<QStringList> choices;
  for (const QString& entry : QString::fromStdString(qt_filter).split(";;")) {
    // The last bracket opens the pattern list, so a title may hold brackets of its own. For "X
    // (*.a *.b)" open is 2 and the size 11, so seven characters from position 3 are taken: "*.a
    // *.b", without the closing bracket.
    const auto open = entry.lastIndexOf('(');
    choices.push_back(entry.mid(open + 1, entry.size() - open - 2).split(' ', Qt::SkipEmptyParts));
  }
  return choices;
}

// Case-sensitive, as the file system model matches on Linux.
bool matches(const QStringList& choice, const std::string& name) {
  for (const QString& pattern : choice) {
    // The converted expression is anchored at both ends, so a pattern must fit the whole name and
    // not a part of it.
    const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(pattern));
    if (re.match(QString::fromStdString(name)).hasMatch()) return true;
  }
  return false;
}

TEST(FileDialogFilterTest, ChoicesKeepTheirTextAndMatchNamesInAnyCase) {
  // Titles and patterns alternate between the bars, and a semicolon separates patterns of one
  // choice: four pairs make four choices, the last with two patterns.
  const std::string filter =
      "Sicherungen Mandant 1|ZR00001*.ZIP|ZR45 Sicherungen|ZR*.ZIP|ZIP Dateien|*.ZIP|Texte|*.txt;*.csv";
  const std::string qt = ui::file_dialog_filter(filter);
  EXPECT_TRUE(qt.starts_with("Sicherungen Mandant 1 ("));
  const auto choices = patterns(qt);
  ASSERT_EQ(choices.size(), 4u);
  struct Case {
    std::string name;
    // One flag for each choice, in the filter's order. "ZR00002_x.Zip" misses ZR00001*.ZIP but
    // fits ZR*.ZIP and *.ZIP, hence false, true, true, false.
    std::vector<bool> in_choice;
  } const cases[] = {
      {"ZR00001_2023_05_17_14h05m33s(Muster GmbH).zip", {true, true, true, false}},
      {"zr00001_alt.ZIP", {true, true, true, false}},
      {"ZR00002_x.Zip", {false, true, true, false}},
      {"kto.zip", {false, false, true, false}},
      {"LISTE.CSV", {false, false, false, true}},
      {"ZR00001.vdr", {false, false, false, false}},
  };
  // As matches is case-sensitive, "kto.zip" can fit the choice written *.ZIP only if the converted
  // patterns allow for both cases themselves.
  for (const Case& c : cases)
    for (size_t i = 0; i < choices.size(); ++i) EXPECT_EQ(matches(choices[i], c.name), c.in_choice[i]) << c.name << " " << i;
}

using FileDialogTest = ui::test::FormTest;

// Qt's own file dialog as the program opens it for saving, opening and
// choosing a folder passes the layout check (its size grip lay over the
// button column).
TEST_F(FileDialogTest, EveryKindOpensWithoutALayoutFault) {
  for (const ui::DialogKind kind : {ui::DialogKind::save_file, ui::DialogKind::open_file, ui::DialogKind::select_folder}) {
    ui::DialogRequest request;
    request.kind = kind;
    request.caption = "Datei auswählen";
    request.value = QDir::tempPath().toStdString();
    request.filter = "ZIP Dateien|*.ZIP";
    const std::unique_ptr<QFileDialog> dialog = ui::make_file_dialog(request);
    dialog->show();
    // The layout is checked after the events of the show have run, when the dialog's parts have
    // their places.
    QApplication::processEvents();
    EXPECT_EQ(ui::test::layout_faults(*dialog), std::vector<std::string>{}) << static_cast<int>(kind);
    dialog->close();
  }
}

}  // namespace
