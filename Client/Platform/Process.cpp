/*
 * Wraps process control for the client. StartProgram launches through QProcess::startDetached,
 * WaitForProcess waits on a pidfd that becomes readable when the process ends, and ProcessExists
 * combines a signal-0 probe with the state letter read from /proc. The helpers in the anonymous
 * namespace serve the last two.
 */
#include "Process.h"
#include "ScopeGuard.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QProcess>
#include <QStringList>
#include <cerrno>
#include <chrono>
#include <fstream>

namespace {

// pidfd_open is reached through syscall; a negative result leaves the reason in errno.
int OpenPidFd(int64_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0)); }

// The state letter of /proc/<pid>/stat ("Z" for a zombie); "" when gone.
std::string ProcessState(int64_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return {};
  // The process name in parentheses may itself hold ')' or spaces, so the state is found two
  // characters after the last ')', as in "123 (name) S ...".
  size_t close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() ? std::string() : line.substr(close + 2, 1);
}

// poll with the remaining time, restarted after signals.
bool PollUntilReadable(int fd, int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  // With a negative timeout the deadline goes unused and poll gets -1, waiting without limit.
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int wait = -1;
    if (timeoutMs >= 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      // Example: 500 ms asked and a signal after 180 ms restarts poll with about 320 ms; a
      // deadline already passed gives 0, one last check without waiting.
      wait = static_cast<int>(std::max<long long>(left, 0));
    }
    struct pollfd p {fd, POLLIN, 0};
    int n = ::poll(&p, 1, wait);
    if (n > 0) return true;
    if (n == 0) return false;
    if (errno != EINTR) throw EOSError::FromErrno(errno, "Cannot wait for the process");
  }
}

}  // namespace

int64_t StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& workingDirectory) {
  QStringList args;
  for (const std::string& a : arguments) args << QString::fromStdString(a);
  qint64 pid = 0;
  if (!QProcess::startDetached(QString::fromStdString(program), args, QString::fromStdString(workingDirectory), &pid))
    throw EOSError("Cannot start the program " + program, ENOENT);
  return pid;
}

bool WaitForProcess(int64_t pid, int timeoutMs) {
  if (pid <= 0) return true;
  int fd = OpenPidFd(pid);
  if (fd < 0) {
    // ESRCH means there is no such process, which the contract counts as ended.
    if (errno == ESRCH) return true;
    throw EOSError::FromErrno(errno, "Cannot open the process " + std::to_string(pid));
  }
  TScopeExit closeFd([fd] { ::close(fd); });
  return PollUntilReadable(fd, timeoutMs);
}

bool ProcessExists(int64_t pid) {
  if (pid <= 0) return false;
  // Only ESRCH rules the process out here; EPERM, for another user's process, still goes on to the
  // /proc check.
  if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return false;
  std::string state = ProcessState(pid);
  // Z is a zombie and X a dead task; an empty state means the stat file could not be read.
  return !state.empty() && state != "Z" && state != "X";
}

int64_t CurrentProcessId() { return ::getpid(); }
