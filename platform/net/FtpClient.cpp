/*
 * Runs each FTP operation as one libcurl transfer on a shared session, whose open connection is
 * reused from call to call. The current folder is kept only on this side, as a list of segments,
 * and the operations build absolute URLs or paths from it, so a new connection needs no folder
 * replay. An operation checks its names, lets prepare() clear and refill the handle, adds its own
 * options and then performs; options set before prepare() would be lost. Size queries, deletion
 * and renaming travel as quoted commands, while downloads and uploads stream through stdio files.
 */
#include "platform/net/FtpClient.h"

#include <curl/curl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <memory>
#include <system_error>

#include "platform/net/NetError.h"

namespace net {
namespace {

bool is_parent_step(std::string_view segment) { return segment == ".."; }

// Splits at "/" and "\" alike, to find any ".." however it is written.
bool has_parent_step(std::string_view path) {
  // The "<=" lets the loop look at the empty piece after a trailing separator; it then ends
  // because start becomes size + 1. For "a\.." the pieces are "a" and "..", so it returns true,
  // while "a..b" is a single piece and passes.
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    if (is_parent_step(path.substr(start, end - start))) return true;
    start = end + 1;
  }
  return false;
}

void check_path(const std::string& path) {
  if (has_control_bytes(path) || has_parent_step(path))
    throw NetError(NetErrorCode::bad_name, "FTP path refused: " + path);
}

// Accepts one folder entry: empty text, "." and separators are refused here, ".." and control
// bytes by check_path().
void check_name(const std::string& name) {
  if (name.empty() || name == "." || name.find_first_of("/\\") != std::string::npos)
    throw NetError(NetErrorCode::bad_name, "FTP name refused: " + name);
  check_path(name);
}

struct FileCloser {
  void operator()(FILE* file) const { fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// A result smaller than the bytes offered makes libcurl fail the transfer, so a full disk ends the
// download.
size_t write_file(char* data, size_t size, size_t count, void* file) {
  return fwrite(data, size, count, static_cast<FILE*>(file)) * size;
}

size_t read_file(char* data, size_t size, size_t count, void* file) {
  FILE* f = static_cast<FILE*>(file);
  const size_t got = fread(data, size, count, f);
  // A short count is normal at the end of the file, and 0 ends the upload. Only ferror() tells a
  // disk fault apart; aborting keeps a half-read file from passing as complete.
  return ferror(f) ? CURL_READFUNC_ABORT : got * size;
}

size_t append_text(char* data, size_t size, size_t count, void* text) {
  static_cast<std::string*>(text)->append(data, size * count);
  return size * count;
}

// The reason is read from errno, so callers holding a std::error_code copy its value there first.
[[noreturn]] void local_error(const std::string& what, const std::filesystem::path& path) {
  throw NetError(NetErrorCode::local_file,
                 what + " " + path.string() + ": " + std::generic_category().message(errno));
}

// A temporary file beside the target, removed unless kept.
class TempFile {
 public:
  explicit TempFile(const std::filesystem::path& target) : target_(target) {
    // The same folder means the same file system, which rename() needs to replace the target in
    // one step. mkstemp() writes over the X characters in place, hence the mutable string: "a.txt"
    // may become ".a.txt.k3Zq9B".
    std::string pattern = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = mkstemp(pattern.data());
    if (fd < 0) local_error("cannot create a file beside", target);
    path_ = pattern;
    file_.reset(fdopen(fd, "wb"));
    if (!file_) {
      ::close(fd);
      local_error("cannot open", path_);
    }
  }
  ~TempFile() {
    // After keep() has released the file, this reset does nothing.
    file_.reset();
    if (!kept_) unlink(path_.c_str());
  }
  FILE* get() const { return file_.get(); }
  void keep() {
    // fclose() writes out the last buffered bytes, so a full disk may show only here; checking it
    // before the rename keeps a short file from replacing the target. release() comes first so
    // that the destructor cannot close the file again. kept_ is set last, so a failure on the way
    // still removes the temporary file.
    if (fclose(file_.release()) != 0) local_error("cannot write", path_);
    std::error_code ec;
    std::filesystem::rename(path_, target_, ec);
    if (ec) {
      errno = ec.value();
      local_error("cannot replace", target_);
    }
    kept_ = true;
  }

 private:
  std::filesystem::path target_;
  std::filesystem::path path_;
  File file_;
  bool kept_ = false;
};

}  // namespace

FtpClient::FtpClient(FtpSettings settings) : settings_(std::move(settings)) {}

std::string FtpClient::describe(const std::string& what) const {
  return "FTP " + what + " on " + settings_.host + ":" + std::to_string(settings_.port);
}

void FtpClient::prepare(const std::string& url) {
  // Without the reset, an upload flag, a command list or a pointer to a caller's finished local
  // variable would carry over into the next transfer.
  session_.reset();
  CURL* h = session_.handle();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "ftp");
  curl_easy_setopt(h, CURLOPT_USERNAME, settings_.user.c_str());
  curl_easy_setopt(h, CURLOPT_PASSWORD, settings_.password.c_str());
  // CURLUSESSL_ALL fails the transfer when the server does not offer TLS, instead of going on in
  // clear text, and covers control and data connections.
  curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
  curl_easy_setopt(h, CURLOPT_FTPSSLAUTH, static_cast<long>(CURLFTPAUTH_TLS));
  curl_easy_setopt(h, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_MULTICWD));
  session_.set_tls(settings_.tls);
  session_.set_timeouts(settings_.connect_timeout, settings_.read_timeout);
}

