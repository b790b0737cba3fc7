#pragma once
// Socket probes of the built-in library: they find out what the socket
// library leaves unsaid (why a connect failed, whether a proxy accepts a tunnel).
// Every wait is bounded and ends on the process-wide abort.
#include <string>

struct addrinfo;

// 0 when a connect to one of AAddresses succeeds within ATimeoutSeconds, else the errno of the last failure.
int ProbeConnect(const addrinfo* AAddresses, int ATimeoutSeconds);
// True when the peer closed the idle keep-alive socket (or it is in error).
bool SocketLooksClosed(int ASocket);

struct TProxyTunnelRequest {
  std::string ProxyHost;
  int ProxyPort;
  std::string Host;
  int Port;
  std::string UserName;
  std::string Password;
  bool BasicAuth;
  int ConnectTimeout;  // seconds, 0: no limit
  int ReadTimeout;     // seconds, 0: no limit
};

struct TProxyTunnelAnswer {
  int Status = 0;  // 0: the proxy could not be asked (the request itself will report why)
  std::string Reason;
};

// Asks the proxy for a tunnel to Host:Port and closes it again.
TProxyTunnelAnswer ProbeProxyTunnel(const TProxyTunnelRequest& ARequest);
