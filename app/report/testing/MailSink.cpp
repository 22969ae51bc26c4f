/*
 * Runs a mail server as a child process and reads back what it received. The two sides talk
 * through files in a temporary directory: the child announces its port in one, then leaves
 * numbered summaries and parts that the reading methods open on demand. A certificate object has
 * to exist before a server that is given its paths, and outlive it.
 */
#include "app/report/testing/MailSink.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace report_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // Only a carriage return at the line's end goes; blank lines stay, so "a\r\n\r\nb" gives "a",
    // "" and "b".
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
  }
  return out;
}

// A TDateTime counts days, so 0.01 / 86400 is 10 ms. The first reading is already one step past
// start.
advancing_clock::advancing_clock(TDateTime start)
    : time_(std::make_shared<TDateTime>(start)), clock_([time = time_] { return *time += 0.01 / 86400; }) {}

sink_certificate::sink_certificate() {
  const std::string dir = dir_.path().toStdString();
  const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost "
                              "-addext subjectAltName=DNS:localhost -keyout '" + dir + "/key.pem' -out '" + dir +
                              "/cert.pem' 2>/dev/null";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("openssl made no certificate");
}

fs::path sink_certificate::certificate() const { return dir_.filePath("cert.pem").toStdString(); }
fs::path sink_certificate::key() const { return dir_.filePath("key.pem").toStdString(); }

MailSink::MailSink(const std::string& mode, const fs::path& certificate, const fs::path& key,
                   const std::string& login) {
  const fs::path ready = dir_.filePath("ready").toStdString();
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  if (!login.empty()) env.insert("ZR_SINK_LOGIN", QString::fromStdString(login));
  process_.setProcessEnvironment(env);
  process_.setStandardOutputFile(dir_.filePath("sink.log"));
  process_.setStandardErrorFile(dir_.filePath("sink.log"), QIODevice::Append);
  process_.start(ZR_SYSTEM_PYTHON, {ZR_MAIL_SINK, dir_.path(), QString::fromStdString(ready.string()),
                                    QString::fromStdString(mode), QString::fromStdString(certificate.string()),
                                    QString::fromStdString(key.string())});
  // Waiting for a helper process to come up, not timing the program.
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!fs::exists(ready) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
  // The loop also ends at the deadline, hence the second look.
  if (!fs::exists(ready)) throw std::runtime_error("the mail sink did not start");
  port_ = std::stoi(read_file(ready));
}

// A child that ignores terminate for 10 seconds is killed. Waiting for its end matters because
// dir_, where it writes, is removed right after the members declared later.
MailSink::~MailSink() {
  process_.terminate();
  if (!process_.waitForFinished(10000)) process_.kill();
  process_.waitForFinished(10000);
}

// Mails are numbered from 1, and counting stops at the first number without a summary.
int MailSink::count() const {
  int n = 0;
  while (fs::exists(file("mail-" + std::to_string(n + 1) + ".txt"))) ++n;
  return n;
}

std::vector<std::string> MailSink::summary(int n) const {
  return lines_of(read_file(file("mail-" + std::to_string(n) + ".txt")));
}

std::string MailSink::part(int n, int k) const {
  return read_file(file("mail-" + std::to_string(n) + "-part-" + std::to_string(k) + ".bin"));
}

std::vector<std::string> MailSink::with(int n, const std::string& prefix) const {
  std::vector<std::string> out;
  for (const auto& line : summary(n))
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
  return out;
}

fs::path MailSink::file(const std::string& name) const {
  return dir_.filePath(QString::fromStdString(name)).toStdString();
}

}  // namespace report_test
