/*
 * Asks the system for a TCP socket without connecting it to any peer.
 */
#include "app/session/tcpiptest_.h"

#include <sys/socket.h>
#include <unistd.h>

#include <netinet/in.h>

bool isTCPIP() {
  const int socket_fd = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (socket_fd < 0) return false;
  ::close(socket_fd);
  return true;
}
