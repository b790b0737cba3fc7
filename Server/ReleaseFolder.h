#pragma once
// The published client release: a folder whose files the clients fetch.
// On disk it uses "/"; its files are named on the wire relative to the
// folder with "\" between the parts ("sub\file.bpl"), and looked up without
// regard to letter case. Nothing outside the folder is ever published or
// served: links that lead out, names with ".." or control characters,
// absolute names and the staging names of an update (".~new", ".~del") are
// left out, and so are names a client could not ask for (not UTF-8, or
// holding "\", a double quote, "<" or "&"). Files are listed afresh on every call, so a release copied in
// while the server runs is seen at once; CRCs are computed once per
// (size, modification time) and kept.
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "KsTypes.h"

struct TReleaseFile {
  std::string Name;            // wire name, "sub\file"
  std::filesystem::path Path;  // on disk
  uint64_t Size = 0;
  int64_t ModifiedNs = 0;      // modification time, nanoseconds since the epoch
};

struct TReleasePart {
  std::string Bytes;
  bool Finished = false;
  TDateTime Time = 0;  // last-write time of the file, local
};

class TReleaseFolder {
public:
  // std::runtime_error when ARoot is not an existing folder.
  explicit TReleaseFolder(const std::filesystem::path& ARoot);

  const std::filesystem::path& Root() const { return FRoot; }
  // Every published file, sorted by name without regard to case;
  // std::runtime_error when a folder of the release cannot be read.
  std::vector<TReleaseFile> List() const;
  // The published file of that wire name (one leading "\" allowed), any letter
  // case, the exact spelling first; nullopt when there is none.
  std::optional<TReleaseFile> Find(const std::string& AWireName) const;
  uint32_t Crc(const TReleaseFile& AFile);
  // At most AMaxSize bytes from AOffset, read from disk on the spot.
  // std::out_of_range when AOffset lies past the end; std::runtime_error when
  // the file cannot be read.
  TReleasePart ReadPart(const TReleaseFile& AFile, uint64_t AOffset, size_t AMaxSize) const;

private:
  std::optional<TReleaseFile> FindSpeltAsListed(const std::string& APlainName) const;

  struct TCrcEntry {
    uint64_t Size;
    int64_t ModifiedNs;
    uint32_t Crc;
  };

  std::filesystem::path FRoot;  // canonical
  std::mutex FCrcLock;
  std::map<std::string, TCrcEntry> FCrcs;
};

// Why a wire name may not be published or asked for; empty when it is sound:
// not empty, UTF-8, no control character, no ".." part, no ":" (drive or stream), not
// absolute (one leading "\" is allowed and means the release folder itself).
std::string ReleaseNameProblem(const std::string& AWireName);
// The wire name without its one allowed leading "\" and with "/" read as "\".
std::string PlainReleaseName(const std::string& AWireName);
// True for the names an update stages or moves aside (".~new", ".~del").
bool IsStagingName(const std::string& AName);
