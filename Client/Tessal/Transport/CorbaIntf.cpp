#include "CorbaIntf.h"

#include <filesystem>
#include <functional>

#include "ClientIniParams.h"
#include "ComErrorInfo.h"
#include "ComMemory.h"
#include "CompressionUtils.h"
#include "HTTPIntf.h"
#include "HttpSettings.h"
#include "IniFile.h"
#include "KsComObj.h"
#include "KsFolders.h"
#include "KsText.h"
#include "NError.h"
#include "NStringUtils.h"
#include "SSLCertificateIntf.h"
#include "Utils.h"

namespace {

constexpr const char* SLocationPrefix = "corbaloc:iiop:1.2@";
constexpr const char* SMissingLocations = "В ini-файле '%s' не найдены параметры соединения к серверу";
constexpr const char* SMissingBridge = "Необходимая библиотека \"%s\" не найдена!";
constexpr const char* SNoEngineEx = "Ошибка получения интерфейса ITransactEngineEx";
constexpr const char* SNotConnected = "CORBA transport is not connected (no session with the server is open)";
constexpr const char* SServerErrorAnswer = "error:";
constexpr int32_t SORBClientFlags = 1;

std::string ReadCorbaSetting(const TMemIniFile* AIniFile, const std::string& AKey) {
  return AIniFile ? AIniFile->ReadString("CORBA", AKey, "") : GetClientIniParam(AKey);
}

// A failed bridge call as the callers expect it: a lost connection is the
// same E_ABORT error as over HTTP, the server's error answer an ENError of
// its own; any other failure stays the bridge's OLE error.
void CheckBridge(HRESULT hr) {
  if (!Failed(hr)) return;
  try {
    SafeCallCheck(hr);
  } catch (const EOleSysError& E) {
    if (E.ErrorCode() == E_ABORT) throw ENError(std::string(SNoServerConnection) + "\r\r" + E.Message(), E_ABORT);
    if (StartsStr(SServerErrorAnswer, E.Message()))
      throw ENError::CreateFromServerResult(E.Message().substr(std::char_traits<char>::length(SServerErrorAnswer) + 1));
    throw;
  }
}

[[noreturn]] void RaiseNotConnected() {
  throw ENError(std::string(SNoServerConnection) + "\r\r" + SNotConnected, E_ABORT);
}

// Owns a buffer the bridge allocated, so that it is freed on every path.
class TBridgeBuffer {
public:
  TBridgeBuffer() = default;
  ~TBridgeBuffer() { CoTaskMemFree(FData); }
  TBridgeBuffer(const TBridgeBuffer&) = delete;
  TBridgeBuffer& operator=(const TBridgeBuffer&) = delete;

  int32_t* Length() { return &FLength; }
  uint8_t** Data() { return &FData; }
  // The answer text; a length that cannot be right is refused, and an answer
  // above the limit fails as over HTTP (also while it inflates).
  std::string Decode(size_t AMaxSize) const {
    if (FLength < 0 || (FLength > 0 && !FData))
      throw EPayloadError("The bridge returned an invalid buffer (length " + std::to_string(FLength) + ")");
    if (static_cast<size_t>(FLength) > AMaxSize) RaiseAnswerTooLarge(AMaxSize);
    return DecodePayloadText(std::string_view(reinterpret_cast<const char*>(FData), static_cast<size_t>(FLength)),
                             AMaxSize);
  }

private:
  int32_t FLength = 0;
  uint8_t* FData = nullptr;
};

std::string CallCertificateProvider(const std::function<HRESULT(std::string*)>& ACall) {
  std::string value;
  SafeCallCheck(ACall(&value));
  return value;
}

}  // namespace

std::string CorbaLocations(const std::string& AServer, const std::string& AObjectName) {
  std::string result;
  size_t start = 0;
  for (;;) {
    size_t end = AServer.find(';', start);
    if (!result.empty() || start > 0) result += ";";
    result += SLocationPrefix + AServer.substr(start, end - start) + "/" + AObjectName;
    if (end == std::string::npos) return result;
    start = end + 1;
  }
}

TCorbaIntf::TCorbaIntf(const std::string& ASessionProviderLocation, const std::string& ADataSetProviderLocation,
                       const std::string& ATransactEngineLocation)
    : FSessionProviderLocation(ASessionProviderLocation),
      FDataSetProviderLocation(ADataSetProviderLocation),
      FTransactEngineLocation(ATransactEngineLocation) {}

