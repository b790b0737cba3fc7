/*
 * Turns SIGTERM and SIGHUP into a call on the Qt event loop. The constructor creates a
 * non-blocking socket pair held in file-level statics, watches one end with a QSocketNotifier and
 * only then installs the handlers, keeping the previous ones. The handler writes one byte, and
 * Drain empties the socket and runs the callback once per wake-up. The destructor undoes these
 * steps in reverse order.
 */
#include "SessionEndWatcher.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>

#include "EventCallback.h"
#include "KsExceptions.h"

namespace {

constexpr int SWatchedSignals[] = {SIGTERM, SIGHUP};

int SSignalPipe[2] = {-1, -1};  // [0] written by the handler, [1] read by the event loop
struct sigaction SPrevious[sizeof(SWatchedSignals) / sizeof(SWatchedSignals[0])];

extern "C" void OnSessionSignal(int signalNumber) {
  // errno is saved and restored so that write does not change it for the code the signal
  // interrupted.
  const int saved = errno;
  const char byte = static_cast<char>(signalNumber);
  [[maybe_unused]] ssize_t written = ::write(SSignalPipe[0], &byte, 1);
  errno = saved;
}

void InstallHandlers() {
  struct sigaction action {};
  action.sa_handler = OnSessionSignal;
  sigemptyset(&action.sa_mask);
  // Calls interrupted by the signal are restarted instead of failing with EINTR.
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < std::size(SWatchedSignals); ++i) sigaction(SWatchedSignals[i], &action, &SPrevious[i]);
}

void RestoreHandlers() {
  for (size_t i = 0; i < std::size(SWatchedSignals); ++i) sigaction(SWatchedSignals[i], &SPrevious[i], nullptr);
}

void ClosePipe() {
  for (int& fd : SSignalPipe) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

}  // namespace

TSessionEndWatcher::TSessionEndWatcher(std::function<void()> AOnSessionEnd)
    : FOnSessionEnd(std::move(AOnSessionEnd)) {
  // A descriptor already open means another watcher owns the statics.
  if (SSignalPipe[0] >= 0) throw EOSError("The session end is already watched in this process");
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, SSignalPipe) != 0)
    throw EOSError::FromErrno(errno, "Cannot create the session-end socket pair");
  FNotifier = std::make_unique<QSocketNotifier>(SSignalPipe[1], QSocketNotifier::Read);
  QObject::connect(FNotifier.get(), &QSocketNotifier::activated, [this] { Drain(); });
  InstallHandlers();
}

TSessionEndWatcher::~TSessionEndWatcher() {
  // The handlers go first, so no signal writes to a descriptor after it is closed.
  RestoreHandlers();
  FNotifier.reset();
  ClosePipe();
}

void TSessionEndWatcher::Drain() {
  char bytes[16];
  bool signalled = false;
  while (::read(SSignalPipe[1], bytes, sizeof bytes) > 0) signalled = true;
  if (signalled) RunEventCallback(FOnSessionEnd);
}
