/*
 * Runs one libcurl transfer at a time and turns its outcome into a NetError or a normal return.
 * Callers set options on the easy handle and then call perform, which drives the handle through a
 * multi handle that keeps connections open between transfers. During the transfer libcurl calls
 * back into on_transfer, which watches for silence, cancel and progress and can stop it. What
 * on_transfer notes in the session's fields decides afterwards which error perform throws. reset
 * clears the options for the next request, while disconnect also drops the connections.
 */
#include "platform/net/CurlSession.h"

#include <curl/curl.h>

#include <filesystem>
#include <mutex>

#include "platform/net/NetError.h"

namespace net {
namespace {

// If the initialisation throws, call_once leaves the flag unset, so the next session tries again.
void global_init() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
      throw NetError(NetErrorCode::protocol, "libcurl could not be initialised");
  });
}

// libcurl is a C library and takes a plain function, so the session travels as the data pointer
// that perform sets.
int progress_trampoline(void* self, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal,
                        curl_off_t ulnow) {
  return static_cast<CurlSession*>(self)->on_transfer(dltotal, dlnow, ultotal, ulnow);
}

// Sorts libcurl's results into the kinds a caller can react to; those not listed count as protocol
// errors. An abort by the callback also lands there, and perform replaces it with timeout or
// cancelled.
NetErrorCode classify(CURLcode result) {
  switch (result) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
      return NetErrorCode::connect;
    case CURLE_OPERATION_TIMEDOUT:
      return NetErrorCode::timeout;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_CRL_BADFILE:
      return NetErrorCode::tls;
    case CURLE_LOGIN_DENIED:
      return NetErrorCode::login;
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_FTP_COULDNT_RETR_FILE:
    case CURLE_QUOTE_ERROR:
    case CURLE_UPLOAD_FAILED:
    case CURLE_REMOTE_FILE_NOT_FOUND:
    case CURLE_REMOTE_DISK_FULL:
    case CURLE_REMOTE_FILE_EXISTS:
    case CURLE_HTTP_RETURNED_ERROR:
      return NetErrorCode::refused;
    case CURLE_READ_ERROR:
    case CURLE_WRITE_ERROR:
    case CURLE_FILE_COULDNT_READ_FILE:
      return NetErrorCode::local_file;
    default:
      return NetErrorCode::protocol;
  }
}

// The system store as libcurl was built to find it, so that a certificate
// file of our own adds to it instead of replacing it.
std::string system_ca_path(CURL* handle) {
  char* path = nullptr;
  if (curl_easy_getinfo(handle, CURLINFO_CAPATH, &path) == CURLE_OK && path != nullptr)
    return path;
  // The error_code form keeps a failing lookup from throwing; it then counts as no directory.
  std::error_code ec;
  return std::filesystem::is_directory("/etc/ssl/certs", ec) ? "/etc/ssl/certs" : "";
}

// The longest wait between two turns of libcurl. libcurl of this generation
// sets itself no timer when it is to connect the passive data connection of
// FTP: left to its own wait, each such transfer would idle for a second.
constexpr long kLongestWaitMs = 10;

// Runs the one transfer on the handle through the multi handle, which keeps
// the connections for the next one; answers its result.
CURLcode run(CURLM* multi, CURL* handle) {
  CURLMcode added = curl_multi_add_handle(multi, handle);
  if (added != CURLM_OK) throw NetError(NetErrorCode::protocol, curl_multi_strerror(added));
  CURLcode result = CURLE_OK;
  bool finished = false;
  CURLMcode status = CURLM_OK;
  while (!finished && status == CURLM_OK) {
    int running = 0;
    status = curl_multi_perform(multi, &running);
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
      // Only the end of this very transfer counts; other messages are passed over.
      if (message->msg != CURLMSG_DONE || message->easy_handle != handle) continue;
      // Copied at once, because the message is no longer valid after the handle is removed.
      result = message->data.result;
      finished = true;
    }
    if (finished || status != CURLM_OK) break;
    long wait = -1;
    curl_multi_timeout(multi, &wait);
    // A negative wait means libcurl has no timer set. Both -1 and 1000 become 10 ms, while 3 stays
    // 3. Activity on a socket ends the poll earlier.
    if (wait < 0 || wait > kLongestWaitMs) wait = kLongestWaitMs;
    status = curl_multi_poll(multi, nullptr, 0, static_cast<int>(wait), nullptr);
  }
  // Done on failure too, before the throw, so that the handle can be added again for the next
  // transfer.
  curl_multi_remove_handle(multi, handle);
  if (status != CURLM_OK) throw NetError(NetErrorCode::protocol, curl_multi_strerror(status));
  return result;
}

