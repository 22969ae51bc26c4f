/*
 * Runs FtpClient against a data server process on loopback and checks transfers, folder and file
 * commands, refused names, login and certificate checks. The fixture gives each test a new server
 * and a new local folder, so nothing one test uploads is seen by the next. A test builds a client
 * from settings(), connects it, changes into a folder and then works with bare file names. Results
 * are checked from both ends: through the client's replies, and by reading the files in the
 * server's data folder.
 */
#include "platform/net/FtpClient.h"

#include <gtest/gtest.h>

#include <random>

#include "platform/net/NetError.h"
#include "platform/net/tests/NetTestSupport.h"

namespace {

using net::FtpClient;
using net::NetError;
using net::NetErrorCode;
using namespace net_test;

class FtpClientTest : public ::testing::Test {
 protected:
  DataServer server;
  TempDir local;

  // The argument picks one of the server's four FTP ports, and at() throws for an index past 3.
  // With the server's own certificate as ca_file the check can stay switched on; the host is given
  // as "localhost" because the certificate must name it.
  net::FtpSettings settings(int root = 0) const {
    net::FtpSettings s;
    s.host = "localhost";
    s.port = server.ftp.at(root);
    s.user = "ZR45client";
    s.password = "KmPr58";
    s.tls.ca_file = server.certificate.string();
    return s;
  }

  // The seed is fixed, so the same n gives the same bytes in every run and a failure can be
  // repeated. Over megabytes the data holds CR, LF and zero bytes, which a transfer in text mode
  // could change.
  static std::string random_bytes(size_t n) {
    std::mt19937 gen(12345);
    std::string data(n, '\0');
    for (char& c : data) c = static_cast<char>(gen() & 0xFF);
    return data;
  }

  // The callback captures this, so the object must stay in place until the transfer has ended.
  // Every done value is kept in order, but only the last total.
  struct Recorded {
    std::vector<std::int64_t> done;
    std::int64_t total = 0;
    net::Progress callback() {
      return [this](std::int64_t d, std::int64_t t) {
        done.push_back(d);
        total = t;
      };
    }
  };

