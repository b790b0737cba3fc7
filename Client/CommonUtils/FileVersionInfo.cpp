/*
 * Loads a file's raw version data once, when the object is built, and answers every later query
 * from that buffer. String values are looked up through the first language and code-page pair
 * listed under the Translation entry. Version numbers come from the fixed block. The static
 * helpers build a temporary object for a named file, or for the running program when the name is
 * empty, and format its fixed version as dotted numbers. A query returns empty or false when the
 * data it needs is missing.
 */
#include "FileVersionInfo.h"

#include <cstdio>
#include <cstring>

#include "KsFolders.h"
#include "NStringUtils.h"

namespace {

// The running program's file; "" when the system cannot tell (then there is no version).
std::string OwnFileName() {
  try {
    return ExeFileName();
  } catch (const Exception&) {
    return {};
  }
}

}  // namespace

void TFileVersionInfo::Init(const std::string& AFileName) {
  // An empty name stands for the running program; if that name cannot be found either, FInfo stays
  // empty and every later query comes back empty.
  std::string fileName = AFileName.empty() ? OwnFileName() : AFileName;
  FInfo = fileName.empty() ? std::string() : ReadVersionResource(fileName);
  // FSize mirrors the buffer length, so IsEmpty can test either field.
  FSize = static_cast<int32_t>(FInfo.size());
}

std::string TFileVersionInfo::Values(const std::string& Name) const {
  if (IsEmpty()) return {};
  auto translation = QueryVersionValue(FInfo, "\\VarFileInfo\\Translation");
  // The entry must hold at least one 4-byte pair: a 16-bit language followed by a 16-bit code
  // page, copied out with memcpy, which makes no assumption about alignment.
  if (!translation || translation->size() < 4) return {};
  uint16_t language, codePage;
  std::memcpy(&language, translation->data(), 2);
  std::memcpy(&codePage, translation->data() + 2, 2);
  char block[32];
  // Each half is printed as four lowercase hex digits, e.g. language 0x0419 and code page 0x04E3
  // give "\StringFileInfo\041904e3\", to which the value name is appended.
  std::snprintf(block, sizeof(block), "\\StringFileInfo\\%.4x%.4x\\", language, codePage);
  auto value = QueryVersionValue(FInfo, block + Name);
  return value ? Trim(*value) : std::string();
}

bool TFileVersionInfo::GetFixedInfo(TVsFixedFileInfo& FileInfo) const {
  auto fixed = QueryFixedVersion(FInfo);
  if (!fixed) return false;
  FileInfo = *fixed;
  return true;
}

std::string TFileVersionInfo::ToStr(uint32_t AVersion) {
  // E.g. 0x00030002 gives "3.2".
  return std::to_string(AVersion >> 16) + "." + std::to_string(AVersion & 0xFFFF);
}

std::string TFileVersionInfo::GetVerStr(bool AMinorInfo) const {
  TVsFixedFileInfo fixed;
  if (!GetFixedInfo(fixed)) return {};
  std::string text = ToStr(fixed.FileVersionMS);
  if (AMinorInfo) text += "." + ToStr(fixed.FileVersionLS);
  return text;
}

std::string TFileVersionInfo::GetFileVerStr(const std::string& AFileName, bool AMinorInfo) {
  return TFileVersionInfo(AFileName).GetVerStr(AMinorInfo);
}

std::string TFileVersionInfo::GetExeVerStr(bool AMinorInfo) { return GetFileVerStr({}, AMinorInfo); }
