/*
 * Turns signals into event-loop calls. The constructor opens a non-blocking socket pair, watches
 * its read end with a notifier and only then installs one handler per signal. The handler writes a
 * byte to the write end, and Drain reads back every pending byte and reports the count.
 * Process-wide tables indexed by signal number hold each signal's socket, immediate callback and
 * previous disposition.
 */
#include "SignalWatcher.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>

namespace {

// The socket each signal's handler writes to, plus one (0: not watched), so
// that the zero-initialised table needs no start-up code.
std::atomic<int> SWriteEndPlusOne[NSIG];
std::atomic<TSignalWatcher::TImmediate> SImmediate[NSIG];
struct sigaction SPrevious[NSIG];

extern "C" void OnWatchedSignal(int ASignal) {
  // write can change errno while the interrupted code may be relying on it, so the handler puts
  // errno back before returning.
  const int saved = errno;
  const int writeEnd = SWriteEndPlusOne[ASignal].load() - 1;
  const char byte = static_cast<char>(ASignal);
  if (const TSignalWatcher::TImmediate immediate = SImmediate[ASignal].load()) immediate(ASignal);
  if (writeEnd >= 0) {
    // The socket is non-blocking, so when its buffer is full this byte is lost rather than the
    // handler stalling, and Drain still fires for the bytes already queued.
    [[maybe_unused]] ssize_t written = ::write(writeEnd, &byte, 1);
  }
  errno = saved;
}

void CheckNotWatched(const std::vector<int>& ASignals, const std::string& AWhat) {
  for (int signal : ASignals) {
    if (signal <= 0 || signal >= NSIG) throw EOSError("Signal " + std::to_string(signal) + " cannot be watched");
    if (SWriteEndPlusOne[signal].load() != 0) throw EOSError(AWhat + " is already watched in this process");
  }
}

void InstallHandler(int ASignal, int AWriteEnd, TSignalWatcher::TImmediate AImmediate) {
  SImmediate[ASignal].store(AImmediate);
  SWriteEndPlusOne[ASignal].store(AWriteEnd + 1);
  struct sigaction action {};
  action.sa_handler = OnWatchedSignal;
  sigemptyset(&action.sa_mask);
  // Interrupted system calls resume instead of failing with EINTR.
  action.sa_flags = SA_RESTART;
  sigaction(ASignal, &action, &SPrevious[ASignal]);
}

void RestoreHandler(int ASignal) {
  sigaction(ASignal, &SPrevious[ASignal], nullptr);
  SWriteEndPlusOne[ASignal].store(0);
  SImmediate[ASignal].store(nullptr);
}

}  // namespace

TSignalWatcher::TSignalWatcher(const std::vector<int>& ASignals, const std::string& AWhat, THandler AOnSignals,
                               TImmediate AImmediate)
    : FSignals(ASignals), FOnSignals(std::move(AOnSignals)), FImmediate(AImmediate) {
  CheckNotWatched(FSignals, AWhat);
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, FSockets) != 0)
    throw EOSError::FromErrno(errno, "Cannot create the signal socket pair for " + AWhat);
  FNotifier = std::make_unique<QSocketNotifier>(FSockets[1], QSocketNotifier::Read);
  QObject::connect(FNotifier.get(), &QSocketNotifier::activated, [this] { Drain(); });
  // Handlers go in last, once the socket they write to exists.
  for (int signal : FSignals) InstallHandler(signal, FSockets[0], FImmediate);
}

TSignalWatcher::~TSignalWatcher() {
  // Handlers are removed before the sockets close, so no late signal writes to a closed or reused
  // descriptor.
  for (int signal : FSignals) RestoreHandler(signal);
  FNotifier.reset();
  CloseSockets();
}

void TSignalWatcher::CloseSockets() {
  for (int& fd : FSockets) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

void TSignalWatcher::Drain() {
  char bytes[16];
  int count = 0;
  // Reading until the non-blocking socket is empty means one call reports every byte queued so
  // far.
  for (ssize_t got; (got = ::read(FSockets[1], bytes, sizeof bytes)) > 0;) count += static_cast<int>(got);
  if (count > 0) FOnSignals(count);
}
