// The disc burner window over a scripted recorder (media status, message
// lines, cancel, thinning out files) and over the real disc libraries with
// stdio pseudo-drives (ISO file, burning an image and a folder, cancel).

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QTimer>
#include <gtest/gtest.h>

#include "app/session/Burner_.h"
#include "platform/disc/tests/IsoInfo.h"
#include "platform/os/TempFolder.h"
#include "platform/ui/UiTest.h"

namespace {

namespace fs = std::filesystem;
using BurnerTest = ui::test::FormTest;

// A recorder whose medium and write progress the test sets.
class FakeRecorder : public disc::Recorder {
 public:
  // With no bit set there is no medium: the first row of the status table expects code 0 and "Kein
  // Medium eingelegt!" for it.
  disc::MediaStateSet states = 0;
  // Makes MediaStates() throw, whatever the states above say; a disc set as blank then ends in
  // status 5 instead of 1.
  bool query_fails = false;
  int type = disc::mtUnknown;
  int speed = 0;
  // Write actions the next write reports, one event each.
  std::vector<int> actions;
  // Runs before the event of that index.
  std::function<void(std::size_t)> before_event;
  // Index of the event whose cancel flag was set, or -1.
  int cancelled_at = -1;
  // Commands in the order they arrive. Queries such as DeviceCount() or MediaStates() leave no
  // entry, so a test can compare the whole list however often the window asks for the status.
  std::vector<std::string> calls;

  int DeviceCount() override { return 2; }
  // Recorder numbers start at 1. Number 2 fails to give a name, which forces the window to fall
  // back to "Device 2" in its drive list.
  std::string ProductName(int n) override {
    if (n == 2) throw disc::DiscError(disc::DiscErrorCode::query, "kein Name");
    return "Brenner " + std::to_string(n);
  }
  std::string RecorderName(int) override { return ""; }
  void SelectDevice(int n) override { calls.push_back("device " + std::to_string(n)); }
  void CloseTray() override { calls.push_back("load"); }
  void Eject() override { calls.push_back("eject"); }
  void SetMediaNotification(bool) override {}
  disc::MediaStateSet MediaStates() override {
    if (query_fails) throw disc::DiscError(disc::DiscErrorCode::query, "gestört");
    return states;
  }
  int PhysicalType() override { return type; }
  int WriteSpeed() override { return speed; }
  // Reports no progress, so the message lines of an erase are just those the window writes itself.
  void Erase(bool quick, const disc::WriteEvents&) override { calls.push_back(quick ? "quick erase" : "full erase"); }
  void WriteIsoFile(const std::string& file, bool finalize, const disc::WriteEvents& events) override {
    calls.push_back("iso " + file + (finalize ? " final" : ""));
    Report(events);
  }
  void WriteFolder(const std::string& folder, const std::string& name, bool, const disc::WriteEvents& events) override {
    calls.push_back("folder " + folder + " " + name);
    Report(events);
  }
  void WriteFolderToFile(const std::string& folder, const std::string& name, const std::string& file,
                         const disc::WriteEvents&) override {
    calls.push_back("image " + folder + " " + name + " " + file);
  }

