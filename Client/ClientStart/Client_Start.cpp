#include "Client_Start.h"

#include <unistd.h>

#include <QCoreApplication>
#include <csignal>
#include <filesystem>
#include <memory>
#include <optional>

#include "ActivationChannel.h"
#include "ClientIniParams.h"
#include "Updater_Params.h"
#include "ClientRegistryRoot.h"
#include "CommitHold.h"
#include "EventCallback.h"
#include "FileVersionInfo.h"
#include "KsComObj.h"
#include "KsFileOps.h"
#include "KsFileUtils.h"
#include "KsFolders.h"
#include "KsParamStr.h"
#include "KsText.h"
#include "NStringUtils.h"
#include "NamedMutex.h"
#include "SessionEnd.h"
#include "ScopeGuard.h"
#include "SignalWatcher.h"
#include "Utils.h"

namespace fs = std::filesystem;

namespace {

struct TClientStartState {
  TClientFinalizer Finalizer;
  std::string GuardName;
  std::string HelpFile;
  std::function<void()> ActivationHandler;
  std::unique_ptr<TActivationListener> Listener;
  std::unique_ptr<TSignalWatcher> SessionEnd;
  std::unique_ptr<TNamedMutex> InstanceGuard;  // held for the life of the process
  std::unique_ptr<TNamedMutex> UpdaterGuard;
};

TClientStartState& State() {
  static TClientStartState state;
  return state;
}

std::string RunningFolder() { return fs::path(ExeFileName()).parent_path().string(); }

// Makes a folder the current directory and puts the previous one back,
// also when the work in between fails.
class TCurrentDirectoryScope {
public:
  explicit TCurrentDirectoryScope(const std::string& folder) : FPrevious(fs::current_path()) {
    fs::current_path(folder);
  }
  ~TCurrentDirectoryScope() {
    std::error_code ec;
    fs::current_path(FPrevious, ec);
  }
  TCurrentDirectoryScope(const TCurrentDirectoryScope&) = delete;
  TCurrentDirectoryScope& operator=(const TCurrentDirectoryScope&) = delete;

private:
  fs::path FPrevious;
};

void ResolveSettingsFile() { IniFileName = GetParamValue("/INI", RunningFolder() + "/" + IniFileName); }

// The classes of the plug-ins named by LibPath (relative to the program's
// folder), or of every "*.ocx" beside the program when LibPath is empty.
// The updater registers nothing here: it serves only the bridge, from its copy.
void RegisterPrivateClasses() {
  const fs::path program = ExeFileName();
  if (LowerCase(program.filename().string()) == "updater.exe") return;
  const std::string libPath = SettingsFileExists() ? Trim(GetClientIniParam("LibPath")) : std::string();
  const std::vector<std::string> entries = SplitDelimitedText(libPath, ';');
  if (entries.empty()) {
    ProcessFiles(program.parent_path().string(), "*.ocx");
    return;
  }
  TCurrentDirectoryScope scope(program.parent_path().string());
  for (const std::string& entry : entries) ProcessFiles("", entry);
}

void SetInstanceNames() {
  InstanceName = GetParamValue("/PREFIX");
  CachePrefix = JoinNames(InstanceName, GetParamValue("/CACHE"));
  RegName = JoinNames(InstanceName, GetParamValue("/REGNAME"));
}

std::string ProgramVersionText() { return TFileVersionInfo::GetExeVerStr(true); }

// An update that commits or rolls back finishes first: its files stay whole.
// Every event loop ends, a modal window's too (quit() alone ends only the
// application's main loop, and none while it does not run).
void OnSessionEnd() {
  RunWhenCommitReleased([] {
    EndForSessionEnd();
    QCoreApplication::exit(0);
  });
}

// The stand-in for the subclassed application window: the activation
// listener and the session-end reaction (SIGTERM, SIGHUP; several at once end
// the session once), both on the main thread's event loop; the handler itself
// also ends the pending server requests, for work outside the event loop.
void SetUpInstanceGuard() {
  State().GuardName = InstanceGuardNameFor(ApplicationID);
  State().Listener = std::make_unique<TActivationListener>(State().GuardName);
  State().Listener->SetHandler([] {
    if (State().ActivationHandler) State().ActivationHandler();
  });
  if (!State().SessionEnd) State().SessionEnd = std::make_unique<TSignalWatcher>(
      std::vector<int>{SIGTERM, SIGHUP}, "The session end", [](int) { RunEventCallback(OnSessionEnd); },
      RequestSessionEnd);
}

// Dates, times and numbers have one fixed form in this system's text helpers
// (day.month.year, hh:mm:ss, "." decimal point), so only the name is set here.
void SetApplicationName() {
  const TFileVersionInfo info;
  ApplicationName = info.Values("ProductName") + " " + info.GetVerStr(true);
}

void SetHelpFile() {
  if (!HelpFileName.empty()) State().HelpFile = RunningFolder() + HelpPath + HelpFileName;
}

std::vector<fs::path> CacheFolders(const fs::path& root) {
  std::vector<fs::path> folders;
  std::error_code ec;
  for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
    if (MatchesMask(it->path().filename().string(), "*Cache*")) folders.push_back(it->path());
  return folders;
}

bool IsPlainVisibleFile(const fs::directory_entry& entry) {
  std::error_code ec;
  return entry.is_regular_file(ec) && !StartsStr(".", entry.path().filename().string());
}

void DeletePlainFiles(const fs::path& folder) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (IsPlainVisibleFile(*it)) DeleteFileNoRaise(it->path().string());
}

