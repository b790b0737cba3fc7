/*
 * Binds a TCP socket to a kernel-chosen loopback port and reads that port back with getsockname.
 * listen is never called, so connections to the port are refused while the socket holds it. The
 * destructor closes the socket, which frees the port.
 */
#include "RefusedPort.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace kstest {

RefusedPort::RefusedPort() {
  FSocket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (FSocket < 0) throw std::runtime_error("socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // Port 0 in the address lets the kernel choose, and getsockname writes the chosen port back into
  // address.
  if (bind(FSocket, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      getsockname(FSocket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(FSocket);
    throw std::runtime_error("cannot bind a loopback port");
  }
  FPort = ntohs(address.sin_port);
}

RefusedPort::~RefusedPort() { close(FSocket); }

std::string RefusedPort::URL(const std::string& APath) const {
  return "http://127.0.0.1:" + std::to_string(FPort) + APath;
}

}  // namespace kstest
