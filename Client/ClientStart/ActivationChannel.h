#pragma once
// The activation message between instances of one installation instance: a
// local socket in the runtime folder named after the instance guard. The
// running instance listens; a second start connects, sends the request and
// ends, and the running instance comes to the front.
#include <functional>
#include <memory>
#include <string>

class QLocalServer;

// The socket that stands for the guard's activation message.
std::string ActivationSocketPath(const std::string& AGuardName);

class TActivationListener {
public:
  // Starts listening under the guard's name. When a live instance already
  // listens there it stays the receiver and this object does not listen; a
  // socket left behind by an instance that died is replaced.
  explicit TActivationListener(const std::string& AGuardName);
  ~TActivationListener();
  TActivationListener(const TActivationListener&) = delete;
  TActivationListener& operator=(const TActivationListener&) = delete;

  bool Listening() const;
  // What "come to the front" means; the shell sets it. Runs on the event loop.
  void SetHandler(std::function<void()> AHandler) { FHandler = std::move(AHandler); }

private:
  void AcceptConnections();
  void Activate();

  std::unique_ptr<QLocalServer> FServer;
  std::function<void()> FHandler;
};

// Sends the activation request to the instance listening under the guard's
// name; false when none listens.
bool SendActivation(const std::string& AGuardName);
