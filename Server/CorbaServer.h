#pragma once
// The server's CORBA side: the objects "SessionProvider", "DataSetProvider"
// and "TransactEngine" (Bridge/Durnex/Durnex.idl) on a loopback port of
// their own, reached as corbaloc:iiop:1.2@127.0.0.1:<port>/<name>, and over
// TLS on another as corbaloc:ssliop:1.2@127.0.0.1:<TLS port>/<name>. They run
// the same calls as the HTTP envelope (ServerCalls) on omniORB's threads.
#include <memory>
#include <string>

#include "ServerCalls.h"

// The loopback ports to serve on (-1: none, 0: a free one); TLS needs the
// certificate and key files.
struct TCorbaEndpoints {
  int Port = -1;
  int SslPort = -1;
  std::string TlsCert;
  std::string TlsKey;
};

class TCorbaServer {
public:
  // Listens on 127.0.0.1 at the ports given; std::runtime_error when it cannot.
  TCorbaServer(TServerContext& AServer, const TCorbaEndpoints& AEndpoints);
  // Stops the listener and waits for the calls in progress.
  ~TCorbaServer();
  TCorbaServer(const TCorbaServer&) = delete;
  TCorbaServer& operator=(const TCorbaServer&) = delete;

  int Port() const { return FPort; }
  int SslPort() const { return FSslPort; }

private:
  struct TState;
  std::unique_ptr<TState> FState;
  int FPort = 0;
  int FSslPort = 0;
};
