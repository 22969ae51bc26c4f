/*
 * Drives a disc recorder from one window: it shows the inserted medium, burns a folder or an
 * image, writes an image file and erases rewritable discs. The constructor only lays out the
 * controls; FormCreate obtains the recorder, and a timer polls medienstatus until a medium is
 * recognised. Each long job runs the same path: Busy locks the controls, RunDiscCall makes the
 * blocking call, the callbacks from events() report progress and pump messages, and Idle unlocks
 * again. The Cancel flag links the two sides, since a click handled during the pump sets it and
 * the next callback hands it to the recorder. Device numbers count from 1, while the drive list
 * counts from 0.
 */
#include "app/session/Burner_.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>

#include <QTextBlock>
#include <QTextCursor>

#include "platform/rtl/Exceptions.h"

namespace fs = std::filesystem;

namespace {

// Colour of the status panel, dark blue.
constexpr TColor status_colour = 4194304;
// Applied as the input limit of eVolLabel, so a longer label cannot be typed.
constexpr int volume_label_length = 16;
// Divisors from kB/s to the "x" speed.
constexpr int cd_factor = 150;
// Both factors are in kB/s for single speed, so 2400 kB/s reads as 16x on a CD (2400 / 150) and
// 4328 kB/s as 4x on a DVD (4328 / 1082).
constexpr int dvd_factor = 1082;
// A progress line is started anew once it is this long.
constexpr int message_line_length = 50;
// Characters that tell two progress lines of one action apart.
constexpr int action_prefix_length = 5;

constexpr const char* caption_close = "Schließen";
// bAbortClick compares the button's text with this constant to tell a running job from an idle
// window, so the caption is state and not only decoration.
constexpr const char* caption_abort = "Abbrechen";
constexpr const char* no_medium = "Kein Medium eingelegt!";

// Indexed by the result of media_code, 0 to 5; the order must follow those codes.
const std::array<const char*, 6> state_texts = {
    no_medium,
    "Disk ist beschreibbar (leer).",
    "Disk ist nicht leer!",
    "Disk muss gelöscht werden!",
    "Disk ist beschädigt!",
    "Medium wird nicht unterstützt!",
};

// Indexed by the recorder's physical media type. medienstatus checks the range first, so a type
// beyond the table leaves the old text standing.
const std::array<const char*, 20> type_texts = {
    "Kein Medium eingelegt", "CD-ROM, nicht beschreibbar", "CD-R", "CD-RW",
    "DVD-ROM, nicht beschreibbar", "DVD-RAM", "DVD +R", "DVD +RW",
    "DVD +R DL", "DVD -R", "DVD -RW", "DVD -R DL",
    "Random access Disk", "DVD +RW DL", "HD Medium, nicht beschr.bar", "HD Medium",
    "HD Medium", "HD Medium", "HD Medium", "HD Medium",
};

QString q(const std::string& text) { return QString::fromStdString(text); }
std::string s(const QString& text) { return text.toStdString(); }

// The factory lives in a function so that it exists at its first use, whichever static object asks
// first.
TBurner::RecorderFactory& recorder_factory() {
  static TBurner::RecorderFactory factory = [] { return disc::open_recorders(); };
  return factory;
}

// The media code of a state set: later tests win.
int media_code(disc::MediaStateSet states) {
  // Zero, no medium, remains when none of the tested bits is set. The order of the tests is the
  // ranking: blank together with erase required gives 3, damaged together with a non-empty session
  // gives 2, and unsupported beats everything.
  int code = 0;
  if (states & disc::msBlank) code = 1;
  if (states & disc::msFinalSession) code = 2;
  if (states & disc::msDamaged) code = 4;
  if (states & disc::msNonEmptySession) code = 2;
  if (states & disc::msWriteProtected) code = 2;
  if (states & disc::msFinalized) code = 2;
  if (states & disc::msEraseRequired) code = 3;
  if (states & disc::msUnsupportedMedia) code = 5;
  return code;
}

// Deletes the files that sort first in a folder until keep are left, and does the same in each
// subfolder with its own count. Folders themselves stay, and those whose name begins with a dot
// are not entered. With five files and keep 2, the first three in path order go.
void remove_files(const fs::path& folder, int keep) {
  std::error_code ec;
  std::vector<fs::path> files;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    // The link itself is examined, not its target, so a link to a folder is neither followed nor
    // counted as a file.
    const fs::file_status status = it->symlink_status(ec);
    if (fs::is_directory(status)) {
      if (it->path().filename().string().rfind('.', 0) != 0) remove_files(it->path(), keep);
    } else if (fs::is_regular_file(status)) {
      // Collected first and deleted after the loop, so this folder's listing does not change while
      // it is being read.
      files.push_back(it->path());
    }
  }
  // The path order decides what survives: names that begin with a sortable date keep their latest
  // files.
  std::sort(files.begin(), files.end());
  // This return also keeps the unsigned subtraction in the loop below from wrapping when there are
  // fewer files than keep.
  if (static_cast<int>(files.size()) <= keep) return;
  for (std::size_t i = 0; i < files.size() - static_cast<std::size_t>(keep); ++i) fs::remove(files[i], ec);
}

}  // namespace