std::string FtpClient::folder_url() const {
  // "%2F" first: the folders count from the root, not the login folder.
  std::string url = "ftp://" + settings_.host + ":" + std::to_string(settings_.port) + "/%2F";
  for (const auto& segment : folder_) url += "/" + escape_url_segment(segment);
  return url + "/";
}

// Left unescaped because it goes into a raw command, not a URL. Being absolute, it does not depend
// on the folder the connection is in: "/a/b/name", or "/name" at the root.
std::string FtpClient::remote_path(const std::string& name) const {
  std::string path;
  for (const auto& segment : folder_) path += "/" + segment;
  return path + "/" + name;
}

std::string FtpClient::current_dir() const {
  std::string path;
  for (const auto& segment : folder_) path += "/" + segment;
  return path.empty() ? "/" : path;
}

void FtpClient::connect() {
  session_.disconnect();
  folder_.clear();
  prepare(folder_url());
  // With no body wanted, libcurl logs in and enters the folder but requests no listing.
  curl_easy_setopt(session_.handle(), CURLOPT_NOBODY, 1L);
  session_.perform(describe("login"));
}

void FtpClient::close() {
  session_.disconnect();
  folder_.clear();
}

void FtpClient::change_dir(const std::string& path) {
  check_path(path);
  // The new path is built in a copy, so folder_ is untouched while the text is being split.
  std::vector<std::string> target = path.starts_with("/") ? std::vector<std::string>{} : folder_;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string segment = path.substr(start, end - start);
    // From folder a, "b//./c" gives a, b, c, and "/" alone gives the root. Only "/" splits here; a
    // "\" stays inside its segment and is escaped in the URL.
    if (!segment.empty() && segment != ".") target.push_back(std::move(segment));
    start = end + 1;
  }
  // folder_url() and current_dir() read folder_, so the new value has to be in place for the
  // attempt. The swap leaves the old one in target, and the catch block puts it back when the
  // server refuses the folder.
  std::swap(folder_, target);
  try {
    prepare(folder_url());
    curl_easy_setopt(session_.handle(), CURLOPT_NOBODY, 1L);
    session_.perform(describe("change to folder " + current_dir()));
  } catch (...) {
    std::swap(folder_, target);
    throw;
  }
}

std::vector<std::string> FtpClient::list_names() {
  std::string text;
  prepare(folder_url());
  CURL* h = session_.handle();
  // Asks for bare names (NLST) rather than a long listing whose layout differs between servers.
  curl_easy_setopt(h, CURLOPT_DIRLISTONLY, 1L);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &append_text);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &text);
  session_.perform(describe("list of " + current_dir()));

  std::vector<std::string> names;
  size_t start = 0;
  // Takes CR LF and plain LF line ends, and a last line without any: "a\r\nb" gives "a" and "b".
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) names.push_back(std::move(line));
    start = end + 1;
  }
  return names;
}

