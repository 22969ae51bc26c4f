#pragma once
// A local SMTP server (platform/net/tests/mail_sink.py) that keeps every mail
// it takes as a summary (from=, rcpt=, header=, part=type|file lines) and the
// decoded parts; and a self-signed certificate for it.

#include <QProcess>
#include <QTemporaryDir>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/DateTime.h"

namespace report_test {

// A certificate for "localhost" and its key, made by openssl, removed with
// the object.
class sink_certificate {
 public:
  sink_certificate();
  std::filesystem::path certificate() const;
  std::filesystem::path key() const;

 private:
  QTemporaryDir dir_;
};

class MailSink {
 public:
  // mode: "plain", "starttls" or "tls"; login "user:password" asks for AUTH.
  MailSink(const std::string& mode, const std::filesystem::path& certificate, const std::filesystem::path& key,
           const std::string& login = "");
  ~MailSink();
  MailSink(const MailSink&) = delete;
  MailSink& operator=(const MailSink&) = delete;

  int port() const { return port_; }
  int count() const;
  std::vector<std::string> summary(int n) const;
  std::string part(int n, int k) const;
  // The summary lines of mail n that start with prefix.
  std::vector<std::string> with(int n, const std::string& prefix) const;

 private:
  std::filesystem::path file(const std::string& name) const;

  QTemporaryDir dir_;
  QProcess process_;
  int port_ = 0;
};

// While it lives, every reading of the program's clock moves it 10 ms on
// from start, so the wait after a mail's disconnection passes without
// sleeping.
class advancing_clock {
 public:
  explicit advancing_clock(TDateTime start);

 private:
  std::shared_ptr<TDateTime> time_;
  rtl::scoped_clock clock_;
};

// The bytes of a file; empty when it cannot be read.
std::string read_file(const std::filesystem::path& file);
// Lines of a text without their line ends; a final line break adds none.
std::vector<std::string> lines_of(const std::string& text);

}  // namespace report_test
