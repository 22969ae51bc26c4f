// Start to close of a company with a 200 MiB database against the
// stand-in data server on loopback: seconds for the fetch, the opening of
// TC1, its closing, the upload and the server's "/autobackup". The
// reference beside fetch and upload is the bare FTP client moving the same
// file; beside TC1's opening and closing, none (they are the engine's).
// The two database modes run in turns, several cycles each, and each figure
// is the median of its cycles: a step both modes do alike (the transfers,
// the server's backup) swings by seconds on a busy machine and would
// otherwise decide the comparison of the modes alone.

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <vector>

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
// Measured cycles per database mode; odd, so that the median is one of them.
constexpr int kCycles = 3;
constexpr int kFileMode = 0;
constexpr int kMemoryMode = 1;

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

double median(std::vector<double> values) {
  std::ranges::sort(values);
  return values[values.size() / 2];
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
  // One measured cycle in a database mode of the slot: on the files, or
  // copied into memory and written back at the close.
  const auto zyklus = [&](int modus) {
    TIniFile(session::ordner().ini().string()).WriteInteger("1", "Datenbankmodus", modus);
    zeiten.at.clear();
    ui::DialogScript script;
    script.form("Sitzungsfenster", [&](TForm& form) { dynamic_cast<TSitzungsfenster&>(form).Button1.click(); });
    w->Button2Click();
    return zeiten;
  };
  // The bare client moves the same file through a slot of its own.
  const fs::path kopie = fs::path(data.path()) / "kopie.vdr";
  fs::copy_file(fs::path(server.data()) / "companies" / "ZR00001" / "zr45v2.vdr", kopie);
  std::vector<Zeiten> datei;
  std::vector<Zeiten> speicher;
  std::vector<double> bare_up;
  std::vector<double> bare_down;
  for (int runde = 0; runde < kCycles; ++runde) {
    datei.push_back(zyklus(kFileMode));
    speicher.push_back(zyklus(kMemoryMode));
    bare_up.push_back(bare(server, *w, true, kopie));
    bare_down.push_back(bare(server, *w, false, kopie));
  }

  struct Schritt {
    const char* name;
    const char* from;
    const char* to;
    double bare;
  };
  const Schritt schritte[] = {
      {"fetch (template and company)", "/changestatus 1 done", "/changestatus 2", median(bare_down)},
      {"TC1 open", "/changestatus 2 done", "opened", -1},
      {"TC1 close", "closing", "/changestatus 3", -1},
      {"upload", "/changestatus 3 done", "/autobackup 1", median(bare_up)},
      {"/autobackup", "/autobackup 1", "/autobackup 1 done", -1},
      {"whole cycle", "/global 1", "/changestatus 4 done", -1},
  };
  const auto dauern = [](const std::vector<Zeiten>& zyklen, const Schritt& schritt) {
    std::vector<double> values;
    for (const Zeiten& z : zyklen) values.push_back(z.between(schritt.from, schritt.to));
    return values;
  };
  const auto spanne = [](const std::vector<double>& values) {
    const auto [low, high] = std::ranges::minmax(values);
    char text[32];
    std::snprintf(text, sizeof text, "%.2f-%.2f", low, high);
    return std::string(text);
  };
  std::printf("Start to close of a company, %.1f MiB zr45v2.vdr, stand-in on loopback (seconds)\n",
              size / 1048576.0);
  std::printf("Median of %d cycles per mode, run in turns; the range of the cycles beside it.\n", kCycles);
  std::printf("%-30s %10s %11s %12s %11s %12s\n", "step", "file mode", "", "memory mode", "", "bare client");
  for (const Schritt& schritt : schritte) {
    const std::vector<double> in_datei = dauern(datei, schritt);
    const std::vector<double> in_speicher = dauern(speicher, schritt);
    std::printf("%-30s %10.2f %11s %12.2f %11s", schritt.name, median(in_datei), spanne(in_datei).c_str(),
                median(in_speicher), spanne(in_speicher).c_str());
    if (schritt.bare >= 0)
      std::printf(" %12.2f\n", schritt.bare);
    else
      std::printf(" %12s\n", "-");
  }
  const Schritt& ganz = schritte[std::size(schritte) - 1];
  std::printf("memory mode / file mode, whole cycle: %.2f\n",
              median(dauern(speicher, ganz)) / median(dauern(datei, ganz)));
  return 0;
}