void FtpClient::run_commands(const std::vector<std::string>& commands, std::string* replies,
                             const std::string& what) {
  // libcurl keeps only a pointer to the list, so it must live until perform() returns. The
  // commands run in order ahead of the folder change, and an error reply to one fails the transfer
  // and leaves the rest unsent.
  CurlList list(commands);
  prepare(folder_url());
  CURL* h = session_.handle();
  curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  curl_easy_setopt(h, CURLOPT_QUOTE, list.get());
  if (replies != nullptr) {
    // The header callback gets the control replies of the whole transfer, login included on a new
    // connection, so callers have to search for theirs.
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &append_text);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, replies);
  }
  session_.perform(describe(what));
}

std::int64_t FtpClient::size(const std::string& name) {
  check_name(name);
  std::string replies;
  // The type is set first because a size can depend on it, and some servers refuse SIZE in ASCII
  // mode.
  run_commands({"TYPE I", "SIZE " + remote_path(name)}, &replies, "size of " + name);
  // The last control reply that begins with "213 " answers SIZE.
  std::string line;
  size_t start = 0;
  while (start < replies.size()) {
    size_t end = replies.find('\n', start);
    if (end == std::string::npos) end = replies.size();
    if (replies.compare(start, 4, "213 ") == 0) line = replies.substr(start + 4, end - start - 4);
    start = end + 1;
  }
  char* stop = nullptr;
  // "213 1048576\r" leaves "1048576\r" in line, and strtoll() stops at the CR. If stop has not
  // moved, there were no digits.
  const long long value = strtoll(line.c_str(), &stop, 10);
  if (line.empty() || stop == line.c_str() || value < 0)
    throw NetError(NetErrorCode::protocol, describe("size of " + name) + ": no size in the reply");
  return value;
}

void FtpClient::get(const std::string& name, const std::filesystem::path& local,
                    const Progress& progress, std::int64_t expected_size) {
  check_name(name);
  // Created before the transfer, so an unwritable folder fails before the server is asked. If
  // perform() throws, the destructor drops the partial file and an existing local file keeps its
  // content.
  TempFile file(local);
  prepare(folder_url() + escape_url_segment(name));
  CURL* h = session_.handle();
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &write_file);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, file.get());
  session_.set_progress(progress, false, expected_size);
  session_.perform(describe("download of " + name));
  // Must come before the size query below, which reads the file under its final name.
  file.keep();
  if (progress) {
    std::error_code ec;
    const auto size = static_cast<std::int64_t>(std::filesystem::file_size(local, ec));
    // The transfer can end without a callback at the full count; this adds the closing report
    // unless that count was already given.
    if (!ec && size > session_.reported()) progress(size, size);
  }
}

void FtpClient::put(const std::filesystem::path& local, const std::string& name,
                    const Progress& progress) {
  check_name(name);
  File file(fopen(local.c_str(), "rb"));
  if (!file) local_error("cannot open", local);
  std::error_code ec;
  const auto size = static_cast<std::int64_t>(std::filesystem::file_size(local, ec));
  if (ec) {
    errno = ec.value();
    local_error("cannot read", local);
  }
  // "*": a server without ALLO still takes the upload.
  CurlList announce({"*ALLO " + std::to_string(size)});
  prepare(folder_url() + escape_url_segment(name));
  CURL* h = session_.handle();
  curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(h, CURLOPT_READFUNCTION, &read_file);
  curl_easy_setopt(h, CURLOPT_READDATA, file.get());
  // libcurl also compares this with the bytes sent and fails the upload if the file turns out
  // shorter.
  curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
  curl_easy_setopt(h, CURLOPT_QUOTE, announce.get());
  session_.set_progress(progress, true, size);
  try {
    session_.perform(describe("upload of " + name));
  } catch (const NetError& e) {
    // A read error stops the transfer the way a cancel does.
    if (e.code() == NetErrorCode::cancelled && ferror(file.get())) local_error("cannot read", local);
    throw;
  }
  if (progress && size > session_.reported()) progress(size, size);
}

void FtpClient::remove(const std::string& name) {
  check_name(name);
  run_commands({"DELE " + remote_path(name)}, nullptr, "deletion of " + name);
}

void FtpClient::rename(const std::string& from, const std::string& to) {
  check_name(from);
  check_name(to);
  // RNTO has to follow RNFR directly on the same connection, so both go in one list.
  run_commands({"RNFR " + remote_path(from), "RNTO " + remote_path(to)}, nullptr,
               "renaming of " + from);
}

}  // namespace net
