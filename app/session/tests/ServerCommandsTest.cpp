// The command client without a network: which URL, time-outs and window
// reactions each command makes, and how replies are read.

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/session/D_O1_Server.h"
#include "platform/rtl/IniFile.h"

namespace {

// One request as the sender hook saw it. The time-outs are stored as plain numbers so that the
// table rows can compare them directly.
struct Sent {
  std::string url;
  long connect_ms;
  long read_ms;
  std::string ca_file;
};

// A selection window stand-in that records the reactions to each reply.
class Recording : public TD_O1Server {
 public:
  Recording() {
    serverip = "srv";
    httpPort1 = 8030;
    compname = "PC07";
    username = "anna";
    sender = [this](const std::string& url, const net::HttpsOptions& options) {
      sent.push_back({url, static_cast<long>(options.connect_timeout.count()),
                      static_cast<long>(options.read_timeout.count()), options.tls.ca_file});
      // An empty queue returns an empty string, which the client takes for no reply. A test that
      // queues nothing therefore plays a server that does not answer, and a retry receives the
      // next queued entry.
      if (replies.empty()) return std::string();
      std::string reply = replies.front();
      replies.pop_front();
      return reply;
    };
  }
  std::vector<Sent> sent;
  std::deque<std::string> replies;
  std::vector<std::string> reactions;
  // The slot that changestatus puts behind the M: status 3 with slot 2 selected gives
  // "/changestatus3M2".
  int platz = 2;

 protected:
  int ausgewaehlterplatz() const override { return platz; }
  // The overrides append one word per call, so the list proves the order of the reactions as well
  // as their number.
  void fuellegrid() override { reactions.push_back("refill"); }
  void checkcontrols() override { reactions.push_back("controls"); }
  void schliessen() override { reactions.push_back("close"); }
};

// The blank goes in front of an item once the text has content: {"refill", "controls"} becomes
// "refill controls", and an empty list stays "".
std::string joined(const std::vector<std::string>& items) {
  std::string text;
  for (const auto& item : items) text += (text.empty() ? "" : " ") + item;
  return text;
}

// One row of the command table. The target leaves out the user part unless the row spells it out
// itself, and parsed says whether the reply's status must reach server_status.
struct CommandCase {
  const char* what;
  std::function<void(Recording&)> run;
  const char* target;  // after "https://srv:8030"
  long connect_ms;
  long read_ms;
  const char* reactions;  // to a reply that says "Status=9"
  bool parsed;
};

TEST(ServerCommands, EachCommandSendsItsUrlWithItsTimeOutsAndReactsAsItsRowSays) {
  const std::string u = "?user=PC07%28anna%29";
  // The setmandant rows show that argument order and URL order differ: setmandant(2, 1, ...) sends
  // 1 as status and puts nr=2 at the end. An empty user argument sends "user=" with nothing behind
  // it, while a filled one sends the client's own identity: "x" turns into PC07(anna). Two rows
  // leave the common time-outs: autobackup with 500000 to connect and cdbackup with 5000 to read.
  const std::vector<CommandCase> cases = {
      {"changestatus", [](Recording& c) { c.changestatus(3); }, "/changestatus3M2", 2000, 50000,
       "refill controls close", true},
      {"setmandant", [](Recording& c) { c.setmandant(2, 1, "Müller @ Co", "ge heim", ""); },
       "/setmandant?user=@status=1@bez=M%FCller%20%40%20Co@pw=ge%20heim@nr=2", 2000, 50000, "refill",
       true},
      {"setmandant with a user argument", [](Recording& c) { c.setmandant(1, 0, "unbenutzt", "", "x"); },
       "/setmandant?user=PC07%28anna%29@status=0@bez=unbenutzt@pw=@nr=1", 2000, 50000, "refill", true},
      {"neuereintrag", [](Recording& c) { c.neuereintrag(); }, "/neuereintrag", 2000, 50000, "refill", true},
      {"letztenloeschen", [](Recording& c) { c.letztenloeschen(); }, "/letztenloeschen", 2000, 50000,
       "refill", true},
      {"kopiere", [](Recording& c) { c.kopiere(1, 3); }, "/kopieren@quelle=1@ziel=3", 2000, 50000,
       "refill controls close", true},
      {"verschiebe", [](Recording& c) { c.verschiebe(4, 12); }, "/verschieben@quelle=4@ziel=12", 2000,
       50000, "refill controls close", true},
      {"klbkopiere", [](Recording& c) { c.klbkopiere(2, 7); }, "/klbkopieren@quelle=2@ziel=7", 2000,
       50000, "refill controls close", true},
      {"serverdateienloeschen", [](Recording& c) { c.serverdateienloeschen(5); },
       "/dateienloeschen@quelle=5", 2000, 50000, "refill controls close", true},
      {"autobackup", [](Recording& c) { c.autobackup(2, 1); }, "/autobackup@nr=2@newstatus=1", 500000,
       50000, "refill controls close", true},
      {"ktozip", [](Recording& c) { c.ktozip(2); }, "/ktozip@nr=2", 2000, 50000, "", false},
      {"cdbackup", [](Recording& c) { c.cdbackup(3); }, "/anforderung:cdbackup@nr=3", 2000, 5000, "", false},
      {"konfiguration", [](Recording& c) { c.konfiguration(); }, "/anforderung:konfiguration", 2000, 50000,
       "controls", false},
      {"beenden", [](Recording& c) { c.beenden(); }, "/anforderung:beenden", 2000, 50000, "controls", false},
      {"global", [](Recording& c) { c.holeglobal(); }, "/global", 2000, 50000, "", true},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.what);
    Recording client;
    client.zugang.tls.ca_file = "/certs/server.crt";
    // Starting from 0 separates the two kinds of command: after the reply "Status=9\r" a command
    // that parses it shows 9, and one that ignores it still shows 0.
    client.server_status = 0;
    client.replies.push_back("Status=9\r");
    row.run(client);
    // Stops the test here if nothing was sent, because the checks below read sent[0].
    ASSERT_EQ(1u, client.sent.size());
    // The user part stands between the path and the further parameters.
    std::string target = row.target;
    // Completes the short form of a row: "/kopieren@quelle=1@ziel=3" becomes
    // "/kopieren?user=PC07%28anna%29@quelle=1@ziel=3", and "/global", which has no '@', gets the
    // user part at its end. The setmandant rows already hold "?user=" and stay as written.
    if (target.find("?user=") == std::string::npos) {
      const size_t at = target.find('@');
      target.insert(at == std::string::npos ? target.size() : at, u);
    }
    EXPECT_EQ("https://srv:8030" + target, client.sent[0].url);
    EXPECT_EQ(row.connect_ms, client.sent[0].connect_ms);
    EXPECT_EQ(row.read_ms, client.sent[0].read_ms);
    EXPECT_EQ("/certs/server.crt", client.sent[0].ca_file);
    EXPECT_EQ(row.reactions, joined(client.reactions));
    EXPECT_EQ(row.parsed ? 9 : 0, client.server_status);
  }
}

