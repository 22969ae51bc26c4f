// The command client against the stand-in data server: what arrives, the
// certificate check, and a server that is gone or silent.

#include <gtest/gtest.h>

#include <chrono>

#include "app/session/tests/SessionTestSupport.h"

namespace {

using namespace net_test;
using session_test::point_at;

// Lets a test choose the selected slot and counts the requests to close, since there is no window
// here that could close.
class Client : public TD_O1Server {
 public:
  int platz = 1;
  int closed = 0;

 protected:
  int ausgewaehlterplatz() const override { return platz; }
  void schliessen() override { ++closed; }
};

class LiveCommands : public ::testing::Test {
 protected:
  DataServer server;
  Client client;
  void SetUp() override { point_at(client, server); }
};

TEST_F(LiveCommands, NamesWithAtBlankAndUmlautArriveWholeAndStatusChangesCarryTheUser) {
  // The name contains '@', which parts the parameters in the URL, and the password adds '=' and a
  // blank. If one of them went out unencoded, the server would split the request in the wrong
  // place.
  client.setmandant(1, 1, "Müller @ Co", "p@ss w=1", "");
  EXPECT_EQ(2, client.datensaetze);
  client.holeglobal();
  ASSERT_EQ(3u, client.mandanten.size());
  EXPECT_EQ("Müller @ Co", client.mandanten[1].bezeichnung);
  EXPECT_EQ("p@ss w=1", client.mandanten[1].pw);
  EXPECT_EQ(1, client.mandanten[1].status);
  EXPECT_EQ("", client.mandanten[1].user);

  client.platz = 2;
  client.changestatus(3);
  EXPECT_EQ(3, client.mandanten[2].status);
  EXPECT_EQ("PC07(anna)", client.mandanten[2].user);
  EXPECT_EQ(0, client.closed);

  client.neuereintrag();
  EXPECT_EQ(3, client.datensaetze);
  EXPECT_EQ("unbenutzt", client.mandanten[3].bezeichnung);
  client.letztenloeschen();
  EXPECT_EQ(2, client.datensaetze);
}

TEST_F(LiveCommands, PortsAndTheEndRequestComeFromTheServer) {
  // Sets all ports to 1 first, so that a match with server.ftp can come from the reply alone.
  client.ftpPort1 = client.ftpPort2 = client.ftpPort3 = client.ftpPort4 = 1;
  ASSERT_TRUE(client.holeports());
  EXPECT_EQ(server.ftp, (std::vector<int>{client.ftpPort1, client.ftpPort2, client.ftpPort3, client.ftpPort4}));
  EXPECT_TRUE(client.serverstatus("localhost", server.http));

  // beenden does not read a status from its reply, so holeglobal has to fetch it. The status
  // change after that finds the server ending and closes the window.
  client.beenden();
  client.holeglobal();
  EXPECT_EQ(server_beenden, client.server_status);
  client.changestatus(2);
  EXPECT_EQ(1, client.closed);
}

TEST_F(LiveCommands, AnUntrustedCertificateIsNoReplyUnlessCheckingIsSwitchedOff) {
  client.holeglobal();
  ASSERT_EQ(2, client.datensaetze);

  Client stranger;
  point_at(stranger, server);
  // Without the certificate file the client cannot verify the server, the connection fails, and
  // the failure looks like a missing reply. The table stays empty until checking is switched off.
  stranger.zugang.tls.ca_file.clear();
  stranger.holeglobal();
  EXPECT_EQ(server_keine_antwort, stranger.server_status);
  EXPECT_EQ(0, stranger.datensaetze);
  EXPECT_FALSE(stranger.serverstatus("localhost", server.http));

  stranger.zugang.tls.verify_peer = false;
  stranger.holeglobal();
  EXPECT_EQ(2, stranger.datensaetze);
}

// Covers two ways to fail: a closed port refuses at once, while the silent server takes the
// connection and sends nothing, so the read time-out has to end the wait.
TEST_F(LiveCommands, AClosedPortAndASilentServerAreNoServerWithinTheProbeTimeOut) {
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(client.serverstatus("127.0.0.1", session_test::closed_port()));

  TempDir dir;
  const fs::path ready = dir.path() / "ready";
  auto silent = start_and_wait({ZR_SYSTEM_PYTHON, (kTestsDir / "silent_server.py").string(), ready.string(),
                                server.certificate.string(), server.key().string()},
                               ready, dir.path() / "silent.log");
  // The silent server leaves its port number in the ready file.
  const int silent_port = std::stoi(read_file(ready));
  EXPECT_FALSE(client.serverstatus("localhost", silent_port));
  // bounded by the two probe time-outs, with room for a slow machine
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));

  client.holeglobal();
  // Makes sure that the client had a working server first, so the status below stems from the
  // changed port.
  ASSERT_EQ(0, client.server_status);
  client.httpPort1 = session_test::closed_port();
  client.changestatus(2);
  EXPECT_EQ(server_keine_antwort, client.server_status);
  EXPECT_EQ(1, client.closed);
}

}  // namespace
