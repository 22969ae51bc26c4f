#pragma once
// The about window: program, version and the server's version.

#include <functional>
#include <string>

#include <QLabel>
#include <QPushButton>

#include "app/session/StartDialog.h"

namespace session {

// A label that acts like a web link: hand cursor, and a left click calls
// OnClick.
class LinkLabel : public QLabel {
  Q_OBJECT

 public:
  using QLabel::QLabel;
  std::function<void()> OnClick;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};

}  // namespace session

class TD_Z1 : public TStartDialog {
  Q_OBJECT

 public:
  // server_version: the text of the server's last "Version=" line.
  explicit TD_Z1(std::string server_version = {});

  QLabel Label1;  // "ZR45"
  QLabel Label2;  // "Waren- und Leistungswirtschaft"
  QLabel Label3;  // version
  QLabel Label4;  // server
  QLabel Label5;  // fixed text line
  session::LinkLabel Label6;  // the maker's web address
  QLabel Image1;
  QPushButton BitBtn1;

  // Opens the web address; tests replace the opener.
  void Label6Click();

 protected:
  void FormCreate() override;

 private:
  std::string server_version_;
};

namespace session {

inline constexpr const char* hersteller_adresse = "https://www.zr45.de";

// Opens a web address (os::shell_open); tests replace it.
extern bool (*web_oeffnen)(const std::string& address);

}  // namespace session