  // Progress has to start at 0, never fall and end exactly at the size; equal neighbours are
  // allowed. The ASSERT protects front() and back() from an empty vector, and it leaves only this
  // helper, so the calling test goes on.
  static void expect_monotonic_to(const Recorded& r, std::int64_t size) {
    ASSERT_FALSE(r.done.empty());
    EXPECT_EQ(0, r.done.front());
    EXPECT_EQ(size, r.done.back());
    EXPECT_EQ(size, r.total);
    for (size_t i = 1; i < r.done.size(); ++i) EXPECT_LE(r.done[i - 1], r.done[i]) << "at " << i;
  }
};

TEST_F(FtpClientTest, PutAndGetAreByteIdenticalWithProgressToTheSize) {
  // This makes 3145745 bytes; the odd 17 leave a partly filled last block for any buffer of a
  // round size.
  const std::string data = random_bytes(3 * 1024 * 1024 + 17);
  write_file(local.path() / "up.bin", data);
  FtpClient ftp(settings());
  ftp.connect();
  ftp.change_dir("/ZR00001");

  Recorded up;
  ftp.put(local.path() / "up.bin", "zr45v2.vdr", up.callback());
  expect_monotonic_to(up, static_cast<std::int64_t>(data.size()));
  EXPECT_EQ(data, read_file(server.data("companies/ZR00001/zr45v2.vdr")));

  Recorded down;
  // The size is asked for first because get() takes it as an argument, and the total reported to
  // the callback is compared with it below.
  const std::int64_t size = ftp.size("zr45v2.vdr");
  EXPECT_EQ(static_cast<std::int64_t>(data.size()), size);
  ftp.get("zr45v2.vdr", local.path() / "down.bin", down.callback(), size);
  expect_monotonic_to(down, size);
  EXPECT_EQ(data, read_file(local.path() / "down.bin"));
  EXPECT_EQ(std::vector<std::string>{"zr45v2.vdr"}, ftp.list_names());
}

// A short file is uploaded first, then a 32 MiB one under the same name is broken off from inside
// its progress callback. The name must still give the old content, and the folder must list
// nothing else, so no partial file may stay behind under another name.
TEST_F(FtpClientTest, PutBrokenOffMidwayLeavesTheOldFileIntact) {
  write_file(local.path() / "old.bin", "old database");
  write_file(local.path() / "new.bin", random_bytes(32 * 1024 * 1024));
  struct Case {
    const char* label;
    std::function<void(FtpClient&)> break_off;  // called once past 2 MiB
    std::function<void(const std::exception&)> check;
  };
  // The two ways out differ in what put() throws: cancel() ends in a NetError with its own code,
  // while an exception from the callback has to arrive with its text unchanged.
  const std::vector<Case> cases = {
      {"cancel", [](FtpClient& ftp) { ftp.cancel(); },
       [](const std::exception& e) {
         auto* net_error = dynamic_cast<const NetError*>(&e);
         ASSERT_NE(nullptr, net_error) << e.what();
         EXPECT_EQ(NetErrorCode::cancelled, net_error->code()) << e.what();
       }},
      {"callback throws", [](FtpClient&) { throw std::runtime_error("Abbruch"); },
       [](const std::exception& e) { EXPECT_STREQ("Abbruch", e.what()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    FtpClient ftp(settings());
    ftp.connect();
    ftp.change_dir("/ZR00001");
    ftp.put(local.path() / "old.bin", "zr45v2.vdr");
    bool broken_off = false;
    try {
      ftp.put(local.path() / "new.bin", "zr45v2.vdr", [&](std::int64_t done, std::int64_t) {
        // The limit is 2097152 bytes, far below the 32 MiB, so the break comes in mid-transfer.
        // The flag keeps break_off to a single call if progress is reported again after cancel().
        if (done > 2 * 1024 * 1024 && !broken_off) {
          broken_off = true;
          c.break_off(ftp);
        }
      });
      ADD_FAILURE() << "the upload was not broken off";
    } catch (const std::exception& e) {
      c.check(e);
    }

    // A second session does the checking, so the result rests on what the server holds and not on
    // the state of the interrupted client.
    FtpClient again(settings());
    again.connect();
    again.change_dir("/ZR00001");
    again.get("zr45v2.vdr", local.path() / "back.bin");
    EXPECT_EQ("old database", read_file(local.path() / "back.bin"));
    EXPECT_EQ(std::vector<std::string>{"zr45v2.vdr"}, again.list_names());
  }
}

TEST_F(FtpClientTest, NamesThatWouldLeaveTheirFolderAreRefusedBeforeSending) {
  write_file(local.path() / "x.bin", "x");
  FtpClient ftp(settings(2));
  ftp.connect();
  ftp.change_dir("/PC07/anna");
  // A backslash counts as a separator just like a slash. "sub/file" would stay below the folder
  // and is refused all the same, so file names must be bare. CR LF ends an FTP command, so the
  // name with the line break would otherwise send DELE as a second command.
  const std::vector<std::pair<std::string, std::function<void()>>> cases = {
      {"get ..", [&] { ftp.get("../../state.json", local.path() / "s"); }},
      {"get backslash", [&] { ftp.get("..\\..\\state.json", local.path() / "s"); }},
      {"get with folder", [&] { ftp.get("sub/file", local.path() / "s"); }},
      {"put ..", [&] { ftp.put(local.path() / "x.bin", "../x.bin"); }},
      {"size ..", [&] { ftp.size(".."); }},
      {"remove ..", [&] { ftp.remove("..\\x"); }},
      {"rename to ..", [&] { ftp.rename("x.bin", "../x.bin"); }},
      {"name with line break", [&] { ftp.remove("x\r\nDELE y"); }},
      {"folder ..", [&] { ftp.change_dir("/PC07/../.."); }},
      {"folder backslash ..", [&] { ftp.change_dir("..\\.."); }},
  };
  for (const auto& [label, action] : cases) {
    SCOPED_TRACE(label);
    try {
      action();
      ADD_FAILURE() << "not refused";
    } catch (const NetError& e) {
      EXPECT_EQ(NetErrorCode::bad_name, e.code()) << e.what();
    }
  }
  // A refused call must have no effect: the client stays in its folder, get() creates no local
  // file and the server's state.json is still there.
  EXPECT_EQ("/PC07/anna", ftp.current_dir());
  EXPECT_FALSE(fs::exists(local.path() / "s"));
  EXPECT_TRUE(fs::exists(server.data("state.json")));
}

TEST_F(FtpClientTest, FolderAndFileCommands) {
  write_file(local.path() / "a.txt", "alpha");
  FtpClient ftp(settings());
  ftp.connect();
  ftp.change_dir("/ZR00002\\KundenLieferanten");  // as the client writes it
  ftp.put(local.path() / "a.txt", "a.txt");
  EXPECT_EQ("alpha", read_file(server.data("companies/ZR00002/KundenLieferanten/a.txt")));

  ftp.rename("a.txt", "b.txt");
  EXPECT_EQ(std::vector<std::string>{"b.txt"}, ftp.list_names());
  EXPECT_EQ(5, ftp.size("b.txt"));
  ftp.remove("b.txt");
  EXPECT_TRUE(ftp.list_names().empty());

  ftp.change_dir("/ZR99999");
  EXPECT_EQ("/ZR99999", ftp.current_dir());
  // These names are well formed, so the error code is refused and not bad_name. One is absolute
  // and one relative, and after either failure current_dir() must still give the last folder that
  // was entered.
  const std::vector<std::string> refused = {"/Fremd", "Unterordner"};
  for (const auto& folder : refused) {
    SCOPED_TRACE(folder);
    try {
      ftp.change_dir(folder);
      ADD_FAILURE() << "changed into a missing folder";
    } catch (const NetError& e) {
      EXPECT_EQ(NetErrorCode::refused, e.code()) << e.what();
    }
    EXPECT_EQ("/ZR99999", ftp.current_dir());
  }
  for (const auto& missing : std::vector<std::function<void()>>{
           [&] { ftp.size("fehlt.vdr"); }, [&] { ftp.remove("fehlt.vdr"); },
           [&] { ftp.get("fehlt.vdr", local.path() / "f"); }}) {
    EXPECT_THROW(missing(), NetError);
  }
  // A get() that fails because the remote file is missing must not leave an empty local file.
  EXPECT_FALSE(fs::exists(local.path() / "f"));
}

TEST_F(FtpClientTest, WrongPasswordIsRefusedWithoutShowingIt) {
  net::FtpSettings s = settings();
  s.password = "Falsch-Geheim-42";
  FtpClient ftp(s);
  try {
    ftp.connect();
    FAIL() << "login accepted";
  } catch (const NetError& e) {
    EXPECT_EQ(NetErrorCode::login, e.code()) << e.what();
    EXPECT_EQ(std::string::npos, std::string(e.what()).find("Falsch-Geheim-42"));
  }
}

TEST_F(FtpClientTest, UntrustedCertificateIsRefusedUnlessVerificationIsOff) {
  net::FtpSettings untrusted = settings();
  // Without ca_file only the system store is left, which does not know the test server's
  // certificate.
  untrusted.tls.ca_file.clear();
  FtpClient refused(untrusted);
  try {
    refused.connect();
    FAIL() << "untrusted server accepted";
  } catch (const NetError& e) {
    EXPECT_EQ(NetErrorCode::tls, e.code()) << e.what();
  }

  net::FtpSettings unchecked = untrusted;
  unchecked.tls.verify_peer = false;
  FtpClient accepted(unchecked);
  accepted.connect();
  // Changing the folder shows that commands work over the unchecked connection, not just the
  // connect.
  accepted.change_dir("/ZR99999");
}

}  // namespace
