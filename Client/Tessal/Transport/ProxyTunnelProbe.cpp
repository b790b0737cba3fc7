/*
 * Raw socket checks for the HTTP transports. ProbeConnect tries a list of addresses,
 * SocketLooksClosed tests a kept socket without blocking, and ProbeProxyTunnel sends a CONNECT to
 * a proxy and parses the first line of its answer. Every wait goes through WaitFor, which polls in
 * 200 ms slices so that a process-wide abort ends it soon. A failure to resolve, connect, send or
 * read yields a default answer.
 */
#include "ProxyTunnelProbe.h"

#include <fcntl.h>
#include <netdb.h>
#include <openssl/evp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "HttpAbort.h"

namespace {

using Clock = std::chrono::steady_clock;

// Waits for AEvents in slices so that an abort is seen; false on time-out or abort.
bool WaitFor(int ASocket, short AEvents, int ATimeoutSeconds) {
  // A timeout of 0 or less becomes a one-day bound. POLLERR or POLLHUP also end the wait with
  // true, and the caller then meets the error itself.
  auto deadline = Clock::now() + std::chrono::seconds(ATimeoutSeconds > 0 ? ATimeoutSeconds : 3600 * 24);
  while (Clock::now() < deadline) {
    if (HttpRequestsAborted()) return false;
    pollfd p{ASocket, AEvents, 0};
    int rc = poll(&p, 1, 200);
    if (rc > 0) return true;
    if (rc < 0 && errno != EINTR) return false;
  }
  return false;
}

class TSocket {
public:
  explicit TSocket(int AFd) : FFd(AFd) {}
  ~TSocket() {
    if (FFd >= 0) close(FFd);
  }
  int Fd() const { return FFd; }

private:
  int FFd;
};

int ConnectOne(const addrinfo* AAddress, int ATimeoutSeconds, int& ASocket) {
  // ASocket is set before any failure return, so the caller closes it whatever the result. The
  // result is 0 or an errno value.
  ASocket = socket(AAddress->ai_family, AAddress->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, AAddress->ai_protocol);
  if (ASocket < 0) return errno;
  if (connect(ASocket, AAddress->ai_addr, AAddress->ai_addrlen) == 0) return 0;
  if (errno != EINPROGRESS) return errno;
  // The connect completes when the socket turns writable, and SO_ERROR then holds its outcome. An
  // abort reports ECONNABORTED and an expired wait reports ETIMEDOUT.
  if (!WaitFor(ASocket, POLLOUT, ATimeoutSeconds)) return HttpRequestsAborted() ? ECONNABORTED : ETIMEDOUT;
  int error = 0;
  socklen_t length = sizeof error;
  getsockopt(ASocket, SOL_SOCKET, SO_ERROR, &error, &length);
  return error;
}

std::string Base64(const std::string& AText) {
  // There is room for 4 characters per 3 input bytes plus the NUL that EVP_EncodeBlock writes: 7
  // bytes give 13, resized to 12.
  std::string out(4 * ((AText.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(AText.data()), static_cast<int>(AText.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

std::string HostText(const std::string& AHost) {
  // IPv6 literals get brackets: "::1" becomes "[::1]".
  return AHost.find(':') != std::string::npos ? "[" + AHost + "]" : AHost;
}

bool SendAll(int ASocket, const std::string& AData, int ATimeoutSeconds) {
  size_t sent = 0;
  while (sent < AData.size()) {
    if (!WaitFor(ASocket, POLLOUT, ATimeoutSeconds)) return false;
    // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE; after EAGAIN the loop just waits
    // again.
    ssize_t n = send(ASocket, AData.data() + sent, AData.size() - sent, MSG_NOSIGNAL);
    if (n <= 0 && errno != EAGAIN) return false;
    if (n > 0) sent += static_cast<size_t>(n);
  }
  return true;
}

// The status line of the proxy's answer.
std::string ReadStatusLine(int ASocket, int ATimeoutSeconds) {
  std::string data;
  char buffer[1024];
  while (data.find("\r\n") == std::string::npos && data.size() < 8192) {
    if (!WaitFor(ASocket, POLLIN, ATimeoutSeconds)) return {};
    ssize_t n = recv(ASocket, buffer, sizeof buffer, 0);
    if (n <= 0 && errno != EAGAIN) break;
    if (n > 0) data.append(buffer, static_cast<size_t>(n));
  }
  // Reading stops at CRLF, at 8192 bytes or when the peer closes. Bytes after the line are
  // dropped, and without a CRLF all the data read is returned.
  return data.substr(0, data.find("\r\n"));
}

}  // namespace

int ProbeConnect(const addrinfo* AAddresses, int ATimeoutSeconds) {
  // An empty list gives ECONNREFUSED; otherwise the result is the errno of the last address tried.
  // Each probe socket is closed again, also on success.
  int error = ECONNREFUSED;
  for (const addrinfo* address = AAddresses; address; address = address->ai_next) {
    int fd = -1;
    error = ConnectOne(address, ATimeoutSeconds, fd);
    TSocket closer(fd);
    if (error == 0) return 0;
  }
  return error;
}

bool SocketLooksClosed(int ASocket) {
  if (ASocket < 0) return true;
  pollfd p{ASocket, POLLIN, 0};
  if (poll(&p, 1, 0) <= 0) return false;
  char byte;
  // With no pending event the socket counts as open. A hang-up, an error, or end-of-file on the
  // peek counts as closed, while unread data counts as open.
  return (p.revents & (POLLERR | POLLHUP)) || recv(ASocket, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
}

TProxyTunnelAnswer ProbeProxyTunnel(const TProxyTunnelRequest& ARequest) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(ARequest.ProxyHost.c_str(), std::to_string(ARequest.ProxyPort).c_str(), &hints, &found) != 0)
    return {};
  int fd = -1;
  // Only the first resolved address is tried, with 30 s when no connect timeout is set.
  int error = ConnectOne(found, ARequest.ConnectTimeout > 0 ? ARequest.ConnectTimeout : 30, fd);
  freeaddrinfo(found);
  TSocket socket(fd);
  if (error != 0) return {};
  std::string target = HostText(ARequest.Host) + ":" + std::to_string(ARequest.Port);
  std::string request = "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n";
  if (ARequest.BasicAuth)
    request += "Proxy-Authorization: Basic " + Base64(ARequest.UserName + ":" + ARequest.Password) + "\r\n";
  request += "\r\n";
  // A proxy that accepts the connection and never answers is bounded too: the request gives up after a minute.
  int readTimeout = ARequest.ReadTimeout > 0 ? ARequest.ReadTimeout : 60;
  if (!SendAll(socket.Fd(), request, readTimeout)) return {};
  std::string line = ReadStatusLine(socket.Fd(), readTimeout);
  // "HTTP/1.x 407 Proxy Authentication Required"
  size_t code = line.find(' ');
  if (line.rfind("HTTP/", 0) != 0 || code == std::string::npos) return {};
  TProxyTunnelAnswer answer;
  // The status is atoi of the text after the first space, 0 when no digits follow; the reason is
  // everything after the second space.
  answer.Status = std::atoi(line.c_str() + code + 1);
  size_t reason = line.find(' ', code + 1);
  answer.Reason = reason == std::string::npos ? "" : line.substr(reason + 1);
  return answer;
}
