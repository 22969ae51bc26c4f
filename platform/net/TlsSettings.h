#pragma once

#include <string>

namespace net {

// How a peer's certificate is checked. By default it must chain to the system
// store or to the certificates in ca_file, and name the host; switching the
// check off is an explicit choice.
struct TlsSettings {
  bool verify_peer = true;
  std::string ca_file;  // PEM file trusted in addition to the system store
};

}  // namespace net
