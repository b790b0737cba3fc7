/*
 * Builds and compares the client's file inventories. BuildFileList opens the root folder as a
 * descriptor, and TFilesListBuilder walks each mask level by level through descriptors opened with
 * O_NOFOLLOW. ReadFolder hands it only regular files and real folders. Matching files, minus
 * staging names, go into TFilesList with case-folded keys, and the list is sorted once at the end
 * so Find can search by bisection. GUseCRC is state shared across the process: CompareFilesEquals
 * sets it, and Equals and UseCRCSetting read it.
 */
#include "ClientUpdateClasses.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "KsFileOps.h"
#include "KsFileUtils.h"
#include "KsFolders.h"
#include "KsText.h"

namespace {

// Only CompareFilesEquals writes this, so one comparison decides whether every later Equals call,
// on any object, also compares CRCs.
bool GUseCRC = false;

constexpr const char* SNewSuffix = ".~new";
constexpr const char* SDelSuffix = ".~del";

// Case-insensitive suffix test, e.g. "A.DLL.~NEW" ends with ".~new".
bool EndsWithNoCase(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && SameText(std::string_view(text).substr(text.size() - suffix.size()), suffix);
}

std::string CombinePath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  // Avoids a doubled separator when the folder already ends with "/".
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

TSearchRec SearchRecOf(const std::string& name, const struct stat& st) {
  return TSearchRec{name, static_cast<int64_t>(st.st_size), FileTimeToLocalDateTime(st.st_mtim)};
}

// An open folder handle, closed however the walk ends.
class TFolderHandle {
public:
  // A negative descriptor is kept as is, so callers test Fd() < 0 and the destructor skips close.
  explicit TFolderHandle(int fd) : FFd(fd) {}
  ~TFolderHandle() {
    if (FFd >= 0) ::close(FFd);
  }
  // Not copyable, so each descriptor is closed exactly once.
  TFolderHandle(const TFolderHandle&) = delete;
  TFolderHandle& operator=(const TFolderHandle&) = delete;
  int Fd() const { return FFd; }

private:
  int FFd;
};

struct TFolderEntries {
  std::vector<std::string> Folders;
  std::vector<TSearchRec> Files;
};

// Regular files and real sub-folders of an open folder; links, devices and
// FIFOs are left out, so no walk leaves the tree through a link.
TFolderEntries ReadFolder(int fd, const std::string& folder) {
  // fdopendir takes over the descriptor it gets, and closedir closes it. Working on a duplicate
  // leaves fd open for the fstatat below and for the caller's openat.
  const int own = ::dup(fd);
  if (own < 0) throw EOSError::FromErrno(errno, folder);
  DIR* dir = ::fdopendir(own);
  if (!dir) {
    const int error = errno;
    ::close(own);
    throw EOSError::FromErrno(error, folder);
  }
  ::rewinddir(dir);  // the duplicate shares the position of earlier walks over this folder
  TFolderEntries entries;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    // readdir reports a symbolic link as DT_LNK, so DT_DIR here is a real folder.
    if (entry->d_type == DT_DIR) {
      entries.Folders.push_back(name);
      continue;
    }
    // DT_UNKNOWN comes from file systems that give no type; fstatat without following links then
    // decides, and a link (S_ISLNK) matches neither branch and is dropped.
    if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN) continue;
    struct stat st {};
    if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
    if (S_ISREG(st.st_mode)) entries.Files.push_back(SearchRecOf(name, st));
    else if (S_ISDIR(st.st_mode)) entries.Folders.push_back(name);
  }
  ::closedir(dir);
  return entries;
}

}  // namespace

bool UseCRCSetting() { return GUseCRC; }

bool IsStagingFileName(const std::string& AFileName) {
  return EndsWithNoCase(AFileName, SNewSuffix) || EndsWithNoCase(AFileName, SDelSuffix);
}

// ---- TFileInfo ----

TFileInfo::TFileInfo(std::string AFileName, std::string AFilePath, int64_t ASize, TDateTime AFileTime)
    : FPath(std::move(AFilePath)), FFileName(std::move(AFileName)), FDT(AFileTime), FSize(ASize) {}

TFileInfo::TFileInfo(std::string APath, const TSearchRec& ASearchRec)
    : FPath(std::move(APath)), FFileName(ASearchRec.Name), FDT(ASearchRec.Time), FSize(ASearchRec.Size) {}

