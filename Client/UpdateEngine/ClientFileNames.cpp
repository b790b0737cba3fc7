/*
 * Maps a relative client file name to a path under the root folder. Each component is resolved in
 * turn against what is on disk, so every level takes its existing spelling whatever letter case
 * the name uses.
 */
#include "ClientFileNames.h"

#include <vector>

#include "KsFileUtils.h"
#include "KsFolders.h"
#include "NError.h"
#include "NStringUtils.h"
#include "Utils.h"

namespace {

[[noreturn]] void RaiseAmbiguous(const std::string& folder, const std::string& name) {
  const ENError error("Имя файла \"" + name + "\" в папке " + folder +
                          " неоднозначно: есть несколько файлов, имена которых отличаются только регистром букв",
                      -1);
  LogRecord(error);
  throw error;
}

// The spelling on disk of one component, or the given one when it is new.
std::string ComponentOnDisk(const std::string& folder, const std::string& name) {
  const std::vector<std::string> found = FindFilesNoCase(folder, name);
  // One match gives its spelling on disk, no match keeps the given name, and two or more are
  // logged and raised.
  if (found.size() > 1) RaiseAmbiguous(folder, name);
  return found.empty() ? folder + "/" + name : found.front();
}

}  // namespace

std::string ResolveClientFileName(const std::string& ARootDir, const std::string& ARelativeName) {
  std::string path = NormalizeFileName(ARootDir);
  // A trailing slash is dropped, except for a root of just "/", so each component is joined with a
  // single slash.
  if (path.size() > 1 && path.back() == '/') path.pop_back();
  for (const std::string& component : SplitString(WireNameToNativePath(ARelativeName), "/"))
    path = ComponentOnDisk(path, component);
  return path;
}
