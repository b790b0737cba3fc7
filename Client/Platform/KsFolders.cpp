#include "KsFolders.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QStandardPaths>
#include <cerrno>
#include <cstdlib>
#include <algorithm>
#include <filesystem>

#include "KsText.h"

namespace {

std::string StripTrailingSeparator(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Creates the folder with its parents; EOSError when that fails.
std::string EnsureFolder(const std::string& path, const char* what) {
  if (path.empty()) throw EOSError(std::string("The ") + what + " folder cannot be determined", ENOENT);
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  if (ec) throw EOSError::FromErrno(ec.value(), std::string("Cannot create the ") + what + " folder " + path);
  return StripTrailingSeparator(path);
}

std::string StandardFolder(QStandardPaths::StandardLocation location) {
  return QStandardPaths::writableLocation(location).toStdString();
}

// Without XDG_RUNTIME_DIR: a folder of this user only, under the temporary
// folder; one that another user owns or others may enter is not used.
std::string PrivateRuntimeFallback() {
  std::string path = GetTempFolder() + "/ks-runtime-" + std::to_string(::getuid());
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
    throw EOSError::FromErrno(errno, "Cannot create the runtime folder " + path);
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) throw EOSError::FromErrno(errno, "Cannot use the runtime folder " + path);
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0)
    throw EOSError("The runtime folder " + path + " is not private to this user", EACCES);
  return path;
}

bool IsSafeFileNameByte(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
         c == '_';
}

}  // namespace

std::string GetRoamingAppDataFolder() {
  return EnsureFolder(StandardFolder(QStandardPaths::GenericDataLocation), "application-data");
}

std::string GetTempFolder() { return StripTrailingSeparator(QDir::tempPath().toStdString()); }

std::string GetUserCacheFolder() {
  return EnsureFolder(StandardFolder(QStandardPaths::GenericCacheLocation), "cache");
}

std::string GetRuntimeFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime) return EnsureFolder(runtime, "runtime");
  return PrivateRuntimeFallback();
}

std::string EscapeFileNameComponent(const std::string& name) {
  static const char Hex[] = "0123456789ABCDEF";
  std::string result;
  for (unsigned char c : name) {
    if (IsSafeFileNameByte(c) && !(c == '.' && result.empty())) {
      result += static_cast<char>(c);
    } else {
      result += '%';
      result += Hex[c >> 4];
      result += Hex[c & 0xF];
    }
  }
  return result;
}

std::string BoundedFileNameComponent(const std::string& name, size_t maxLength) {
  std::string escaped = EscapeFileNameComponent(name);
  if (escaped.size() <= maxLength) return escaped;
  const QByteArray digest =
      QCryptographicHash::hash(QByteArray::fromStdString(name), QCryptographicHash::Sha1).toHex();
  // "~" never comes out of the escaping, so a shortened name meets no plain one.
  const std::string tail = "~" + digest.toStdString();
  return escaped.substr(0, maxLength > tail.size() ? maxLength - tail.size() : 0) + tail;
}

std::string FindFileNoCase(const std::string& folder, const std::string& name) {
  // Several names may differ only in case; take the least so the choice is stable.
  std::vector<std::string> found = FindFilesNoCase(folder, name);
  return found.empty() ? std::string() : found.front();
}

std::vector<std::string> FindFilesNoCase(const std::string& folder, const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos) return {};
  std::filesystem::path exact = std::filesystem::path(folder) / name;
  std::error_code ec;
  if (std::filesystem::exists(std::filesystem::symlink_status(exact, ec))) return {exact.string()};
  // An update asks for every new file of a folder that it fills: the names
  // are compared as they come from the directory, without a path object each.
  std::vector<std::string> found;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return found;
  std::string prefix = StripTrailingSeparator(folder);
  if (prefix.back() != '/') prefix += '/';
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view entryName(entry->d_name);
    if (entryName == "." || entryName == "..") continue;
    if (SameText(entryName, name)) found.push_back(prefix + std::string(entryName));
  }
  ::closedir(dir);
  std::sort(found.begin(), found.end());
  return found;
}

std::string ExeFileName() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) throw EOSError::FromErrno(ec.value(), "Cannot determine the program file");
  return exe.string();
}