// A bare name looks in ".". The last case-insensitive match wins, and ::stat follows a link to its
// target. A missing, non-regular or zero-length file leaves every field at its default.
TFileInfo::TFileInfo(const std::string& AFullFileName) {
  const std::filesystem::path full(AFullFileName);
  const std::string folder = full.has_parent_path() ? full.parent_path().string() : ".";
  const std::vector<std::string> found = FindFilesNoCase(folder, full.filename().string());
  if (found.empty()) return;
  struct stat st {};
  if (::stat(found.back().c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return;
  const TSearchRec rec = SearchRecOf(std::filesystem::path(found.back()).filename().string(), st);
  FPath = folder;
  FFileName = rec.Name;
  FDT = rec.Time;
  FSize = rec.Size;
}

std::string TFileInfo::FullPath() const { return CombinePath(FPath, FFileName); }

// A value of 0 also means "not computed yet", so a missing file is looked up again on every call.
uint32_t TFileInfo::CRC32() {
  if (FCRC32 == 0) CalcCRC32();
  return FCRC32;
}

bool TFileInfo::CalcCRC32() {
  FCRC32 = 0;
  const std::string path = FullPath();
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  FCRC32 = CRC32_File(path);
  return FCRC32 != 0;
}

bool TFileInfo::Equals(TFileInfo* Obj) {
  if (Obj == this) return true;
  // Size and time must match exactly. CRCs are computed lazily on both objects, and only while
  // GUseCRC is on.
  if (!Obj || FSize != Obj->FSize || FDT != Obj->FDT) return false;
  return !GUseCRC || CRC32() == Obj->CRC32();
}

bool TFileInfo::CompareFilesEquals(const std::string& AFileName1, const std::string& AFileName2, bool AUseCRC) {
  if (AFileName1.empty() || AFileName2.empty()) return false;
  std::error_code ec;
  // Two existing zero-length files compare equal: both objects keep size 0 and time 0, and with
  // CRC on both paths are "" and give CRC 0.
  if (!std::filesystem::exists(AFileName1, ec) || !std::filesystem::exists(AFileName2, ec)) return false;
  TFileInfo first(AFileName1);
  TFileInfo second(AFileName2);
  // Set before comparing and left set afterwards; see GUseCRC.
  GUseCRC = AUseCRC;
  return first.Equals(&second);
}

// ---- TFilesList ----

const std::string& TFilesList::Strings(int AIndex) const { return FItems.at(static_cast<size_t>(AIndex)).Key; }

// at() throws std::out_of_range for a bad index.
TFileInfo* TFilesList::GetData(int AIndex) const { return FItems.at(static_cast<size_t>(AIndex)).Data.get(); }

void TFilesList::SetData(int AIndex, std::unique_ptr<TFileInfo> Value) {
  FItems.at(static_cast<size_t>(AIndex)).Data = std::move(Value);
}

int TFilesList::AddData(const std::string& AString, std::unique_ptr<TFileInfo> AData) {
  TItem item{AString, FoldCase(AString), std::move(AData)};
  if (!FSorted) {
    FItems.push_back(std::move(item));
    return Count() - 1;
  }
  // upper_bound puts a new key after any equal ones, so duplicates keep their insertion order.
  // Example: with "a", "b", "b" present, another "B" goes to index 3.
  auto at = std::upper_bound(FItems.begin(), FItems.end(), item.Folded,
                             [](const std::string& key, const TItem& other) { return key < other.Folded; });
  return static_cast<int>(FItems.insert(at, std::move(item)) - FItems.begin());
}

int TFilesList::IndexOfData(const TFileInfo* AData) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].Data.get() == AData) return static_cast<int>(i);
  return -1;
}

// When the key is absent, an unsorted list sets AIndex to Count(). A sorted one sets it to the
// insertion point, which lower_bound gives as the first equal key when there is one.
bool TFilesList::Find(const std::string& AKey, int& AIndex) const {
  const std::string folded = FoldCase(AKey);
  if (!FSorted) {
    auto it = std::find_if(FItems.begin(), FItems.end(), [&](const TItem& item) { return item.Folded == folded; });
    AIndex = static_cast<int>(it - FItems.begin());
    return it != FItems.end();
  }
  auto it = std::lower_bound(FItems.begin(), FItems.end(), folded,
                             [](const TItem& item, const std::string& key) { return item.Folded < key; });
  AIndex = static_cast<int>(it - FItems.begin());
  return it != FItems.end() && it->Folded == folded;
}

