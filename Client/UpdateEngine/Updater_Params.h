#pragma once
// The update parameters of the client installation, kept per user under
// RegRootKeyPath + "Updater": where updates come from, which resources are
// wanted, whether the shell asks first, and the resource description.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "IniFile.h"
#include "RegParams.h"
#include "XMLUtils.h"

class TUpdaterParams : public TParams {
public:
  TUpdaterParams();

  // The effective kind: the server's once it supplied one while the stored
  // kind is 3 ("as the server says"), else the stored kind.
  int32_t GetUpdateKind() const;
  int32_t Get_UpdateKind() const { return GetInteger("UpdateKind"); }
  void Set_UpdateKind(int32_t Value) { SetValue("UpdateKind", Value); }
  int32_t GetServerUpdateKind() const { return GetInteger("ServerUpdateKind"); }
  void SetServerUpdateKind(int32_t Value) { SetValue("ServerUpdateKind", Value); }
  std::string GetServerPath() const { return GetString("ServerPath"); }
  void SetServerPath(const std::string& Value) { SetValue("ServerPath", Value); }
  // The stored path, or ServerPath while it is empty.
  std::string GetPath() const;
  // A value equal to ServerPath is stored empty, so the path keeps following it.
  void SetPath(const std::string& Value);
  std::string GetResList() const { return GetString("ResList"); }
  void SetResList(const std::string& Value) { SetValue("ResList", Value); }
  std::string GetResDescription() const { return GetString("ResDescription"); }
  void SetResDescription(const std::string& Value) { SetValue("ResDescription", Value); }
  // 3 (do not check) while nothing is updated, else the stored value.
  int32_t GetCheckUpdate() const;
  void SetCheckUpdate(int32_t Value) { SetValue("CheckUpdate", Value); }
  std::string GetExPathes() const { return GetString("ExPathes"); }
  void SetExPathes(const std::string& Value) { SetValue("ExPathes", Value); }
  std::string GetUpdateServerIni() const { return GetString("UpdateServerIni"); }
  void SetUpdateServerIni(const std::string& Value) { SetValue("UpdateServerIni", Value); }

  bool isTakedServer() const { return FTakedServer; }
  void SetTakedServer(bool Value) { FTakedServer = Value; }
  // What the server sent in this process (kept in memory only).
  void SetServerResDescription(const std::string& Value) { FServerResDescription = Value; }
  void SetServerUpdateIni(const std::string& Value) { FServerUpdateIni = Value; }
  // The update server's settings: what the server sent in this process, else the stored ones.
  std::string EffectiveUpdateServerIni() const { return FServerUpdateIni ? *FServerUpdateIni : GetUpdateServerIni(); }

  // ResList split at every ";".
  std::vector<std::string> GetClientResource() const;
  // The root of the stored description; one that does not parse is replaced
  // by the default description (written to the registry).
  TXmlNode GetResDescElement();
  // Required resources plus the optional ones still selected; never UPDATER.
  void UpdateResList(const TXmlNode& ARes);
  // The server's description when it parses, else the stored one.
  TXmlNode GetResData();
  // As UpdateResList selects; UPDATER is included exactly when AFlag is set.
  std::vector<std::string> GetResNames(const TXmlNode& ARes, bool AFlag) const;
  // The settings file with the update server's settings written over it
  // (nothing is saved to disk).
  std::unique_ptr<TMemIniFile> CreateConnectionIniFile() const;

  // The description shipped with the program.
  static std::string DefaultResDescription();

protected:
  void SetDefaults() override;

private:
  bool FTakedServer = false;
  std::optional<std::string> FServerResDescription;
  std::optional<std::string> FServerUpdateIni;
};

// The one parameters object of the process, made on first use.
TUpdaterParams& UpdaterParams();
void FreeUpdaterParams();

// The RESOURCE elements of a description: children of the first child element RESOURCE.
std::vector<TXmlNode> DescribedResources(const TXmlNode& ARes);