 private:
  // Plays the scripted events inside the write call, so a click on the burn button returns after
  // the last of them. A raised cancel flag ends the run with an exception, which skips the
  // remaining events.
  void Report(const disc::WriteEvents& events) {
    for (std::size_t i = 0; i < actions.size(); ++i) {
      if (before_event) before_event(i);
      disc::WriteProgress p;
      p.action = actions[i];
      p.total_seconds = 100;
      p.elapsed_seconds = static_cast<int>(i);
      p.buffer_total = 4 * 1024 * 1024;
      // Starts as false for each event and is read back once the handler has run. A cancel raised
      // at index 3 therefore gives cancelled_at 3, and event 4 is not sent.
      bool cancel = false;
      events.write_update(p, cancel);
      if (cancel) {
        cancelled_at = static_cast<int>(i);
        throw disc::DiscError(disc::DiscErrorCode::cancelled, "abgebrochen");
      }
    }
  }
};

// The form owns the recorder; the raw pointer is taken before the move and is valid as long as the
// form lives.
struct Window {
  Window() {
    auto owned = std::make_unique<FakeRecorder>();
    fake = owned.get();
    form = CreateForm<TBurner>(std::move(owned));
  }
  FakeRecorder* fake;
  std::unique_ptr<TBurner> form;
};

std::string text(const QLabel& label) { return label.text().toStdString(); }

// Several bits can be set at once, so the rows also fix which one wins: damaged with finalized
// gives 2 but damaged alone gives 4, and unsupported beats blank. The factor in Label7 is the
// speed divided by that of the medium type, rounded down: 11080 / 1082 gives 10x for a DVD.
TEST_F(BurnerTest, MediaStatusTable) {
  const struct {
    disc::MediaStateSet states;
    bool fails;
    int type;
    int speed;
    int code;
    const char* label1;
    const char* label3;
    const char* label7;
    bool burn;
    bool erase;
    bool poll;
  } cases[] = {
      {0, false, disc::mtUnknown, 0, 0, "", "Kein Medium eingelegt!", "", false, false, true},
      {disc::msBlank | disc::msAppendable, false, disc::mtCdR, 3600, 1, "CD-R", "Disk ist beschreibbar (leer).",
       "24x (3600 kb/sek.)", true, false, false},
      {disc::msDamaged | disc::msFinalized, false, disc::mtDvdPlusR, 11080, 2, "DVD +R", "Disk ist nicht leer!",
       "10x (11080 kb/sek.)", false, false, false},
      {disc::msBlank | disc::msWriteProtected, false, disc::mtDvdRom, 2770, 2, "DVD-ROM, nicht beschreibbar",
       "Disk ist nicht leer!", "(2770 kb/sek.)", false, false, false},
      {disc::msNonEmptySession | disc::msEraseRequired, false, disc::mtCdRW, 1200, 3, "CD-RW",
       "Disk muss gelöscht werden!", "8x (1200 kb/sek.)", false, true, false},
      {disc::msDamaged, false, disc::mtDvdDashRW, 2164, 4, "DVD -RW", "Disk ist beschädigt!", "2x (2164 kb/sek.)",
       false, false, false},
      {disc::msBlank, false, disc::mtBdR, 4495, 1, "HD Medium", "Disk ist beschreibbar (leer).", "(4495 kb/sek.)",
       true, false, false},
      {disc::msBlank | disc::msUnsupportedMedia, false, disc::mtCdR, 3600, 5, "", "Medium wird nicht unterstützt!", "",
       false, false, true},
      {disc::msBlank, true, disc::mtCdR, 3600, 5, "", "Medium wird nicht unterstützt!", "", false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label3 + std::string(" ") + c.label1);
    // A new window per row, because the speed factor of one medium stays in the form and would
    // show up in the label of a type that sets none, such as BD-R.
    Window w;
    w.fake->states = c.states;
    w.fake->query_fails = c.fails;
    w.fake->type = c.type;
    w.fake->speed = c.speed;
    w.form->Show();
    // The call returns the code and also refreshes the labels and buttons, so it has to come
    // before the checks below.
    EXPECT_EQ(w.form->medienstatus(), c.code);
    EXPECT_EQ(text(w.form->Label1), c.label1);
    EXPECT_EQ(text(w.form->Label3), c.label3);
    EXPECT_EQ(text(w.form->Label7), c.label7);
    EXPECT_EQ(w.form->bBurn.isEnabled(), c.burn);
    EXPECT_EQ(!w.form->bQErase.isHidden(), c.erase);
    EXPECT_EQ(!w.form->CheckBox1.isHidden(), c.erase);
    // The timer is switched on by hand and one tick is run directly. What is left shows whether
    // the window goes on polling: it does for codes 0 and 5, and stops once a usable answer is
    // there.
    w.form->Timer1.SetEnabled(true);
    w.form->Timer1Timer();
    EXPECT_EQ(w.form->Timer1.Enabled(), c.poll);
  }
}

// 5410 / 1082 gives 5x for the DVD. The BD-RE sets no factor of its own, so 1082 stays and 8990 /
// 1082, about 8.3, is shown as 8x.
TEST_F(BurnerTest, SpeedKeepsTheLastFactorAndRecordersFallBackToTheirNumber) {
  Window w;
  w.fake->states = disc::msBlank;
  w.fake->type = disc::mtDvdPlusRW;
  w.fake->speed = 5410;
  w.form->Show();
  EXPECT_EQ(text(w.form->Label7), "5x (5410 kb/sek.)");
  w.fake->type = disc::mtBdRE;
  w.fake->speed = 8990;
  w.form->medienstatus();
  EXPECT_EQ(w.form->faktor, 1082);
  EXPECT_EQ(text(w.form->Label7), "8x (8990 kb/sek.)");

  ASSERT_EQ(w.form->cbDrives.count(), 2);
  EXPECT_EQ(w.form->cbDrives.itemText(0).toStdString(), "Brenner 1");
  EXPECT_EQ(w.form->cbDrives.itemText(1).toStdString(), "Device 2");
  EXPECT_EQ(w.form->cbDrives.currentIndex(), 0);
}

// The first event of an action writes its text and each repeat adds a dot, so three events of
// action 2 end in two dots. "Schreibe Daten" has 14 characters and reaches 50 with the 36 dots of
// its 37 events. With 60 events, number 38 restarts the line with one dot and the last 22 add
// theirs. Action 9 has no text and gives an empty line.
TEST_F(BurnerTest, WriteProgressLines) {
  const std::string init = "Initialisiere Hardware";
  const std::string schreibe = "Schreibe Daten";
  const struct {
    std::vector<int> actions;
    std::vector<std::string> lines;
  } cases[] = {
      // Dots per event; a new action starts a new line, even one right
      // after a line that reached 50 characters.
      {[] {
         std::vector<int> a = {2, 2, 2};
         a.insert(a.end(), 37, 4);
         a.push_back(5);
         a.push_back(6);
         a.push_back(9);
         return a;
       }(),
       {"CD Image wird gelesen", init + "..", schreibe + std::string(36, '.'), "Finalisiere", "Fertig", ""}},
      // At 50 characters the line of the running action starts again.
      {std::vector<int>(60, 4), {"CD Image wird gelesen", schreibe + "." + std::string(22, '.')}},
  };
  for (const auto& c : cases) {
    Window w;
    w.fake->states = disc::msBlank;
    w.fake->type = disc::mtCdR;
    w.fake->speed = 1200;
    w.fake->actions = c.actions;
    w.form->Show();
    w.form->RadioButton2.setChecked(true);
    w.form->StaticText2.setText("/srv/abbild.iso");
    ui::test::click(w.form->bBurn);
    EXPECT_EQ(w.form->Meldungen(), c.lines);
    // The drive is selected before the write starts, and an image is written with the finalize
    // flag set.
    EXPECT_EQ(w.fake->calls, (std::vector<std::string>{"device 1", "iso /srv/abbild.iso final"}));
    EXPECT_EQ(w.form->bAbort.text().toStdString(), "Schließen");
  }
}

// The cancel click is made from inside the burn, while the click on bBurn has not yet returned. It
// has to raise the flag that the same event hands back to the recorder, and the window must then
// be usable again without showing a dialog.
TEST_F(BurnerTest, AbbrechenReachesTheNextProgressEventAndReturnsToIdle) {
  ui::DialogScript script;
  Window w;
  w.fake->states = disc::msBlank;
  w.fake->type = disc::mtCdR;
  w.fake->actions = std::vector<int>(10, 4);
  w.form->Show();
  w.form->StaticText1.setText("/srv/export");
  w.form->eVolLabel.setText("GDPdU-CD");
  std::vector<bool> busy;
  // Runs before the window sees the event, so the values collected are the state during writing:
  // burn button hidden, drive list locked, cancel button shown.
  w.fake->before_event = [&](std::size_t i) {
    busy.push_back(w.form->bBurn.isHidden() && !w.form->cbDrives.isEnabled() && !w.form->bAbort.isHidden());
    if (i == 3) {
      EXPECT_EQ(w.form->bAbort.text().toStdString(), "Abbrechen");
      ui::test::click(w.form->bAbort);
    }
  };
  ui::test::click(w.form->bBurn);
  EXPECT_EQ(w.fake->cancelled_at, 3);
  // Four entries for the events 0 to 3; a fifth would mean that writing went on after the cancel.
  EXPECT_EQ(busy, std::vector<bool>(4, true));
  EXPECT_EQ(w.fake->calls, (std::vector<std::string>{"device 1", "folder /srv/export GDPdU-CD"}));
  EXPECT_EQ(w.form->Meldungen().front(), "CD Image wird vorbereitet");
  EXPECT_EQ(w.form->bAbort.text().toStdString(), "Schließen");
  EXPECT_FALSE(w.form->bBurn.isHidden());
  EXPECT_TRUE(w.form->cbDrives.isEnabled());
  EXPECT_TRUE(w.form->LabelTime.isHidden());
  EXPECT_TRUE(w.form->Visible());
  // "Schließen" now closes the window.
  ui::test::click(w.form->bAbort);
  EXPECT_FALSE(w.form->Visible());
  EXPECT_TRUE(script.seen().empty());
}

// An erase selects the drive first, while loading and ejecting do not. The check box chooses
// between quick and full erase and starts out checked.
TEST_F(BurnerTest, EraseAndTrayFollowTheMediaStatus) {
  Window w;
  w.fake->states = disc::msBlank;
  w.fake->type = disc::mtCdRW;
  w.form->Show();
  ui::test::click(w.form->bQErase);  // hidden for a blank disc: the click is refused by the status
  w.fake->states = disc::msFinalized | disc::msEraseRequired;
  // The new state takes effect in the form with this query; it brings the erase button back for
  // the next click.
  w.form->medienstatus();
  ui::test::click(w.form->bQErase);
  w.form->CheckBox1.setChecked(false);
  ui::test::click(w.form->bQErase);
  ui::test::click(w.form->bLoad);
  ui::test::click(w.form->bEject);
  EXPECT_EQ(w.fake->calls,
            (std::vector<std::string>{"device 1", "quick erase", "device 1", "full erase", "load", "eject"}));
  // This text has no exclamation mark, unlike the one medienstatus() writes: the fake still
  // reports a disc, so the label comes from the eject itself. The timer runs again to notice the
  // next disc.
  EXPECT_EQ(text(w.form->Label3), "Kein Medium eingelegt");
  EXPECT_TRUE(w.form->Timer1.Enabled());
  EXPECT_EQ(w.form->Meldungen(), (std::vector<std::string>{"Medium wird gelöscht", "Fertig", "Medium wird gelöscht",
                                                          "Fertig"}));
}

// The limit of 2 counts per folder, not for the whole tree: the root loses "a", "tief" loses 1 and
// 2, and "sub" with two files loses nothing. The folder with a leading dot is left alone although
// it holds three. Files are made in name order, so the last by name are also the newest.
TEST_F(BurnerTest, RemoveFilesFromHDKeepsTheLastOnes) {
  os::TempFolder dir("zr45-burner-");
  const fs::path root(dir.path());
  const std::vector<std::string> files = {"a", "b", "c", "sub/x1", "sub/x2", ".versteckt/p", ".versteckt/q",
                                          ".versteckt/r", "tief/1", "tief/2", "tief/3", "tief/4"};
  for (const std::string& f : files) {
    fs::create_directories((root / f).parent_path());
    std::ofstream(root / f) << f;
  }
  Window w;
  EXPECT_TRUE(w.form->RemoveFilesFromHD(root.string() + "/", 2));
  std::vector<std::string> left;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) left.push_back(fs::relative(e.path(), root).string());
  // A directory iterator gives no fixed order. Sorting by bytes puts the dot folder before the
  // letters, as in the expected list.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{".versteckt/p", ".versteckt/q", ".versteckt/r", "b", "c", "sub/x1",
                                            "sub/x2", "tief/3", "tief/4"}));
}

