#include "ReleaseFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "KsFileOps.h"
#include "KsFileUtils.h"
#include "KsText.h"
#include "NStringUtils.h"

namespace fs = std::filesystem;

namespace {

bool HasControlCharacter(const std::string& AText) {
  return std::any_of(AText.begin(), AText.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
}

bool IsInside(const fs::path& ACanonical, const fs::path& ARoot) {
  auto [rootEnd, pathAt] = std::mismatch(ARoot.begin(), ARoot.end(), ACanonical.begin(), ACanonical.end());
  return rootEnd == ARoot.end() && pathAt != ACanonical.end();
}

// The client writes the name into its get_file request without escaping it,
// so a name holding one of these could never be fetched.
constexpr const char* UNFETCHABLE_CHARACTERS = "\"<&";

// The wire name of a file found under the root; empty when the file may not
// be published under any name a client could ask for.
std::string WireNameOf(const fs::path& ARelative) {
  std::string name;
  for (const fs::path& part : ARelative) {
    const std::string text = part.string();
    if (text.find('\\') != std::string::npos || text.find_first_of(UNFETCHABLE_CHARACTERS) != std::string::npos)
      return {};
    if (!name.empty()) name += '\\';
    name += text;
  }
  return ReleaseNameProblem(name).empty() ? name : std::string();
}

// A regular file, or a link to a regular file inside the root; links are
// resolved so that none leads out.
bool IsPublishable(const fs::directory_entry& AEntry, const fs::path& ARoot) {
  std::error_code error;
  if (!AEntry.is_symlink(error)) return AEntry.is_regular_file(error);
  const fs::path target = fs::canonical(AEntry.path(), error);
  return !error && IsInside(target, ARoot) && fs::is_regular_file(target, error);
}

std::optional<TReleaseFile> Describe(const fs::path& APath, std::string AName) {
  struct stat info {};
  if (::stat(APath.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  const int64_t modified = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  return TReleaseFile{std::move(AName), APath, static_cast<uint64_t>(info.st_size), modified};
}

class TFileHandle {
public:
  explicit TFileHandle(const fs::path& APath) : FFd(::open(APath.c_str(), O_RDONLY | O_CLOEXEC)) {
    if (FFd < 0) throw std::runtime_error("cannot open " + APath.string() + ": " + std::strerror(errno));
  }
  ~TFileHandle() { ::close(FFd); }
  TFileHandle(const TFileHandle&) = delete;
  TFileHandle& operator=(const TFileHandle&) = delete;
  int Fd() const { return FFd; }

private:
  int FFd;
};

uint64_t CurrentSize(const TFileHandle& AFile, const fs::path& APath) {
  struct stat info {};
  if (::fstat(AFile.Fd(), &info) != 0) throw std::runtime_error("cannot read " + APath.string());
  return static_cast<uint64_t>(info.st_size);
}

std::string ReadAt(const TFileHandle& AFile, const fs::path& APath, uint64_t AOffset, size_t ACount) {
  std::string bytes(ACount, '\0');
  size_t done = 0;
  while (done < ACount) {
    const ssize_t got = ::pread(AFile.Fd(), bytes.data() + done, ACount - done, static_cast<off_t>(AOffset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw std::runtime_error("cannot read " + APath.string() + ": " + std::strerror(errno));
    if (got == 0) break;  // the file shrank while it was read
    done += static_cast<size_t>(got);
  }
  bytes.resize(done);
  return bytes;
}

// Each folder on the way is a real folder, not a link: the listing does not
// descend through links either.
bool FoldersAreReal(const fs::path& ARoot, const fs::path& ARelative) {
  fs::path folder = ARoot;
  const fs::path parent = ARelative.parent_path();
  for (const fs::path& part : parent) {
    folder /= part;
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  }
  return true;
}

}  // namespace

std::string ReleaseNameProblem(const std::string& AWireName) {
  if (AWireName.empty()) return "empty name";
  if (!IsValidUtf8(AWireName)) return "the name is not UTF-8";
  if (HasControlCharacter(AWireName)) return "control character in the name";
  const std::string plain = PlainReleaseName(AWireName);
  if (plain.empty() || plain[0] == '\\') return "absolute name";
  try {
    WireNameToNativePath(plain);
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

std::string PlainReleaseName(const std::string& AWireName) {
  std::string name = StringReplace(AWireName, "/", "\\");
  if (!name.empty() && AWireName[0] == '\\') name.erase(0, 1);
  return name;
}

bool IsStagingName(const std::string& AName) {
  const std::string upper = UpperCase(AName);
  return EndsStr(".~NEW", upper) || EndsStr(".~DEL", upper);
}

TReleaseFolder::TReleaseFolder(const fs::path& ARoot) {
  std::error_code error;
  FRoot = fs::canonical(ARoot, error);
  if (error || !fs::is_directory(FRoot))
    throw std::runtime_error("the release folder " + ARoot.string() + " does not exist");
}

// A folder that cannot be read fails the listing: a partial list would have
// the client delete the files it missed.
std::vector<TReleaseFile> TReleaseFolder::List() const {
  std::vector<TReleaseFile> files;
  std::error_code error;
  auto it = fs::recursive_directory_iterator(FRoot, error);
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (!IsPublishable(*it, FRoot)) continue;
    std::string name = WireNameOf(it->path().lexically_relative(FRoot));
    if (name.empty() || IsStagingName(name)) continue;
    if (auto file = Describe(it->path(), std::move(name))) files.push_back(std::move(*file));
  }
  if (error) throw std::runtime_error("cannot list the release folder " + FRoot.string() + ": " + error.message());
  std::sort(files.begin(), files.end(),
            [](const TReleaseFile& a, const TReleaseFile& b) { return CompareText(a.Name, b.Name) < 0; });
  return files;
}

// A part request names its file as listed: looking it up directly spares a
// listing of the whole release per part.
std::optional<TReleaseFile> TReleaseFolder::FindSpeltAsListed(const std::string& APlainName) const {
  if (IsStagingName(APlainName)) return std::nullopt;
  const fs::path relative = WireNameToNativePath(APlainName);
  if (WireNameOf(relative) != APlainName || !FoldersAreReal(FRoot, relative)) return std::nullopt;
  std::error_code error;
  const fs::directory_entry entry(FRoot / relative, error);
  if (error || !IsPublishable(entry, FRoot)) return std::nullopt;
  return Describe(entry.path(), APlainName);
}

std::optional<TReleaseFile> TReleaseFolder::Find(const std::string& AWireName) const {
  if (!ReleaseNameProblem(AWireName).empty()) return std::nullopt;
  const std::string wanted = PlainReleaseName(AWireName);
  if (auto exact = FindSpeltAsListed(wanted)) return exact;
  std::optional<TReleaseFile> found;
  for (TReleaseFile& file : List()) {
    if (file.Name == wanted) return std::move(file);
    if (!found && SameText(file.Name, wanted)) found = std::move(file);
  }
  return found;
}

uint32_t TReleaseFolder::Crc(const TReleaseFile& AFile) {
  const std::string key = AFile.Path.string();
  {
    std::lock_guard<std::mutex> lock(FCrcLock);
    auto it = FCrcs.find(key);
    if (it != FCrcs.end() && it->second.Size == AFile.Size && it->second.ModifiedNs == AFile.ModifiedNs)
      return it->second.Crc;
  }
  // Computed outside the lock: other requests go on while a large file is read.
  const uint32_t crc = CRC32_File(key);
  std::lock_guard<std::mutex> lock(FCrcLock);
  FCrcs[key] = {AFile.Size, AFile.ModifiedNs, crc};
  return crc;
}

TReleasePart TReleaseFolder::ReadPart(const TReleaseFile& AFile, uint64_t AOffset, size_t AMaxSize) const {
  std::error_code error;
  if (!IsInside(fs::canonical(AFile.Path, error), FRoot) || error)
    throw std::runtime_error(AFile.Name + " is no longer in the release");
  TFileHandle handle(AFile.Path);
  const uint64_t size = CurrentSize(handle, AFile.Path);
  if (AOffset > size) throw std::out_of_range("offset " + std::to_string(AOffset) + " lies past the end");
  TReleasePart part;
  part.Bytes = ReadAt(handle, AFile.Path, AOffset, static_cast<size_t>(std::min<uint64_t>(AMaxSize, size - AOffset)));
  part.Finished = AOffset + part.Bytes.size() >= size;
  part.Time = GetFileLastWriteTime(AFile.Path.string());
  return part;
}