CURLM* new_multi() {
  CURLM* multi = curl_multi_init();
  if (multi == nullptr) throw NetError(NetErrorCode::protocol, "libcurl multi handle could not be made");
  return multi;
}

}  // namespace

CurlList::CurlList(const std::vector<std::string>& lines) {
  for (const auto& line : lines) append(line);
}

void CurlList::append(const std::string& line) {
  curl_slist* grown = curl_slist_append(list_.get(), line.c_str());
  if (grown == nullptr) throw std::bad_alloc();
  // Appending to a non-empty list returns the same head, so reset without release would free the
  // list just grown. When the append fails, list_ still owns the old lines.
  list_.release();
  list_.reset(grown);
}

void CurlList::Free::operator()(curl_slist* list) const { curl_slist_free_all(list); }

void CurlSession::Cleanup::operator()(CURL* handle) const { curl_easy_cleanup(handle); }

void CurlSession::MultiCleanup::operator()(CURLM* multi) const { curl_multi_cleanup(multi); }

CurlSession::CurlSession() {
  // Must come before any other libcurl call of the session.
  global_init();
  multi_.reset(new_multi());
  handle_.reset(curl_easy_init());
  if (!handle_) throw NetError(NetErrorCode::protocol, "libcurl handle could not be made");
  reset();
}

CurlSession::~CurlSession() = default;

// Takes the handle back to libcurl's defaults, so options such as the TLS ones must be set again.
// The timeouts are kept in fields that this leaves alone, and open connections stay with the multi
// handle.
void CurlSession::reset() {
  curl_easy_reset(handle());
  // Stops libcurl from using signals, which matters in a program with threads; curl_easy_reset
  // clears it, hence set again each time.
  curl_easy_setopt(handle(), CURLOPT_NOSIGNAL, 1L);
  progress_ = nullptr;
  upload_ = false;
  total_hint_ = 0;
}

// The kept connections belong to the multi handle, so replacing it closes them. The easy handle is
// new as well, and its options are lost as after reset.
void CurlSession::disconnect() {
  handle_.reset();
  multi_.reset(new_multi());
  handle_.reset(curl_easy_init());
  if (!handle_) throw NetError(NetErrorCode::protocol, "libcurl handle could not be made");
  reset();
}

void CurlSession::set_tls(const TlsSettings& tls) {
  CURL* h = handle();
  if (!tls.verify_peer) {
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 0L);
    return;
  }
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  // The value 2 demands that the certificate matches the host name.
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!tls.ca_file.empty()) {
    std::string system = system_ca_path(h);
    curl_easy_setopt(h, CURLOPT_CAINFO, tls.ca_file.c_str());
    if (!system.empty()) curl_easy_setopt(h, CURLOPT_CAPATH, system.c_str());
  }
}

void CurlSession::set_timeouts(Milliseconds connect, Milliseconds read) {
  connect_timeout_ = connect;
  read_timeout_ = read;
}

void CurlSession::set_progress(Progress progress, bool upload, std::int64_t total_hint) {
  progress_ = std::move(progress);
  upload_ = upload;
  total_hint_ = total_hint;
}