// The burn runs first so that the picture shows a window with message lines in it.
TEST_F(BurnerTest, GrabOfTheWindow) {
  Window w;
  w.fake->states = disc::msBlank;
  w.fake->type = disc::mtCdR;
  w.fake->speed = 3600;
  w.fake->actions = {2, 4, 4, 4, 5, 6};
  w.form->Show();
  w.form->StaticText1.setText("/home/muster/GDPdU");
  w.form->eVolLabel.setText("GDPdU-CD");
  ui::test::click(w.form->bBurn);
  const std::string folder = std::string(ZR_ARTEFACTS) + "/session";
  fs::create_directories(folder);
  EXPECT_TRUE(ui::test::save_png(*w.form, folder + "/burner.png"));
  EXPECT_EQ(ui::test::pixel(*w.form, w.form->Panel2.x() + 2, w.form->Panel2.y() + 2), ui::to_qcolor(4194304));
}

// The real libraries: images are checked with isoinfo.
class BurnerDiscTest : public BurnerTest {
 protected:
  // Skipping here also keeps the test body from running. The 200000 bytes fill 98 ISO sectors of
  // 2048 bytes, so reading the file back covers more than a single block.
  void SetUp() override {
    if (!disc::test::have_isoinfo()) GTEST_SKIP() << "isoinfo is missing: written images cannot be checked";
    source_ = root_ / "GDPdU";
    fs::create_directories(source_ / "Daten");
    std::ofstream(source_ / "index.xml") << "<DataSet/>";
    std::ofstream(source_ / "Daten" / "buchungen.csv") << std::string(200000, 'b');
  }
  // Drives are file names below the test folder; the "stdio:" prefix makes libburn treat such a
  // file as a drive. Hardware is not scanned, so a real burner in the machine is not touched. An
  // empty list gives a window without drives.
  std::unique_ptr<TBurner> window(const std::vector<std::string>& drives, int speed_limit = 0) {
    disc::RecorderOptions options;
    options.scan_hardware = false;
    options.write_speed_limit = speed_limit;
    for (const std::string& d : drives) options.pseudo_drives.push_back("stdio:" + (root_ / d).string());
    auto form = CreateForm<TBurner>(disc::open_recorders(options));
    form->Show();
    form->StaticText1.setText(QString::fromStdString(source_.string()));
    form->eVolLabel.setText("GDPdU-CD");
    return form;
  }

