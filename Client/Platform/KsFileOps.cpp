/*
 * Wrappers over POSIX and std::filesystem calls for renaming, copying, permission bits, flushing
 * and file times, each turning a failure into EOSError with errno and the path. Times are
 * TDateTime values in local time, counting days from 1899-12-30 with the time of day as the
 * fraction; FileTimeToLocalDateTime and SetFileLastWriteTime convert in opposite directions
 * through UnixEpochDays and the local UTC offset. Only the last-write time is ever changed; the
 * access time is kept through UTIME_OMIT.
 */
#include "KsFileOps.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <set>

namespace {

constexpr double SecondsPerDay = 86400.0;
// Days from 1899-12-30 to 1970-01-01.
constexpr double UnixEpochDays = 25569.0;

mode_t ModeOf(const std::string& fileName) {
  struct stat st {};
  if (::stat(fileName.c_str(), &st) != 0) throw EOSError::FromErrno(errno, fileName);
  // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type bits, so
  // the value can go back to chmod.
  return st.st_mode & 07777;
}

void ChangeMode(const std::string& fileName, mode_t mode) {
  if (::chmod(fileName.c_str(), mode) != 0) throw EOSError::FromErrno(errno, fileName);
}

bool StartsLikeProgram(const std::string& fileName) {
  char head[4] = {};
  FILE* f = std::fopen(fileName.c_str(), "rbe");
  if (!f) throw EOSError::FromErrno(errno, fileName);
  size_t n = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  // An ELF file begins with 0x7F followed by "ELF"; a file shorter than two bytes is neither kind.
  bool elf = n == 4 && head[0] == 0x7F && head[1] == 'E' && head[2] == 'L' && head[3] == 'F';
  bool script = n >= 2 && head[0] == '#' && head[1] == '!';
  return elf || script;
}

// Seconds east of UTC for the local time at this UTC moment.
long UtcOffsetAt(time_t moment) {
  struct tm local {};
  localtime_r(&moment, &local);
  return local.tm_gmtoff;
}

}  // namespace

bool RenameFileNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // EINVAL or ENOSYS means the flag or the call itself is not supported; any other errno, EEXIST
  // included, is a real failure left in errno for the caller.
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without the no-replace flag: a hard link also refuses an existing target.
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  ::unlink(from.c_str());
  return true;
}

void CopyFileKeepMode(const std::string& from, const std::string& to, bool failIfExists) {
  auto options = failIfExists ? std::filesystem::copy_options::none : std::filesystem::copy_options::overwrite_existing;
  std::error_code ec;
  std::filesystem::copy_file(from, to, options, ec);
  if (ec) throw EOSError::FromErrno(ec.value(), "Cannot copy " + from + " to " + to);
  // copy_file keeps the mode only when it creates the target; an overwritten one keeps its own.
  ChangeMode(to, ModeOf(from));
}

void CopyFileMode(const std::string& source, const std::string& target) { ChangeMode(target, ModeOf(source)); }

bool DeleteFileNoRaise(const std::string& fileName) { return ::unlink(fileName.c_str()) == 0; }

void MakeFileWritable(const std::string& fileName) { ChangeMode(fileName, ModeOf(fileName) | S_IWUSR); }

bool MakeExecutableIfProgram(const std::string& fileName) {
  if (!StartsLikeProgram(fileName)) return false;
  mode_t mode = ModeOf(fileName);
  // Each execute bit follows its read bit: mode 0640 gains 0110 and becomes 0750.
  mode_t exec = ((mode & S_IRUSR) ? S_IXUSR : 0) | ((mode & S_IRGRP) ? S_IXGRP : 0) | ((mode & S_IROTH) ? S_IXOTH : 0);
  ChangeMode(fileName, mode | exec);
  return true;
}

TDateTime GetFileLastWriteTime(const std::string& fileName) {
  struct stat st {};
  if (::stat(fileName.c_str(), &st) != 0) throw EOSError::FromErrno(errno, fileName);
  return FileTimeToLocalDateTime(st.st_mtim);
}

TDateTime FileTimeToLocalDateTime(const struct timespec& fileTime) {
  // Integer division drops the sub-millisecond part first: tv_sec 1 and tv_nsec 999999999 give
  // 1999 ms.
  long long millis = static_cast<long long>(fileTime.tv_sec) * 1000 + fileTime.tv_nsec / 1000000;
  double localSeconds = static_cast<double>(millis) / 1000.0 + static_cast<double>(UtcOffsetAt(fileTime.tv_sec));
  // With a zero offset, tv_sec 0 gives 25569.0, and 43200 seconds later gives 25569.5, noon of
  // that day.
  return UnixEpochDays + localSeconds / SecondsPerDay;
}

void CopyFileLastWriteTime(const std::string& source, const std::string& target) {
  struct stat st {};
  if (::stat(source.c_str(), &st) != 0) throw EOSError::FromErrno(errno, source);
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1] = st.st_mtim;
  if (::utimensat(AT_FDCWD, target.c_str(), times, 0) != 0) throw EOSError::FromErrno(errno, target);
}

namespace {

void SyncPath(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) throw EOSError::FromErrno(errno, path);
  const int result = ::fsync(fd);
  // errno is saved before close, which could overwrite it.
  const int error = errno;
  ::close(fd);
  if (result != 0) throw EOSError::FromErrno(error, path);
}

}  // namespace

void SyncFile(const std::string& fileName) { SyncPath(fileName, O_RDONLY); }

void SyncFolder(const std::string& folder) { SyncPath(folder, O_RDONLY | O_DIRECTORY); }

void StartWriteback(const std::string& fileName) {
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  ::close(fd);
}

bool SyncFileSystemsOf(const std::vector<std::string>& paths) {
  // syncfs flushes a whole file system, so each device id is flushed once; insert(...).second is
  // false for a device already done.
  std::set<dev_t> synced;
  for (const std::string& path : paths) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    if (ok && synced.insert(st.st_dev).second) ok = ::syncfs(fd) == 0;
    ::close(fd);
    if (!ok) return false;
  }
  return true;
}

void SetFileLastWriteTime(const std::string& fileName, TDateTime localTime) {
  long long localMillis = std::llround((localTime - UnixEpochDays) * SecondsPerDay * 1000.0);
  // Floor division keeps the nanoseconds non-negative before 1970: -1500 ms gives -2 whole seconds
  // and 500 ms left over.
  long long wholeSeconds = localMillis / 1000 - (localMillis % 1000 < 0 ? 1 : 0);
  time_t localSeconds = static_cast<time_t>(wholeSeconds);
  // The offset of the local moment itself; across a DST change the guess is corrected once.
  time_t utc = localSeconds - UtcOffsetAt(localSeconds);
  // The first guess takes the offset at the local number read as UTC; the second takes it at that
  // guessed UTC moment, which matters near a DST change.
  utc = localSeconds - UtcOffsetAt(utc);
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = utc;
  times[1].tv_nsec = static_cast<long>((localMillis - wholeSeconds * 1000) * 1000000);
  if (::utimensat(AT_FDCWD, fileName.c_str(), times, 0) != 0) throw EOSError::FromErrno(errno, fileName);
}