// Called by libcurl during the transfer; a result other than 0 stops it with
// CURLE_ABORTED_BY_CALLBACK. Silence is measured from the last change of the byte count: with a
// read timeout of 30000 ms, a count standing at 4096 for longer than that sets timed_out_. A
// timeout of 0 turns this check off.
int CurlSession::on_transfer(std::int64_t dltotal, std::int64_t dlnow, std::int64_t ultotal,
                             std::int64_t ulnow) {
  if (cancel_requested_) return 1;
  const auto now = std::chrono::steady_clock::now();
  const std::int64_t bytes = dlnow + ulnow;
  if (bytes != last_bytes_) {
    last_bytes_ = bytes;
    last_change_ = now;
  } else if (read_timeout_.count() > 0 && now - last_change_ > read_timeout_) {
    timed_out_ = true;
    return 1;
  }
  if (progress_) {
    const std::int64_t done = upload_ ? ulnow : dlnow;
    std::int64_t total = upload_ ? ultotal : dltotal;
    // libcurl gives 0 while it does not know the size; the caller's hint then stands in.
    if (total <= 0) total = total_hint_;
    // Reports only growth, so repeated calls with the same count do not reach the caller.
    if (done > reported_) {
      reported_ = done;
      // An exception must not cross libcurl: it stops the transfer and is
      // rethrown once libcurl has returned.
      try {
        progress_(done, total);
      } catch (...) {
        progress_error_ = std::current_exception();
        return 1;
      }
    }
  }
  // Read again because the progress callback may itself have asked to cancel.
  return cancel_requested_ ? 1 : 0;
}

void CurlSession::perform(const std::string& what) {
  CURL* h = handle();
  char error_text[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connect_timeout_.count()));
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &progress_trampoline);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, this);
  timed_out_ = false;
  progress_error_ = nullptr;
  cancel_requested_ = false;
  // No real count is -1, so the first callback registers as a change even at 0 bytes and starts
  // the silence clock there.
  last_bytes_ = -1;
  reported_ = -1;
  last_change_ = std::chrono::steady_clock::now();
  if (progress_) {
    reported_ = 0;
    // Comes after the cancel flag is cleared, so a cancel requested in this first report still
    // stops the transfer.
    progress_(0, total_hint_);
  }

  CURLcode result = CURLE_OK;
  try {
    result = run(multi_.get(), h);
  } catch (...) {
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
    throw;
  }
  // The buffer is on this function's stack while the handle lives on, so libcurl must not keep its
  // address.
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
  // Comes before the result is judged, so the caller gets its own exception and not a cancelled
  // error.
  if (progress_error_) std::rethrow_exception(progress_error_);
  if (result == CURLE_OK) return;

  NetErrorCode code = classify(result);
  // libcurl does not fill the buffer for every failure; the general text of the result code then
  // serves.
  std::string detail = error_text[0] != 0 ? error_text : curl_easy_strerror(result);
  if (result == CURLE_ABORTED_BY_CALLBACK) {
    if (timed_out_) {
      code = NetErrorCode::timeout;
      detail = "no answer within " + std::to_string(read_timeout_.count()) + " ms";
    } else {
      code = NetErrorCode::cancelled;
      detail = "cancelled";
    }
  }
  throw NetError(code, what + ": " + detail);
}

// Percent-encodes every byte outside the unreserved set of URLs, including '/', so the result
// stays one path segment. "a b/ü" in UTF-8 becomes "a%20b%2F%C3%BC". Text that is already encoded
// is encoded again, as '%' becomes "%25".
std::string escape_url_segment(std::string_view segment) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(segment.size());
  for (unsigned char c : segment) {
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                            (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
                            c == '~';
    if (unreserved) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // The byte is unsigned, so the shift gives 0 to 15: 0xC3 yields 'C' and then '3'.
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// True for bytes below the space, such as CR and LF, and for DEL. The unsigned type matters: as
// signed char, UTF-8 bytes from 0x80 up would be negative and count as control bytes. Empty text
// gives false.
bool has_control_bytes(std::string_view text) {
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

}  // namespace net