// With no reply queued the sender returns an empty string. The client must turn that into
// server_keine_antwort and still run its window reactions in the usual order, with the close last.
TEST(ServerCommands, NoReplyClosesTheWindowAfterAStatusChange) {
  Recording client;
  client.changestatus(1);
  EXPECT_EQ(server_keine_antwort, client.server_status);
  EXPECT_EQ("refill controls close", joined(client.reactions));
}

// All four commands go through one client. If autobackup's 500000 or cdbackup's 5000 stayed in the
// client's settings, the two copy commands after them would inherit the value, so both must be
// back at 2000 and 50000.
TEST(ServerCommands, TimeOutsOfOneCommandDoNotCarryOverToTheNext) {
  Recording client;
  client.autobackup(1, 1);
  client.cdbackup(1);
  client.kopiere(1, 2);
  client.klbkopiere(1, 2);
  ASSERT_EQ(4u, client.sent.size());
  EXPECT_EQ(500000, client.sent[0].connect_ms);
  EXPECT_EQ(5000, client.sent[1].read_ms);
  for (size_t i = 2; i < 4; ++i) {
    EXPECT_EQ(2000, client.sent[i].connect_ms);
    EXPECT_EQ(50000, client.sent[i].read_ms);
  }
}

// holeglobal reads state, so asking again is harmless; a repeated neuereintrag could add a second
// entry if just the reply to the first had been lost. The first client gets an empty reply and
// then a good one, the second gets none and gives up after two requests.
TEST(ServerCommands, OnlyGlobalIsRetriedOnce) {
  Recording client;
  client.replies = {"", "Status=0\rMandanten=1\r"};
  client.holeglobal();
  EXPECT_EQ(2u, client.sent.size());
  EXPECT_EQ(client.sent[0].url, client.sent[1].url);
  EXPECT_EQ(1, client.datensaetze);

  Recording twice;
  twice.holeglobal();
  EXPECT_EQ(2u, twice.sent.size());
  EXPECT_EQ(server_keine_antwort, twice.server_status);

  Recording once;
  once.neuereintrag();
  EXPECT_EQ(1u, once.sent.size());
}