// WriteUpdateMessage recognises an action by the first five characters of these texts. Actions 0
// and 7 share them, so directly after one another they would continue one line.
std::string GetWriteAction(int action) {
  switch (action) {
    case 0: return "Überprüfe Medium";
    case 1: return "Formatiere Medium";
    case 2: return "Initialisiere Hardware";
    case 3: return "Power Calibration";
    case 4: return "Schreibe Daten";
    case 5: return "Finalisiere";
    case 6: return "Fertig";
    case 7: return "Überprüfe";
    default: return "";
  }
}

// Strips one separator only, of either kind; a path that is just "/" becomes empty.
std::string withoutlastslash(const std::string& path) {
  if (!path.empty() && (path.back() == '\\' || path.back() == '/')) return path.substr(0, path.size() - 1);
  return path;
}

// Takes effect for windows whose FormCreate runs afterwards; a recorder already held by a window
// is not exchanged.
void TBurner::SetRecorderFactory(RecorderFactory factory) { recorder_factory() = std::move(factory); }

TBurner::TBurner() : TBurner(nullptr) {}

// A recorder passed in is kept by FormCreate, which asks the factory only when there is none.
TBurner::TBurner(std::unique_ptr<disc::Recorder> recorder) : recorder_(std::move(recorder)) {
  Build();
}

// The tick handler uses the labels and the recorder, so the timer stops before the members are
// destroyed.
TBurner::~TBurner() { Timer1.SetEnabled(false); }

