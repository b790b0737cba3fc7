/*
 * Implements TNServer's session life cycle on top of an IDurnex transport, along with the free
 * functions around the process-wide NServer. Init builds the transport from the settings. Open and
 * OpenCert connect, check the session count, log in and record the session through OpenSession;
 * Close and Done log out and disconnect. Requests made on a TNServer's behalf run inside a
 * TNServerScope, so they travel over that instance's transport. CanRetryAfterError, ExecXML and
 * TNServerTask work through NServer, and StartNServer/StopNServer own the instance NServer
 * normally points at.
 */
#include "NServer.h"

#include <QCoreApplication>

#include <filesystem>

#include "ClientIniParams.h"
#include "HTTPIntf.h"
#include "IniFile.h"
#include "JobResultHandler.h"
#include "KsMessageBoxFlags.h"
#include "KsText.h"
#include "NError.h"
#include "NSysUtils.h"
#include "SessionRequests.h"
#include "Utils.h"
#include "ScopeGuard.h"

TNServer* NServer = nullptr;

namespace {

constexpr const char* SNoBody = "nobody";
constexpr const char* SDesignClientFolder = "x:\\build\\client\\";
constexpr const char* SDesignCorbaServer = "localhost:2001";
constexpr const char* SRestoreConnection = "Нет соединения с сервером приложений.\r\rПопробовать восстановить?";
// Yes/No, stop icon, task-modal.
constexpr int SRestoreConnectionFlags = 0x2014;
constexpr int32_t SSessionClosedCode = 8;

// Owns the instance StartNServer makes. NServer may point elsewhere in the meantime, so
// StopNServer frees the instance through this pointer.
std::unique_ptr<TNServer> OwnNServer;
ILoginFormPtr LoginForm;

// With a settings object, only its SERVER section is read. Without one, the merged list of
// GetClientIniParam answers, and that list also holds COMMON and the mode's section.
std::string ReadServerSetting(const TMemIniFile* AIniFile, const std::string& AKey) {
  return AIniFile ? AIniFile->ReadString("SERVER", AKey, "") : GetClientIniParam(AKey);
}

// Empty, or TRUE in any case, means on; anything else means off. So "true" gives true, while "1"
// or "yes" give false.
bool FlagValue(const std::string& AText) { return AText.empty() || UpperCase(AText) == "TRUE"; }

// AMode arrives upper-cased, so "http" in the file selects HTTP too.
IDurnexPtr CreateTransport(const std::string& AMode, const TMemIniFile* AIniFile) {
  if (AMode == "HTTP") return std::make_shared<TfxHTTPConnection>(AIniFile);
  throw ENError("Режим соединения с сервером \"" + AMode + "\" не поддерживается: доступно только соединение HTTP.",
                "ServerMode=" + AMode + "; set ServerMode=HTTP in section SERVER of the settings file.");
}

// The user declined to log in again: the program ends without asking anything.
void EndProgramWithoutAsking() {
  if (QCoreApplication::instance()) QCoreApplication::exit(0);
}

bool RetryAfterSessionClosed() {
  if (!LoginForm) return false;
  // The copy keeps the hook alive during Logon, even if Logon unregisters it.
  ILoginFormPtr hook = LoginForm;
  if (hook->Logon()) return true;
  EndProgramWithoutAsking();
  return false;
}

// Asks only when the session is active, the error is E_ABORT and the server is interactive. The
// result is true only when the user picks Yes.
bool RetryAfterConnectionLoss(const ENError& E) {
  if (!NServer->Active() || E.Code() != E_ABORT || !NServer->Interactive()) return false;
  return ShowMessage(SRestoreConnection, SRestoreConnectionFlags) == IDYES;
}

// One XML element named after the object, with the action as an attribute. Parameters are further
// attributes, so SetParam("action", ...) replaces the action.
class TNServerTask final : public INServerTask {
public:
  TNServerTask(const std::string& AObjectName, const std::string& AAction)
      : FTask(NewXmlDocumentWithRoot(AObjectName)) {
    FTask.SetAttribute("action", AAction);
  }
  void SetParam(const std::string& AName, const std::string& AValue) override { FTask.SetAttribute(AName, AValue); }
  std::string TaskText() const override { return FTask.Xml(); }
  std::string Execute() override { return ExecXML(TaskText()); }

private:
  TXmlNode FTask;
};

}  // namespace

TNServer::TNServer() = default;

TNServer::~TNServer() { Done(); }