TCorbaIntf::TCorbaIntf(const TMemIniFile* AIniFile) {
  auto setting = [AIniFile](const char* key) { return ReadCorbaSetting(AIniFile, key); };
  FSessionProviderLocation = setting(SSessionProviderName);
  FDataSetProviderLocation = setting(SDataSetProviderName);
  FTransactEngineLocation = setting(STransactEngineName);
  BuildLocations(setting("Server"), AIniFile ? AIniFile->FileName() : IniFileName);
  FUseSSL = UpperCase(setting("UseSSL")) == "TRUE";
  FSSLCertificateProviderName = setting("SSLProvider");
  FMaxAnswerSize = ReadMaxAnswerSize(AIniFile);
}

TCorbaIntf::~TCorbaIntf() {
  try {
    Disconnect();
  } catch (...) {
    // Releasing local objects; nothing to report at this point.
  }
}

void TCorbaIntf::BuildLocations(const std::string& AServer, const std::string& AFileName) {
  if (!AServer.empty()) {
    if (FSessionProviderLocation.empty()) FSessionProviderLocation = CorbaLocations(AServer, SSessionProviderName);
    if (FDataSetProviderLocation.empty()) FDataSetProviderLocation = CorbaLocations(AServer, SDataSetProviderName);
    if (FTransactEngineLocation.empty()) FTransactEngineLocation = CorbaLocations(AServer, STransactEngineName);
  }
  if (FSessionProviderLocation.empty() || FDataSetProviderLocation.empty() || FTransactEngineLocation.empty())
    throw Exception(Format(SMissingLocations, {AFileName}));
}

void TCorbaIntf::EnsureBridgeRegistered() {
  if (IsComObjRegistered(CLSID_ORB)) return;
  const std::string exeFolder = std::filesystem::path(ExeFileName()).parent_path().string();
  const std::string bridge = FindFileNoCase(exeFolder, SBridgeLibraryName);
  if (bridge.empty()) throw Exception(Format(SMissingBridge, {SBridgeLibraryName}));
  RegisterTypeLibFile(bridge);
}

void TCorbaIntf::Connect(const std::string& AUserName, bool ACertLogin) {
  EnsureBridgeRegistered();
  ConnectORB();
  if (FUseSSL && ACertLogin)
    LogRecord("CORBA: certificate login, the channel is not secured by the certificate provider " +
              FSSLCertificateProviderName + " (UseSSL applies to password logins only)");
  if (FUseSSL && !ACertLogin) SetupSecuredChannel(AUserName);
  FDataSetProvider = CreateService<IDataSetProvider>(CLSID_DataSetProvider, FDataSetProviderLocation, true);
  FTransactEngine = CreateService<ITransactEngine>(CLSID_TransactEngine, FTransactEngineLocation, true);
  FSessionProvider.Reset();
  FSessionProvider = CreateService<ISessionProvider>(CLSID_SessionProvider, FSessionProviderLocation, false);
}

void TCorbaIntf::ConnectORB() {
  FOrb = CreateComObj(CLSID_ORB).As<IORBProvider>();
  CheckBridge(FOrb->InitORB(SORBClientFlags));
}

void TCorbaIntf::SetupSecuredChannel(const std::string& AUserName) {
  ComPtr<ISSLCertificateProvider> provider =
      CreateComObj(ResolveComObj(FSSLCertificateProviderName)).As<ISSLCertificateProvider>();
  std::string b = CallCertificateProvider([&](std::string* v) { return provider->GetPrivateKey(AUserName, v); });
  std::string c = CallCertificateProvider([&](std::string* v) { return provider->GetKeyPassword(AUserName, v); });
  std::string d = CallCertificateProvider([&](std::string* v) { return provider->GetAuthority(v); });
  std::string a = CallCertificateProvider([&](std::string* v) { return provider->GetCertificate(AUserName, v); });
  ComPtr<IORBSSL> ssl = FOrb.As<IORBSSL>();
  CheckBridge(ssl->SetUseSSL(true));
  CheckBridge(ssl->SetCertificate(a));
  CheckBridge(ssl->SetPrivateKey(b));
  CheckBridge(ssl->SetKeyPassword(c));
  CheckBridge(ssl->SetAuthority(d));
}

