#pragma once
// The selection window's side of the company data server: the HTTPS
// commands with their reply parser, and the FTP transfers of a company's
// folder. The selection window TD_O1 derives from TD_O1Server and overrides
// the hooks through which a reply reaches the grid and the buttons.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/session/ServerProtocol.h"
#include "platform/net/FtpClient.h"
#include "platform/net/Https.h"
#include "platform/net/TlsSettings.h"

class TCustomIniFile;

// One company slot as the server lists it.
struct TMandant {
  int nr = 0;
  int status = 0;
  std::string bezeichnung;
  std::string pw;
  std::string user;
};
// Indexed by slot number; entry 0 stays empty.
using TMandanten = std::vector<TMandant>;

// Server status codes the client acts on.
constexpr int server_konfiguration = 8;
constexpr int server_beenden = 9;
constexpr int server_keine_antwort = 11;

std::string inttostatus(int status);
// "ja" when the slot has a password, else "nein".
std::string pwstring(const TMandant& mandant);
// The slot number with at least five digits ("00001").
std::string fuehrendenullen(int nr);

namespace session {

// How the client proves and checks its peer, from the server section of
// ZR45.INI: `Zertifikat` (PEM trusted beside the system store),
// `Zertifikatpruefung` (default on), `FtpBenutzer`, `FtpKennwort`.
struct ServerAccess {
  net::TlsSettings tls;
  std::string ftp_user = "ZR45client";
  std::string ftp_password = "KmPr58";
};
ServerAccess read_server_access(const TCustomIniFile& ini, const std::string& section);

// Sends one command; an empty text stands for no reply. Tests replace it.
using CommandSender =
    std::function<std::string(const std::string& url, const net::HttpsOptions& options)>;
// The real sender: HTTPS POST; any error or a status other than 200 is the
// empty reply.
std::string post_command(const std::string& url, const net::HttpsOptions& options);

// A parameter value as Windows-1252 bytes, every byte outside A-Z a-z 0-9
// "-" "." "_" "~" percent-encoded, so that "@", "=" or a blank arrive whole.
std::string encode_parameter(std::string_view utf8);
// A host name or IPv4 address that can stand in a URL as it is.
bool valid_host(std::string_view host);
// A name the server listed that may become a local file name: not empty,
// no "/", "\", "..", nor control bytes.
bool valid_server_name(std::string_view name);

}  // namespace session

class TD_O1Server {
 public:
  TD_O1Server();
  virtual ~TD_O1Server() = default;
  TD_O1Server(const TD_O1Server&) = delete;
  TD_O1Server& operator=(const TD_O1Server&) = delete;

  // --- the server and its ports
  std::string serverip = "localhost";
  int httpPort1 = 8030;
  int ftpPort1 = 8031;
  int ftpPort2 = 8032;
  int ftpPort3 = 8033;
  int ftpPort4 = 8034;
  session::ServerAccess zugang;

  // --- who asks: U = compname + "(" + username + ")"
  std::string compname;
  std::string username;
  std::string benutzerkennung() const;

  // --- what the last replies said
  int server_status = 0;
  std::string server_version;
  int datensaetze = 0;
  TMandanten mandanten{1};

  // --- transfers
  std::int64_t dateigroesse = 0;
  bool konvertiert = false;
  // The folder holding the conversion tool "tableconv".
  std::string programmvz;
  // How long a conversion may run before it is ended and the user told.
  std::chrono::milliseconds konvertierungsfrist = session::protocol::kConversionLimit;

  // Probe "/serverstatus" of host:port (2000 ms each way); true when the
  // server answered. The host must be a plain host name or address.
  bool serverstatus(const std::string& host, int port);
  // "/ports"; false leaves the four FTP ports as they were.
  bool holeports();
  // "/global" (one retry) and the parser; the caller reacts (the poll).
  void holeglobal();

  bool changestatus(int status);
  void setmandant(int nr, int status, const std::string& bez, const std::string& pw,
                  const std::string& user);
  void neuereintrag();
  void letztenloeschen();
  bool kopiere(int quelle, int ziel);
  bool verschiebe(int quelle, int ziel);
  bool klbkopiere(int quelle, int ziel);
  bool serverdateienloeschen(int nr);
  void autobackup(int nr, int newstatus);
  void ktozip(int nr);
  void cdbackup(int nr);
  void konfiguration();
  void beenden();