TEST(ServerCommands, ProbeAndPortsUseTheirOwnTimeOuts) {
  Recording client;
  client.replies = {"Status=0\r", "Ftp1=9031 Ftp2=9032 Ftp3=9033 Ftp4=9034"};
  // The probe takes host and port from its arguments and leaves serverip and httpPort1 alone,
  // which is why holeports right after it still asks srv:8030. Neither URL carries a user part.
  EXPECT_TRUE(client.serverstatus("192.168.1.20", 8443));
  EXPECT_TRUE(client.holeports());
  ASSERT_EQ(2u, client.sent.size());
  EXPECT_EQ("https://192.168.1.20:8443/serverstatus", client.sent[0].url);
  EXPECT_EQ(2000, client.sent[0].connect_ms);
  EXPECT_EQ(2000, client.sent[0].read_ms);
  EXPECT_EQ("https://srv:8030/ports", client.sent[1].url);
  EXPECT_EQ(20000, client.sent[1].read_ms);
  EXPECT_EQ(9033, client.ftpPort3);
  // no reply is no server
  EXPECT_FALSE(client.serverstatus("srv", 8030));
}

// A good reply is queued for every host, so a request that went out would succeed and show up in
// sent. The host must be refused before the sender is called, and the caller sees the same status
// as for a silent server.
TEST(ServerCommands, AHostThatIsNoPlainNameIsNeverAsked) {
  for (const char* host : {"evil.example/x?", "a@b", "", "host name", "h:1", "-x"}) {
    SCOPED_TRACE(host);
    Recording client;
    client.serverip = host;
    client.replies.push_back("Status=0\r");
    client.holeglobal();
    EXPECT_TRUE(client.sent.empty());
    EXPECT_EQ(server_keine_antwort, client.server_status);
    EXPECT_FALSE(client.serverstatus(host, 8030));
  }
  Recording client;
  // A valid host does not help when the port lies outside 1 to 65535: 0 and 70000 are refused
  // without a request.
  EXPECT_FALSE(client.serverstatus("srv", 0));
  EXPECT_FALSE(client.serverstatus("srv", 70000));
  EXPECT_TRUE(client.sent.empty());
}

// Gives each test a client that has already read a three-slot reply. GoogleTest builds a new
// fixture per test, so a test may change the table freely.
class ReplyParser : public ::testing::Test {
 protected:
  Recording client;
  void SetUp() override {
    // A Mandant line holds slot number, status, name, password and user, parted by semicolons.
    // Slot 2 has one more semicolon inside its user, and slot 3 leaves password and user empty.
    client.parsestr("Status=0\rVersion=2.1 Test\rMandanten=3\rMandant=1;1;Muster GmbH;;PC07(anna)\r"
                    "Mandant=2;2;Zweite;geheim;PC08(bert);x\rMandant=3;0;unbenutzt;;\r");
  }
};

TEST_F(ReplyParser, AWellFormedReplyFillsStatusVersionCountAndSlots) {
  EXPECT_EQ(0, client.server_status);
  EXPECT_EQ("2.1 Test", client.server_version);
  EXPECT_EQ(3, client.datensaetze);
  // The table has one entry more than the count: index 0 is a filler with nr 0, so that slot n
  // stands at index n. Three slots therefore need four entries.
  ASSERT_EQ(4u, client.mandanten.size());
  EXPECT_EQ(0, client.mandanten[0].nr);
  EXPECT_EQ("Muster GmbH", client.mandanten[1].bezeichnung);
  EXPECT_EQ("", client.mandanten[1].pw);
  EXPECT_EQ(2, client.mandanten[2].status);
  EXPECT_EQ("geheim", client.mandanten[2].pw);
  // the user is the rest of the line, separators and all
  EXPECT_EQ("PC08(bert);x", client.mandanten[2].user);
  EXPECT_EQ("unbenutzt", client.mandanten[3].bezeichnung);
  // The text tells whether a password is set and does not reveal it: "geheim" gives "ja", an empty
  // one "nein".
  EXPECT_EQ("ja", pwstring(client.mandanten[2]));
  EXPECT_EQ("nein", pwstring(client.mandanten[3]));
}

// An empty reply means that nobody answered, not that there are no slots. The status changes,
// while count and entries stay as last reported.
TEST_F(ReplyParser, AnEmptyReplyIsStatusElevenAndKeepsTheTable) {
  client.parsestr("");
  EXPECT_EQ(server_keine_antwort, client.server_status);
  EXPECT_EQ(3, client.datensaetze);
  ASSERT_EQ(4u, client.mandanten.size());
  EXPECT_EQ("Zweite", client.mandanten[2].bezeichnung);
}