void TBurner::Build() {
  SetName("Burner");
  SetCaption("CD Brenner");
  // A tool window without a close button: "Schließen" closes it.
  setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  SetClientSize(560, 470);

  // The controls are members, not heap objects. A Qt parent deletes the children it still has, so
  // a panel must be declared before the controls placed on it: they are then destroyed first and
  // have left the parent by that time.
  Panel1.setParent(this);
  Panel1.setGeometry(0, 0, 560, 470);
  const auto place = [this](QWidget& widget, int x, int y, int w, int h) {
    widget.setParent(&Panel1);
    widget.setGeometry(x, y, w, h);
  };
  const auto button = [&](QPushButton& b, const char* caption, const char* hint, int x, int y, int w) {
    place(b, x, y, w, 26);
    b.setText(q(caption));
    if (hint != nullptr) b.setToolTip(q(hint));
  };

  place(Label2, 8, 6, 120, 16);
  Label2.setText("Brenner");
  place(cbDrives, 8, 24, 260, 24);
  button(bLoad, "Einzug", "Medium einziehen, Lade schließen", 276, 23, 60);
  button(bEject, "Ausw.", "Medium auswerfen, Lade ausfahren", 340, 23, 60);

  place(Panel2, 8, 56, 392, 74);
  Panel2.SetParentBackground(false);
  Panel2.SetColor(status_colour);
  for (QLabel* label : {&Label4, &Label1, &Label3, &Label7}) {
    label->setParent(&Panel2);
    label->setStyleSheet("color: white;");
  }
  Label4.setGeometry(8, 4, 100, 16);
  Label4.setText("CD/DVD");
  Label1.setGeometry(8, 24, 200, 18);
  Label3.setGeometry(8, 46, 376, 18);
  Label7.setGeometry(210, 24, 176, 18);

  place(RadioButton1, 8, 136, 90, 20);
  RadioButton1.setText("Ordner");
  // Folder mode is the start state. The two radio buttons share a parent, so Qt keeps them
  // mutually exclusive.
  RadioButton1.setChecked(true);
  place(RadioButton2, 110, 136, 90, 20);
  RadioButton2.setText("iso-Datei");
  place(Label6, 8, 164, 50, 16);
  Label6.setText("Quelle");
  place(StaticText1, 60, 162, 300, 20);
  place(Label8, 8, 188, 50, 16);
  Label8.setText("Quelle");
  place(StaticText2, 60, 186, 300, 20);
  for (QLabel* text : {&StaticText1, &StaticText2}) text->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  button(Button1, "...", nullptr, 366, 160, 34);
  place(Label11, 8, 216, 90, 16);
  Label11.setText("Volume Label");
  place(eVolLabel, 100, 212, 160, 24);
  eVolLabel.setMaxLength(volume_label_length);

  place(Label9, 8, 246, 90, 16);
  Label9.setText("Fortschritt ");
  place(pcd, 100, 244, 300, 20);
  pcd.setRange(0, 100);
  pcd.setValue(0);
  place(LabelTime, 8, 268, 392, 16);
  LabelTime.hide();
  place(Label10, 8, 288, 100, 16);
  Label10.setText("Meldungen");
  place(Memo1, 8, 306, 392, 156);
  Memo1.setReadOnly(true);
  Memo1.setToolTip("Meldungsfenster");

  button(bBurn, "Brennen", "Beginne mit dem Brennen", 410, 23, 140);
  button(bSaveISO, ".ISO schreiben", "Erzeugt und speichert .ISO Datei", 410, 55, 140);
  button(bQErase, "Medium löschen", "Schnelles Löschen einer RW Disk", 410, 87, 140);
  place(CheckBox1, 410, 117, 140, 20);
  CheckBox1.setText("schnell");
  CheckBox1.setChecked(true);
  place(Label12, 410, 160, 70, 34);
  Label12.setText("Software- puffer");
  Label12.setWordWrap(true);
  place(sCacheSize, 490, 150, 24, 130);
  sCacheSize.setOrientation(Qt::Vertical);
  sCacheSize.setRange(0, 100);
  place(Label5, 410, 264, 70, 16);
  button(bAbort, caption_close, "Beendet das CD-Brennprogramm", 410, 436, 140);

  OpenDialog1.DefaultExt = "iso";
  SaveDialog1.Options = ofOverwritePrompt;

  // Polling starts here, before FormCreate has run. A tick without a recorder is harmless:
  // medienstatus catches the error and reports code 5, which keeps the timer going.
  Timer1.SetInterval(1000);
  Timer1.SetOnTimer([this] { Timer1Timer(); });
  Timer1.SetEnabled(true);

  const auto on_click = [this](QAbstractButton& b, void (TBurner::*handler)()) {
    connect(&b, &QAbstractButton::clicked, this, [this, handler] { ui::guarded([this, handler] { (this->*handler)(); }); });
  };
  on_click(bBurn, &TBurner::bBurnClick);
  on_click(bSaveISO, &TBurner::bSaveISOClick);
  on_click(bQErase, &TBurner::bQEraseClick);
  on_click(bLoad, &TBurner::bLoadClick);
  on_click(bEject, &TBurner::bEjectClick);
  on_click(bAbort, &TBurner::bAbortClick);
  on_click(Button1, &TBurner::Button1Click);
  connect(&RadioButton1, &QRadioButton::clicked, this, [this] { ui::guarded([this] { RadioButtonClick(RadioButton1); }); });
  connect(&RadioButton2, &QRadioButton::clicked, this, [this] { ui::guarded([this] { RadioButtonClick(RadioButton2); }); });
  // The activated signal comes only from a choice by the user. The handler refills the list and
  // sets the index itself, which a signal on every index change would turn into a recursion.
  connect(&cbDrives, &QComboBox::activated, this, [this](int index) { ui::guarded([this, index] { cbDrivesChange(index); }); });
}

