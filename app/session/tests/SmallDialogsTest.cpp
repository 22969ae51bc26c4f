// The start's small dialogs: the target-slot chooser, the backup-folder
// dialog, the new-company and change dialogs, and the server backup list.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "app/session/D_O1_Server.h"
#include "app/session/D_O2_.h"
#include "app/session/D_O3_.h"
#include "app/session/D_O4_.h"
#include "app/session/D_O6_.h"
#include "app/session/D_O7_.h"
#include "app/session/Ordner.h"
#include "platform/os/TempFolder.h"
#include "platform/rtl/IniFile.h"
#include "platform/ui/UiTest.h"

namespace {

namespace fs = std::filesystem;
using SmallDialogsTest = ui::test::FormTest;

// A selection window's client whose server answers from a script: the
// slot list, and a longer one after "/neuereintrag".
struct Auswahl {
  // The sender captures this, so an Auswahl must stay where it was built; a copy would still call
  // into the first object. The list is parsed here directly, without going through the sender, so
  // requests stays empty until the code under test asks the server for something.
  explicit Auswahl(const std::string& statuses) {
    client.sender = [this](const std::string& url, const net::HttpsOptions&) {
      requests.push_back(url);
      // The added slot has status 0 and takes the next number: "1215" is answered as "12150",
      // which makes slot 5 the new one. statuses_ itself is not changed, so a later request for
      // another address gets the shorter list again.
      if (url.find("/neuereintrag") != std::string::npos) return liste(statuses_ + "0");
      return liste(statuses_);
    };
    statuses_ = statuses;
    client.parsestr(liste(statuses));
  }
  // One slot per status digit, named "Betrieb <n>".
  static std::string liste(const std::string& statuses) {
    // Every field ends in a carriage return, and slot numbers count from 1. For "10" the reply is
    // "Status=0", "Mandanten=2", "Mandant=1;1;Betrieb 1;pw1;" and "Mandant=2;0;Betrieb 2;pw2;".
    std::string reply = "Status=0\rMandanten=" + std::to_string(statuses.size()) + "\r";
    for (size_t i = 0; i < statuses.size(); ++i) {
      const std::string nr = std::to_string(i + 1);
      reply += "Mandant=" + nr + ";" + statuses[i] + ";Betrieb " + nr + ";pw" + nr + ";\r";
    }
    return reply;
  }

  TD_O1Server client;
  std::vector<std::string> requests;
  std::string statuses_;
};

// The cell texts row by row, without the headers. Each cell needs an item, because QTableWidget
// returns null for one that was never set and the text is read unchecked.
std::vector<std::vector<std::string>> zeilen(const QTableWidget& grid) {
  std::vector<std::vector<std::string>> rows;
  for (int row = 0; row < grid.rowCount(); ++row) {
    rows.push_back({});
    for (int column = 0; column < grid.columnCount(); ++column) {
      rows.back().push_back(grid.item(row, column)->text().toStdString());
    }
  }
  return rows;
}

TEST_F(SmallDialogsTest, TargetChooserOffersTheFreeAndReleasedSlots) {
  // The digits are the statuses of slots 1 to 5. Slot 2 has 0 and slot 3 has 4, and these are the
  // two offered; slots 1 and 5, with 1 and 5, are left out.
  Auswahl auswahl("10415");
  auto dialog = CreateForm<TD_O2>(auswahl.client);
  EXPECT_EQ(dialog->Caption(), "Kopieren/Verschieben in...");
  EXPECT_EQ(zeilen(dialog->StringGrid1),
            (std::vector<std::vector<std::string>>{{"2", "Betrieb 2", "[Server]\\ZR00002"},
                                                   {"3", "Betrieb 3", "[Server]\\ZR00003"}}));
  // With slots to offer, the dialog makes do with the list already parsed and sends no request.
  EXPECT_TRUE(auswahl.requests.empty());
  EXPECT_EQ(dialog->StringGrid1.columnWidth(2), 353);

  ui::DialogScript script;
  script.form("D_O2", [&](TForm&) {
    // Rows count from 0, so row 1 is the second one offered, slot 3. The grid row and the slot
    // number differ, and newnr has to carry the latter.
    dialog->StringGrid1.setCurrentCell(1, 0);
    ui::test::click(dialog->BitBtn1);
  });
  EXPECT_EQ(dialog->ShowModal(), mrOk);
  EXPECT_EQ(dialog->newnr, 3);
  EXPECT_EQ(dialog->newvz, "[Server]\\ZR00003");
}

TEST_F(SmallDialogsTest, TargetChooserAddsAReserveSlotWhenEverySlotIsSetUp) {
  // None of the statuses 1, 2, 1 and 5 can be offered, so creating the dialog already sends the
  // one request for a new slot.
  Auswahl auswahl("1215");
  auto dialog = CreateForm<TD_O2>(auswahl.client);
  ASSERT_EQ(auswahl.requests.size(), 1u);
  EXPECT_NE(auswahl.requests[0].find("/neuereintrag?user="), std::string::npos);
  EXPECT_EQ(zeilen(dialog->StringGrid1),
            (std::vector<std::vector<std::string>>{{"5", "Betrieb 5", "[Server]\\ZR00005"}}));

  ui::DialogScript script;
  script.form("D_O2", [&](TForm&) { ui::test::press_key(dialog->StringGrid1, Qt::Key_Escape); });
  EXPECT_EQ(dialog->ShowModal(), mrCancel);
  // Leaving with Escape keeps newnr at 0, which is no slot number since slots start at 1.
  EXPECT_EQ(dialog->newnr, 0);
}

// A server that adds nothing leaves nothing to choose.
TEST_F(SmallDialogsTest, TargetChooserOffersNothingWhenTheServerAddsNoSlot) {
  Auswahl auswahl("11");
  // This replaces the recording sender, so requests stays empty here whatever the dialog sends. It
  // must be in place before the dialog is created, because the request is made during creation.
  auswahl.client.sender = [](const std::string&, const net::HttpsOptions&) { return std::string(); };
  auto dialog = CreateForm<TD_O2>(auswahl.client);
  EXPECT_EQ(dialog->StringGrid1.rowCount(), 0);
  EXPECT_FALSE(dialog->BitBtn1.isEnabled());
}

class BackupFolderTest : public SmallDialogsTest {
 protected:
  void SetUp() override {
    session::setze_ordner({temp_.path(), temp_.path()});
    session::datenordner_anlegen(temp_.path());
    cwd_ = fs::current_path();
  }
  // The working directory belongs to the whole process, so a change left in place would carry over
  // into later tests.
  void TearDown() override { fs::current_path(cwd_); }

