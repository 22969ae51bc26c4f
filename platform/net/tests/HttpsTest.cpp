/*
 * Sends HTTPS posts to the local data server and checks the replies, the encoding of the target
 * and the error codes of failed calls. Tests that expect a reply use post() or https_post()
 * directly, and those that expect a NetError go through failure(). Two more peers stand for the
 * broken cases: a server that accepts but stays silent, and a port without a listener. Passwords
 * travel in the target here, so the error texts are searched for them.
 */
#include "platform/net/Https.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "platform/net/NetError.h"
#include "platform/net/tests/NetTestSupport.h"

namespace {

using net::NetError;
using net::NetErrorCode;
using namespace net_test;

class HttpsTest : public ::testing::Test {
 protected:
  DataServer server;

  net::HttpsOptions trusting() const {
    net::HttpsOptions o;
    o.tls.ca_file = server.certificate.string();
    return o;
  }

  std::string post(const std::string& target) {
    const net::HttpReply reply = net::https_post(server.url(target), trusting());
    EXPECT_EQ(200, reply.status) << target;
    return reply.body;
  }

  // Turns an expected NetError into its code, so a test can compare it in one line; other
  // exceptions pass through and fail the test. Without an error it records a failure, and the
  // returned protocol value is only there to return something.
  static NetErrorCode failure(const std::function<void()>& action, std::string* message = nullptr) {
    try {
      action();
    } catch (const NetError& e) {
      if (message != nullptr) *message = e.what();
      return e.code();
    }
    ADD_FAILURE() << "no error";
    return NetErrorCode::protocol;
  }
};

// A loopback port nobody listens on.
int closed_port() {
  // The port in addr is 0, so bind() lets the system choose a free one and getsockname() reads it
  // back. listen() is never called and the socket is closed, so a connect to that port is refused.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

TEST_F(HttpsTest, CommandsReachTheServerAndTheirRepliesComeBack) {
  const std::string ports = post("/ports");
  EXPECT_EQ("Ftp1=" + std::to_string(server.ftp[0]) + " Ftp2=" + std::to_string(server.ftp[1]) +
                " Ftp3=" + std::to_string(server.ftp[2]) + " Ftp4=" + std::to_string(server.ftp[3]),
            ports);

  // Blanks, "#" and bytes from 0x80 on are encoded on the way; "%FC" stays as sent.
  post("/setmandant?user=@status=1@bez=M%FCller & Co #1 GmbH@pw=@nr=1");
  post("/setmandant?user=@status=1@bez=S\xC3\xB6hne@pw=@nr=2");
  post("/changestatus3M2?user=PC07(anna)");
  const std::string global = post("/global?user=PC07(anna)");
  // The first name was sent as the single byte %FC and comes back as the UTF-8 pair C3 BC; the
  // second was sent as UTF-8 and stays the same. The changestatus call shows in company 2 alone,
  // which now has 3 and the user, while company 1 keeps 1 and no user.
  EXPECT_NE(std::string::npos, global.find("\rMandant=1;1;M\xC3\xBCller & Co #1 GmbH;;\r")) << global;
  EXPECT_NE(std::string::npos, global.find("\rMandant=2;3;S\xC3\xB6hne;;PC07(anna)\r")) << global;
  EXPECT_EQ(0u, global.find("Status=0\r"));
}

// A 404 is a reply like any other and not a NetError, so callers have to look at status
// themselves.
TEST_F(HttpsTest, AnyHttpStatusIsReturnedAsItCame) {
  const net::HttpReply reply = net::https_post(server.url("/gibtsnicht"), trusting());
  EXPECT_EQ(404, reply.status);
  EXPECT_EQ("", reply.body);
}

TEST_F(HttpsTest, UntrustedCertificateIsRefusedUnlessVerificationIsOff) {
  net::HttpsOptions untrusted;
  EXPECT_EQ(NetErrorCode::tls, failure([&] { net::https_post(server.url("/ports"), untrusted); }));

  untrusted.tls.verify_peer = false;
  EXPECT_EQ(200, net::https_post(server.url("/ports"), untrusted).status);

}

TEST_F(HttpsTest, SilentServerGivesATimeOutAndNoServerAConnectError) {
  TempDir dir;
  const fs::path ready = dir.path() / "ready";
  // The helper uses the data server's certificate, so trusting() fits it as well. The object must
  // live to the end of the test, since its destructor stops the process.
  auto silent = start_and_wait({ZR_SYSTEM_PYTHON, (kTestsDir / "silent_server.py").string(),
                                ready.string(), server.certificate.string(), server.key().string()},
                               ready, dir.path() / "silent.log");
  net::HttpsOptions options = trusting();
  options.connect_timeout = std::chrono::milliseconds(2000);
  // The two limits differ on purpose: "1000 ms" in the message proves that the read limit ran out
  // and not the connect limit.
  options.read_timeout = std::chrono::milliseconds(1000);
  std::string message;
  EXPECT_EQ(NetErrorCode::timeout,
            failure([&] {
              net::https_post("https://localhost:" + read_file(ready) + "/global?user=x@pw=geheim",
                              options);
            }, &message));
  EXPECT_EQ(std::string::npos, message.find("geheim")) << message;
  EXPECT_NE(std::string::npos, message.find("no answer within 1000 ms")) << message;

  EXPECT_EQ(NetErrorCode::connect,
            failure([&] {
              net::https_post("https://localhost:" + std::to_string(closed_port()) +
                                  "/setmandant?user=@pw=geheim", options);
            }, &message));
  EXPECT_EQ(std::string::npos, message.find("geheim")) << message;
}

}  // namespace