std::string TNServer::GetServerMode(const TMemIniFile* AIniFile) {
  return UpperCase(ReadServerSetting(AIniFile, "ServerMode"));
}

// Done comes first, so a session open over the previous transport is logged out before the
// transport is replaced.
void TNServer::Init(IDurnexPtr AIntf) {
  Done();
  FIntf = std::move(AIntf);
}

void TNServer::Init(const TMemIniFile* AIniFile) {
  Init(CreateTransport(UpperCase(GetServerMode(AIniFile)), AIniFile));
  // These flags are read only after the transport exists; when CreateTransport raises, they keep
  // their previous values.
  FInteractive = FlagValue(ReadServerSetting(AIniFile, "Interactive"));
  FServerCompression = FlagValue(ReadServerSetting(AIniFile, "ServerCompression"));
  FClientCompression = FlagValue(ReadServerSetting(AIniFile, "ClientCompression"));
}

void TNServer::Done() {
  Close(false);
  FIntf.reset();
}

void TNServer::CheckInit() const {
  if (!Initialized()) throw Exception("Server connection is not initialized");
}

void TNServer::CheckActive() const {
  if (!FActive) throw Exception("Server connection not active");
}

void TNServer::CheckInactive() const {
  if (FActive) throw Exception("Server connection already active");
}

void TNServer::Open(const std::string& AUserName, const std::string& APassword, int64_t ABudget_ID,
                    TDateTime AWorkDate) {
  Open(AUserName, APassword, "", ABudget_ID, AWorkDate);
}

void TNServer::Open(const std::string& AUserName, const std::string& APassword, const std::string& ANewPassword,
                    int64_t ABudget_ID, TDateTime AWorkDate) {
  CheckInactive();
  // Without an explicit Init, the settings file decides the transport.
  if (!Initialized()) Init(static_cast<const TMemIniFile*>(nullptr));
  // Until the login has succeeded, any failure disconnects the transport again; on success the
  // connection stays open.
  TScopeFail disconnectOnFailure([this] { FIntf->Disconnect(); });
  TNServerScope current(this);
  FIntf->Connect(AUserName, false);
  // The session count is checked by user name here; OpenCert passes the certificate's serial
  // number and issuer instead.
  CheckSessionsCount(AUserName, "", "");
  TSessionLogin login = SessionLogin(AUserName, APassword, ANewPassword, ABudget_ID, AWorkDate);
  OpenSession(login.SessionID, login.UserName, ABudget_ID, AWorkDate);
}

void TNServer::OpenCert(const std::string& AUserName, const std::string& AKeyPhrase, const std::string& ASignedPhrase,
                        const std::string& ACertSN, const std::string& ACertIssuerSN,
                        const std::string& ACertEncodedBlob, int64_t ABudget_ID, TDateTime AWorkDate) {
  CheckInactive();
  if (!Initialized()) Init(static_cast<const TMemIniFile*>(nullptr));
  TScopeFail disconnectOnFailure([this] { FIntf->Disconnect(); });
  TNServerScope current(this);
  FIntf->Connect(AUserName, true);
  VerifyCert(ACertEncodedBlob);
  CheckSessionsCount("", ACertSN, ACertIssuerSN);
  TSessionLogin login = SessionCertLogin(AUserName, AKeyPhrase, ASignedPhrase, ACertSN, ACertIssuerSN,
                                         ACertEncodedBlob, ABudget_ID, AWorkDate);
  OpenSession(login.SessionID, login.UserName, ABudget_ID, AWorkDate);
}

void TNServer::OpenSession(int64_t ASessionID, const std::string& AUserName, int64_t ABudget_ID,
                           TDateTime AWorkDate) {
  FSessionID = ASessionID;
  FUserName = AUserName;
  FBudget_ID = ABudget_ID;
  FWorkDate = AWorkDate;
  FIntf->SetSessionID(FSessionID);
  FActive = true;
}

void TNServer::OpenNoBody() {
  // The comparison ignores case. A session already open as nobody is kept; any other session is
  // closed without raising and replaced by one with budget 0 and today's date.
  if (FActive && LowerCase(FUserName) == SNoBody) return;
  Close(false);
  Open(SNoBody, "", 0, Date());
}

void TNServer::Close(bool ARaiseMode) {
  if (!FActive) return;
  std::unique_ptr<Exception> failure;
  // The interactive lock makes CanRetryAfterError answer false for a failing logout, so closing
  // never asks the user anything.
  DisableInteractive();
  try {
    LogoutAndDisconnect();
  } catch (...) {
    failure = CaptureCurrentException();
  }
  EnableInteractive();
  // The session becomes inactive whatever the logout did. The captured failure is raised after
  // that, and only when ARaiseMode asks for it.
  FActive = false;
  if (failure && ARaiseMode) failure->Raise();
}

