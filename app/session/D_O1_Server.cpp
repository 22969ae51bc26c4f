/*
 * Talks to the slot server in two ways: short HTTPS commands, and FTP transfers that use the same
 * TLS settings. A command builds its target with query and goes out through send; parsestr then
 * turns the reply into server_status and the mandanten table before the window reacts. Transfers
 * open their own FtpClient from ftp_settings, mostly on a port that parseports has stored, so
 * holeports belongs before them. Downloads pass through fetch_file and uploads through upload, and
 * both drive the progress window D_Z4 through the FTPWork methods. Commands show a silent server
 * in server_status, while transfers throw or return a failure value.
 */
#include "app/session/D_O1_Server.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

#include <unistd.h>

#include "app/data/D1_.h"
#include "app/session/D_Z4_.h"
#include "app/session/ServerProtocol.h"
#include "platform/net/NetError.h"
#include "platform/os/Process.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/IniFile.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Dialogs.h"

namespace fs = std::filesystem;
namespace pr = session::protocol;

std::string inttostatus(int status) {
  switch (status) {
    case 0: return "Frei (unbenutzt)";
    case 1: return "Eingerichtet";
    case 2: return "Wird bearbeitet";
    case 3: return "Datenverarbeitung";
    case 4: return "Frei (freigegeben)";
    case 5: return "Gesperrt";
    default: return "Sonstiger";
  }
}

std::string pwstring(const TMandant& mandant) { return mandant.pw.empty() ? "nein" : "ja"; }

// Pads on the left up to kSlotDigits: with a width of five, 2 becomes "00002". A longer number is
// kept whole, not cut.
std::string fuehrendenullen(int nr) {
  std::string text = std::to_string(nr);
  if (text.size() < pr::kSlotDigits) text.insert(0, pr::kSlotDigits - text.size(), '0');
  return text;
}

