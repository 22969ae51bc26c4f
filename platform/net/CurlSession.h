#pragma once
// One libcurl easy handle with what every protocol here needs around it:
// TLS checks, connect and read time-outs, progress, cancel, errors.

#include <atomic>
#include <exception>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/TlsSettings.h"

typedef void CURL;
typedef void CURLM;
struct curl_slist;

namespace net {

// Bytes moved so far and the total when known (0 when not).
using Progress = std::function<void(std::int64_t done, std::int64_t total)>;

using Milliseconds = std::chrono::milliseconds;

// A list of text lines handed to libcurl (headers, commands, recipients).
class CurlList {
 public:
  CurlList() = default;
  explicit CurlList(const std::vector<std::string>& lines);
  CurlList(CurlList&&) noexcept = default;
  CurlList& operator=(CurlList&&) noexcept = default;
  void append(const std::string& line);
  curl_slist* get() const { return list_.get(); }

 private:
  struct Free { void operator()(curl_slist* list) const; };
  std::unique_ptr<curl_slist, Free> list_;
};

class CurlSession {
 public:
  CurlSession();
  ~CurlSession();
  CurlSession(const CurlSession&) = delete;
  CurlSession& operator=(const CurlSession&) = delete;

  CURL* handle() const { return handle_.get(); }

  // Clears the options of the last transfer; an open connection stays.
  void reset();
  // Drops open connections too.
  void disconnect();

  void set_tls(const TlsSettings& tls);
  // A read time-out of zero waits without limit.
  void set_timeouts(Milliseconds connect, Milliseconds read);
  // total_hint stands in for the total while the peer has not told it.
  void set_progress(Progress progress, bool upload, std::int64_t total_hint);

  // The furthest byte count reported to the progress of the last transfer.
  std::int64_t reported() const { return reported_; }

  // Runs the transfer set up on the handle. `what` names it in errors.
  void perform(const std::string& what);

  // Breaks the running transfer off; it ends with NetErrorCode::cancelled.
  // Safe from a progress callback and from another thread.
  void cancel() { cancel_requested_ = true; }

  // Called by libcurl while the transfer runs; non-zero stops it.
  int on_transfer(std::int64_t dltotal, std::int64_t dlnow, std::int64_t ultotal,
                  std::int64_t ulnow);

 private:
  struct Cleanup { void operator()(CURL* handle) const; };
  struct MultiCleanup { void operator()(CURLM* multi) const; };
  // Runs the transfers and keeps the open connections between them.
  std::unique_ptr<CURLM, MultiCleanup> multi_;
  std::unique_ptr<CURL, Cleanup> handle_;

  Milliseconds connect_timeout_{0};
  Milliseconds read_timeout_{0};
  Progress progress_;
  bool upload_ = false;
  std::int64_t total_hint_ = 0;
  std::int64_t reported_ = -1;
  std::int64_t last_bytes_ = -1;
  std::chrono::steady_clock::time_point last_change_;
  bool timed_out_ = false;
  std::exception_ptr progress_error_;  // thrown by the progress callback
  std::atomic<bool> cancel_requested_{false};
};

// Percent-encodes everything but unreserved characters, for one URL path
// segment (so "/" and "\" inside a name travel as data).
std::string escape_url_segment(std::string_view segment);

// True when text holds a byte below 0x20 or DEL: such text must not reach a
// protocol line.
bool has_control_bytes(std::string_view text);

}  // namespace net
