#pragma once
// The plain-HTTP listener: cpp-httplib parses and answers requests, but a
// connection only takes a worker thread once its request head (and a small
// body) has fully arrived. Until then, and between the requests of a
// kept-alive connection, one event thread watches every connection:
//  - a request must arrive whole within RequestTimeout of its first byte (a
//    peer that trickles bytes does not restart the clock);
//  - an idle kept-alive connection is closed after KeepAlive;
//  - at most MaxConnections are open; further ones are answered 503 and closed.
// So slow or idle peers cost a little memory each, not a thread, and a normal
// client is answered by a free worker at once.
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

struct TGateLimits {
  size_t Workers = 16;
  std::chrono::milliseconds RequestTimeout{30000};
  std::chrono::milliseconds KeepAlive{5000};
  size_t MaxConnections = 1000;
};

// Tells the gate to close the connection once the current answer is sent (for
// a handler that refuses a request without reading its body).
void CloseConnectionAfterAnswer();

class TGatedServer : public httplib::Server {
public:
  explicit TGatedServer(TGateLimits ALimits);
  ~TGatedServer() override;

  // After bind_to_port: a backlog deep enough for a burst of connections.
  void WidenBacklog();
  // Closes every connection and waits for the workers; call after listen_after_bind returns.
  void StopGate();

  struct TConnection;

private:
  bool process_and_close_socket(socket_t ASocket) override;

  void GateLoop();
  void TakeArrivals();
  void Watch(std::unique_ptr<TConnection> AConnection);
  void OnReadable(int AFd);
  void CloseExpired();
  void Dispatch(std::unique_ptr<TConnection> AConnection);
  void WorkerLoop();
  void Serve(std::unique_ptr<TConnection> AConnection);
  void Hand(std::unique_ptr<TConnection> AConnection);

  const TGateLimits FLimits;
  int FEpoll = -1;
  int FWake = -1;
  std::atomic<bool> FStopping{false};
  std::atomic<size_t> FOpen{0};

  // Connections handed to the event thread (new or back from a worker).
  std::mutex FArrivalLock;
  std::vector<std::unique_ptr<TConnection>> FArrivals;
  // Owned by the event thread only.
  std::unordered_map<int, std::unique_ptr<TConnection>> FWatched;

  std::mutex FWorkLock;
  std::condition_variable FWorkReady;
  std::deque<std::unique_ptr<TConnection>> FReady;

  std::thread FGateThread;
  std::vector<std::thread> FWorkers;
};
