// The wizard's pages and buttons, driven as a person would.

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>

#include "tools/tableconv/RadioGroup.h"
#include "tools/tableconv/tests/Fixtures.h"

namespace {

using namespace tableconv_test;

// Short forms for driving the wizard. They work on form_, so a test has to call open before page,
// next or back.
class Wizard : public ToolTest {
 protected:
  TfMain& open() {
    TfMain& tool = run({});
    EXPECT_TRUE(tool.isVisible());
    return tool;
  }
  int page() const { return form_->nbWizard->currentIndex(); }
  void next() { ui::test::click(*form_->btNext); }
  void back() { ui::test::click(*form_->btBack); }
};

TEST_F(Wizard, PagesFollowTheChosenPathBothWays) {
  const fs::path alias = root_ / "alias";
  fs::create_directories(alias);
  // Written before the tool starts, so that the alias page has an entry to list.
  std::ofstream(data_ / "Aliase.ini") << "[Aliase]\nAltdaten=" << alias.string() << "\n";
  TfMain& tool = open();
  EXPECT_EQ(tool.Caption(), "Datenbankkonvertierung");
  EXPECT_EQ(page(), TfMain::pgStart);
  EXPECT_FALSE(tool.btBack->isEnabled());
  EXPECT_EQ(tool.btNext->text().toStdString(), "Weiter >");

  struct Step {
    std::function<void()> act;
    int page;
    bool back_enabled;
  };
  // Each step starts from the page the previous one left, so the order matters. The first two use
  // the preset choices, import and from a folder; Button(0) later switches the source to an alias.
  const std::vector<Step> steps{
      {[&] { next(); }, TfMain::pgImportSource, true},
      {[&] { next(); }, TfMain::pgImportFromFolder, true},
      {[&] { back(); }, TfMain::pgImportSource, true},
      {[&] { tool.rgImportSource->Button(0).click(); next(); }, TfMain::pgImportFromAlias, true},
      {[&] { back(); }, TfMain::pgImportSource, true},
      {[&] { back(); }, TfMain::pgStart, false},
      {[&] { tool.rgImportExport->Button(1).click(); next(); }, TfMain::pgExportSourceDB, true},
      {[&] { back(); }, TfMain::pgStart, false},
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    steps[i].act();
    EXPECT_EQ(page(), steps[i].page) << "step " << i;
    EXPECT_EQ(tool.btBack->isEnabled(), steps[i].back_enabled) << "step " << i;
  }
  // The alias page listed the aliases of the data folder.
  ASSERT_EQ(tool.lbImportAliases->count(), 1);
  EXPECT_EQ(tool.lbImportAliases->item(0)->text().toStdString(), "Altdaten");
}

TEST_F(Wizard, NextNeedsASelectionAndBackFromTheDestinationImportsNothing) {
  keyed_table("KUNDEN.DB", 2);
  keyed_table("ARTIKEL.DB", 1);
  TfMain& tool = open();
  next();
  next();
  ASSERT_EQ(page(), TfMain::pgImportFromFolder);
  EXPECT_FALSE(tool.btNext->isEnabled());
  // Typing the folder fills the list, but nothing is selected yet, so Next stays disabled.
  ui::test::type_text(*tool.dlbImport, tables_.string());
  ASSERT_EQ(tool.lbImportFolderTables->count(), 2);
  // The list is sorted: ARTIKEL comes first although it was created second. Item 1 below is
  // therefore KUNDEN.
  EXPECT_EQ(tool.lbImportFolderTables->item(0)->text().toStdString(), "ARTIKEL.DB");
  EXPECT_FALSE(tool.btNext->isEnabled());
  tool.lbImportFolderTables->item(1)->setSelected(true);
  EXPECT_TRUE(tool.btNext->isEnabled());
  tool.lbImportFolderTables->item(1)->setSelected(false);
  EXPECT_FALSE(tool.btNext->isEnabled());
  tool.lbImportFolderTables->item(1)->setSelected(true);
  next();
  ASSERT_EQ(page(), TfMain::pgImportDestinationDB);
  EXPECT_EQ(tool.edImportDestDB->text().toStdString(), "dest.vdr");
  back();
  EXPECT_EQ(page(), TfMain::pgImportFromFolder);
  // Going back keeps the selection. Having seen the destination page must not have created the
  // database or started an import.
  EXPECT_TRUE(tool.btNext->isEnabled());
  EXPECT_FALSE(fs::exists(root_ / "dest.vdr"));
  EXPECT_TRUE(tool.mImportDetails->toPlainText().isEmpty());

  // Forward again: the default destination lands in the start folder, only
  // the chosen table is imported, and "Fertig" ends the program.
  next();
  ui::DialogScript dialogs;
  const rtl::scoped_clock clock(EncodeDate(2020, 1, 2) + EncodeTime(3, 4, 5, 6));
  // 03:04:05.006 gives 03h04m(5006), the milliseconds padded to three digits.
  const std::string log = (data_ / "BDE-Import_2020_01_02_03h04m(5006).Log").string();
  dialogs.answer("Der Importverlauf wurde in " + log + " gespeichert!", mrOk);
  // The whole import runs inside this click, including the message, so its answer had to be queued
  // first.
  next();
  EXPECT_TRUE(dialogs.done());
  EXPECT_EQ(page(), TfMain::pgImportProcess);
  EXPECT_EQ(engine_tables(root_ / "dest.vdr"), (std::vector<std::string>{"KUNDEN"}));
  // The wizard removes an imported source just as the unattended run does; the unselected table
  // stays.
  EXPECT_EQ(files_in(tables_), (std::vector<std::string>{"ARTIKEL.DB"}));
  EXPECT_EQ(tool.btNext->text().toStdString(), "Fertig");
  EXPECT_FALSE(tool.btBack->isEnabled());
  EXPECT_FALSE(tool.btCancel->isEnabled());
  EXPECT_FALSE(tool.btStopImport->isVisible());
  // Unlike an unattended run, the wizard stays open after the import until "Fertig" is pressed.
  EXPECT_FALSE(tool.Ended());
  next();
  EXPECT_TRUE(tool.Ended());
}

TEST_F(Wizard, CancelAskedNoStaysAndYesEnds) {
  TfMain& tool = open();
  // Leaves the start page first, so that staying on the current page can be told from a return to
  // the beginning.
  next();
  ui::DialogScript dialogs;
  dialogs.answer("Soll die Operation abgebrochen und das Programm beendet werden?", mrNo);
  ui::test::click(*tool.btCancel);
  EXPECT_TRUE(dialogs.done());
  EXPECT_FALSE(tool.Ended());
  EXPECT_EQ(page(), TfMain::pgImportSource);
  EXPECT_TRUE(tool.isVisible());
  dialogs.answer("Soll die Operation abgebrochen und das Programm beendet werden?", mrYes);
  // The second attempt uses Escape with the focus on a radio button. It must lead to the same
  // question as the Cancel button.
  ui::test::focus(tool.rgImportSource->Button(1));
  ui::test::press_key(tool.rgImportSource->Button(1), Qt::Key_Escape);
  EXPECT_TRUE(dialogs.done());
  EXPECT_TRUE(tool.Ended());
}

TEST_F(Wizard, AnUnreadableExportSourceWarnsAndStays) {
  TfMain& tool = open();
  tool.rgImportExport->Button(1).click();
  next();
  const fs::path broken = root_ / "kaputt.vdr";
  // The file exists but is no database, so the check has to open it and not merely look for it.
  std::ofstream(broken) << "nichts";
  tool.edExportedDB->setText(QString::fromStdString(broken.string()));
  ui::DialogScript dialogs;
  dialogs.answer("Invalid database " + broken.string() + ".", mrOk);
  // The warning appears during this click, and the wizard must then remain on the source page so
  // that another file can be entered.
  next();
  EXPECT_TRUE(dialogs.done());
  EXPECT_EQ(page(), TfMain::pgExportSourceDB);
}

}  // namespace
