/*
 * Checks names that come from the server or a share before they are joined to the client folder.
 * CheckedRelativeName rejects such names and rebuilds the rest with "/" between its components.
 * ClientFilePath then resolves the result under the root and walks every folder on the way. Each
 * rejection goes through RaiseBadName, which logs the error and throws it.
 */
#include "ClientNameGuard.h"

#include <sys/stat.h>

#include "ClientFileNames.h"
#include "NError.h"
#include "NStringUtils.h"
#include "Utils.h"

namespace {

[[noreturn]] void RaiseBadName(const std::string& AName, const std::string& AWhy) {
  std::string shown;
  // Control characters become '?' so the logged and raised text carries no raw control bytes.
  for (char c : AName) shown += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '?' : c;
  const ENError error("Недопустимое имя файла: \"" + shown + "\" (" + AWhy + ")", -1);
  LogRecord(error);
  throw error;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsLink(const std::string& APath) {
  struct stat st {};
  return ::lstat(APath.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace

std::string CheckedRelativeName(const std::string& AName) {
  for (char c : AName)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) RaiseBadName(AName, "управляющий символ");
  if (AName.find(':') != std::string::npos) RaiseBadName(AName, "диск или поток");
  // "/x" is absolute here; only the server's "\x" form may lead with a separator.
  if (!AName.empty() && AName[0] == '/') RaiseBadName(AName, "абсолютный путь");
  std::string rest = AName;
  // Example: "\bin\a.dll" becomes "bin\a.dll", while "\\srv\x" keeps "\srv\x" and is rejected just
  // below.
  if (!rest.empty() && rest[0] == '\\') rest.erase(0, 1);
  if (rest.empty()) RaiseBadName(AName, "пустое имя");
  if (IsSeparator(rest[0])) RaiseBadName(AName, "абсолютный или сетевой путь");
  std::string path;
  for (const std::string& segment : SplitString(rest, "\\/")) {
    if (segment.empty()) continue;
    if (segment == "." || segment == "..") RaiseBadName(AName, "выход за пределы папки клиента");
    if (!path.empty()) path += '/';
    path += segment;
  }
  if (path.empty()) RaiseBadName(AName, "пустое имя");
  return path;
}

std::string ClientFilePath(const std::string& ARootDir, const std::string& AName) {
  const std::string relative = CheckedRelativeName(AName);
  const std::string path = ResolveClientFileName(ARootDir, relative);
  // Every folder between the client folder and the file must be a real folder.
  std::string root = ARootDir;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  for (size_t at = path.find('/', root.size() + 1); at != std::string::npos; at = path.find('/', at + 1))
    if (IsLink(path.substr(0, at))) RaiseBadName(AName, "папка на пути - символическая ссылка");
  return path;
}
