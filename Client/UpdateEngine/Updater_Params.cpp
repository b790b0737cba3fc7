/*
 * Keeps the updater settings in the "Updater" registry section behind a singleton that is created
 * on first use and starts from defaults. Getters combine stored values: the update kind can defer
 * to the server kind, the path falls back to the server path, and CheckUpdate is forced when the
 * kind is 0. Client resources are stored as a ";"-joined name list and chosen against an XML
 * resource description. Server-provided description and ini text take precedence over the stored
 * ones when present.
 */
#include "Updater_Params.h"

#include "KsText.h"
#include "NStringUtils.h"
#include "Utils.h"

namespace {

std::unique_ptr<TUpdaterParams>& Instance() {
  static std::unique_ptr<TUpdaterParams> params;
  return params;
}

bool ContainsNoCase(const std::vector<std::string>& names, const std::string& name) {
  for (const std::string& item : names)
    if (SameText(item, name)) return true;
  return false;
}

std::string JoinNames(const std::vector<std::string>& names) {
  std::string text;
  // The separator goes before each name except the first, so {"INI", "CLIENT"} gives "INI;CLIENT".
  for (const std::string& name : names) text += (text.empty() ? "" : ";") + name;
  return text;
}

// Required resources and the optional ones the user selected, in order.
std::vector<std::string> SelectedResources(const TXmlNode& ARes, const std::vector<std::string>& selected,
                                           bool withUpdater) {
  std::vector<std::string> names;
  for (const TXmlNode& resource : DescribedResources(ARes)) {
    const std::string name = resource.GetAttribute("NAME");
    // UPDATER is taken only when withUpdater is set, whatever its REQUIRED attribute says; any
    // other resource needs REQUIRED="1" or a case-insensitive match in selected. The description's
    // order is kept.
    if (name == "UPDATER") {
      if (withUpdater) names.push_back(name);
      continue;
    }
    if (resource.GetAttribute("REQUIRED") == "1" || ContainsNoCase(selected, name)) names.push_back(name);
  }
  return names;
}

}  // namespace

std::vector<TXmlNode> DescribedResources(const TXmlNode& ARes) {
  std::vector<TXmlNode> resources;
  // Resources are the RESOURCE elements inside the first RESOURCE child of ARes; other element
  // names there are skipped.
  const TXmlNode group = FindChildElement(ARes, "RESOURCE");
  for (TXmlNode child = FirstChildElement(group); child; child = NextSiblingElement(child))
    if (child.Name() == "RESOURCE") resources.push_back(child);
  return resources;
}

TUpdaterParams::TUpdaterParams() {
  Registry().SetSection("Updater");
  Reset();  // the getters answer defaults before the first Load
}

std::string TUpdaterParams::DefaultResDescription() {
  return "<RESOURCELIST CAPTION=\"Список ресурсов\">  <RESOURCE>    <RESOURCE NAME=\"INI\" "
         "CAPTION=\"Конфигурация подключения\" REQUIRED=\"0\">      <ITEM>        <ITEM PATH=\"*.INI\"/>      "
         "</ITEM>    </RESOURCE>    <RESOURCE NAME=\"UPDATER\" CAPTION=\"Обновление клиентской части\" "
         "REQUIRED=\"1\">      <ITEM>        <ITEM PATH=\"UPDATER.EXE\"/>      </ITEM>    </RESOURCE>    "
         "<RESOURCE NAME=\"CLIENT\" CAPTION=\"Клиентское приложение\" REQUIRED=\"1\">      <ITEM>        "
         "<ITEM PATH=\"" +
         UpperCase(Torvane) + "\"/>" + "        <ITEM PATH=\"*.OCX\"/>" + "        <ITEM PATH=\"KILLCACHE.BAT\"/>" +
         "        <ITEM PATH=\"*.BPL\"/>" + "      </ITEM>" + "    </RESOURCE>" + "  </RESOURCE> " +
         "</RESOURCELIST>";
}

