#pragma once
// TNServer: the client's one handle on the application server. It owns a
// transport behind IDurnex, opens and closes the server session, passes job
// and data calls through, and decides whether a failed call may be repeated.
// The process-wide instance NServer is made and freed by the module start and
// end (StartNServer/StopNServer); a caller may point it at another TNServer
// for a while and must restore it.
#include <cstdint>
#include <memory>
#include <string>

#include "DurnexIntf.h"
#include "KsExceptions.h"
#include "KsTypes.h"
#include "NServerCalls.h"
#include "XMLUtils.h"

class TMemIniFile;

class KS_EXPORT TNServer {
public:
  TNServer();
  ~TNServer();
  TNServer(const TNServer&) = delete;
  TNServer& operator=(const TNServer&) = delete;

  // ServerMode of section SERVER of AIniFile, or of the settings file when it
  // is null; upper-cased.
  static std::string GetServerMode(const TMemIniFile* AIniFile);

  // Done, then attach the transport.
  void Init(IDurnexPtr AIntf);
  // Creates the transport ServerMode names and reads Interactive,
  // ServerCompression and ClientCompression (empty or "TRUE": on). Only the
  // HTTP transport exists in this build: any other mode raises ENError.
  void Init(const TMemIniFile* AIniFile);
  // Close(false), then release the transport.
  void Done();

  void CheckInit() const;
  void CheckActive() const;
  void CheckInactive() const;

  // Password login; a non-empty ANewPassword becomes the user's new password.
  void Open(const std::string& AUserName, const std::string& APassword, int64_t ABudget_ID, TDateTime AWorkDate);
  void Open(const std::string& AUserName, const std::string& APassword, const std::string& ANewPassword,
            int64_t ABudget_ID, TDateTime AWorkDate);
  void OpenCert(const std::string& AUserName, const std::string& AKeyPhrase, const std::string& ASignedPhrase,
                const std::string& ACertSN, const std::string& ACertIssuerSN, const std::string& ACertEncodedBlob,
                int64_t ABudget_ID, TDateTime AWorkDate);
  // Makes sure a session of the anonymous user "nobody" is open.
  void OpenNoBody();
  // Logs out; the session counts as closed whatever happens. Failures are
  // raised only with ARaiseMode.
  void Close(bool ARaiseMode);

  // Developer defaults: the settings next to the build, or CORBA on this machine.
  void InitForDesign();
  void OpenForDesign();

  void DisableInteractive() { ++FInteractiveLockCount; }
  void EnableInteractive() { --FInteractiveLockCount; }

  // Job and data calls, passed to the transport.
  void ProcessJob(const std::string& ATask, std::string& Data);
  int32_t StartJob(const std::string& ATask);
  bool CancelJob(int32_t AJob_ID);
  void GetJobStatus(int32_t AJob_ID, TNServerJobStatus& Data);
  void FetchJob(int32_t AJob_ID, std::string& Data);
  void GetMetadata(const std::string& AProviderName, TNServerMetadata& Data);
  // A data fetch through the job machinery; returns the [field][row] array.
  TVariant Fetch(const std::string& ProviderName, const TVariant& paramNames, const TVariant& paramValues,
                 const TVariant& fields, const TVariant& indexFieldNames, const TVariant& indexFieldValues,
                 int32_t maxRows, const TVariant& headFields, TVariant& header, bool& finished,
                 Currency& dataVersion, int32_t& recordCount, TVariant& deletedRecords);

