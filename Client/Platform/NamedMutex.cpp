/*
 * Implements a named cross-process mutex as a write lock on a lock file in the runtime folder.
 * CreateOwned opens or creates the file and tries a non-blocking open-file-description lock,
 * keeping the descriptor as the sign of ownership; Release and the destructor close it to drop the
 * lock. NamedMutexExists only probes the same file with F_OFD_GETLK and never locks.
 */
#include "NamedMutex.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "KsFolders.h"

namespace {

struct flock WholeFileWriteLock() {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  // l_start 0 with l_len 0 covers the whole file, however long it grows.
  lock.l_len = 0;
  lock.l_pid = 0;  // must be 0 for open-file-description locks
  return lock;
}

// A non-blocking lock refused because someone else holds it is reported as EAGAIN or EACCES; both
// mean contention, not failure.
bool IsContention(int error) { return error == EAGAIN || error == EACCES; }

}  // namespace

std::string NamedMutexLockPath(const std::string& name) {
  constexpr size_t kMaxFileName = 255;  // NAME_MAX
  const std::string prefix = "mutex-", suffix = ".lock";
  return GetRuntimeFolder() + "/" + prefix +
         BoundedFileNameComponent(name, kMaxFileName - prefix.size() - suffix.size()) + suffix;
}

TNamedMutex::TNamedMutex(std::string name) : FName(std::move(name)) {}

TNamedMutex::~TNamedMutex() { Release(); }

bool TNamedMutex::CreateOwned() {
  if (Owned()) return true;
  std::string path = NamedMutexLockPath(FName);
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) throw EOSError::FromErrno(errno, "Cannot open the lock file " + path);
  struct flock lock = WholeFileWriteLock();
  // Open-file-description locks conflict even between two descriptors of one process, so a second
  // TNamedMutex of the same name in this process gets false.
  if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) {
    FFd = fd;
    return true;
  }
  // errno is saved first because close may change it.
  int error = errno;
  ::close(fd);
  if (IsContention(error)) return false;
  throw EOSError::FromErrno(error, "Cannot lock " + path);
}

void TNamedMutex::Release() {
  if (!Owned()) return;
  // Closing the only descriptor of the open file description drops its lock.
  ::close(FFd);
  FFd = -1;
}

bool NamedMutexExists(const std::string& name) {
  std::string path;
  try {
    path = NamedMutexLockPath(name);
  } catch (const EOSError&) {
    return false;
  }
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct flock lock = WholeFileWriteLock();
  // GETLK sets l_type to F_UNLCK when the write lock could be placed, that is when nobody holds
  // it; a failed call also counts as not held.
  bool held = ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
  ::close(fd);
  return held;
}
