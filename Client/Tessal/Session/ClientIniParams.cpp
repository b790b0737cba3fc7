#include "ClientIniParams.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <vector>

#include "IniFile.h"
#include "KsFolders.h"
#include "KsText.h"
#include "Utils.h"

namespace {

// "key=value" lines kept sorted on the whole line without regard to case; a
// line equal to one already there is ignored.
using TParamLines = std::vector<std::string>;

std::optional<TParamLines>& LoadedParams() {
  static std::optional<TParamLines> params;
  return params;
}

void AddLine(TParamLines& lines, const std::string& line) {
  auto pos = std::lower_bound(lines.begin(), lines.end(), line, TextLess());
  if (pos != lines.end() && SameText(*pos, line)) return;
  lines.insert(pos, line);
}

// Appends, then sorts once: inserting line by line into the sorted list grew
// with the square of the number of keys. The stable sort keeps the line that
// came first among equal ones, as AddLine does.
void AddLines(TParamLines& lines, const std::vector<std::string>& source) {
  lines.insert(lines.end(), source.begin(), source.end());
  std::stable_sort(lines.begin(), lines.end(), TextLess());
  auto same = [](const std::string& a, const std::string& b) { return SameText(a, b); };
  lines.erase(std::unique(lines.begin(), lines.end(), same), lines.end());
}

// The first line (in sorted order) whose name matches without regard to case.
TParamLines::iterator FindName(TParamLines& lines, const std::string& key) {
  return std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
    std::string name, value;
    return SplitNameValue(line, name, value) && SameText(name, key);
  });
}

std::string ValueOf(const std::string& line) {
  std::string name, value;
  SplitNameValue(line, name, value);
  return value;
}

// The settings file as it is on disk: a name that differs only in case is found too.
std::string ResolveIniFile(const std::string& fileName) {
  const std::filesystem::path path(fileName);
  const std::string folder = path.has_parent_path() ? path.parent_path().string() : ".";
  const std::string found = FindFileNoCase(folder, path.filename().string());
  return found.empty() ? fileName : found;
}

// Mode empty but a CORBA section present: CORBA, recorded in the list.
std::string ServerModeOf(TParamLines& lines, const TMemIniFile& ini) {
  auto entry = FindName(lines, "ServerMode");
  std::string mode = entry == lines.end() ? std::string() : UpperCase(ValueOf(*entry));
  if (!mode.empty() || !ini.SectionExists("CORBA")) return mode;
  if (entry != lines.end()) lines.erase(entry);
  AddLine(lines, "ServerMode=CORBA");
  return "CORBA";
}

void LoadParams(TParamLines& lines) {
  if (IniFileName.empty()) return;
  TMemIniFile ini;
  ini.LoadFromFile(ResolveIniFile(IniFileName));
  if (!ini.HasSections()) {
    AddLines(lines, ini.LinesOutsideSections());
    return;
  }
  AddLines(lines, ini.ReadSectionValues("COMMON"));
  AddLines(lines, ini.ReadSectionValues("SERVER"));
  const std::string mode = ServerModeOf(lines, ini);
  if (!mode.empty()) AddLines(lines, ini.ReadSectionValues(mode));
}

}  // namespace

std::string GetClientIniParam(const std::string& Key) {
  auto& params = LoadedParams();
  if (!params) {
    // The list stays, empty, when loading fails: later lookups answer "".
    params.emplace();
    LoadParams(*params);
  }
  auto entry = FindName(*params, Key);
  return entry == params->end() ? std::string() : ValueOf(*entry);
}

std::string GetClientIniSectionParam(const std::string& Section, const std::string& Key) {
  if (IniFileName.empty()) return {};
  try {
    TMemIniFile ini;
    ini.LoadFromFile(ResolveIniFile(IniFileName));
    return ini.ReadString(Section, Key, "");
  } catch (const Exception&) {
    return {};
  }
}

void ResetClientIniParams() { LoadedParams().reset(); }