  bool Initialized() const { return static_cast<bool>(FIntf); }
  bool Active() const { return FActive; }
  int64_t SessionID() const { return FSessionID; }
  const std::string& UserName() const { return FUserName; }
  int64_t Budget_ID() const { return FBudget_ID; }
  TDateTime WorkDate() const { return FWorkDate; }
  bool Interactive() const { return FInteractive; }
  void SetInteractive(bool AValue) { FInteractive = AValue; }
  int32_t InteractiveLockCount() const { return FInteractiveLockCount; }
  bool ClientCompression() const { return FClientCompression; }
  bool ServerCompression() const { return FServerCompression; }
  // The transport's mode ("HTTP"), "" while not initialized.
  std::string ConnectionMode() const;

private:
  void OpenSession(int64_t ASessionID, const std::string& AUserName, int64_t ABudget_ID, TDateTime AWorkDate);
  void LogoutAndDisconnect();

  IDurnexPtr FIntf;
  int64_t FSessionID = 0;
  bool FActive = false;
  std::string FUserName;
  int64_t FBudget_ID = 0;
  TDateTime FWorkDate = 0;
  bool FInteractive = false;
  int32_t FInteractiveLockCount = 0;
  bool FClientCompression = true;
  bool FServerCompression = true;
};

// The process-wide session; assignable (restore what you replaced).
extern KS_EXPORT TNServer* NServer;

// Points NServer at another session for the scope's lifetime and restores the
// earlier value. TNServer itself uses it so that its session requests and data
// fetches travel over its own transport, also when it is not NServer.
class KS_EXPORT TNServerScope {
public:
  explicit TNServerScope(TNServer* AServer) : FSaved(NServer) { NServer = AServer; }
  ~TNServerScope() { NServer = FSaved; }
  TNServerScope(const TNServerScope&) = delete;
  TNServerScope& operator=(const TNServerScope&) = delete;

private:
  TNServer* FSaved;
};

// The shell's hook that lets the user log in again after the server closed
// the session. Logon returns true when the user did.
class KS_EXPORT ILoginForm {
public:
  virtual ~ILoginForm();
  virtual bool Logon() = 0;
};
using ILoginFormPtr = std::shared_ptr<ILoginForm>;

KS_EXPORT void RegisterLoginForm(ILoginFormPtr AHook);
KS_EXPORT void UnregisterLoginForm();

// After a failed server call: true when the caller should send it again (the
// user logged in again after code 8, or chose to restore a lost connection).
// Never asks while NServer's interactive lock count is above 0. When the user
// declines to log in again the program ends: a running event loop is told to
// exit (the result is false), otherwise the silent EAbort is raised.
KS_EXPORT bool CanRetryAfterError(const Exception& E);

// Executes one XML task synchronously through NServer and returns the result
// text. A text without a document element, or a task with a timeout attribute
// (asynchronous tasks go through the job manager), fails with EAssertionFailed.
KS_EXPORT std::string ExecXML(const std::string& ATask);
// Loads a result text, shows its warnings and hints and removes them; an empty
// text gives an empty document. Returns the document node.
KS_EXPORT TXmlNode ParseResult(const std::string& AResult);
// ParseResult written back as text: the answer element is the root.
KS_EXPORT std::string ParseServerResult(const std::string& AResult);
// Msg of an ENError, the message of any other exception.
KS_EXPORT std::string GetErrorMsg(const Exception& E);

// A task for one server element and action, executed like ExecXML.
class KS_EXPORT INServerTask {
public:
  virtual ~INServerTask();
  // Adds or replaces an attribute of the task element.
  virtual void SetParam(const std::string& AName, const std::string& AValue) = 0;
  virtual std::string TaskText() const = 0;
  virtual std::string Execute() = 0;
};
using INServerTaskPtr = std::shared_ptr<INServerTask>;

// The task kinds GetNServerTaskIntf builds.
constexpr int NServerTaskSync = 1;  // executed synchronously, as ExecXML does

// Raises EArgumentError for a kind it does not know.
KS_EXPORT void GetNServerTaskIntf(int AKind, const std::string& AObjectName, const std::string& AAction,
                                  INServerTaskPtr& ATask);

// Module start and end: NServer made (not initialized) and freed (logging
// out first), the login hook released.
KS_EXPORT void StartNServer();
KS_EXPORT void StopNServer();