// Plays a reply cut off in its last line. The lines closed by a carriage return take effect, so
// slot 1 becomes "Neu", but the unfinished line for slot 3 is dropped; half a line could otherwise
// pass for a whole one.
TEST_F(ReplyParser, TextAfterTheLastCarriageReturnIsNoLine) {
  client.parsestr("Status=5\rMandanten=3\rMandant=1;5;Neu;;\rMandant=3;1;Verloren;;");
  EXPECT_EQ(5, client.server_status);
  EXPECT_EQ("Neu", client.mandanten[1].bezeichnung);
  // slot 3 keeps what the earlier reply said
  EXPECT_EQ("unbenutzt", client.mandanten[3].bezeichnung);
  EXPECT_EQ(0, client.mandanten[3].status);
}

// The count sizes the table to count plus one: 4 gives five entries with an empty new slot, and 1
// gives two. A reply without Mandant lines must not wipe the slots that still fit.
TEST_F(ReplyParser, ACountResizesAndKeepsTheEntriesThatRemain) {
  client.parsestr("Mandanten=4\r");
  ASSERT_EQ(5u, client.mandanten.size());
  EXPECT_EQ("Zweite", client.mandanten[2].bezeichnung);
  EXPECT_EQ("", client.mandanten[4].bezeichnung);
  client.parsestr("Mandanten=1\r");
  EXPECT_EQ(1, client.datensaetze);
  ASSERT_EQ(2u, client.mandanten.size());
  EXPECT_EQ("Muster GmbH", client.mandanten[1].bezeichnung);
}

// Cutting at the carriage return leaves the line feed in front of the next line, as in
// "\nMandanten=2". It has to be skipped there, or the key would not be recognised.
TEST_F(ReplyParser, LinesEndedByCarriageReturnAndLineFeedReadAlike) {
  client.parsestr("Status=8\r\nMandanten=2\r\nMandant=2;4;Frei;;\r\n");
  EXPECT_EQ(server_konfiguration, client.server_status);
  EXPECT_EQ(2, client.datensaetze);
  EXPECT_EQ(4, client.mandanten[2].status);
  EXPECT_EQ("Frei", client.mandanten[2].bezeichnung);
}

TEST_F(ReplyParser, MalformedLinesChangeNothing) {
  // The rows cover numbers that do not parse, counts that are negative, too large or missing,
  // slots 0 and 4 outside the three present, too few fields, and a key that does not stand at the
  // start of its line. One client reads them all, so damage done by one row would also show in the
  // rows after it.
  const std::vector<std::string> bad = {
      "Status=x\r",           "Mandanten=-1\r",       "Mandanten=100000\r",  "Mandanten=\r",
      "Mandant=4;1;Fern;;\r", "Mandant=0;1;Null;;\r", "Mandant=x;1;Name;;\r", "Mandant=1;y;Name;;\r",
      "Mandant=1;1;Kurz\r",   "Meldung=Status=9\r",   "xMandant=1;1;A;;\r",
  };
  for (const auto& reply : bad) {
    SCOPED_TRACE(reply);
    client.parsestr(reply);
    EXPECT_EQ(0, client.server_status);
    EXPECT_EQ(3, client.datensaetze);
    ASSERT_EQ(4u, client.mandanten.size());
    EXPECT_EQ("Muster GmbH", client.mandanten[1].bezeichnung);
  }
}

