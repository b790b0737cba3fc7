#pragma once
// Version information of a program or library file, read from the file's
// version note without loading it (Client/Platform/VersionNote.h).
#include <cstdint>
#include <string>

#include "KsExceptions.h"
#include "VersionNote.h"

struct KS_EXPORT TFileVersionInfo {
  int32_t FSize = 0;   // size of the version data; 0 when the file has none
  std::string FInfo;   // the raw version data; empty when it could not be read

  // Reads AFileName's version data, or the running program's when AFileName is empty.
  explicit TFileVersionInfo(const std::string& AFileName = {}) { Init(AFileName); }
  void Init(const std::string& AFileName);

  bool IsEmpty() const { return FSize <= 0 || FInfo.empty(); }
  // The trimmed string value (e.g. "ProductName") of the first translation;
  // empty when the data, the translation or the value is missing.
  std::string Values(const std::string& Name) const;
  // Copies the fixed version block; false when there is none.
  bool GetFixedInfo(TVsFixedFileInfo& FileInfo) const;

  // "%d.%d" of the high and low 16-bit halves.
  static std::string ToStr(uint32_t AVersion);
  // "major.minor", with AMinorInfo "major.minor.release.build"; empty without a fixed block.
  std::string GetVerStr(bool AMinorInfo) const;
  static std::string GetFileVerStr(const std::string& AFileName, bool AMinorInfo);
  static std::string GetExeVerStr(bool AMinorInfo);
};