  os::TempFolder temp_{"zr45-sicherung"};
  fs::path cwd_;
};

TEST_F(BackupFolderTest, BrowseStartsInTheSlotsLastFolderAndRemembersTheNewOne) {
  // The ini section is the slot number, the same 7 that the dialog is created with. The check
  // further down opens the file anew and so sees what was stored, not what the dialog holds.
  TIniFile(session::ordner().ini().string()).WriteString("7", "BackupPath", "/alt/ordner");
  auto dialog = CreateForm<TD_O3>(7);
  EXPECT_EQ(dialog->Caption(), "Neues Verzeichnis");
  EXPECT_FALSE(dialog->BitBtn1.isEnabled());
  ui::DialogScript script;
  // The save dialog yields a file path, and only its folder counts: the last part is dropped and
  // "/neu/sicherung" remains.
  script.choose(ui::DialogKind::save_file, "/neu/sicherung/[Platzhalter]");
  ui::test::click(dialog->Button2);
  EXPECT_EQ(script.seen(), std::vector<std::string>{"file-save dialog"});
  EXPECT_EQ(dialog->ziel(), "/neu/sicherung");
  EXPECT_EQ(TIniFile(session::ordner().ini().string()).ReadString("7", "BackupPath", ""),
            "/neu/sicherung");
  EXPECT_TRUE(dialog->BitBtn1.isEnabled());
}

TEST_F(BackupFolderTest, OkEnablesAboveTwoCharactersAndKeepsOnlyAUsableFolder) {
  // A regular file in the path makes creating a folder beneath it fail, even for a user with full
  // rights.
  const fs::path file = fs::path(temp_.path()) / "datei";
  std::ofstream(file) << "x";
  struct Case {
    std::string typed;
    bool enabled;
    std::string kept;
  };
  const std::string made = (fs::path(temp_.path()) / "a" / "b").string();
  const std::vector<Case> cases = {
      {"ab", false, ""},
      {made, true, made},
      {(file / "unter").string(), true, ""},  // cannot be made below a file
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    auto dialog = CreateForm<TD_O3>(1);
    dialog->Edit2.setText(QString::fromStdString(c.typed));
    EXPECT_EQ(dialog->BitBtn1.isEnabled(), c.enabled);
    // "ab" has exactly two characters and leaves OK disabled, so clicking it could not end the
    // modal dialog.
    if (!c.enabled) continue;
    ui::DialogScript script;
    script.form("D_O3", [&](TForm&) { ui::test::click(dialog->BitBtn1); });
    // OK closes with mrOk even when the folder cannot be made. Only the empty ziel() tells the two
    // outcomes apart.
    EXPECT_EQ(dialog->ShowModal(), mrOk);
    EXPECT_EQ(dialog->ziel(), c.kept);
    if (!c.kept.empty()) {
      EXPECT_TRUE(fs::is_directory(c.kept));
    }
  }
}

TEST_F(SmallDialogsTest, NewCompanyDialogMasksThePasswordAndKeepsItsSize) {
  auto dialog = CreateForm<TD_O4>();
  EXPECT_EQ(dialog->Caption(), "Neuer Betrieb");
  EXPECT_EQ(dialog->Edit3.echoMode(), QLineEdit::Password);
  EXPECT_EQ(dialog->Edit2.maxLength(), 510);
  dialog->Show();
  const QSize size(dialog->ClientWidth(), dialog->ClientHeight());
  dialog->resize(size.width() + 50, size.height() + 30);
  // Pending events are handled first, so that the comparison sees the size after the dialog has
  // reacted to the resize.
  ui::test::settle();
  EXPECT_EQ(QSize(dialog->ClientWidth(), dialog->ClientHeight()), size);

  ui::DialogScript script;
  script.form("D_O4", [&](TForm&) {
    ui::test::type_text(dialog->Edit2, "Meier & Co");
    ui::test::type_text(dialog->Edit3, "geheim");
    ui::test::click(dialog->BitBtn1);
  });
  EXPECT_EQ(dialog->ShowModal(), mrOk);
  EXPECT_EQ(dialog->Edit2.text().toStdString(), "Meier & Co");
  EXPECT_EQ(dialog->Edit3.text().toStdString(), "geheim");
}

TEST_F(SmallDialogsTest, ChangeDialogShowsTheSlotAndWritesOnlyOnOk) {
  Auswahl auswahl("111");
  struct Case {
    bool ok;
    std::string name;
    std::string pw;
  };
  // Both passes share one client, so the cancelled one has to come first: after OK, slot 2 no
  // longer holds the "Betrieb 2" and "pw2" that each pass expects to find on opening.
  for (const Case& c : {Case{false, "Betrieb 2", "pw2"}, Case{true, "Neu GmbH", ""}}) {
    SCOPED_TRACE(c.ok);
    auto dialog = std::make_unique<TD_O6>(auswahl.client, 2);
    ui::DialogScript script;
    script.form("D_O6", [&](TForm&) {
      EXPECT_EQ(dialog->Edit1.text().toStdString(), "Betrieb 2");
      EXPECT_EQ(dialog->Edit2.text().toStdString(), "pw2");
      EXPECT_EQ(dialog->Edit2.echoMode(), QLineEdit::Password);
      dialog->Edit1.setText("Neu GmbH");
      dialog->Edit2.clear();
      ui::test::click(c.ok ? dialog->BitBtn1 : dialog->BitBtn2);
    });
    EXPECT_EQ(dialog->ShowModal(), c.ok ? mrOk : mrCancel);
    // mandanten is indexed by slot number, so entry 2 is "Betrieb 2". The check of entry 1 catches
    // a write that is off by one.
    EXPECT_EQ(auswahl.client.mandanten[2].bezeichnung, c.name);
    EXPECT_EQ(auswahl.client.mandanten[2].pw, c.pw);
    EXPECT_EQ(auswahl.client.mandanten[1].bezeichnung, "Betrieb 1");
  }
}

TEST_F(SmallDialogsTest, ServerBackupListIsSortedAndGivesTheChosenEntry) {
  auto dialog = CreateForm<TD_O7>();
  // The names are handed over unsorted. With year, month and day in fixed widths, text order is
  // also date order, so the newest backup ends up last, in row 2.
  dialog->Hinzufuegen({"ZR00001_2024_01_02.zip", "ZR00001_2023_05_17.zip", "ZR00001_2023_12_31.zip"});
  ASSERT_EQ(dialog->ListBox1.count(), 3);
  EXPECT_EQ(dialog->ListBox1.item(0)->text().toStdString(), "ZR00001_2023_05_17.zip");
  // Nothing is selected at first, and the result is then empty instead of the first entry.
  EXPECT_EQ(dialog->Auswahl(), "");
  ui::DialogScript script;
  script.form("D_O7", [&](TForm&) {
    dialog->ListBox1.setCurrentRow(2);
    ui::test::click(dialog->Button1);
  });
  EXPECT_EQ(dialog->ShowModal(), mrOk);
  EXPECT_EQ(dialog->Auswahl(), "ZR00001_2024_01_02.zip");
}

}  // namespace