void TUpdaterParams::SetDefaults() {
  SetValue("UpdateKind", int32_t{3});
  SetValue("ServerUpdateKind", int32_t{1});
  SetValue("ServerPath", std::string());
  SetValue("Path", std::string());
  SetValue("ResList", std::string());
  SetValue("ResDescription", DefaultResDescription());
  SetValue("CheckUpdate", int32_t{1});
  SetValue("ExPathes", std::string());
  SetValue("UpdateServerIni", std::string());
}

int32_t TUpdaterParams::GetUpdateKind() const {
  const int32_t stored = Get_UpdateKind();
  // Example: with FTakedServer set and a stored 3, the server kind (default 1) is returned; a
  // stored 0 stays 0.
  return FTakedServer && stored == 3 ? GetServerUpdateKind() : stored;
}

// Kind 0 gives 3 whatever CheckUpdate holds.
int32_t TUpdaterParams::GetCheckUpdate() const { return GetUpdateKind() == 0 ? 3 : GetInteger("CheckUpdate"); }

std::string TUpdaterParams::GetPath() const {
  const std::string path = GetString("Path");
  return path.empty() ? GetServerPath() : path;
}

void TUpdaterParams::SetPath(const std::string& Value) {
  // A path equal to the server path is stored empty, so GetPath follows later changes of the
  // server path.
  SetValue("Path", Value != GetServerPath() ? Value : std::string());
}

std::vector<std::string> TUpdaterParams::GetClientResource() const {
  const std::string list = GetResList();
  std::vector<std::string> names;
  if (list.empty()) return names;
  size_t start = 0;
  // Empty pieces are kept: "A;;B" gives A, "", B, while an empty list gives no names.
  for (size_t sep; (sep = list.find(';', start)) != std::string::npos; start = sep + 1)
    names.push_back(list.substr(start, sep - start));
  names.push_back(list.substr(start));
  return names;
}

// A stored description that does not parse is replaced by the default and parsed again.
TXmlNode TUpdaterParams::GetResDescElement() {
  TXmlNode root = LoadFromXML(GetResDescription(), false);
  if (root) return root;
  SetResDescription(DefaultResDescription());
  return LoadFromXML(GetResDescription(), false);
}

void TUpdaterParams::UpdateResList(const TXmlNode& ARes) {
  // With false, UPDATER never enters the stored list; it is added only by GetResNames with AFlag
  // true.
  SetResList(JoinNames(SelectedResources(ARes, GetClientResource(), false)));
}

TXmlNode TUpdaterParams::GetResData() {
  // Server text that parses wins; otherwise the stored description is used, with its default
  // fallback.
  if (FServerResDescription) {
    TXmlNode root = LoadFromXML(*FServerResDescription, false);
    if (root) return root;
    LogRecord("The resource description from the server does not parse; the stored one is used");
  }
  return GetResDescElement();
}

std::vector<std::string> TUpdaterParams::GetResNames(const TXmlNode& ARes, bool AFlag) const {
  return SelectedResources(ARes, GetClientResource(), AFlag);
}

std::unique_ptr<TMemIniFile> TUpdaterParams::CreateConnectionIniFile() const {
  // Starts from the file IniFileName and writes every key of the server text over it, so server
  // values replace the same section and key.
  auto ini = std::make_unique<TMemIniFile>(IniFileName);
  TMemIniFile server;
  server.SetText(FServerUpdateIni ? *FServerUpdateIni : GetUpdateServerIni());
  for (const std::string& section : server.ReadSections())
    for (const std::string& key : server.ReadSection(section))
      ini->WriteString(section, key, server.ReadString(section, key, std::string()));
  return ini;
}

TUpdaterParams& UpdaterParams() {
  // After FreeUpdaterParams, the next call creates a fresh instance with defaults.
  if (!Instance()) Instance() = std::make_unique<TUpdaterParams>();
  return *Instance();
}

void FreeUpdaterParams() { Instance().reset(); }
