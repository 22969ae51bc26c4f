#pragma once

#include <stdexcept>
#include <string>

namespace net {

enum class NetErrorCode {
  connect,      // no connection (refused, unknown host, connect time-out)
  timeout,      // the peer went quiet for longer than the read time-out
  tls,          // handshake failed or the certificate was not trusted
  login,        // the account was refused
  refused,      // the server answered the command with an error
  cancelled,    // cancel() broke the transfer off
  bad_name,     // a name or path that would leave its folder, or holds control bytes
  bad_address,  // a mail address that cannot be sent safely
  local_file,   // a local file could not be read or written
  protocol,     // anything else the transfer library reported
};

// A failed network operation. The message names the operation and the peer
// (host and port, never a query or a password).
class NetError : public std::runtime_error {
 public:
  NetError(NetErrorCode code, const std::string& message)
      : std::runtime_error(message), code_(code) {}
  NetErrorCode code() const { return code_; }

 private:
  NetErrorCode code_;
};

}  // namespace net
