#pragma once
// The server's CORBA side: the objects "SessionProvider", "DataSetProvider"
// and "TransactEngine" (Bridge/Durnex/Durnex.idl) on a loopback port of
// their own, reached as corbaloc:iiop:1.2@127.0.0.1:<port>/<name>. They run
// the same calls as the HTTP envelope (ServerCalls) on omniORB's threads.
#include <memory>

#include "ServerCalls.h"

class TCorbaServer {
public:
  // Listens on 127.0.0.1:APort (0: a free port); std::runtime_error when it cannot.
  TCorbaServer(TServerContext& AServer, int APort);
  // Stops the listener and waits for the calls in progress.
  ~TCorbaServer();
  TCorbaServer(const TCorbaServer&) = delete;
  TCorbaServer& operator=(const TCorbaServer&) = delete;

  int Port() const { return FPort; }

private:
  struct TState;
  std::unique_ptr<TState> FState;
  int FPort = 0;
};