int TFilesList::IndexOf(const std::string& AKey) const {
  int index = -1;
  return Find(AKey, index) ? index : -1;
}

// The erased item's unique_ptr frees its TFileInfo.
void TFilesList::Delete(int AIndex) { FItems.erase(FItems.begin() + AIndex); }

void TFilesList::Sort() {
  // stable_sort keeps duplicate keys in walk order. After it, AddData inserts in place instead of
  // appending.
  std::stable_sort(FItems.begin(), FItems.end(), [](const TItem& a, const TItem& b) { return a.Folded < b.Folded; });
  FSorted = true;
}

// The walk of one mask, level by level: at each level the sub-folders that
// match the level's part are entered (while a further part exists), then
// the files that match it are listed.
class TFilesListBuilder {
public:
  TFilesListBuilder(TFilesList& AList, std::vector<std::string> AParts) : FList(AList), FParts(std::move(AParts)) {}

  void Walk(int AFolderFd, const std::string& AFolder, const std::string& AKeyPrefix, size_t AOffset) {
    const TFolderEntries entries = ReadFolder(AFolderFd, AFolder);
    const std::string& part = FParts[AOffset];
    if (AOffset + 1 < FParts.size()) {
      for (const std::string& name : entries.Folders)
        if (MatchesMask(name, part)) Descend(AFolderFd, AFolder, AKeyPrefix, AOffset, name);
    }
    for (const TSearchRec& file : entries.Files) {
      if (IsStagingFileName(file.Name) || !MatchesMask(file.Name, part)) continue;
      // The key always uses "\" and is relative to the root; the TFileInfo keeps the on-disk
      // folder.
      FList.AddData(AKeyPrefix + file.Name, std::make_unique<TFileInfo>(AFolder, file));
    }
  }

private:
  void Descend(int AFolderFd, const std::string& AFolder, const std::string& AKeyPrefix, size_t AOffset,
               const std::string& AName) {
    const std::string folder = CombinePath(AFolder, AName);
    // O_NOFOLLOW makes the open fail if the entry was replaced by a link after ReadFolder. The
    // failure is thrown, and the handle closes on return or unwind.
    TFolderHandle sub(::openat(AFolderFd, AName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (sub.Fd() < 0) throw EOSError::FromErrno(errno, folder);
    Walk(sub.Fd(), folder, AKeyPrefix + AName + "\\", AOffset + 1);
  }

  TFilesList& FList;
  std::vector<std::string> FParts;
};

namespace {

std::vector<std::string> MaskParts(const std::string& AMask) {
  std::vector<std::string> parts;
  const std::string normal = NormalizeFileName(AMask);
  size_t start = 0;
  for (size_t sep; (sep = normal.find('/', start)) != std::string::npos; start = sep + 1)
    parts.push_back(normal.substr(start, sep - start));
  parts.push_back(normal.substr(start));
  return parts;
}

}  // namespace

// Cleared and marked unsorted so the walk only appends; the root is opened with plain open, which
// follows a link at the root itself.
bool TFilesList::BuildFileList(const std::vector<std::string>& AMasks, const std::string& ARootDir) {
  Clear();
  FSorted = false;
  if (ARootDir.empty()) return false;
  const std::string root = NormalizeFileName(ARootDir);
  TFolderHandle rootFd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (rootFd.Fd() < 0) return false;
  for (const std::string& mask : AMasks) {
    if (mask.empty()) continue;
    TFilesListBuilder(*this, MaskParts(mask)).Walk(rootFd.Fd(), root, std::string(), 0);
  }
  // Overlapping masks can add the same file twice, since nothing removes duplicates.
  if (Count() > 0) Sort();
  return Count() > 0;
}

bool TFilesList::BuildFileList(const std::vector<std::string>& AMasks, const std::string& ARootDir,
                               std::unique_ptr<TFilesList>& AList) {
  auto list = std::make_unique<TFilesList>();
  const bool found = list->BuildFileList(AMasks, ARootDir);
  // A build that finds nothing also resets AList, dropping any list it held.
  AList = found ? std::move(list) : nullptr;
  return found;
}