  const std::vector<std::string> expected_ = {"/Daten", "/Daten/buchungen.csv", "/index.xml"};
  os::TempFolder dir_{"zr45-burner-"};
  // Has to stay below dir_: members are initialised in the order of declaration, and this one
  // reads the folder's path.
  fs::path root_{dir_.path()};
  fs::path source_;
};

// The same folder goes onto disc by two ways, as an ISO image burned to the first drive and
// directly to the second, and both must give the same volume name, tree and file content.
TEST_F(BurnerDiscTest, IsoSchreibenThenBrennenOfImageAndFolder) {
  const fs::path iso = root_ / "gdpdu.iso";
  {
    ui::DialogScript script;
    script.choose(ui::DialogKind::save_file, iso.string());
    // No drive is needed to save an image, so the window gets none.
    auto form = window({});
    ui::test::click(form->bSaveISO);
    EXPECT_TRUE(script.done());
    EXPECT_EQ(form->isofilename, iso.string());
    EXPECT_EQ(form->Meldungen().back(), "Fertig!");
    EXPECT_FALSE(form->Timer1.Enabled());
    EXPECT_EQ(disc::test::volume_id(iso.string()), "GDPdU-CD");
    EXPECT_EQ(disc::test::tree(iso.string()), expected_);
  }

  auto form = window({"disc1.img", "disc2.img"});
  ASSERT_EQ(form->cbDrives.count(), 2);
  // Nothing has been written to the files behind the drives yet, and such a drive counts as blank.
  EXPECT_EQ(form->medienstatus(), 1);
  EXPECT_EQ(form->Label1.text().toStdString(), "Random access Disk");
  form->RadioButton2.setChecked(true);
  form->StaticText2.setText(QString::fromStdString(iso.string()));
  ui::test::click(form->bBurn);

  form->cbDrives.setCurrentIndex(1);
  form->RadioButton1.setChecked(true);
  ui::test::click(form->bBurn);
  // Tests for the beginning of the line; "Fertig" with or without more text after it passes.
  EXPECT_EQ(form->Meldungen().back().rfind("Fertig", 0), 0u);
  for (const char* img : {"disc1.img", "disc2.img"}) {
    SCOPED_TRACE(img);
    EXPECT_EQ(disc::test::volume_id((root_ / img).string()), "GDPdU-CD");
    EXPECT_EQ(disc::test::tree((root_ / img).string()), expected_);
    // Compared inside EXPECT_TRUE so that a mismatch does not print 200000 characters.
    EXPECT_TRUE(disc::test::extract((root_ / img).string(), "/Daten/buchungen.csv") == std::string(200000, 'b'));
  }
}

