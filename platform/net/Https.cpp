/*
 * Sends one POST on a session of its own and collects status and body. The URL is used in two
 * forms: percent-encoded for the wire, and stripped of its private parts for error messages.
 */
#include "platform/net/Https.h"

#include <curl/curl.h>

#include "platform/net/NetError.h"

namespace net {
namespace {

std::string encode_unsafe_bytes(const std::string& url) {
  static const char hex[] = "0123456789ABCDEF";
  static const std::string unsafe = " \"#<>\\^`{|}";
  std::string out;
  for (unsigned char c : url) {
    // The unsigned loop variable keeps bytes from 0x80 on positive, so both hex lookups stay in
    // range: "ü" (C3 BC) becomes "%C3%BC".
    if (c < 0x21 || c >= 0x7F || unsafe.find(static_cast<char>(c)) != std::string::npos) {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// The URL without its query and user part: both may carry passwords and
// stay out of messages.
std::string without_secrets(const std::string& url) {
  std::string out = url.substr(0, url.find('?'));
  const size_t host = out.find("://");
  const size_t start = host == std::string::npos ? 0 : host + 3;
  const size_t at = out.find('@', start);
  if (at != std::string::npos && at < out.find('/', start)) out.erase(start, at + 1 - start);
  return out;
}

size_t append_body(char* data, size_t size, size_t count, void* body) {
  static_cast<std::string*>(body)->append(data, size * count);
  return size * count;
}

}  // namespace

HttpReply https_post(const std::string& url, const HttpsOptions& options) {
  CurlSession session;
  CURL* h = session.handle();
  const std::string encoded = encode_unsafe_bytes(url);
  HttpReply reply;
  // The bare "Expect:" stops libcurl from adding that header itself and waiting for an interim
  // reply.
  CurlList headers({"Accept: text/html, */*", "Expect:"});

  curl_easy_setopt(h, CURLOPT_URL, encoded.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_POST, 1L);
  // Without explicit empty data, libcurl would fetch the body from its read callback, by default
  // standard input.
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, "");
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, 0L);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &append_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &reply.body);
  session.set_tls(options.tls);
  session.set_timeouts(options.connect_timeout, options.read_timeout);
  session.perform("POST " + without_secrets(url));

  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &reply.status);
  return reply;
}

}  // namespace net
