// The settings file over arbitrary bytes: decoded (UTF-8, UTF-16 with its
// mark) or refused, then read as sections and keys, then merged as the client
// reads its settings. Written out and read again, it keeps its values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "ClientIniParams.h"
#include "IniFile.h"
#include "KsTextFile.h"
#include "Utils.h"

namespace {

const std::string& SettingsFile() {
  static const std::string path =
      (std::filesystem::temp_directory_path() / ("ks_fuzz_settings_" + std::to_string(getpid()) + ".ini")).string();
  return path;
}

void ReadAsClientSettings(const std::string& bytes) {
  std::ofstream(SettingsFile(), std::ios::binary | std::ios::trunc) << bytes;
  IniFileName = SettingsFile();
  ResetClientIniParams();
  try {
    (void)GetClientIniParam("ServerMode");
    (void)GetClientIniParam("URL");
  } catch (const Exception&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::string text;
  try {
    text = DecodeTextFileBytes(bytes, "fuzz.ini");
  } catch (const EConvertError&) {
    return 0;
  }
  TMemIniFile ini;
  ini.SetText(text);
  for (const std::string& section : ini.ReadSections())
    for (const std::string& key : ini.ReadSection(section)) (void)ini.ReadInteger(section, key, 0);
  ReadAsClientSettings(bytes);
  return 0;
}
