/*
 * Common base of the update engines. Works out the client folder and picks the first reachable
 * folder from a list. Starts the updater and reads the get_resource_description answer into
 * UpdaterParams. Opens the update-server session and turns resource names into PATH masks. Guards
 * incoming names through ClientFilePath and restores moved-aside files left by an interrupted run.
 * Progress display comes from a factory installed by SetUpdateProgressFactory, used only while
 * ShowUpdateProgress is set.
 */
#include "ClientUpdateUtils.h"

#include <sys/stat.h>

#include <filesystem>

#include "ClientNameGuard.h"
#include "ClientUpdateClasses.h"
#include "KsFileOps.h"
#include "KsFileUtils.h"
#include "KsFolders.h"
#include "KsParamStr.h"
#include "NError.h"
#include "NServer.h"
#include "NStringUtils.h"
#include "Process.h"
#include "Updater_Params.h"
#include "Utils.h"

namespace fs = std::filesystem;

bool ShowUpdateProgress = false;

namespace {

// A function-local static is built on first use, whatever order static objects are initialised in.
TUpdateProgressFactory& ProgressFactory() {
  static TUpdateProgressFactory factory;
  return factory;
}

// The length of ".~del", stripped to get the original name.
constexpr size_t SuffixLength = 5;

bool IsMovedAside(const std::string& AName) {
  // The size test keeps a bare ".~del" from counting as moved aside with an empty target.
  return AName.size() > SuffixLength && EndsStr(".~del", AName);
}

bool Exists(const std::string& APath) {
  struct stat st {};
  // lstat, so a dangling link at the target still counts as present and blocks the restore.
  return ::lstat(APath.c_str(), &st) == 0;
}

// Moved-aside files under ARoot whose file is missing: left by a run that
// ended before it could commit or roll back. Symbolic links are not followed.
std::vector<std::string> OrphanedMovedAside(const std::string& ARoot) {
  std::vector<std::string> found;
  std::error_code ec;
  // The error_code form ends the scan on a failure and returns what was found so far. Unreadable
  // folders are skipped, and folder links are not entered because follow_directory_symlink is not
  // set.
  for (fs::recursive_directory_iterator it(ARoot, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    // is_regular_file follows links, so links are excluded first.
    if (it->is_symlink(ec) || !it->is_regular_file(ec)) continue;
    const std::string path = it->path().string();
    // Example: "/c/bin/a.dll.~del" is listed when "/c/bin/a.dll" does not exist.
    if (IsMovedAside(path) && !Exists(path.substr(0, path.size() - SuffixLength))) found.push_back(path);
  }
  return found;
}

}  // namespace

void SetUpdateProgressFactory(TUpdateProgressFactory AFactory) { ProgressFactory() = std::move(AFactory); }

// ---- TUpdateEngine ----

TUpdateEngine::TUpdateEngine()
    : FExePath(GetExePath()),
      FResData(UpdaterParams().GetResData()),
      FResNames(UpdaterParams().GetResNames(FResData, true)) {}

TUpdateEngine::~TUpdateEngine() = default;

std::string TUpdateEngine::GetExePath() { return fs::path(ExeFileName()).parent_path().string() + "/"; }

void TUpdateEngine::SetExePath(const std::string& AExePath) {
  FExePath = NormalizeFileName(AExePath);
  // Always ends in "/"; an empty argument gives "/".
  if (FExePath.empty() || FExePath.back() != '/') FExePath += '/';
}

std::string TUpdateEngine::LookupPath(const std::string& Pathes, bool ARaiseException) {
  for (const std::string& entry : SplitDelimitedText(Pathes, ';')) {
    const std::string trimmed = Trim(entry);
    if (trimmed.empty()) continue;
    std::error_code ec;
    // The check uses the normalised form, but the trimmed text as written is returned.
    if (fs::is_directory(NormalizeFileName(trimmed), ec)) return trimmed;
  }
  const std::string text = "Ни один путь из списка " + Pathes + " не доступен. ";
  LogRecord(text);
  if (ARaiseException) throw ENError(text, -1);
  return {};
}

void TUpdateEngine::StartUpdater(bool AInteractive, const std::string& AEngineParams) {
  std::vector<std::string> params = GetParamList();
  params.push_back("/ROOTPROCESS:" + IntToStr(CurrentProcessId()));
  if (!AInteractive) params.push_back("/UPDATEMODE");
  if (!AEngineParams.empty()) params.push_back(AEngineParams);
  const std::string program = GetExePath() + "updater.exe";
  try {
    StartProgram(program, params, GetExePath());
  } catch (const Exception& E) {
    LogRecord("The updater did not start: " + E.Message());
  }
}

namespace {

// The answer's root element of get_resource_description as the updater reads it.
TXmlNode ResourceDescriptionAnswer() {
  return FirstChildElement(ParseResult(ExecXML(TUpdateFromServer::GetResourceDescriptionRequest())));
}

TXmlNode ResourceDescriptionAnswerForShell() {
  INServerTaskPtr task;
  GetNServerTaskIntf(NServerTaskSync, "CLIENTUPDATE", "get_resource_description", task);
  return LoadFromXML(ParseServerResult(task->Execute()), true);
}

// The values both programs take the same way.
void TakeCommonServerParams(const TXmlNode& AAnswer) {
  TUpdaterParams& params = UpdaterParams();
  const std::string kind = AAnswer.GetAttribute("client_update_type_default");
  // The server is marked as taken only when it names a default update kind.
  if (!kind.empty()) {
    params.SetServerUpdateKind(StrToInt(kind));
    params.SetTakedServer(true);
  }
  const std::string share = AAnswer.GetAttribute("client_share_folder");
  if (!share.empty()) params.SetPath(share);
  const std::string pathes = AAnswer.GetAttribute("client_pathes_list");
  if (!pathes.empty()) params.SetExPathes(pathes);
}

std::string DecodedDescription(const TXmlNode& AAnswer) {
  return XMLStrToStr(AAnswer.GetAttribute("client_resource_description"), true);
}

}  // namespace

void TUpdateEngine::LoadParamsFromServer() {
  if (!NServer || !NServer->Active()) return;
  const TXmlNode answer = ResourceDescriptionAnswer();
  TUpdaterParams& params = UpdaterParams();
  const std::string description = DecodedDescription(answer);
  if (!description.empty()) {
    // The description is stored only when it parses to a root element; otherwise the stored
    // resource list stays as it was.
    if (const TXmlNode root = LoadFromXML(description, false)) {
      params.UpdateResList(root);
      params.SetResDescription(description);
    }
  }
  TakeCommonServerParams(answer);
  params.SetUpdateServerIni(answer.GetAttribute("update_server_ini"));
}

void TUpdateEngine::LoadParamsFromServerForShell() {
  const TXmlNode answer = ResourceDescriptionAnswerForShell();
  TUpdaterParams& params = UpdaterParams();
  const std::string description = DecodedDescription(answer);
  if (!description.empty()) params.SetServerResDescription(description);
  TakeCommonServerParams(answer);
  // Set only when the attribute exists. A non-empty "ini" inside client_updater_params, read
  // below, overrides it because it is set later.
  if (const auto ini = answer.TryGetAttribute("update_server_ini")) params.SetServerUpdateIni(*ini);
  const std::string updaterParams = answer.GetAttribute("client_updater_params");
  if (updaterParams.empty()) return;
  const TXmlNode root = LoadFromXML(updaterParams, true);
  TVariant value;
  GetXMLValue(root, "ini", xvkText, value, true);
  const std::string ini = value.IsText() ? value.Text() : std::string();
  if (!ini.empty()) params.SetServerUpdateIni(ini);
}

bool TUpdateEngine::GetUpdateServerConnection(std::unique_ptr<TNServer>& AServer) {
  if (UpdaterParams().EffectiveUpdateServerIni().empty()) return false;
  LogRecord("Switching to update server..");
  try {
    AServer = std::make_unique<TNServer>();
    {
      // The ini object lives only in this block and is destroyed right after Init, before the
      // connection opens.
      const std::unique_ptr<TMemIniFile> ini = UpdaterParams().CreateConnectionIniFile();
      AServer->Init(ini.get());
    }
    LogRecord("Open connection...");
    AServer->OpenNoBody();
  } catch (...) {
    // On any failure AServer is emptied before rethrowing, so the caller never holds a half-opened
    // session.
    AServer.reset();
    throw;
  }
  return true;
}

std::vector<std::string> TUpdateEngine::GetResourcePaths(const std::vector<std::string>& AResNames) const {
  std::vector<std::string> masks;
  auto known = [&masks](const std::string& APath) {
    for (const std::string& mask : masks)
      if (SameText(mask, APath)) return true;
    return false;
  };
  auto wanted = [&AResNames](const std::string& AName) {
    for (const std::string& name : AResNames)
      if (SameText(name, AName)) return true;
    return false;
  };
  for (const TXmlNode& resource : DescribedResources(FResData)) {
    // Resources without a NAME attribute, or not asked for, add no masks.
    if (!resource.HasAttribute("NAME") || !wanted(resource.GetAttribute("NAME"))) continue;
    const TXmlNode items = FindChildElement(resource, "ITEM");
    for (TXmlNode item = FirstChildElement(items); item; item = item.NextSibling()) {
      if (!item.IsElement()) continue;
      const std::string path = item.GetAttribute("PATH");
      if (!path.empty() && !known(path)) masks.push_back(path);
    }
  }
  return masks;
}

// Forwards to the global ::PrepareReplace.
void TUpdateEngine::PrepareReplace(const std::string& AFileName) { ::PrepareReplace(AFileName); }

std::string TUpdateEngine::ClientPath(const std::string& AName) const { return ClientFilePath(FExePath, AName); }

void TUpdateEngine::RecoverInterruptedRun() const {
  // Restores run before CleanMovedAside, so orphans are renamed back before the cleanup sees them.
  // A failed rename is logged and the loop goes on.
  for (const std::string& movedAside : OrphanedMovedAside(FExePath)) {
    const std::string target = movedAside.substr(0, movedAside.size() - SuffixLength);
    if (RenameFileNoReplace(movedAside, target)) LogRecord("Restored after an interrupted update: " + target);
    else LogRecord("Cannot restore after an interrupted update: " + target);
  }
  TUpdaterTransaction::CleanMovedAside(FExePath);
}

std::unique_ptr<IUpdateProgress> TUpdateEngine::CreateProgress(const std::string& AStatus) const {
  // Returns null when progress is off or no factory is installed, so callers must allow a missing
  // progress display.
  if (!ShowUpdateProgress || !ProgressFactory()) return nullptr;
  return ProgressFactory()("Обновление файлов программы", AStatus);
}
