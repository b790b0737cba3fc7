/*
 * Runs a test body in a forked child and returns the text the child writes back through a pipe.
 * When the process is root, the child first drops all groups and its group and user id to
 * NobodyId. GiveToUnprivileged hands a path to that same id, so the body can reach files the test
 * prepared for it.
 */
#include "Unprivileged.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <exception>
#include <stdexcept>

namespace kstest {

namespace {

constexpr uid_t NobodyId = 65534;

void DropPrivileges() {
  if (::geteuid() != 0) return;
  // Groups are cleared and the group id is set before the user id, because once the user id is
  // dropped these calls are no longer allowed; any failure exits with 3, which the parent reports
  // as a failed child.
  if (::setgroups(0, nullptr) != 0 || ::setgid(NobodyId) != 0 || ::setuid(NobodyId) != 0) ::_exit(3);
}

void WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    // An error or a zero-length write ends the loop, and the parent receives what was written so
    // far.
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  return text;
}

}  // namespace

std::string RunUnprivileged(const std::function<std::string()>& body) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    ::close(pipeFds[0]);
    DropPrivileges();
    std::string result;
    try {
      result = body();
    } catch (const std::exception& e) {
      result = std::string("exception: ") + e.what();
    }
    WriteAll(pipeFds[1], result);
    ::_exit(0);  // no destructors of the parent's objects run twice
  }
  ::close(pipeFds[1]);
  // Reading ends at end of file, which arrives only after every write end is closed; that is why
  // the parent closes pipeFds[1] first. Reading before waitpid keeps a child blocked on a full
  // pipe from waiting forever.
  std::string result = ReadAll(pipeFds[0]);
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed with status " + std::to_string(status);
  return result;
}

void GiveToUnprivileged(const std::filesystem::path& path) {
  if (::geteuid() != 0) return;
  if (::chown(path.c_str(), NobodyId, NobodyId) != 0) throw std::runtime_error("chown failed: " + path.string());
}

}  // namespace kstest
