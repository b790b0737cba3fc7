/*
 * Turns SIGINT into event-loop work. The constructor makes a nonblocking socket pair, watches its
 * read end with a QSocketNotifier and installs a handler that writes one byte per signal to the
 * other end. When the notifier fires, Drain empties the socket and calls the callback once per
 * byte. The pair and the previous disposition are process-wide statics, so only one watcher may
 * exist. The destructor restores the disposition before it closes the pair.
 */
#include "InterruptWatcher.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>

#include "AppExceptionHandler.h"

namespace {

int SInterruptPipe[2] = {-1, -1};  // [0] written by the handler, [1] read on the event loop
struct sigaction SPreviousAction;

extern "C" void OnInterruptSignal(int) {
  // errno is restored on exit so the interrupted code never sees the value the write left behind.
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] ssize_t written = ::write(SInterruptPipe[0], &byte, 1);
  errno = saved;
}

}  // namespace

TInterruptWatcher::TInterruptWatcher(std::function<void()> AOnInterrupt) : FOnInterrupt(std::move(AOnInterrupt)) {
  if (SInterruptPipe[0] >= 0) throw EOSError("Ctrl+C is already watched in this process");
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, SInterruptPipe) != 0)
    throw EOSError::FromErrno(errno, "Cannot create the interrupt socket pair");
  FNotifier = std::make_unique<QSocketNotifier>(SInterruptPipe[1], QSocketNotifier::Read);
  QObject::connect(FNotifier.get(), &QSocketNotifier::activated, [this] { Drain(); });
  struct sigaction action {};
  action.sa_handler = OnInterruptSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, &SPreviousAction);
}

TInterruptWatcher::~TInterruptWatcher() {
  sigaction(SIGINT, &SPreviousAction, nullptr);
  FNotifier.reset();
  for (int& fd : SInterruptPipe) {
    ::close(fd);
    fd = -1;
  }
}

void TInterruptWatcher::Drain() {
  char bytes[16];
  int count = 0;
  for (ssize_t got; (got = ::read(SInterruptPipe[1], bytes, sizeof bytes)) > 0;) count += static_cast<int>(got);
  // Each press counts: two quick presses mean "cancel" and then "leave".
  for (int i = 0; i < count; ++i) {
    try {
      FOnInterrupt();
    } catch (...) {
      HandleApplicationException();
    }
  }
}
