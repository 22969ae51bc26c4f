#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/net/CurlSession.h"
#include "platform/net/TlsSettings.h"

namespace net {

struct FtpSettings {
  std::string host;
  int port = 21;
  std::string user;
  std::string password;
  TlsSettings tls;
  Milliseconds connect_timeout{10000};
  Milliseconds read_timeout{0};  // zero waits without limit
};

// FTP with explicit TLS (AUTH TLS before the login, protected data
// connections), passive mode, binary transfers. One control connection at a
// time, opened by connect() and kept between calls; a connection the server
// dropped is made again by the next call.
//
// Folder paths given to change_dir() may use "/" and "\" as the server
// takes them; file names are single entries of the current folder. Any ".."
// and any control byte are refused before anything is sent.
class FtpClient {
 public:
  explicit FtpClient(FtpSettings settings);

  const FtpSettings& settings() const { return settings_; }

  // Logs in; the current folder becomes the root.
  void connect();
  void close();

  // A path starting with "/" is taken from the root, any other from the
  // current folder. The folder must exist on the server.
  void change_dir(const std::string& path);
  // The current folder as "/a/b".
  std::string current_dir() const;

  std::vector<std::string> list_names();
  std::int64_t size(const std::string& name);

  // Downloads into a temporary file beside `local`, renamed over it when
  // complete. expected_size stands in for the total of the progress until
  // the server tells it.
  void get(const std::string& name, const std::filesystem::path& local,
           const Progress& progress = {}, std::int64_t expected_size = 0);
  // Uploads and announces the size first, so a server that takes the
  // announcement discards an upload that is broken off.
  void put(const std::filesystem::path& local, const std::string& name,
           const Progress& progress = {});
  void remove(const std::string& name);
  void rename(const std::string& from, const std::string& to);

  // Breaks the running transfer off (NetErrorCode::cancelled).
  void cancel() { session_.cancel(); }

 private:
  void prepare(const std::string& url);
  std::string folder_url() const;
  std::string remote_path(const std::string& name) const;
  void run_commands(const std::vector<std::string>& commands, std::string* replies,
                    const std::string& what);
  std::string describe(const std::string& what) const;

  FtpSettings settings_;
  CurlSession session_;
  std::vector<std::string> folder_;  // segments below the root
};

}  // namespace net