void TBurner::FormCreate() {
  saveisovisible = true;
  // A machine without recorders or without the recorder library still
  // shows the window; its media status then reads "not supported".
  try {
    // The first call fetches the stored function, the second one makes the recorder.
    if (!recorder_) recorder_ = recorder_factory()();
    updaterecorders();
    recorder_->SetMediaNotification(false);
  } catch (const std::exception&) {
  }
}

void TBurner::FormShow() {
  ApplyProgramLook();
  SetColor(farbe);
  Panel1.SetColor(farbe);
  // Set again after the program look and colour, so that the status panel keeps its dark
  // background under the white labels.
  Panel2.SetColor(status_colour);
  SetClientSize(ClientWidth(), Panel1.height());
  CenterOnScreen();
  // The refill puts the selection back on the first drive each time the window is shown.
  updaterecorders();
  medienstatus();
}

// Gives callers a reference or an exception, never null. medienstatus turns the exception into
// "not supported"; the button handlers let it pass to ui::guarded.
disc::Recorder& TBurner::recorder() {
  if (!recorder_) throw disc::DiscError(disc::DiscErrorCode::no_recorder, "Es ist kein Brenner vorhanden.");
  return *recorder_;
}

// Reads the medium, updates labels and buttons, and returns the media code: 0 none, 1 blank, 2 not
// empty, 3 must be erased, 4 damaged, 5 unsupported. bBurnClick and bQEraseClick use the result as
// their permission to start.
int TBurner::medienstatus() {
  disc::MediaStateSet states = disc::msUnsupportedMedia;
  int type = disc::mtUnknown;
  int speed = 0;
  try {
    states = recorder().MediaStates();
    // Type and speed are asked for only when a medium is there to answer.
    if (media_code(states) >= 1 && media_code(states) <= 4) {
      type = recorder().PhysicalType();
      speed = recorder().WriteSpeed();
    }
  } catch (const std::exception&) {
    // A failure of any of the three queries lands here, so a medium that gave its state but not
    // its type counts as unsupported too.
    states = disc::msUnsupportedMedia;
  }
  const int code = media_code(states);
  if (code >= 1 && code <= 4) {
    // For a type in neither range faktor keeps the value of the medium seen before.
    if (type == disc::mtCdR || type == disc::mtCdRW) faktor = cd_factor;
    if (type >= disc::mtDvdRam && type <= disc::mtDvdPlusRWDualLayer) faktor = dvd_factor;
    if (type >= 0 && type < static_cast<int>(type_texts.size())) Label1.setText(q(type_texts[static_cast<std::size_t>(type)]));
    Label3.setText(q(state_texts[static_cast<std::size_t>(code)]));
    // Without a factor seen yet there is no "x" speed to show.
    const std::string rate = "(" + std::to_string(speed) + " kb/sek.)";
    Label7.setText(q(faktor > 0 ? std::to_string(speed / faktor) + "x " + rate : rate));
  } else {
    Label1.clear();
    Label7.clear();
    Label3.setText(q(state_texts[static_cast<std::size_t>(code)]));
    // A stopped poll is restarted for an unreadable medium, so a later readable one is noticed.
    if (code == 5) Timer1.SetEnabled(true);
  }
  // Only a blank disc can be burned; one that needs erasing offers the erase button and its quick
  // option instead.
  bBurn.setEnabled(code == 1);
  bQErase.setVisible(code == 3);
  CheckBox1.setVisible(code == 3);
  return code;
}