TEST_F(BurnerDiscTest, AbbrechenStopsTheBurnAtTheNextEvent) {
  // About 2 s of writing at 2000 kB/s; "Abbrechen" comes after 0.4 s.
  std::ofstream(source_ / "Daten" / "gross.bin") << std::string(4'000'000, 'g');
  ui::DialogScript script;
  auto form = window({"disc.img"}, 2000);
  bool busy_at_click = false;
  // Set up before the burn, because the click below returns when the burn is over. The timer can
  // fire in between just because the window handles events while writing. With the form as
  // context, it is dropped if the form goes first.
  QTimer::singleShot(400, form.get(), [&] {
    busy_at_click = form->bBurn.isHidden() && form->bAbort.text() == "Abbrechen";
    ui::test::click(form->bAbort);
  });
  ui::test::click(form->bBurn);
  EXPECT_TRUE(busy_at_click);
  EXPECT_TRUE(form->Cancel);
  EXPECT_EQ(form->bAbort.text().toStdString(), "Schließen");
  EXPECT_FALSE(form->bBurn.isHidden());
  EXPECT_TRUE(form->cbDrives.isEnabled());
  EXPECT_TRUE(script.seen().empty());
  // libburn stopped writing: the pseudo-drive holds only a part of the
  // image, which is more than 4 MB.
  std::error_code ec;
  // At 2000 kB/s about 800 kB are due after 0.4 s, which leaves room for buffered data below the
  // limit. If the file is missing, file_size() returns the largest value and the check fails.
  EXPECT_LT(fs::file_size(root_ / "disc.img", ec), 2'000'000u);
}

}  // namespace