  void parsestr(const std::string& reply);
  // The reply to "/ports"; false when it is not one.
  bool parseports(const std::string& reply);

  // Fetch of server folder F into local folder L.
  void holedatenvz(const std::string& F, const std::string& L);
  // Upload of the database pair of L into server folder F; D deletes the
  // local pair afterwards. True when the company file reached the server;
  // on false the pair is in L's emergency-copy folder.
  bool bringedatenvz(const std::string& L, const std::string& F, bool D);
  // Copies the working pair of L into L/<slot of F>; true when every file
  // that exists was copied whole.
  bool notfall(const std::string& L, const std::string& F);
  // A backup archive into the server backups of slot s (two attempts);
  // throws when it did not arrive.
  void bringebackupdatei(const std::string& P, int s);
  // An exchange file into "KundenLieferanten" of slot s; a "kto.zip" that
  // arrived is then unpacked by the server ("/ktozip"). 0 on success; a
  // failure is silent and answers the number before the name's dot, or -1
  // when that is no number above 0, so no failure reads as success.
  int bringekkdatei(const std::string& P, int s);

  // A booking list k into "Buchungen" of slot s: the lines with CRLF in
  // Windows-1252 as "ZR" + k + ".PN". An empty list or any failure sends
  // nothing more and is silent; true when the file arrived.
  bool bringebuchungen(int k, const std::vector<std::string>& L, int s);
  // The names in server folder F of the FTP port that begin with prefix and
  // may become local files, sorted; throws when the server is not reached.
  std::vector<std::string> serverliste(int port, const std::string& F, const std::string& prefix);
  // Downloads name of server folder F into folder L, asking its size first
  // for the bar; the file is checked by its size. A name that could leave
  // L is refused. Throws when it did not arrive whole.
  std::filesystem::path holeserverdatei(int port, const std::string& F, const std::string& name,
                                        const std::string& L);
  // When folder L holds the old company table (any case), konvertiert is
  // set and the conversion run for the company database is made.
  void konvertiere(const std::string& L);
  // Progress of a transfer, in bytes; they move D_Z4's bar in KiB.
  void FTPWorkBegin(bool upload, std::int64_t count);
  virtual void FTPWork(std::int64_t count);
  void FTPWorkEnd();

  // The sender of commands (tests replace it).
  session::CommandSender sender = &session::post_command;

 protected:
  // The slot of the selected grid row.
  virtual int ausgewaehlterplatz() const { return 0; }
  // The grid rebuilt from the slot table.
  virtual void fuellegrid() {}
  virtual void checkcontrols() {}
  // Server status 9 or 11 after a command: the window closes.
  virtual void schliessen() {}

 private:
  enum Reaction : unsigned { refill = 1, controls = 2, close = 4, all_reactions = 7 };
  struct Timeouts {
    int connect_ms;
    int read_ms;
  };
  // "?user=" + the user value, then "@" + key + "=" + value per parameter.
  static std::string query(const std::string& user,
                           const std::vector<std::pair<std::string, std::string>>& parameters);
  std::string send(const std::string& host, int port, const std::string& target,
                   Timeouts timeouts) const;
  // Sends, parses and reacts as the command's row of the protocol says.
  void command(const std::string& target, Timeouts timeouts, unsigned reactions);
  void parse_line(std::string_view line);

  net::FtpSettings ftp_settings(int port) const;
  // Fetches one listed file, and deletes it on the server unless it is kept
  // there; throws when any step fails.
  void fetch_file(net::FtpClient& ftp, const std::string& name, const std::filesystem::path& target,
                  bool keep_on_server);
  void convert(const std::string& L, const std::string& target, bool quiet) const;
  // Upload under a temporary name, checked by its size, renamed over.
  void upload(net::FtpClient& ftp, const std::filesystem::path& local, const std::string& name);
  void show_bar(bool visible, bool reset) const;

  std::int64_t work_count_ = 0;
};