TEST(PortReply, OnlyAWholeReplySetsTheFourPorts) {
  struct Case {
    const char* reply;
    bool used;
  };
  const Case cases[] = {
      {"Ftp1=9031 Ftp2=9032 Ftp3=9033 Ftp4=9034", true},
      {"Ftp1=9031 Ftp2=9032 Ftp3=9033 Ftp4=9034\r", true},
      {"Status=0\r", false},
      {"", false},
      {"Ftp1=9031 Ftp2=9032 Ftp3=9033", false},
      {"Ftp1=9031 Ftp2=abcd Ftp3=9033 Ftp4=9034", false},
      {"Ftp1=0 Ftp2=9032 Ftp3=9033 Ftp4=9034", false},
      {"Ftp1=9031 Ftp2=9032 Ftp3=9033 Ftp4=65536", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    Recording client;
    EXPECT_EQ(c.used, client.parseports(c.reply));
    // A refused reply must leave all four ports at a fresh client's 8031 to 8034. A parser that
    // stored Ftp1 before it met "Ftp2=abcd" would leave 9031 here beside three old ports.
    EXPECT_EQ(c.used ? 9031 : 8031, client.ftpPort1);
    EXPECT_EQ(c.used ? 9032 : 8032, client.ftpPort2);
    EXPECT_EQ(c.used ? 9033 : 8033, client.ftpPort3);
    EXPECT_EQ(c.used ? 9034 : 8034, client.ftpPort4);
  }
}

TEST(ServerTexts, ParameterEncodingHostsAndServerNames) {
  // Letters, digits and "-._~" pass unchanged, the rest becomes % and two hex digits. Characters
  // are encoded by their single-byte Windows code, not by their UTF-8 bytes: "ü" gives %FC and "€"
  // gives %80.
  const std::pair<const char*, const char*> encoded[] = {
      {"Müller @ Co", "M%FCller%20%40%20Co"}, {"PC07(anna)", "PC07%28anna%29"},
      {"a-b.c_d~Z9", "a-b.c_d~Z9"},          {"50%", "50%25"},
      {"x=y&z?#", "x%3Dy%26z%3F%23"},         {"€", "%80"},
      {"a;b\r", "a%3Bb%0D"},
  };
  for (const auto& [text, expected] : encoded) EXPECT_EQ(expected, session::encode_parameter(text)) << text;

  for (const char* good : {"localhost", "127.0.0.1", "server-1.example.org"}) EXPECT_TRUE(session::valid_host(good)) << good;
  for (const char* bad : {"", "a/b", "a@b", "a b", "a?b", "a#b", "[::1]", ".x", "-x", "a\\b", "ä.de"})
    EXPECT_FALSE(session::valid_host(bad)) << bad;

  // A blank inside a name or a leading dot is allowed. Refused are both kinds of slash, which
  // would turn the name into a path, the names made of dots, two dots at the end, and control
  // characters.
  for (const char* good : {"a.vdr", "Readme.TXT", "ZR00001", "x y.dat", ".hidden"})
    EXPECT_TRUE(session::valid_server_name(good)) << good;
  for (const char* bad : {"", ".", "..", "../x", "..\\x", "a/b", "a\\b", "x..", "a\nb", "a\tb"})
    EXPECT_FALSE(session::valid_server_name(bad)) << bad;
}

TEST(ServerTexts, StatusTextsAndSlotNumbers) {
  // Codes without a text of their own, here 6 and -1, fall back to "Sonstiger" instead of failing.
  const std::pair<int, const char*> texts[] = {
      {0, "Frei (unbenutzt)"}, {1, "Eingerichtet"},       {2, "Wird bearbeitet"}, {3, "Datenverarbeitung"},
      {4, "Frei (freigegeben)"}, {5, "Gesperrt"},         {6, "Sonstiger"},       {-1, "Sonstiger"},
  };
  for (const auto& [code, text] : texts) EXPECT_EQ(text, inttostatus(code)) << code;
  // Pads to five digits but does not cut: 1 becomes "00001", and 123456 keeps its six digits.
  EXPECT_EQ("00001", fuehrendenullen(1));
  EXPECT_EQ("99999", fuehrendenullen(99999));
  EXPECT_EQ("123456", fuehrendenullen(123456));
}

TEST(ServerTexts, AccessComesFromTheServerSectionWithSafeDefaults) {
  // The process number in the name keeps test runs that go on at the same time from sharing a
  // file.
  const auto file = std::filesystem::temp_directory_path() / ("zr45-access-" + std::to_string(getpid()) + ".ini");
  {
    // The stream closes at the end of this block, which writes the text out before TIniFile reads
    // the file.
    std::ofstream out(file);
    out << "[PC07ZR45Server]\nIP=10.0.0.2\nZertifikat=/etc/zr45/server.crt\nZertifikatpruefung=0\n"
           "FtpBenutzer=konto\nFtpKennwort=pw2\n";
  }
  const TIniFile ini(file.string());
  const auto set = session::read_server_access(ini, "PC07ZR45Server");
  EXPECT_EQ("/etc/zr45/server.crt", set.tls.ca_file);
  EXPECT_FALSE(set.tls.verify_peer);
  EXPECT_EQ("konto", set.ftp_user);
  EXPECT_EQ("pw2", set.ftp_password);
  // The file has no such section, so each value comes from its default. Certificate checking must
  // be on then; switching it off takes an explicit entry such as the Zertifikatpruefung=0 above.
  const auto defaults = session::read_server_access(ini, "OTHERZR45Server");
  EXPECT_TRUE(defaults.tls.verify_peer);
  EXPECT_EQ("", defaults.tls.ca_file);
  EXPECT_EQ("ZR45client", defaults.ftp_user);
  EXPECT_EQ("KmPr58", defaults.ftp_password);
  std::filesystem::remove(file);
}

}  // namespace
