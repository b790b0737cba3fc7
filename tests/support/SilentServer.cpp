#include "SilentServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace kstest {

// The kernel completes every handshake on the listening socket, so clients
// connect and send; nobody ever reads or writes an answer.
SilentServer::SilentServer() {
  FSocket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (FSocket < 0) throw std::runtime_error("socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(FSocket, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(FSocket, FMaxHeld) != 0 ||
      getsockname(FSocket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(FSocket);
    throw std::runtime_error("cannot listen on a loopback port");
  }
  FPort = ntohs(address.sin_port);
}

SilentServer::~SilentServer() {
  for (int i = 0; i < FConnections && i < FMaxHeld; ++i) close(FHeld[i]);
  close(FSocket);
}

std::string SilentServer::URL(const std::string& APath) const {
  return "http://127.0.0.1:" + std::to_string(FPort) + APath;
}

// Accepted connections are held open, never answered, until the server goes.
int SilentServer::Connections() {
  for (int fd; (fd = accept4(FSocket, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
    if (FConnections < FMaxHeld) FHeld[FConnections] = fd;
    else close(fd);
    ++FConnections;
  }
  return FConnections;
}

}  // namespace kstest