void TNServer::LogoutAndDisconnect() {
  // Disconnects even when BeforeClose or the logout raises.
  TScopeExit disconnect([this] { FIntf->Disconnect(); });
  FIntf->BeforeClose();
  // The logout request is sent only while a process-wide NServer exists, and NServer points at
  // this instance for the call.
  if (NServer) {
    TNServerScope current(this);
    SessionLogout(FSessionID);
  }
}

void TNServer::InitForDesign() {
  std::string path = IniFileName;
  if (!path.empty()) {
    // The settings file is looked up in the build's client folder; when it is not there, an
    // in-memory settings object gets the CORBA defaults.
    path = SDesignClientFolder + IniFileName;
    if (!std::filesystem::exists(path)) path.clear();
  }
  TMemIniFile settings(path);
  if (path.empty()) {
    settings.WriteString("SERVER", "ServerMode", "CORBA");
    settings.WriteString("CORBA", "Server", SDesignCorbaServer);
  }
  Init(&settings);
}

void TNServer::OpenForDesign() {
  // Close(true) means a failing logout of the previous session is raised before the new login.
  Close(true);
  if (!Initialized()) InitForDesign();
  Open("root", "wqmz", 0, Date());
}

std::string TNServer::ConnectionMode() const { return FIntf ? FIntf->GetConnectionMode() : std::string(); }

ILoginForm::~ILoginForm() = default;
INServerTask::~INServerTask() = default;

void RegisterLoginForm(ILoginFormPtr AHook) { LoginForm = std::move(AHook); }

void UnregisterLoginForm() { LoginForm.reset(); }

bool CanRetryAfterError(const Exception& E) {
  const auto* error = dynamic_cast<const ENError*>(&E);
  // Nested calls, such as failures inside Logon, see the lock taken below and return false without
  // asking.
  if (!error || !NServer || NServer->InteractiveLockCount() != 0) return false;
  TNServer* server = NServer;
  server->DisableInteractive();
  TScopeExit enableInteractive([server] { server->EnableInteractive(); });
  bool result = false;
  // Both checks run in turn, and either one succeeding makes the result true.
  if (error->Code() == SSessionClosedCode) result = RetryAfterSessionClosed();
  if (RetryAfterConnectionLoss(*error)) result = true;
  return result;
}

std::string ExecXML(const std::string& ATask) {
  TXmlNode task = LoadFromXML(ATask, false);
  Assert(static_cast<bool>(task), "Системная ошибка. Неверное XML задание: " + ATask);
  Assert(!task.HasAttribute("timeout"), "Данный метод не поддерживает асинхронный запуск");
  std::string result;
  std::unique_ptr<Exception> error;
  // RunServerTask reports through the callback. Its exception is kept as a clone and raised only
  // after RunServerTask has returned.
  RunServerTask(task, nullptr, false, [&](const std::string& AResult, std::unique_ptr<Exception>& E) {
    result = AResult;
    if (E) error = E->Clone();
  });
  if (error) error->Raise();
  return result;
}

TXmlNode ParseResult(const std::string& AResult) { return LoadResultText(AResult, true).Document; }

std::string ParseServerResult(const std::string& AResult) { return XmlDocumentToString(ParseResult(AResult)); }

std::string GetErrorMsg(const Exception& E) {
  if (const auto* error = dynamic_cast<const ENError*>(&E)) return error->Msg();
  return E.Message();
}

void GetNServerTaskIntf(int AKind, const std::string& AObjectName, const std::string& AAction,
                        INServerTaskPtr& ATask) {
  if (AKind != NServerTaskSync) throw EArgumentError("Unknown server task kind " + std::to_string(AKind));
  // The task holds no server of its own; Execute goes through ExecXML and therefore through
  // whatever NServer points at.
  ATask = std::make_shared<TNServerTask>(AObjectName, AAction);
}

void StartNServer() {
  OwnNServer = std::make_unique<TNServer>();
  NServer = OwnNServer.get();
}

void StopNServer() {
  LoginForm.reset();
  if (!OwnNServer) return;
  // NServer is pointed back at the owned instance so that Done's logout runs over it. It is
  // cleared before the instance is freed, so it never dangles.
  NServer = OwnNServer.get();
  OwnNServer->Done();
  NServer = nullptr;
  OwnNServer.reset();
}