template <class T>
ComPtr<T> TCorbaIntf::CreateService(const TGUID& AClassID, const std::string& ALocation, bool AResetTimeout) {
  ComPtr<T> service = CreateComObj(AClassID).As<T>();
  CheckBridge(service->SetLocation(ALocation));
  CheckBridge(service->SetActive(true));
  if (AResetTimeout) CheckBridge(service->SetCallTimeout(0));
  return service;
}

void TCorbaIntf::ResetSessionIDs() noexcept {
  for (IService* service : {static_cast<IService*>(FSessionProvider.Get()),
                            static_cast<IService*>(FTransactEngine.Get()),
                            static_cast<IService*>(FDataSetProvider.Get())}) {
    if (!service) continue;
    try {
      CheckBridge(service->SetSessionID(0));
    } catch (const Exception& E) {
      LogRecord("CORBA: resetting the session id failed: " + E.Message());
    } catch (...) {
      LogRecord("CORBA: resetting the session id failed");
    }
  }
}

void TCorbaIntf::Disconnect() {
  // Every object goes, also when the server is gone and a reset failed: a
  // failure here must never replace the error that led to the disconnect.
  ResetSessionIDs();
  FDataSetProvider.Reset();
  FTransactEngine.Reset();
  FSessionProvider.Reset();
  FOrb.Reset();
}

void TCorbaIntf::SetSessionID(int64_t ASessionID) {
  const auto low = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(ASessionID) & 0xFFFFFFFFu));
  if (FSessionProvider) CheckBridge(FSessionProvider->SetSessionID(low));
  if (FTransactEngine) CheckBridge(FTransactEngine->SetSessionID(low));
  if (FDataSetProvider) CheckBridge(FDataSetProvider->SetSessionID(low));
}

void TCorbaIntf::BeforeClose() {
  if (FTransactEngine) CheckBridge(FTransactEngine->SetCallTimeout(0));
}

ITransactEngine& TCorbaIntf::Engine() const {
  if (!FTransactEngine) RaiseNotConnected();
  return *FTransactEngine;
}

ComPtr<ITransactEngineEx> TCorbaIntf::EngineEx() const {
  ComPtr<ITransactEngineEx> engine = ComPtr<ITransactEngine>(&Engine()).TryAs<ITransactEngineEx>();
  if (!engine) throw Exception(SNoEngineEx);
  return engine;
}

IDataSetProvider& TCorbaIntf::DataSetProvider() const {
  if (!FDataSetProvider) RaiseNotConnected();
  return *FDataSetProvider;
}

std::string TCorbaIntf::ProcessJob(const std::string& ATask, bool ACompress) {
  const std::string payload = ACompress ? CompressedPayload(ATask) : ATask;
  if (payload.size() > static_cast<size_t>(INT32_MAX)) throw EPayloadError("The task is too large to send");
  ComPtr<ITransactEngineEx> engine = EngineEx();
  TBridgeBuffer answer;
  CheckBridge(engine->ProcessJob(static_cast<int32_t>(payload.size()),
                                 reinterpret_cast<const uint8_t*>(payload.data()), answer.Length(), answer.Data()));
  return answer.Decode(FMaxAnswerSize);
}

int32_t TCorbaIntf::StartJob(const std::string& ATask) {
  int32_t id = 0;
  CheckBridge(Engine().StartJob(ATask, &id));
  return id;
}

int16_t TCorbaIntf::CancelJob(int32_t AJobID) {
  int16_t result = 0;
  CheckBridge(Engine().CancelJob(AJobID, &result));
  return result;
}

TVariant TCorbaIntf::GetJobStatus(int32_t AJobID) {
  TVariant status;
  CheckBridge(Engine().GetJobStatus(AJobID, &status));
  return status;
}

std::string TCorbaIntf::FetchJob(int32_t AJobID) {
  ComPtr<ITransactEngineEx> engine = EngineEx();
  TBridgeBuffer answer;
  CheckBridge(engine->FetchJob(AJobID, answer.Length(), answer.Data()));
  return answer.Decode(FMaxAnswerSize);
}

TVariant TCorbaIntf::GetMetadata(const std::string& AProviderName) {
  TVariant metadata;
  CheckBridge(DataSetProvider().GetMetadata(AProviderName, &metadata));
  return metadata;
}
