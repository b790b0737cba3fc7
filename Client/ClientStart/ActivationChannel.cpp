/*
 * Passes a single-instance activation message over a local socket. TActivationListener probes the
 * socket path, removes a file left behind with no live listener, and listens with user-only
 * access. On each connection it reads the data and calls the handler when the request text
 * appears. SendActivation connects, writes the request and disconnects. Every connect or write
 * waits up to SConnectTimeoutMs, blocking the caller.
 */
#include "ActivationChannel.h"

#include <sys/un.h>

#include <QLocalServer>
#include <QLocalSocket>

#include "EventCallback.h"
#include "KsFolders.h"
#include "Utils.h"

namespace {

// The request a second start sends; a connection without it (a probe) does nothing.
const QByteArray SActivationRequest = "activate\n";
// In milliseconds; each connect or write wait can block the calling thread for up to one second.
constexpr int SConnectTimeoutMs = 1000;

QString SocketPath(const std::string& guardName) {
  return QString::fromStdString(ActivationSocketPath(guardName));
}

// The probe drops the connection at once, so a running listener sees a connection without the
// request and ignores it.
bool SomeoneListens(const QString& path) {
  QLocalSocket probe;
  probe.connectToServer(path);
  const bool connected = probe.waitForConnected(SConnectTimeoutMs);
  probe.abort();
  return connected;
}

}  // namespace

std::string ActivationSocketPath(const std::string& AGuardName) {
  // A local socket's whole path must fit in sockaddr_un::sun_path; Qt's
  // listener refuses a path that leaves fewer than two bytes free there.
  const std::string folder = GetRuntimeFolder() + "/activate-", suffix = ".sock";
  // On Linux sun_path is 108 bytes, leaving 106. If the folder and suffix take 40, the guard name
  // part is bounded to 66; when they use all of it, the bound is 0 instead of wrapping around.
  constexpr size_t kMaxPath = sizeof(sockaddr_un::sun_path) - 2;
  const size_t used = folder.size() + suffix.size();
  return folder + BoundedFileNameComponent(AGuardName, used < kMaxPath ? kMaxPath - used : 0) + suffix;
}

TActivationListener::TActivationListener(const std::string& AGuardName)
    : FServer(std::make_unique<QLocalServer>()) {
  const QString path = SocketPath(AGuardName);
  // Here a live instance owns the path; FServer never listens, so Listening returns false.
  if (SomeoneListens(path)) return;
  // This runs only after the probe found nobody, so the removed file can only be one left by an
  // instance that died.
  QLocalServer::removeServer(path);
  FServer->setSocketOptions(QLocalServer::UserAccessOption);
  if (!FServer->listen(path)) {
    LogRecord("Activation channel " + path.toStdString() + " unavailable: " +
              FServer->errorString().toStdString());
    return;
  }
  QObject::connect(FServer.get(), &QLocalServer::newConnection,
                   [this] { RunEventCallback([this] { AcceptConnections(); }); });
}

TActivationListener::~TActivationListener() = default;  // closing removes the socket file

bool TActivationListener::Listening() const { return FServer->isListening(); }

void TActivationListener::AcceptConnections() {
  // One newConnection signal can stand for several queued clients, so all of them are drained.
  while (QLocalSocket* socket = FServer->nextPendingConnection()) {
    QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
      RunEventCallback([this, socket] {
        // Data without the request is ignored, and the socket stays open until the peer
        // disconnects.
        if (!socket->readAll().contains(SActivationRequest)) return;
        // The sender is released before the handler runs, so a slow handler does not hold the
        // connection open.
        socket->disconnectFromServer();
        Activate();
      });
    });
  }
}

void TActivationListener::Activate() {
  // Without a handler set, a request is accepted but has no effect.
  if (FHandler) FHandler();
}

bool SendActivation(const std::string& AGuardName) {
  QLocalSocket socket;
  socket.connectToServer(SocketPath(AGuardName));
  if (!socket.waitForConnected(SConnectTimeoutMs)) return false;
  socket.write(SActivationRequest);
  // True only when the bytes were written within the timeout; it does not tell whether the handler
  // ran.
  const bool sent = socket.waitForBytesWritten(SConnectTimeoutMs);
  socket.disconnectFromServer();
  return sent;
}