void TBurner::updatecontrols(bool busy, bool abortbutton) {
  // A hidden window is left untouched, so makeiso can also run without the window being shown.
  if (!Visible()) return;
  cbDrives.setEnabled(!busy);
  eVolLabel.setEnabled(!busy);
  LabelTime.setVisible(busy);
  // Shown here for every medium; the next medienstatus narrows it to code 3, and bQEraseClick
  // checks the code again itself.
  bQErase.setVisible(!busy);
  CheckBox1.setVisible(!busy);
  bBurn.setVisible(!busy);
  bAbort.setVisible(!busy || abortbutton);
  bSaveISO.setVisible(!busy && saveisovisible);
}

void TBurner::updaterecorders() {
  cbDrives.clear();
  const int count = recorder_ ? recorder_->DeviceCount() : 0;
  // Every device gets an entry, even when its name cannot be read. Leaving one out would shift the
  // later ones, and list index plus 1 would no longer be the device number.
  for (int n = 1; n <= count; ++n) {
    std::string name;
    try {
      name = recorder_->ProductName(n);
      if (name.empty()) name = recorder_->RecorderName(n);
    } catch (const std::exception&) {
      name.clear();
    }
    cbDrives.addItem(q(name.empty() ? "Device " + std::to_string(n) : name));
  }
  if (cbDrives.count() > 0) cbDrives.setCurrentIndex(0);
}

std::vector<std::string> TBurner::Meldungen() const {
  std::vector<std::string> lines;
  for (QTextBlock block = Memo1.document()->begin(); block.isValid(); block = block.next()) lines.push_back(s(block.text()));
  // An empty text document still has one empty block, which must not count as a message.
  if (lines.size() == 1 && lines.front().empty()) lines.clear();
  return lines;
}

void TBurner::AddMessage(const std::string& line) { Memo1.appendPlainText(q(line)); }