// The update parameters live under the updater's versioned root in both
// programs, so the shell decides about updates with the settings the updater
// keeps (and the user chose in its window).
void LoadUpdaterParams(const std::string& AProgramPath) {
  const std::string ownRoot = RegRootKeyPath;
  RegRootKeyPath = VersionedRegistryRoot("\\Software\\Ormit\\" + std::string(SUpdaterApplicationID) + "\\",
                                         AProgramPath);
  TScopeExit restore([&] { RegRootKeyPath = ownRoot; });
  FreeUpdaterParams();
  UpdaterParams().Load();
}

}  // namespace

void InitClientStart(const std::string& AProgramPath, TClientFinalizer AFinalizer) {
  State().Finalizer = std::move(AFinalizer);
  ResolveSettingsFile();
  RegisterPrivateClasses();
  SetInstanceNames();
  SetVersionedRegistryRoot(AProgramPath);
  SetUpInstanceGuard();
  LoadUpdaterParams(AProgramPath);
  // The platform has no window ghosting to switch off.
  SetApplicationName();
  SetHelpFile();
}

bool SettingsFileExists() {
  if (IniFileName.empty()) return false;
  const fs::path path(IniFileName);
  const std::string folder = path.has_parent_path() ? path.parent_path().string() : ".";
  return !FindFileNoCase(folder, path.filename().string()).empty();
}

std::string InstanceGuardName() { return State().GuardName; }

std::string InstanceGuardNameFor(const std::string& AApplicationID) {
  return SInstanceMutexPrefix + StringReplace(AApplicationID + "_" + InstanceName, "\\", "_");
}

bool ShellInstanceRunning() {
  return !IsParamSpecified("/INSTANCE") && NamedMutexExists(InstanceGuardNameFor(SShellApplicationID));
}

bool CheckSecondInstance(bool ACreate) {
  if (IsParamSpecified("/INSTANCE")) return false;
  if (NamedMutexExists(State().GuardName)) return true;
  if (!ACreate) return false;
  auto guard = std::make_unique<TNamedMutex>(State().GuardName);
  try {
    if (!guard->CreateOwned()) return true;
  } catch (const EOSError& e) {
    LogRecord(e);
    return true;  // a guard that cannot be created counts as another instance
  }
  State().InstanceGuard = std::move(guard);
  return false;
}

void ActivateFirstInstance() { SendActivation(State().GuardName); }

void SetActivationHandler(std::function<void()> AHandler) { State().ActivationHandler = std::move(AHandler); }

bool IsUpdaterRunning() { return NamedMutexExists(SUpdaterMutexName); }

bool TakeUpdaterGuard() {
  auto guard = std::make_unique<TNamedMutex>(SUpdaterMutexName);
  if (!guard->CreateOwned()) return false;
  State().UpdaterGuard = std::move(guard);
  return true;
}

void ReleaseUpdaterGuard() { State().UpdaterGuard.reset(); }

void ClearClientCache() {
  for (const fs::path& folder : CacheFolders(GetRootFolder() + "Cache/")) DeletePlainFiles(folder);
}

void EndForSessionEnd() {
  static bool ended = false;
  LogSessionEndReceived();
  if (ended) return;
  ended = true;
  if (State().Finalizer) RunEventCallback(State().Finalizer);
  LogRecord(ApplicationID + " Client " + ProgramVersionText() + " successfully quitted.");
}

std::string ApplicationHelpFile() { return State().HelpFile; }

void FinalizeClientStart() noexcept {
  FreeUpdaterParams();
  State().Listener.reset();
  State().SessionEnd.reset();
  State().UpdaterGuard.reset();
  State().GuardName.clear();
  State().Finalizer = nullptr;
  State().ActivationHandler = nullptr;
  State().HelpFile.clear();
}
