// Qt's own dialogs speak German once the program's translations are in;
// file dialogs without a start of their own open in the program's folder.

#include <QDialogButtonBox>
#include <QDir>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

#include <gtest/gtest.h>

#include "platform/ui/Dialogs.h"
#include "platform/ui/Translations.h"
#include "platform/ui/UiTest.h"

namespace {

class TranslationsTest : public ui::test::FormTest {};

TEST_F(TranslationsTest, StandardButtonsAndThePrintDialogAreGerman) {
  ASSERT_TRUE(ui::install_german_translations());
  // A second call keeps the one translator.
  EXPECT_TRUE(ui::install_german_translations());
  QDialogButtonBox box(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
  // The text can hold '&' as the mark of a keyboard shortcut; removing it leaves the plain word to
  // compare.
  EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text().remove('&'), "Abbrechen");
  EXPECT_EQ(box.button(QDialogButtonBox::Save)->text().remove('&'), "Speichern");
  QPrinter printer;
  QPrintDialog dialog(&printer);
  EXPECT_EQ(dialog.windowTitle(), "Drucken");
  QStringList buttons;
  // findChildren searches the whole widget tree, so buttons nested in a button box are found as
  // well.
  for (const QPushButton* button : dialog.findChildren<QPushButton*>()) buttons << button->text().remove('&');
  EXPECT_TRUE(buttons.contains("Drucken")) << buttons.join(", ").toStdString();
  EXPECT_TRUE(buttons.contains("Abbrechen")) << buttons.join(", ").toStdString();
}

TEST_F(TranslationsTest, FileDialogsWithoutAStartOpenInTheProgramsFolderNeverAtTheRoot) {
  // Stands in for the user: it notes the start folder each dialog asks for and answers with
  // cancel, handing back the same value.
  struct Recorder : ui::DialogHandler {
    std::vector<std::string> starts;
    ui::DialogAnswer answer(const ui::DialogRequest& request) override {
      starts.push_back(request.value);
      return {mrCancel, request.value, 1, {}};
    }
  } recorder;
  ui::DialogHandler* previous = ui::set_dialog_handler(&recorder);
  // An empty folder means none is set; the first dialog is then expected to start in the home
  // directory.
  ui::set_file_dialog_folder({});
  TOpenDialog before;
  before.Execute();
  ui::set_file_dialog_folder("/srv/zr45/daten");
  TOpenDialog open;
  open.Execute();
  TSaveDialog own;
  // A dialog's own InitialDir is expected to win over the program's folder.
  own.InitialDir = "/srv/zr45/pdf";
  own.Execute();
  std::string folder;
  SelectDirectory("Ordner", "", folder);
  // The folder and handler are put back before the checks, because a failing ASSERT_EQ leaves the
  // test at once and recorder is a local object.
  ui::set_file_dialog_folder({});
  ui::set_dialog_handler(previous);
  // Has to be an ASSERT, as the lines below index four entries.
  ASSERT_EQ(recorder.starts.size(), 4u);
  EXPECT_EQ(recorder.starts[0], QDir::homePath().toStdString());
  EXPECT_EQ(recorder.starts[1], "/srv/zr45/daten");
  EXPECT_EQ(recorder.starts[2], "/srv/zr45/pdf");
  EXPECT_EQ(recorder.starts[3], "/srv/zr45/daten");
}

}  // namespace