namespace session {

ServerAccess read_server_access(const TCustomIniFile& ini, const std::string& section) {
  ServerAccess access;
  access.tls.ca_file = ini.ReadString(section, pr::kIniCertificate, "");
  access.tls.verify_peer = ini.ReadBool(section, pr::kIniVerify, true);
  // The current value is passed as the default, so a missing entry keeps the user and password
  // that ServerAccess starts with.
  access.ftp_user = ini.ReadString(section, pr::kIniFtpUser, access.ftp_user);
  access.ftp_password = ini.ReadString(section, pr::kIniFtpPassword, access.ftp_password);
  return access;
}

std::string post_command(const std::string& url, const net::HttpsOptions& options) {
  try {
    const net::HttpReply reply = net::https_post(url, options);
    // A status other than 200 ends like a thrown error, in the empty text that parsestr reads as
    // no answer. Callers need no exception handling, but cannot tell a refused command from a dead
    // connection.
    return reply.status == 200 ? reply.body : std::string();
  } catch (const std::exception&) {
    return {};
  }
}

std::string encode_parameter(std::string_view utf8) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  // The conversion comes first, so a character is escaped as its single code page byte: "ü" goes
  // out as %FC, not as the UTF-8 pair %C3%BC.
  for (const unsigned char c : rtl::utf8_to_cp1252(utf8)) {
    // isalnum follows the C locale and may accept bytes from 0x80 on; the second test makes sure
    // those are escaped.
    if (std::isalnum(c) != 0 && c < 0x80) {
      out += static_cast<char>(c);
    } else if (c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

bool valid_host(std::string_view host) {
  // 253 characters is the longest DNS name in text form. A colon fails the test below, so an IPv6
  // literal or a host with its port attached is refused.
  if (host.empty() || host.size() > 253 || host.front() == '-' || host.front() == '.') return false;
  return std::all_of(host.begin(), host.end(), [](unsigned char c) {
    return (c < 0x80 && std::isalnum(c) != 0) || c == '.' || c == '-';
  });
}

// The name must be a single path component, because callers join it to a local folder. ".." is
// refused anywhere in the name, so "a..b" fails too.
bool valid_server_name(std::string_view name) {
  return !name.empty() && name != "." && name.find_first_of("/\\") == std::string_view::npos &&
         name.find("..") == std::string_view::npos && !net::has_control_bytes(name);
}

}  // namespace session

namespace {

template <size_t N>
bool lower_extension_in(const std::string& name, const char* const (&extensions)[N]) {
  // extension() keeps the dot, so "KTO.ZIP" is compared as ".zip"; the list entries must be in
  // lower case and include their dot.
  std::string extension = fs::path(name).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return std::any_of(std::begin(extensions), std::end(extensions),
                     [&](const char* kept) { return extension == kept; });
}

bool ends_with_upload_suffix(const std::string& name) { return name.ends_with(pr::kUploadSuffix); }

// The folder's entry whose name equals name in any case; empty when none.
std::string find_any_case(const fs::path& folder, const std::string& name) {
  // With an error code, a folder that cannot be opened gives an empty range and so an empty
  // result, not an exception.
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    const std::string found = entry.path().filename().string();
    if (entry.is_regular_file(error) && LowerCase(found) == LowerCase(name)) return found;
  }
  return {};
}

// The text after a key at the start of a line, when the line begins with it.
bool value_of(std::string_view line, std::string_view key, std::string_view& value) {
  if (!line.starts_with(key)) return false;
  value = line.substr(key.size());
  return true;
}

// Splits at the first separator; false when there is none.
bool take_field(std::string_view& rest, std::string_view& field) {
  const size_t end = rest.find(pr::kMandantSeparator);
  if (end == std::string_view::npos) return false;
  field = rest.substr(0, end);
  rest.remove_prefix(end + 1);
  return true;
}

}  // namespace

TD_O1Server::TD_O1Server() = default;

std::string TD_O1Server::benutzerkennung() const { return compname + "(" + username + ")"; }

std::string TD_O1Server::query(const std::string& user,
                               const std::vector<std::pair<std::string, std::string>>& parameters) {
  std::string text = "?user=" + session::encode_parameter(user);
  // For the user "PC(x)" and nr 3 the result is "?user=PC%28x%29@nr=3". An "@" inside a value
  // becomes %40 and cannot start a new parameter; keys go in unescaped, so they must be plain
  // text.
  for (const auto& [key, value] : parameters) text += "@" + key + "=" + session::encode_parameter(value);
  return text;
}

std::string TD_O1Server::send(const std::string& host, int port, const std::string& target,
                              Timeouts timeouts) const {
  // A host that is not plainly a name or an address could turn the URL
  // into another one.
  if (!session::valid_host(host) || port < 1 || port > 65535 || !sender) return {};
  net::HttpsOptions options;
  options.connect_timeout = net::Milliseconds(timeouts.connect_ms);
  options.read_timeout = net::Milliseconds(timeouts.read_ms);
  options.tls = zugang.tls;
  return sender("https://" + host + ":" + std::to_string(port) + target, options);
}

void TD_O1Server::command(const std::string& target, Timeouts timeouts, unsigned reactions) {
  // The reply is parsed before the reactions, because the closing test reads server_status, which
  // an empty reply sets to server_keine_antwort. Closing comes last, after the grid and the
  // controls had their turn.
  parsestr(send(serverip, httpPort1, target, timeouts));
  if ((reactions & refill) != 0) fuellegrid();
  if ((reactions & controls) != 0) checkcontrols();
  if ((reactions & close) != 0 &&
      (server_status == server_beenden || server_status == server_keine_antwort))
    schliessen();
}

bool TD_O1Server::serverstatus(const std::string& host, int port) {
  // An answer with any text counts as alive. Nothing is parsed, so probing another host leaves
  // server_status and the slots alone.
  return !send(host, port, "/serverstatus", {pr::kConnectMs, pr::kProbeReadMs}).empty();
}

bool TD_O1Server::holeports() {
  return parseports(send(serverip, httpPort1, "/ports", {pr::kConnectMs, pr::kPortsReadMs}));
}

void TD_O1Server::holeglobal() {
  const std::string target = "/global" + query(benutzerkennung(), {});
  std::string reply = send(serverip, httpPort1, target, {pr::kConnectMs, pr::kCommandReadMs});
  // A silent server gets one more chance; only a second empty reply reaches parsestr and is
  // recorded as server_keine_antwort.
  if (reply.empty()) reply = send(serverip, httpPort1, target, {pr::kConnectMs, pr::kCommandReadMs});
  parsestr(reply);
}

bool TD_O1Server::changestatus(int status) {
  // For status 4 and slot 7 the target begins with "/changestatus4M7?user=". The method returns
  // true whatever the server answers; the outcome has to be read from server_status.
  command("/changestatus" + std::to_string(status) + "M" + std::to_string(ausgewaehlterplatz()) +
              query(benutzerkennung(), {}),
          {pr::kConnectMs, pr::kCommandReadMs}, all_reactions);
  return true;
}

void TD_O1Server::setmandant(int nr, int status, const std::string& bez, const std::string& pw,
                             const std::string& user) {
  // The text of user is not sent. It only decides whether this station's own benutzerkennung goes
  // along or an empty user, as when a slot is to have none.
  command("/setmandant" + query(user.empty() ? std::string() : benutzerkennung(),
                                {{"status", std::to_string(status)},
                                 {"bez", bez},
                                 {"pw", pw},
                                 {"nr", std::to_string(nr)}}),
          {pr::kConnectMs, pr::kCommandReadMs}, refill);
}

void TD_O1Server::neuereintrag() {
  command("/neuereintrag" + query(benutzerkennung(), {}), {pr::kConnectMs, pr::kCommandReadMs}, refill);
}

void TD_O1Server::letztenloeschen() {
  command("/letztenloeschen" + query(benutzerkennung(), {}), {pr::kConnectMs, pr::kCommandReadMs},
          refill);
}

bool TD_O1Server::kopiere(int quelle, int ziel) {
  // As in changestatus, the true returned says nothing about the server's answer; the same holds
  // for verschiebe, klbkopiere and serverdateienloeschen.
  command("/kopieren" + query(benutzerkennung(), {{"quelle", std::to_string(quelle)},
                                                  {"ziel", std::to_string(ziel)}}),
          {pr::kConnectMs, pr::kCommandReadMs}, all_reactions);
  return true;
}

bool TD_O1Server::verschiebe(int quelle, int ziel) {
  command("/verschieben" + query(benutzerkennung(), {{"quelle", std::to_string(quelle)},
                                                     {"ziel", std::to_string(ziel)}}),
          {pr::kConnectMs, pr::kCommandReadMs}, all_reactions);
  return true;
}

bool TD_O1Server::klbkopiere(int quelle, int ziel) {
  command("/klbkopieren" + query(benutzerkennung(), {{"quelle", std::to_string(quelle)},
                                                     {"ziel", std::to_string(ziel)}}),
          {pr::kConnectMs, pr::kCommandReadMs}, all_reactions);
  return true;
}

bool TD_O1Server::serverdateienloeschen(int nr) {
  command("/dateienloeschen" + query(benutzerkennung(), {{"quelle", std::to_string(nr)}}),
          {pr::kConnectMs, pr::kCommandReadMs}, all_reactions);
  return true;
}

void TD_O1Server::autobackup(int nr, int newstatus) {
  // The long connect wait serves the server's backup alone; later commands
  // keep the short one.
  command("/autobackup" + query(benutzerkennung(), {{"nr", std::to_string(nr)},
                                                    {"newstatus", std::to_string(newstatus)}}),
          {pr::kAutobackupConnectMs, pr::kCommandReadMs}, all_reactions);
}

void TD_O1Server::ktozip(int nr) {
  // The reply is dropped here and in cdbackup, so server_status and the slots stay as they were
  // and no refresh follows.
  send(serverip, httpPort1, "/ktozip" + query(benutzerkennung(), {{"nr", std::to_string(nr)}}),
       {pr::kConnectMs, pr::kCommandReadMs});
}

void TD_O1Server::cdbackup(int nr) {
  send(serverip, httpPort1,
       "/anforderung:cdbackup" + query(benutzerkennung(), {{"nr", std::to_string(nr)}}),
       {pr::kConnectMs, pr::kCdbackupReadMs});
}

void TD_O1Server::konfiguration() {
  send(serverip, httpPort1, "/anforderung:konfiguration" + query(benutzerkennung(), {}),
       {pr::kConnectMs, pr::kCommandReadMs});
  // The reply is not parsed, so checkcontrols runs with server_status unchanged by this request;
  // beenden works the same way.
  checkcontrols();
}

void TD_O1Server::beenden() {
  send(serverip, httpPort1, "/anforderung:beenden" + query(benutzerkennung(), {}),
       {pr::kConnectMs, pr::kCommandReadMs});
  checkcontrols();
}

void TD_O1Server::parsestr(const std::string& reply) {
  if (reply.empty()) {
    server_status = server_keine_antwort;
    return;
  }
  // Lines end at a carriage return; text after the last one is no line.
  size_t start = 0;
  // "A\r\nB\r\n" gives the lines "A" and "B". The second is found as "\nB", and the last "\n" is
  // dropped because no carriage return follows it.
  for (size_t end = reply.find('\r'); end != std::string::npos;
       start = end + 1, end = reply.find('\r', start)) {
    std::string_view line(reply.data() + start, end - start);
    // A line feed after the carriage return would shift every value.
    if (line.starts_with('\n')) line.remove_prefix(1);
    parse_line(line);
  }
}

void TD_O1Server::parse_line(std::string_view line) {
  std::string_view value;
  int number = 0;
  if (value_of(line, pr::kStatus, value)) {
    if (TryStrToInt(value, number)) server_status = number;
  } else if (value_of(line, pr::kMandanten, value)) {
    // The count comes from the server and decides how much is allocated, so it must lie between 0
    // and kMaxSlots; otherwise the old table stays.
    if (TryStrToInt(value, number) && number >= 0 && number <= pr::kMaxSlots) {
      datensaetze = number;
      // Slots are numbered from 1 and index 0 is left unused, so 30 slots need 31 entries. This
      // line has to arrive before the slot lines, because a slot beyond the current size is
      // dropped below.
      mandanten.resize(static_cast<size_t>(number) + 1);
    }
  } else if (value_of(line, pr::kVersion, value)) {
    server_version = std::string(value);
  } else if (value_of(line, pr::kMandant, value)) {
    std::string_view nr, status, name, pw;
    int slot = 0;
    int code = 0;
    // The user is the rest of the line and may hold the separator itself.
    if (!take_field(value, nr) || !take_field(value, status) || !take_field(value, name) ||
        !take_field(value, pw) || !TryStrToInt(nr, slot) || !TryStrToInt(status, code))
      return;
    if (slot < 1 || static_cast<size_t>(slot) >= mandanten.size()) return;
    mandanten[slot] = {slot, code, std::string(name), std::string(pw), std::string(value)};
  }
}

bool TD_O1Server::parseports(const std::string& reply) {
  if (!reply.starts_with(pr::kPortsStart)) return false;
  std::string_view rest(reply);
  while (!rest.empty() && (rest.back() == '\r' || rest.back() == '\n' || rest.back() == ' '))
    rest.remove_suffix(1);
  // The values are gathered here first, so a reply with one bad port leaves all four stored ports
  // as they were.
  int ports[4] = {};
  for (int i = 0; i < 4; ++i) {
    const size_t blank = i < 3 ? rest.find(' ') : rest.size();
    // The first three items end at a blank and the fourth at the end of the trimmed text. An item
    // must be longer than its key, so that at least one character is left to read as the port.
    if (blank == std::string_view::npos || blank <= static_cast<size_t>(pr::kPortKeyLength)) return false;
    const std::string_view item = rest.substr(0, blank);
    if (!TryStrToInt(item.substr(pr::kPortKeyLength), ports[i]) || ports[i] < 1 || ports[i] > 65535)
      return false;
    rest.remove_prefix(i < 3 ? blank + 1 : blank);
  }
  ftpPort1 = ports[0];
  ftpPort2 = ports[1];
  ftpPort3 = ports[2];
  ftpPort4 = ports[3];
  return true;
}

// --- transfers

net::FtpSettings TD_O1Server::ftp_settings(int port) const {
  net::FtpSettings settings;
  settings.host = serverip;
  settings.port = port;
  settings.user = zugang.ftp_user;
  settings.password = zugang.ftp_password;
  settings.tls = zugang.tls;
  settings.connect_timeout = net::Milliseconds(pr::kFtpConnectMs);
  settings.read_timeout = net::Milliseconds(pr::kFtpStallMs);
  return settings;
}

void TD_O1Server::show_bar(bool visible, bool reset) const {
  if (D_Z4 == nullptr) return;
  // Hiding comes before the reset, so a finished bar does not drop to zero in view; showing comes
  // after it, so a new bar opens empty.
  if (!visible) D_Z4->Hide();
  if (reset) D_Z4->setposition(0);
  if (visible) {
    D_Z4->Show();
    D_Z4->repaint();
  }
}

void TD_O1Server::fetch_file(net::FtpClient& ftp, const std::string& name, const fs::path& target,
                             bool keep_on_server) {
  // A name the server lists but cannot size (a folder) leaves the local
  // side alone.
  dateigroesse = ftp.size(name);
  std::error_code ignored;
  fs::remove(target, ignored);
  // For a download FTPWorkBegin ignores its count and reads dateigroesse, so the size must be
  // stored before this call.
  FTPWorkBegin(false, dateigroesse);
  ftp.get(name, target, [this](std::int64_t done, std::int64_t) { FTPWork(done); }, dateigroesse);
  FTPWorkEnd();
  if (keep_on_server) return;
  // The server's copy goes only when the local one is whole.
  std::error_code error;
  const auto got = fs::file_size(target, error);
  if (error || static_cast<std::int64_t>(got) != dateigroesse)
    throw net::NetError(net::NetErrorCode::protocol, "download of " + name + " is incomplete");
  ftp.remove(name);
}

// Works in two rounds: the company folder F over ftpPort1, then the user's own folder over
// ftpPort3, with old tables converted after the round that may have brought them. A failed
// connection, folder change or listing leaves by exception, while a file that fails does not stop
// the others.
void TD_O1Server::holedatenvz(const std::string& F, const std::string& L) {
  // However the fetch ends, the bar is hidden and empty afterwards.
  struct BarGuard {
    const TD_O1Server& owner;
    ~BarGuard() { owner.show_bar(false, true); }
  } const hide{*this};
  const fs::path local(L);
  show_bar(true, true);
  {
    // The inner block ends this client before convert runs, which may take as long as
    // konvertierungsfrist and would leave the connection idle.
    net::FtpClient ftp(ftp_settings(ftpPort1));
    ftp.connect();
    ftp.change_dir("/" + F);
    std::vector<std::string> names;
    // Names with the upload suffix are the temporary files that upload writes, perhaps still
    // growing, so they are not fetched.
    for (auto& name : ftp.list_names())
      if (session::valid_server_name(name) && !ends_with_upload_suffix(name)) names.push_back(std::move(name));
    std::int64_t total = 0;
    for (const auto& name : names) {
      try {
        total += std::max<std::int64_t>(0, ftp.size(name));
      } catch (const std::exception&) {
        // a folder, or a file that went away: it counts nothing
      }
    }
    if (D_Z4 != nullptr) D_Z4->setmaximum(total);
    // A folder name that holds kTemplateMark is fetched into the subfolder kReserveFolder, so its
    // files do not mix with those directly in L. The test for old tables below still looks in L
    // itself.
    const bool vorlage = F.find(pr::kTemplateMark) != std::string::npos;
    const fs::path folder = vorlage ? local / pr::kReserveFolder : local;
    if (vorlage) fs::create_directories(folder);
    for (const auto& name : names) {
      try {
        // Apart from the extensions in kKeptOnServer this is a move: fetch_file removes the
        // server's copy once the local size matches.
        fetch_file(ftp, name, folder / name, lower_extension_in(name, pr::kKeptOnServer));
      } catch (const std::exception&) {
        // this file stays on the server; the next one follows
      }
    }
    ftp.close();
  }
  show_bar(false, true);

  if (fs::exists(local / pr::kOldCompanyTable)) {
    konvertiert = true;
    convert(L, (local / pr::kCompanyDb).string(), false);
  }

  {
    net::FtpClient ftp(ftp_settings(ftpPort3));
    ftp.connect();
    ftp.change_dir("/" + compname + "/" + username);
    for (const auto& name : ftp.list_names()) {
      if (!session::valid_server_name(name) || ends_with_upload_suffix(name)) continue;
      // A new attempt starts fetch_file from the beginning, size query included. When the last one
      // fails too, the loop goes on to the next name without a message.
      for (int attempt = 1; attempt <= pr::kUserFileAttempts; ++attempt) {
        try {
          fetch_file(ftp, name, local / name, lower_extension_in(name, pr::kKeptInUserFolder));
          break;
        } catch (const std::exception&) {
          // the client connects again on its next call
        }
      }
    }
    ftp.close();
  }

  if (fs::exists(local / pr::kOldUserTable)) convert(L, (local / pr::kUserDb).string(), true);
}

void TD_O1Server::konvertiere(const std::string& L) {
  // The table is looked for in any case here, unlike the exact test in holedatenvz, and
  // konvertiert is also set back to false when there is none.
  konvertiert = !find_any_case(L, pr::kOldCompanyTable).empty();
  if (konvertiert) convert(L, (fs::path(L) / pr::kCompanyDb).string(), false);
}

std::vector<std::string> TD_O1Server::serverliste(int port, const std::string& F, const std::string& prefix) {
  net::FtpClient ftp(ftp_settings(port));
  ftp.connect();
  ftp.change_dir(F);
  std::vector<std::string> names;
  for (auto& name : ftp.list_names())
    if (session::valid_server_name(name) && !ends_with_upload_suffix(name) && name.starts_with(prefix))
      names.push_back(std::move(name));
  ftp.close();
  // FTP promises no order for a listing; sorting gives callers the same order on every call.
  std::sort(names.begin(), names.end());
  return names;
}

fs::path TD_O1Server::holeserverdatei(int port, const std::string& F, const std::string& name,
                                      const std::string& L) {
  // The check stands before anything is created, because name becomes part of a local path: "../x"
  // would land outside L.
  if (!session::valid_server_name(name))
    throw net::NetError(net::NetErrorCode::protocol, "the server's name " + name + " leaves its folder");
  struct BarGuard {
    const TD_O1Server& owner;
    ~BarGuard() { owner.show_bar(false, true); }
  } const hide{*this};
  fs::create_directories(L);
  const fs::path target = fs::path(L) / name;
  net::FtpClient ftp(ftp_settings(port));
  ftp.connect();
  ftp.change_dir(F);
  show_bar(true, true);
  try {
    fetch_file(ftp, name, target, true);
    // With keep_on_server set, fetch_file returns before its own size test, so the comparison is
    // made here.
    std::error_code error;
    const auto got = fs::file_size(target, error);
    if (error || static_cast<std::int64_t>(got) != dateigroesse)
      throw net::NetError(net::NetErrorCode::protocol, "download of " + name + " is incomplete");
  } catch (...) {
    std::error_code ignored;
    // This also removes an older local file of the same name when the server cannot give a size. A
    // failed connection leaves that file alone, because connect stands before the try.
    fs::remove(target, ignored);
    throw;
  }
  ftp.close();
  return target;
}

bool TD_O1Server::bringebuchungen(int k, const std::vector<std::string>& L, int s) {
  if (L.empty()) return false;
  std::string text;
  for (const auto& line : L) text += rtl::utf8_to_cp1252(line) + "\r\n";
  const std::string name = std::string(pr::kCompanyPrefix) + std::to_string(k) + pr::kBookingListEnding;
  // The process number keeps two running programs from writing the same temporary file; the guard
  // below deletes it on every way out, failed write included.
  const fs::path local = fs::temp_directory_path() / ("zr45-" + std::to_string(::getpid()) + "-" + name);
  struct Remove {
    fs::path file;
    ~Remove() {
      std::error_code ignored;
      fs::remove(file, ignored);
    }
  } const remove{local};
  try {
    {
      std::ofstream out(local, std::ios::binary | std::ios::trunc);
      out << text;
      // flush brings a write error such as a full disk to light before anything is sent, and the
      // inner block closes the file before upload measures and reads it.
      if (!out.flush()) return false;
    }
    const std::string company = "/" + std::string(pr::kCompanyPrefix) + fuehrendenullen(s);
    net::FtpClient ftp(ftp_settings(ftpPort1));
    ftp.connect();
    ftp.change_dir(company + "/" + pr::kBookingFolder);
    upload(ftp, local, name);
    ftp.change_dir(company);
    ftp.close();
    return true;
  } catch (const std::exception&) {
    // the export keeps its own file and warns
    return false;
  }
}

void TD_O1Server::convert(const std::string& L, const std::string& target, bool quiet) const {
  std::vector<std::string> argv{(fs::path(programmvz) / pr::kConversionTool).string(), L, target};
  // quiet changes only the tool's options; the warnings below appear either way.
  if (quiet) argv.emplace_back(pr::kQuietOptions);
  std::optional<os::ExitStatus> ended;
  try {
    os::Process tool = os::Process::start(argv, programmvz);
    ended = tool.wait_for(konvertierungsfrist);
    if (!ended) {
      // An empty result of wait_for means that the time ran out. Waiting again after kill makes
      // sure the tool has ended before the session goes on with the folder.
      tool.kill();
      tool.wait();
    }
  } catch (const std::exception&) {
    // a tool that cannot be started: the session goes on with the folder as it is
    return;
  }
  // The tool keeps every table it could not convert whole; the user learns
  // that the company is not complete yet.
  if (!ended)
    MessageDlg("Die Umwandlung der Paradox-Tabellen in \"" + L + "\" wurde nach " +
                   std::to_string(std::chrono::duration_cast<std::chrono::seconds>(konvertierungsfrist).count()) +
                   " Sekunden abgebrochen. Nicht umgewandelte Tabellen bleiben im Ordner erhalten.",
               mtWarning, mbOK);
  else if (ended->exit_code != 0)
    MessageDlg("Die Umwandlung der Paradox-Tabellen in \"" + L +
                   "\" ist nicht vollständig gelungen. Nicht umgewandelte Tabellen bleiben im Ordner erhalten.",
               mtWarning, mbOK);
}

void TD_O1Server::upload(net::FtpClient& ftp, const fs::path& local, const std::string& name) {
  // The data travels under a temporary name and is renamed only after its size matched, so a
  // half-sent file never appears under the final name. Until the rename, an older file of that
  // name stays as it was, and the listings here skip the suffix.
  const std::string temporary = name + pr::kUploadSuffix;
  const auto size = static_cast<std::int64_t>(fs::file_size(local));
  try {
    FTPWorkBegin(true, size);
    ftp.put(local, temporary, [this](std::int64_t done, std::int64_t) { FTPWork(done); });
    FTPWorkEnd();
    if (ftp.size(temporary) != size)
      throw net::NetError(net::NetErrorCode::protocol, "upload of " + name + " arrived incomplete");
  } catch (...) {
    try {
      ftp.remove(temporary);
    } catch (const std::exception&) {
      // nothing arrived, or the connection is gone; the server drops leftovers
    }
    throw;
  }
  ftp.rename(temporary, name);
}

bool TD_O1Server::bringedatenvz(const std::string& L, const std::string& F, bool D) {
  const fs::path local(L);
  const fs::path user_db = local / pr::kUserDb;
  const fs::path company_db = local / pr::kCompanyDb;
  show_bar(false, false);

  // Which step failed decides what stays: a failed connection or folder
  // ends the upload early and leaves the working pair for the caller.
  bool failed = false;
  bool early = false;
  bool rescued = false;
  // The two databases go to different ports, so a client is opened per file. early marks a failure
  // before any data was sent, as against one during the upload itself.
  auto run = [&](int port, const std::string& folder, const fs::path& file, const std::string& name) {
    net::FtpClient ftp(ftp_settings(port));
    try {
      ftp.connect();
      ftp.change_dir(folder);
    } catch (const std::exception&) {
      early = true;
      throw;
    }
    upload(ftp, file, name);
    ftp.close();
  };

  if (fs::exists(user_db)) {
    try {
      // The user database goes first, while the bar is still hidden, so FTPWork ignores its
      // progress.
      run(ftpPort3, "/" + compname + "/" + username, user_db, pr::kUserDb);
    } catch (const std::exception&) {
      failed = true;
      // notfall copies both databases, not just the one that failed, which matters because the
      // company upload below is then skipped.
      rescued = notfall(L, F);
    }
  }
  if (!failed && fs::exists(company_db)) {
    show_bar(true, true);
    if (D_Z4 != nullptr) D_Z4->setmaximum(static_cast<std::int64_t>(fs::file_size(company_db)));
    try {
      run(ftpPort1, "/" + F, company_db, pr::kCompanyDb);
    } catch (const std::exception&) {
      failed = true;
      rescued = notfall(L, F);
    }
  }
  // The working pair goes only once it is on the server or whole in the
  // emergency copy.
  if (D && !early && (!failed || rescued)) {
    // If the user database arrives, the company upload breaks off midway and notfall succeeds,
    // both files go. Had the company folder been out of reach, early would keep both, although the
    // user database is already on the server.
    std::error_code ignored;
    fs::remove(user_db, ignored);
    fs::remove(company_db, ignored);
  }
  show_bar(false, true);
  // Having neither database in the folder also counts as success, since nothing failed.
  return !failed;
}

bool TD_O1Server::notfall(const std::string& L, const std::string& F) {
  const fs::path local(L);
  // "ZR00002" gives the folder "2".
  int slot = 0;
  const std::string digits = F.starts_with(pr::kCompanyPrefix) ? F.substr(2) : F;
  // A name without a readable number, or with a negative one, puts the copy into the folder "0".
  if (!TryStrToInt(digits, slot) || slot < 0) slot = 0;
  const fs::path folder = local / std::to_string(slot);
  std::error_code error;
  fs::create_directories(folder, error);
  std::vector<std::string> missed;
  for (const char* name : {pr::kUserDb, pr::kCompanyDb}) {
    const fs::path source = local / name;
    // A database that does not exist is not counted as missed, so the result is also true when
    // there was nothing to copy.
    if (!fs::exists(source)) continue;
    bool copied = false;
    try {
      // error still holds the outcome of creating the folder; if that failed, no copy is tried and
      // the file counts as missed. Comparing the sizes afterwards catches a copy that was cut
      // short.
      copied = !error && kopieredatei(source.string(), (folder / name).string()) &&
               dateisize(source.string()) == dateisize((folder / name).string());
    } catch (const std::exception&) {
      copied = false;
    }
    if (!copied) missed.emplace_back(name);
  }
  if (missed.empty()) return true;
  std::string files;
  for (const auto& name : missed) files += (files.empty() ? "" : ", ") + name;
  MessageDlg("Die Daten konnten nicht zum Server übertragen werden, und die Notfallkopie von " +
                 files + " nach \"" + folder.string() +
                 "\" ist nicht gelungen. Die Arbeitsdateien bleiben in \"" + L +
                 "\". Bitte sichern Sie sie, bevor Sie weiterarbeiten.",
             mtError, mbOK);
  return false;
}

void TD_O1Server::FTPWorkBegin(bool upload, std::int64_t count) {
  if (D_Z4 == nullptr) return;
  work_count_ = upload ? count : dateigroesse;
  D_Z4->setmaximum(work_count_);
  D_Z4->setposition(0);
}

void TD_O1Server::FTPWork(std::int64_t count) {
  if (D_Z4 == nullptr || !D_Z4->Visible()) return;
  D_Z4->setposition(count / 1024);
  D_Z4->ProgressBar2.repaint();
}

void TD_O1Server::FTPWorkEnd() {
  if (D_Z4 == nullptr) return;
  // The remembered byte count passes the maximum, so the bar ends full.
  D_Z4->setposition(D_Z4->position() + work_count_);
  D_Z4->ProgressBar2.repaint();
}

void TD_O1Server::bringebackupdatei(const std::string& P, int s) {
  const fs::path file(P);
  show_bar(false, false);
  struct BarGuard {
    const TD_O1Server& owner;
    ~BarGuard() { owner.show_bar(false, true); }
  } const hide{*this};
  for (int attempt = 1;; ++attempt) {
    // A failing connection is the caller's failure, as is a second failed
    // upload.
    net::FtpClient ftp(ftp_settings(ftpPort2));
    // A new client is made for every attempt, since a broken upload may have cost the connection.
    // connect and change_dir stand outside the inner try, so their failure is not repeated.
    ftp.connect();
    ftp.change_dir("/" + fuehrendenullen(s));
    show_bar(true, true);
    try {
      upload(ftp, file, file.filename().string());
      ftp.close();
      return;
    } catch (const std::exception&) {
      if (attempt >= pr::kBackupAttempts) throw;
    }
  }
}

int TD_O1Server::bringekkdatei(const std::string& P, int s) {
  const fs::path file(P);
  const std::string name = file.filename().string();
  const bool konten = name == pr::kAccountArchive;
  int fehler = 0;
  // The file name carries the error number: "12.zip" yields 12, which is returned if the upload
  // fails. The account archive, and names without a positive number before the first dot, yield
  // -1.
  if (konten || !TryStrToInt(name.substr(0, name.find('.')), fehler) || fehler <= 0) fehler = -1;
  bool angekommen = false;
  try {
    net::FtpClient ftp(ftp_settings(ftpPort1));
    ftp.connect();
    ftp.change_dir("/" + std::string(pr::kCompanyPrefix) + fuehrendenullen(s) + "/" + pr::kExchangeFolder);
    upload(ftp, file, name);
    ftp.close();
    angekommen = true;
  } catch (const std::exception&) {
    // silent: the caller keeps its file and reads the number
  }
  // Unpacking is asked only for an archive that arrived, so an older one
  // on the server is not unpacked in its place.
  if (konten && angekommen) ktozip(s);
  // A failed upload never reads as a success, not even for "kto.zip".
  return angekommen ? 0 : (fehler > 0 ? fehler : -1);
}
