/*
 * Builds the update settings. It starts from defaults with the built-in resource description, lets
 * keys of the optional ini file override them, and then parses the description text into
 * resources. OpenReleasePublication stores the result together with the release folder in a
 * function-local optional. ReleasePublication hands that out afterwards, so OpenReleasePublication
 * must run first.
 */
#include "UpdateSettings.h"

#include <pugixml.hpp>

#include <filesystem>
#include <optional>
#include <stdexcept>

#include "IniFile.h"
#include "KsTextFile.h"

namespace fs = std::filesystem;

namespace {

// Every key is read from this ini section.
constexpr const char* SECTION = "UPDATE";

// One line per element, CR LF between them, as a description file written by hand would be.
constexpr const char* REFERENCE_DESCRIPTION_LINES[] = {
    "<RESOURCELIST CAPTION=\"Список ресурсов\">",
    "  <RESOURCE>",
    "    <RESOURCE NAME=\"INI\" CAPTION=\"Конфигурация подключения\" REQUIRED=\"0\">",
    "      <ITEM>",
    "        <ITEM PATH=\"*.INI\"/>",
    "      </ITEM>",
    "    </RESOURCE>",
    "    <RESOURCE NAME=\"UPDATER\" CAPTION=\"Обновление клиентской части\" REQUIRED=\"1\">",
    "      <ITEM>",
    "        <ITEM PATH=\"UPDATER.EXE\"/>",
    "        <ITEM PATH=\"*.SO*\"/>",
    "      </ITEM>",
    "    </RESOURCE>",
    "    <RESOURCE NAME=\"CLIENT\" CAPTION=\"Клиентское приложение\" REQUIRED=\"1\">",
    "      <ITEM>",
    "        <ITEM PATH=\"TORVANE.EXE\"/>",
    "        <ITEM PATH=\"DURNEX.DLL\"/>",
    "        <ITEM PATH=\"*.OCX\"/>",
    "        <ITEM PATH=\"KILLCACHE.BAT\"/>",
    "        <ITEM PATH=\"*.BPL\"/>",
    "      </ITEM>",
    "    </RESOURCE>",
    "  </RESOURCE>",
    "</RESOURCELIST>",
};

// Masks come from the children of the resource's first ITEM child. Only element children with a
// non-empty PATH count, so text, comments and empty paths are skipped.
std::vector<std::string> MasksOf(const pugi::xml_node& AResource) {
  std::vector<std::string> masks;
  for (pugi::xml_node item : AResource.child("ITEM").children()) {
    const std::string path = item.attribute("PATH").value();
    if (item.type() == pugi::node_element && !path.empty()) masks.push_back(path);
  }
  return masks;
}

// A file named in the settings, relative to the settings file's folder.
std::string ReadNamedFile(const fs::path& ASettingsFile, const std::string& AName) {
  // An empty name means the key is absent and gives empty text. That leaves UpdateServerIni empty
  // and, for ResourceDescription, keeps the built-in text.
  if (AName.empty()) return {};
  // For the settings file /etc/app/update.ini and the name resources.xml, the file read is
  // /etc/app/resources.xml; an absolute name is used as given.
  const fs::path file = fs::path(AName).is_absolute() ? fs::path(AName) : ASettingsFile.parent_path() / AName;
  try {
    return ReadFileBytes(file.string());
  } catch (const std::exception& e) {
    throw std::runtime_error("cannot read " + file.string() + " named in " + ASettingsFile.string() + ": " + e.what());
  }
}

void LoadFromFile(TUpdateSettings& ASettings, const std::string& AFile) {
  TMemIniFile ini;
  try {
    ini.LoadFromFile(AFile);
  } catch (const std::exception& e) {
    throw std::runtime_error("cannot read the update settings " + AFile + ": " + e.what());
  }
  // UpdateKind keeps its current value (2 by default) when the key is missing, whereas the string
  // keys are reset to empty.
  ASettings.UpdateKind = ini.ReadInteger(SECTION, "UpdateKind", ASettings.UpdateKind);
  ASettings.ShareFolder = ini.ReadString(SECTION, "ShareFolder", "");
  ASettings.PathesList = ini.ReadString(SECTION, "PathesList", "");
  ASettings.UpdateServerIni = ReadNamedFile(AFile, ini.ReadString(SECTION, "UpdateServerIni", ""));
  const std::string description = ReadNamedFile(AFile, ini.ReadString(SECTION, "ResourceDescription", ""));
  // An empty description file counts as none, so the built-in description stays.
  if (!description.empty()) ASettings.ResourceDescription = description;
  ASettings.MinClientVersion = ini.ReadString(SECTION, "MinClientVersion", "");
  ASettings.IgnoreValidate = ini.ReadBool(SECTION, "IgnoreValidate", false);
}

// Stays empty until OpenReleasePublication; emplace replaces any earlier publication.
std::optional<TReleasePublication>& Publication() {
  static std::optional<TReleasePublication> publication;
  return publication;
}

}  // namespace

std::string ReferenceResourceDescription() {
  std::string text;
  // The CR LF goes before every line but the first, so the text has no trailing line break.
  for (const char* line : REFERENCE_DESCRIPTION_LINES) text += std::string(text.empty() ? "" : "\r\n") + line;
  return text;
}

std::vector<TReleaseResource> ParseResourceDescription(const std::string& AText) {
  pugi::xml_document doc;
  pugi::xml_parse_result parsed = doc.load_buffer(AText.data(), AText.size());
  // The resources sit in the RESOURCE child of the root, whatever the root is named. Each RESOURCE
  // element within it that has a NAME becomes one resource; the others are skipped.
  pugi::xml_node container = doc.document_element().child("RESOURCE");
  if (!parsed || !container)
    throw std::runtime_error(std::string("not a resource description: ") +
                             (parsed ? "no RESOURCE container" : parsed.description()));
  std::vector<TReleaseResource> resources;
  for (pugi::xml_node resource : container.children("RESOURCE")) {
    if (resource.attribute("NAME")) resources.push_back({resource.attribute("NAME").value(), MasksOf(resource)});
  }
  return resources;
}

TUpdateSettings LoadUpdateSettings(const std::string& AFile) {
  TUpdateSettings settings;
  settings.ResourceDescription = ReferenceResourceDescription();
  if (!AFile.empty()) LoadFromFile(settings, AFile);
  // The description is parsed even when no file is given, so a wrong description from the file
  // fails at load time rather than later.
  settings.Resources = ParseResourceDescription(settings.ResourceDescription);
  return settings;
}

void OpenReleasePublication(const TServerOptions& AOptions) {
  const fs::path dataDir = AOptions.DataDir;
  std::string release = AOptions.ReleaseDir;
  if (release.empty()) {
    // Only this default folder is created; a folder named in the options is used as given.
    release = (dataDir / "release").string();
    fs::create_directories(release);
  }
  std::string settings = AOptions.UpdateSettingsFile;
  // A named settings file is used even when it does not exist, and then fails in LoadFromFile. The
  // default file is read only when it is present.
  if (settings.empty() && fs::exists(dataDir / "update-settings.ini")) settings = (dataDir / "update-settings.ini").string();
  Publication().emplace(LoadUpdateSettings(settings), release);
}

TReleasePublication& ReleasePublication() {
  if (!Publication()) throw std::logic_error("the release is not published yet");
  return *Publication();
}
