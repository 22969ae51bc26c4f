#pragma once

#include <string>

#include "platform/net/CurlSession.h"
#include "platform/net/TlsSettings.h"

namespace net {

struct HttpsOptions {
  Milliseconds connect_timeout{2000};
  Milliseconds read_timeout{50000};  // zero waits without limit
  TlsSettings tls;
};

struct HttpReply {
  long status = 0;
  std::string body;
};

// POST with an empty body. Any HTTP status is returned as it came; no
// connection, a time-out or a TLS failure throw NetError. Bytes a URL cannot
// hold (blanks, "#", control bytes, bytes from 0x80 on) are percent-encoded on
// the way; "%" escapes already in the URL stay as they are.
HttpReply https_post(const std::string& url, const HttpsOptions& options);

}  // namespace net
