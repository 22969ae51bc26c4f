// Fetch and upload of a company's 200 MiB database against the stand-in
// data server on loopback, in MiB/s each way. The reference is the bare FTP
// client moving the same file, without the temporary name, the size check,
// the rename and the wait window's bookkeeping.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <random>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <stdexcept>
#include <thread>

#include "app/session/D_O1_Server.h"
#include "bench/session/DataServer.h"
#include "platform/net/FtpClient.h"
#include "platform/os/Process.h"
#include "platform/os/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

constexpr std::int64_t kSize = 200LL * 1024 * 1024;
constexpr double kMiB = 1024.0 * 1024.0;

double seconds_of(const std::function<void()>& step) {
  const auto start = clock_type::now();
  step();
  return std::chrono::duration<double>(clock_type::now() - start).count();
}

void write_random(const fs::path& path) {
  std::mt19937_64 gen(42);
  std::vector<std::uint64_t> block(1 << 17);
  FILE* out = fopen(path.c_str(), "wb");
  for (std::int64_t written = 0; written < kSize; written += block.size() * 8) {
    for (auto& word : block) word = gen();
    fwrite(block.data(), 8, block.size(), out);
  }
  fclose(out);
}

void row(const char* what, double ours, double reference) {
  std::printf("%-34s %9.1f MiB/s %9.1f MiB/s %7.2fx\n", what, kSize / kMiB / ours, kSize / kMiB / reference,
              ours / reference);
}

}  // namespace

int main() {
  bench::DataServer server;
  const os::TempFolder work("zr45-bench-");
  const fs::path up = fs::path(work.path()) / "up";
  const fs::path down = fs::path(work.path()) / "down";
  const fs::path plain = fs::path(work.path()) / "plain";
  fs::create_directories(up);
  fs::create_directories(down);
  fs::create_directories(plain);
  fs::create_directories(fs::path(work.path()) / "empty");
  write_random(up / "zr45v2.vdr");

  TD_O1Server client;
  client.serverip = "localhost";
  client.httpPort1 = server.http;
  client.ftpPort1 = server.ftp[0];
  client.ftpPort3 = server.ftp[2];
  client.compname = "BENCH";
  client.username = "user";
  client.zugang.tls.ca_file = server.certificate;

  net::FtpSettings settings;
  settings.host = "localhost";
  settings.port = server.ftp[0];
  settings.user = client.zugang.ftp_user;
  settings.password = client.zugang.ftp_password;
  settings.tls.ca_file = server.certificate;
  net::FtpClient ftp(settings);

  // Best of three, each way taken in turn, against the noise of a shared machine.
  double reference_up = 1e9, reference_down = 1e9, ours_up = 1e9, ours_down = 1e9;
  for (int round = 0; round < 3; ++round) {
    reference_up = std::min(reference_up, seconds_of([&] {
      ftp.connect();
      ftp.change_dir("/ZR00002");
      ftp.put(up / "zr45v2.vdr", "zr45v2.vdr");
      ftp.close();
    }));
    ours_up = std::min(ours_up, seconds_of([&] { client.bringedatenvz(up.string(), "ZR00001", false); }));
    reference_down = std::min(reference_down, seconds_of([&] {
      ftp.connect();
      ftp.change_dir("/ZR00002");
      ftp.get("zr45v2.vdr", plain / "zr45v2.vdr");
      ftp.close();
    }));
    ours_down = std::min(ours_down, seconds_of([&] { client.holedatenvz("ZR00001", down.string()); }));
  }
  // The fixed cost of a fetch: its commands on both roots with nothing to move.
  const double empty_fetch = seconds_of([&] { client.holedatenvz("ZR00003", (fs::path(work.path()) / "empty").string()); });

  if (fs::file_size(down / "zr45v2.vdr") != static_cast<std::uintmax_t>(kSize)) {
    std::fprintf(stderr, "fetched file has the wrong size\n");
    return 1;
  }
  std::printf("200 MiB zr45v2.vdr over FTP with TLS on loopback   ours          bare client   ratio\n");
  row("bringedatenvz (upload)", ours_up, reference_up);
  row("holedatenvz (fetch)", ours_down, reference_down);
  std::printf("a fetch with nothing to move takes %.2f s (the server's command round trips)\n", empty_fetch);
  return 0;
}
