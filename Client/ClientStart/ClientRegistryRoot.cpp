#include "ClientRegistryRoot.h"

#include <cstdint>
#include <filesystem>
#include <optional>

#include "FileVersionInfo.h"
#include "KsFileUtils.h"
#include "KsFolders.h"
#include "NStringUtils.h"
#include "NSysUtils.h"
#include "Registry.h"
#include "Utils.h"

namespace {

struct TMajorMinor {
  uint32_t Major = 0;
  uint32_t Minor = 0;
};

// The program file as it is on disk: a name that differs only in case is found too.
std::string ProgramFileOnDisk(const std::string& programPath) {
  const std::filesystem::path path(NormalizeFileName(programPath));
  const std::string found = FindFileNoCase(path.parent_path().string(), path.filename().string());
  return found.empty() ? path.string() : found;
}

std::optional<TMajorMinor> FileMajorMinor(const std::string& programPath) {
  TVsFixedFileInfo fixed;
  if (!TFileVersionInfo(ProgramFileOnDisk(programPath)).GetFixedInfo(fixed)) return std::nullopt;
  return TMajorMinor{fixed.FileVersionMS >> 16, fixed.FileVersionMS & 0xFFFF};
}

std::string VersionKey(const std::string& base, uint32_t major, uint32_t minor) {
  return JoinNames(base + IntToStr(major) + "." + IntToStr(minor), RegName) + "\\";
}

// The key of the nearest earlier minor version (one back, else two back
// without looking); empty when there is none to copy from.
std::string PreviousVersionKey(TRegistry& reg, const std::string& base, TMajorMinor version) {
  if (version.Minor == 0) return {};
  const std::string oneBack = VersionKey(base, version.Major, version.Minor - 1);
  if (reg.KeyExists(oneBack) || version.Minor == 1) return oneBack;
  return VersionKey(base, version.Major, version.Minor - 2);
}

void CopyPreviousVersionTree(const std::string& base, TMajorMinor version) {
  TRegistry reg(HKEY_CURRENT_USER);
  const std::string target = VersionKey(base, version.Major, version.Minor);
  if (reg.KeyExists(target)) return;
  const std::string source = PreviousVersionKey(reg, base, version);
  if (!source.empty()) CopyKeyTree(HKEY_CURRENT_USER, source, target);
}

}  // namespace

std::string JoinNames(const std::string& a, const std::string& b) {
  std::string joined = a;
  TfxStrPr::Join(joined, b, "_");
  return joined;
}

std::string VersionedRegistryRoot(const std::string& ABase, const std::string& AProgramPath) {
  if (const std::optional<TMajorMinor> version = FileMajorMinor(AProgramPath))
    return VersionKey(ABase, version->Major, version->Minor);
  // The base already ends with a backslash: without a registry name no
  // second one is added, which would leave an empty key name in the path.
  const std::string joined = JoinNames(ABase, RegName);
  return EndsStr("\\", joined) ? joined : joined + "\\";
}

void SetVersionedRegistryRoot(const std::string& AProgramPath) {
  const std::string base = RegRootKeyPath;
  RegRootKeyPath = VersionedRegistryRoot(base, AProgramPath);
  if (const std::optional<TMajorMinor> version = FileMajorMinor(AProgramPath)) CopyPreviousVersionTree(base, *version);
  RegFormsPath = RegRootKeyPath + "Forms\\";
  RegGridsPath = RegRootKeyPath + "GridsEh\\";
  LogPrefix = InstanceName;
}
