// Start to close of a company with a 200 MiB database against the
// stand-in data server on loopback: seconds for the fetch, the opening of
// TC1, its closing, the upload and the server's "/autobackup". The
// reference beside fetch and upload is the bare FTP client moving the same
// file; beside TC1's opening and closing, none (they are the engine's).

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>

#include "app/data/C1_.h"
#include "app/session/D_O1_.h"
#include "app/session/Ordner.h"
#include "app/session/Sitzungsfenster_.h"
#include "app/session/Sitzungsmodule.h"
#include "bench/session/DataServer.h"
#include "platform/net/FtpClient.h"
#include "platform/os/Identity.h"
#include "platform/rtl/IniFile.h"
#include "platform/ui/DialogScript.h"

namespace {

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

constexpr std::int64_t kTarget = 200LL * 1024 * 1024;
constexpr std::size_t kBallast = 1024 * 1024;
// Setting numbers no part of the program uses carry the ballast.
constexpr int kFirstBallast = 5000;

// When each step of the cycle began and ended, by name.
struct Zeiten {
  std::map<std::string, clock_type::time_point> at;
  void mark(const std::string& what) { at[what] = clock_type::now(); }
  double between(const std::string& from, const std::string& to) const {
    return std::chrono::duration<double>(at.at(to) - at.at(from)).count();
  }
};

// Registered in place of TB1, which comes right after TC1 and goes right
// before it: its life brackets the company's opening and closing.
class Zeitmarke : public session::sitzungsmodul {
 public:
  explicit Zeitmarke(Zeiten& zeiten) : zeiten_(zeiten) { zeiten_.mark("opened"); }
  ~Zeitmarke() override { zeiten_.mark("closing"); }

 private:
  Zeiten& zeiten_;
};

void ballast() {
  std::mt19937_64 gen(7);
  TVariant::Bytes bytes(kBallast);
  for (int art = kFirstBallast; fs::file_size(fs::path(C1->getaliaspath()) / "zr45v2.vdr") < kTarget; ++art) {
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(gen());
    C1->seteinstellungGraphic(art, TDateTime(0), &bytes, "Ballast");
  }
}

double bare(const bench::DataServer& server, const TD_O1& w, bool upload, const fs::path& file) {
  net::FtpSettings settings;
  settings.host = "localhost";
  settings.port = server.ftp[0];
  settings.user = w.zugang.ftp_user;
  settings.password = w.zugang.ftp_password;
  settings.tls.ca_file = server.certificate;
  net::FtpClient ftp(settings);
  const auto start = clock_type::now();
  ftp.connect();
  ftp.change_dir("/ZR00002");
  if (upload)
    ftp.put(file, "zr45v2.vdr");
  else
    ftp.get("zr45v2.vdr", file);
  ftp.close();
  return std::chrono::duration<double>(clock_type::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  Application->Initialize();
  bench::DataServer server;
  const fs::path vorlage = fs::path(server.data()) / "companies" / "ZR99999";
  fs::create_directories(vorlage);
  for (const auto& entry : fs::directory_iterator(ZR_VORLAGE))
    fs::copy_file(entry.path(), vorlage / entry.path().filename());
  const os::TempFolder data("zr45-bench-sitzung-");
  session::setze_ordner({fs::path(data.path()), fs::path(data.path())});
  session::datenordner_anlegen(data.path());
  {
    TIniFile ini(session::ordner().ini().string());
    const char* keys[] = {"Ftp1", "Ftp2", "Ftp3", "Ftp4"};
    ini.WriteInteger("Ports", "Http", server.http);
    for (int i = 0; i < 4; ++i) ini.WriteInteger("Ports", keys[i], server.ftp[static_cast<size_t>(i)]);
    ini.WriteString(os::computer_name() + "ZR45Server", "IP", "localhost");
    ini.WriteString(os::computer_name() + "ZR45Server", "Zertifikat", server.certificate);
  }

  auto w = CreateForm<TD_O1>();
  w->Timer1.SetEnabled(false);
  w->setmandant(1, 1, "Bench GmbH", "", "");
  Zeiten zeiten;
  session::registriere_modul(session::kModulB1, [&] { return std::make_unique<Zeitmarke>(zeiten); });
  w->TD_O1Server::sender = [&](const std::string& url, const net::HttpsOptions& options) {
    const std::string command = url.substr(url.find('/', url.find("//") + 2));
    // The status changes count as one command: "/changestatus 3" is the
    // third of the cycle, whichever status it sets.
    std::string name = command.substr(0, command.find('?'));
    if (name.starts_with("/changestatus")) name = "/changestatus";
    int seen = 1;
    while (zeiten.at.contains(name + " " + std::to_string(seen))) ++seen;
    const std::string key = name + " " + std::to_string(seen);
    zeiten.mark(key);
    std::string reply = session::post_command(url, options);
    zeiten.mark(key + " done");
    return reply;
  };

  // The company is made and filled to its size in a first session.
  {
    ui::DialogScript script;
    script.form("Sitzungsfenster", [](TForm& form) {
      ballast();
      dynamic_cast<TSitzungsfenster&>(form).Button1.click();
    });
    w->Button2Click();
  }
  const auto size = fs::file_size(fs::path(server.data()) / "companies" / "ZR00001" / "zr45v2.vdr");
  zeiten.at.clear();
  {
    ui::DialogScript script;
    script.form("Sitzungsfenster", [&](TForm& form) {
      zeiten.mark("shown");
      dynamic_cast<TSitzungsfenster&>(form).Button1.click();
    });
    w->Button2Click();
  }
  // The bare client moves the same file through a slot of its own.
  const fs::path kopie = fs::path(data.path()) / "kopie.vdr";
  fs::copy_file(fs::path(server.data()) / "companies" / "ZR00001" / "zr45v2.vdr", kopie);
  const double bare_up = bare(server, *w, true, kopie);
  const double bare_down = bare(server, *w, false, kopie);

  std::printf("Start to close of a company, %.1f MiB zr45v2.vdr, stand-in on loopback\n", size / 1048576.0);
  std::printf("%-32s %8s %14s\n", "step", "seconds", "bare client");
  std::printf("%-32s %8.2f %14.2f\n", "fetch (template and company)",
              zeiten.between("/changestatus 1 done", "/changestatus 2"), bare_down);
  std::printf("%-32s %8.2f %14s\n", "TC1 open", zeiten.between("/changestatus 2 done", "opened"), "-");
  std::printf("%-32s %8.2f %14s\n", "TC1 close", zeiten.between("closing", "/changestatus 3"), "-");
  std::printf("%-32s %8.2f %14.2f\n", "upload", zeiten.between("/changestatus 3 done", "/autobackup 1"), bare_up);
  std::printf("%-32s %8.2f %14s\n", "/autobackup", zeiten.between("/autobackup 1", "/autobackup 1 done"), "-");
  std::printf("%-32s %8.2f\n", "whole cycle", zeiten.between("/global 1", "/changestatus 4 done"));
  return 0;
}