// Shows repeated progress as a growing row of dots. "Schreibe Daten" has 14 characters, so after
// 36 dots the line is 50 long, and the next event replaces it with "Schreibe Daten." instead of
// lengthening it.
void TBurner::WriteUpdateMessage(const std::string& action) {
  const std::vector<std::string> lines = Meldungen();
  const QString last = lines.empty() ? QString() : q(lines.back());
  const QString text = q(action);
  const bool same_action = last.left(action_prefix_length) == text.left(action_prefix_length);
  QTextCursor cursor(Memo1.document());
  cursor.movePosition(QTextCursor::End);
  // A new action always starts a new line, also after a line that reached
  // the full length: its dots would otherwise go on the old action's line.
  if (!same_action) {
    AddMessage(action);
  } else if (same_action && last.size() >= message_line_length) {
    cursor.movePosition(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
    cursor.insertText(text + ".");
  } else {
    cursor.insertText(".");
  }
}

void TBurner::ShowTimes(int elapsed, int total, int remaining) {
  LabelTime.setText(q("Dauer bisher: " + std::to_string(elapsed) + " s   geschätzte Dauer: " + std::to_string(total) +
                      " s   verbleibende Zeit: " + std::to_string(remaining) + " s"));
}

// The callbacks hold a pointer to this window, so it must outlive the disc call that uses them.
disc::WriteEvents TBurner::events() {
  disc::WriteEvents e;
  e.erase_update = [this](int elapsed, int total) {
    if (!Visible()) return;
    // A maximum of at least 1 is kept because a Qt progress bar with the range 0 to 0 shows an
    // endless busy animation.
    pcd.setMaximum(std::max(total, 1));
    pcd.setValue(std::min(elapsed, pcd.maximum()));
    ShowTimes(elapsed, total, total - elapsed);
  };
  e.image_import = [this](const std::string& item) {
    AddMessage("Importiere " + item);
    Application->ProcessMessages();
  };
  e.image_update = [this](const std::string& file, std::int64_t copied, std::int64_t total, bool& cancel) {
    if (Visible()) {
      pcd.setMaximum(static_cast<int>(std::max<std::int64_t>(total, 1)));
      pcd.setValue(static_cast<int>(std::min<std::int64_t>(copied, pcd.maximum())));
      sCacheSize.setRange(0, 0);
      sCacheSize.setValue(0);
      Label5.setText("0 mb");
      // The same file is named once, not once per event.
      const std::vector<std::string> lines = Meldungen();
      if (!file.empty() && (lines.empty() || lines.back() != file)) AddMessage(file);
      LabelTime.setText(q(isofilename));
      // Pending clicks are handled here, before Cancel is read below. The other way round, a click
      // on "Abbrechen" would be noticed one event later.
      Application->ProcessMessages();
    }
    // Stands outside the visibility test, so a hidden window can cancel as well.
    cancel = Cancel;
  };
  e.image_write = [this](std::int64_t copied, std::int64_t total) {
    pcd.setMaximum(static_cast<int>(std::max<std::int64_t>(total, 1)));
    pcd.setValue(static_cast<int>(std::min<std::int64_t>(copied, pcd.maximum())));
  };
  e.write_update = [this](const disc::WriteProgress& p, bool& cancel) {
    if (Visible()) {
      // The estimate counts lead-in and lead-out, which the bar leaves out.
      pcd.setMaximum(std::max(p.total_seconds - 30, 1));
      pcd.setValue(std::min(p.elapsed_seconds, pcd.maximum()));
      constexpr std::int64_t mb = 1024 * 1024;
      // The slider works in kB and the label in MB: a buffer of 2097152 bytes gives the range 0 to
      // 2048 and the text "2 mb".
      sCacheSize.setRange(0, static_cast<int>(p.buffer_total / 1024));
      sCacheSize.setValue(static_cast<int>(p.buffer_used / 1024));
      Label5.setText(q(std::to_string(p.buffer_total / mb) + " mb"));
      WriteUpdateMessage(GetWriteAction(p.action));
      ShowTimes(p.elapsed_seconds, p.total_seconds, p.remaining_seconds);
      Label3.setText("Disk wird beschrieben ...");
      Application->ProcessMessages();
    }
    cancel = Cancel;
  };
  return e;
}

void TBurner::Busy(const std::string& message, bool abortbutton) {
  AddMessage(message);
  LabelTime.clear();
  // From here on bAbortClick takes a click as a cancel; Idle switches it back to closing.
  bAbort.setText(caption_abort);
  pcd.setValue(0);
  updatecontrols(true, abortbutton);
}

void TBurner::Idle() {
  updatecontrols(false, false);
  bAbort.setText(caption_close);
}

// Errors leave this method again after Idle, so what callers place behind it, such as "Fertig!",
// runs only after success.
void TBurner::RunDiscCall(const std::function<void()>& call) {
  try {
    call();
  } catch (const disc::DiscError& e) {
    Idle();
    // A cancel the user asked for needs no message.
    if (e.code() == disc::DiscErrorCode::cancelled) throw EAbort(e.what());
    throw;
  } catch (...) {
    Idle();
    throw;
  }
  Idle();
}

void TBurner::bBurnClick() {
  // The poll stops once a medium is recognised, and the disc may have been changed since, so the
  // state is read again.
  if (medienstatus() != 1) return;
  const bool iso_mode = RadioButton2.isChecked();
  // A flag left from an earlier cancelled job would end this one at its first event.
  Cancel = false;
  Busy(iso_mode ? "CD Image wird gelesen" : "CD Image wird vorbereitet", true);
  RunDiscCall([&] {
    recorder().SelectDevice(cbDrives.currentIndex() + 1);
    if (iso_mode)
      recorder().WriteIsoFile(s(StaticText2.text()), true, events());
    else
      recorder().WriteFolder(s(StaticText1.text()), s(eVolLabel.text()), true, events());
  });
  medienstatus();
}

void TBurner::bSaveISOClick() {
  // The name is kept after the first choice, so later clicks write to the same file without
  // asking.
  if (isofilename.empty() && SaveDialog1.Execute()) isofilename = SaveDialog1.FileName;
  if (isofilename.empty()) return;
  makeiso(s(eVolLabel.text()));
}

// Expects isofilename to be set and takes the source folder from StaticText1. It returns true or
// leaves by an exception; there is no false result.
bool TBurner::makeiso(const std::string& volname) {
  Cancel = false;
  Busy("CD Image wird vorbereitet", true);
  RunDiscCall([&] { recorder().WriteFolderToFile(s(StaticText1.text()), volname, isofilename, events()); });
  AddMessage("Fertig!");
  Timer1.SetEnabled(false);
  return true;
}

void TBurner::bQEraseClick() {
  if (medienstatus() != 3) return;
  Label3.setText("Disk wird gelöscht ...");
  // An erase cannot be cancelled: no abort button while it runs.
  Busy("Medium wird gelöscht", false);
  RunDiscCall([&] {
    recorder().SelectDevice(cbDrives.currentIndex() + 1);
    recorder().Erase(CheckBox1.isChecked(), events());
  });
  AddMessage("Fertig");
  pcd.setValue(0);
  // The poll had stopped at code 3. Running again, it reads the erased disc and updates the burn
  // button.
  Timer1.SetEnabled(true);
}

void TBurner::bLoadClick() {
  recorder().CloseTray();
  Timer1.SetEnabled(true);
}

void TBurner::bEjectClick() {
  recorder().Eject();
  Label1.clear();
  Label7.clear();
  Label3.setText("Kein Medium eingelegt");
}

void TBurner::bAbortClick() {
  if (s(bAbort.text()) == caption_abort) {
    Cancel = true;
    return;
  }
  // ShowModal ends through the modal result; a window shown without it has to be closed directly.
  SetModalResult(mrOk);
  if (!Modal()) Close();
}

// The refill resets the selection to the first drive, so the chosen index is set again afterwards,
// provided the list still reaches that far.
void TBurner::cbDrivesChange(int index) {
  updaterecorders();
  if (index >= 0 && index < cbDrives.count()) cbDrives.setCurrentIndex(index);
  if (recorder_ && cbDrives.count() > 0) recorder_->SelectDevice(cbDrives.currentIndex() + 1);
  updatecontrols(false, false);
}

void TBurner::Button1Click() {
  if (RadioButton1.isChecked()) {
    std::string folder = startdir;
    if (SelectDirectory("", "", folder)) StaticText1.setText(q(folder));
    return;
  }
  OpenDialog1.InitialDir = isofolder;
  OpenDialog1.FileName = isofilename;
  if (OpenDialog1.Execute()) StaticText2.setText(q(OpenDialog1.FileName));
}

void TBurner::RadioButtonClick(QRadioButton& button) {
  if (!button.isEnabled()) return;
  std::error_code ec;
  const bool iso_mode = &button == &RadioButton2;
  // An image is written as it is, without a volume name, so the label field goes in that mode.
  Label11.setVisible(!iso_mode);
  eVolLabel.setVisible(!iso_mode);
  if (iso_mode) {
    // Without an existing source the choice is asked for at once. The error-code form makes an
    // unreadable path count as missing instead of throwing.
    if (!fs::is_regular_file(s(StaticText2.text()), ec)) Button1Click();
    bSaveISO.setVisible(false);
  } else {
    if (!fs::is_directory(s(StaticText1.text()), ec)) Button1Click();
    bSaveISO.setVisible(saveisovisible);
  }
}

void TBurner::Timer1Timer() {
  const int code = medienstatus();
  // Codes 0 and 5 keep the poll running, waiting for a usable medium.
  if (code >= 1 && code <= 4) Timer1.SetEnabled(false);
}

// The count applies to each folder separately, and the result is true even when a file could not
// be removed.
bool TBurner::RemoveFilesFromHD(const std::string& ordner, int uebriglassen) {
  remove_files(fs::path(withoutlastslash(ordner)), uebriglassen);
  return true;
}
