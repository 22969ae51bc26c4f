#pragma once
// The disc burner window: writes a folder or an ISO file to a CD or DVD, or
// a folder into an ISO file, shows the inserted medium, erases rewritable
// media and moves the tray. Every disc call blocks; its progress events
// keep the window alive, so that "Abbrechen" reaches the running call.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

#include "platform/disc/Recorder.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"

// The text of a recorder write action; empty for an unknown number.
std::string GetWriteAction(int action);
// The path without one trailing separator.
std::string withoutlastslash(const std::string& path);

class TBurner : public TForm {
  Q_OBJECT

 public:
  // Where a window made without a recorder takes its recorders from: the
  // machine's by default; set by the program or a test.
  using RecorderFactory = std::function<std::unique_ptr<disc::Recorder>()>;
  static void SetRecorderFactory(RecorderFactory factory);

  TBurner();
  explicit TBurner(std::unique_ptr<disc::Recorder> recorder);
  ~TBurner() override;

  TColor farbe = ui::program_colour;
  std::string startdir;
  std::string isofilename;
  std::string isofolder;
  bool saveisovisible = true;
  bool Cancel = false;
  int faktor = 0;

  TPanel Panel1;
  QLabel Label2;  // "Brenner"
  QComboBox cbDrives;
  QPushButton bLoad;
  QPushButton bEject;
  TPanel Panel2;
  QLabel Label4;  // "CD/DVD"
  QLabel Label1;  // medium type
  QLabel Label3;  // medium state or running operation
  QLabel Label7;  // write speed
  QRadioButton RadioButton1;
  QRadioButton RadioButton2;
  QLabel Label6;  // "Quelle"
  QLabel StaticText1;
  QLabel Label8;  // "Quelle"
  QLabel StaticText2;
  QPushButton Button1;
  QLabel Label11;  // "Volume Label"
  QLineEdit eVolLabel;
  QLabel Label9;  // "Fortschritt "
  QProgressBar pcd;
  QLabel LabelTime;
  QLabel Label10;  // "Meldungen"
  QPlainTextEdit Memo1;
  QPushButton bBurn;
  QPushButton bSaveISO;
  QPushButton bQErase;
  QCheckBox CheckBox1;
  QPushButton bAbort;
  QLabel Label12;  // "Software- puffer"
  QSlider sCacheSize;
  QLabel Label5;
  TTimer Timer1;
  TOpenDialog OpenDialog1;
  TSaveDialog SaveDialog1;

  int medienstatus();
  void updatecontrols(bool busy, bool abortbutton);
  void updaterecorders();
  bool makeiso(const std::string& volname);
  bool RemoveFilesFromHD(const std::string& ordner, int uebriglassen);

  // The lines of the message list.
  std::vector<std::string> Meldungen() const;
  // One tick of the media poll.
  void Timer1Timer();

 protected:
  void FormCreate() override;
  void FormShow() override;

 private:
  void Build();
  disc::Recorder& recorder();
  disc::WriteEvents events();
  void AddMessage(const std::string& line);
  void WriteUpdateMessage(const std::string& action);
  void ShowTimes(int elapsed, int total, int remaining);
  void Busy(const std::string& message, bool abortbutton);
  void Idle();
  // Runs a disc call; whatever its end, the controls are idle afterwards.
  void RunDiscCall(const std::function<void()>& call);

  void bBurnClick();
  void bSaveISOClick();
  void bQEraseClick();
  void bLoadClick();
  void bEjectClick();
  void bAbortClick();
  void cbDrivesChange(int index);
  void Button1Click();
  void RadioButtonClick(QRadioButton& button);

  std::unique_ptr<disc::Recorder> recorder_;
};
