#pragma once
// The update engines both programs use: the common base TUpdateEngine behind
// IUpdateEngine, the engine that updates from the application server
// (CLIENTUPDATE requests get_resource_description, compare_files, get_file)
// and the engine that updates from a share folder. Every engine stages and
// replaces files through the one process-wide TUpdaterTransaction.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KsExceptions.h"
#include "UpdaterTransaction.h"
#include "XMLUtils.h"

class TNServer;
class TFilesList;

// One engine object, reference-counted through the shared pointer.
class IUpdateEngine {
public:
  virtual ~IUpdateEngine() = default;
  virtual std::vector<std::string> GetResourceNames() = 0;
  virtual void BeforeUpdate() = 0;
  // Always called after BeforeUpdate, also after an error.
  virtual void AfterUpdate() = 0;
  virtual bool IsUpdateNeeded() = 0;
  // Brings the named resources up to date in one transaction.
  virtual void Update(const std::vector<std::string>& AResNames) = 0;
  // Switches for the updater's command line ("" for the server engine).
  virtual std::string GetEngineParams() = 0;
};
using IUpdateEnginePtr = std::shared_ptr<IUpdateEngine>;

// What an engine shows while it updates; the updater's window implements it.
class IUpdateProgress {
public:
  virtual ~IUpdateProgress() = default;
  virtual void SetMaximum(int AMax) = 0;
  // Advances by one step and shows the text.
  virtual void SetStatus(const std::string& AText) = 0;
};
// Makes the progress display; called only while ShowUpdateProgress is true.
using TUpdateProgressFactory =
    std::function<std::unique_ptr<IUpdateProgress>(const std::string& ACaption, const std::string& AStatus)>;
// The updater installs its window here (UseProgFormForUpdates, Gui/); without
// a factory no progress is shown.
void SetUpdateProgressFactory(TUpdateProgressFactory AFactory);

// When true, Update shows the progress window. The updater sets it.
extern bool ShowUpdateProgress;

class TUpdateEngine : public IUpdateEngine {
public:
  TUpdateEngine();
  ~TUpdateEngine() override;

  // Class operations.
  // The folder of the running executable with a trailing separator.
  static std::string GetExePath();
  // The first existing folder of the ";"-separated list, trimmed; "" (or
  // ENError "Ни один путь из списка ... не доступен. " with ARaiseException).
  static std::string LookupPath(const std::string& Pathes, bool ARaiseException);
  // Starts the client folder's "updater.exe" with this program's parameters,
  // "/ROOTPROCESS:" + pid, "/UPDATEMODE" unless AInteractive, and
  // AEngineParams. A failed start is logged, not raised.
  static void StartUpdater(bool AInteractive, const std::string& AEngineParams);
  // The updater's variant: the answer fills the stored update parameters.
  static void LoadParamsFromServer();
  // The shell's variant: the description and update-server settings stay in memory.
  static void LoadParamsFromServerForShell();
  // False when no update server is configured; otherwise AServer is an
  // opened session to it (nothing is left behind when opening fails).
  static bool GetUpdateServerConnection(std::unique_ptr<TNServer>& AServer);

  // IUpdateEngine
  std::vector<std::string> GetResourceNames() override { return FResNames; }
  void BeforeUpdate() override {}
  void AfterUpdate() override {}
  std::string GetEngineParams() override { return {}; }

  // The PATH masks of the named resources, in description order, no duplicates.
  std::vector<std::string> GetResourcePaths(const std::vector<std::string>& AResNames) const;
  // Moves an installed file aside and records it in the current transaction.
  static void PrepareReplace(const std::string& AFileName);

  const std::string& ExePath() const { return FExePath; }
  // Tests and tools point an engine at another client folder.
  void SetExePath(const std::string& AExePath);

protected:
  // The full path under the client folder of a name from the server or the
  // share; raises ENError for a name that would leave the folder.
  std::string ClientPath(const std::string& AName) const;
  // Restores moved-aside files whose file is missing (an interrupted run).
  void RecoverInterruptedRun() const;
  std::unique_ptr<IUpdateProgress> CreateProgress(const std::string& AStatus) const;

  std::string FExePath;
  TXmlNode FResData;
  std::vector<std::string> FResNames;
};

class TUpdateFromServer : public TUpdateEngine {
public:
  TUpdateFromServer();
  ~TUpdateFromServer() override;

  void BeforeUpdate() override;
  void AfterUpdate() override;
  // True when the answer holds a FILE element with a copy or delete action.
  bool IsUpdateNeeded() override;
  void Update(const std::vector<std::string>& AResNames) override;

  // Recovers an interrupted run, then sends compare_files; the answer's root element.
  TXmlNode CompareFiles(const std::vector<std::string>& AResNames);
  // One FILE child per local file of the masks.
  void AddLocalFiles(const std::vector<std::string>& AMasks, TXmlNode AFileElement);
  // Fetches one file into its staged copy and records it.
  void DownloadFile(const std::string& AFileName, uint32_t ACRC);

  // The request texts, exactly as sent.
  static std::string GetResourceDescriptionRequest();
  static std::string GetFileRequest(const std::string& AFileName, int64_t AOffset);
  static constexpr int MaxPartSize = 100000;

private:
  // The names of the last compare_files request's inventory (delete
  // instructions are obeyed only for these).
  std::vector<std::string> FSentNames;
  std::unique_ptr<TNServer> FUpdateServer;
  TNServer* FSaveServer = nullptr;
};

class TUpdateFromShare : public TUpdateEngine {
public:
  using TSyncCallback = std::function<void(const std::string& AFileName, TActionUpdate AAction)>;

  TUpdateFromShare(const std::string& AUpdatePath, bool AExShare);

  bool IsUpdateNeeded() override;
  void Update(const std::vector<std::string>& AResNames) override;
  // "/UPDATESHAREPATH:" + the share path.
  std::string GetEngineParams() override;

  void Synchronize(const std::vector<std::string>& AMasks, const TSyncCallback& ACallback);
  void SetIsUpdate(const std::string& AFileName, TActionUpdate AAction);
  void ApplyChange(const std::string& AFileName, TActionUpdate AAction);
  void CopyFromShare(const std::string& AFileName);

  const std::string& UpdatePath() const { return FUpdatePath; }
  bool ExShare() const { return FExShare; }
  bool IsUpdate() const { return FIsUpdate; }

private:
  std::string FUpdatePath;
  bool FExShare = false;
  bool FIsUpdate = false;
  std::unique_ptr<IUpdateProgress> FProgress;
};

// The bridge library as the server names it and where it is staged.
constexpr const char* ServerBridgeName = "\\DURNEX.DLL";
constexpr const char* StagedBridgeName = "\\_DURNEX.DLL";
// Installs "_DURNEX.DLL" (the bridge a server update staged) as "durnex.dll"
// in AExePath; true when it did. The updater calls it at its end, when it no
// longer serves its classes from the installed bridge.
bool InstallStagedBridge(const std::string& AExePath);
