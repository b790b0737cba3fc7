#pragma once
// TfxHTTPConnection: the HTTP transport. Every call is a POST to one URL whose
// body names the method, the session and the call's parameters; answers are
// read back as UTF-8 text, un-gzipped when they come in the "gzipv2" form.
#include <cstdint>
#include <string>

#include "DurnexIntf.h"
#include "HTTPClient.h"

class TMemIniFile;

// The error text of a lost connection; the library's message follows after CR CR.
inline constexpr const char* SNoServerConnection = "Нет соединения с сервером приложений.";

class KS_EXPORT TfxHTTPConnection : public IDurnex {
public:
  // Reads section HTTP of AIniFile, or the settings file when it is null.
  explicit TfxHTTPConnection(const TMemIniFile* AIniFile);

  std::string GetConnectionMode() override { return "HTTP"; }
  void Connect(const std::string& AUserName, bool ACertLogin) override {}
  void Disconnect() override { FSessionID = 0; }
  void SetSessionID(int64_t ASessionID) override { FSessionID = ASessionID; }
  void BeforeClose() override {}
  std::string ProcessJob(const std::string& ATask, bool ACompress) override;
  int32_t StartJob(const std::string& ATask) override;
  int16_t CancelJob(int32_t AJobID) override;
  TVariant GetJobStatus(int32_t AJobID) override;
  std::string FetchJob(int32_t AJobID) override;
  TVariant GetMetadata(const std::string& AProviderName) override;

  // The request object, its target and the session, as configured.
  IfxHttpRequest& HTTP() { return *FHTTP; }
  const std::string& URL() const { return FURL; }
  int64_t SessionID() const { return FSessionID; }

private:
  void SetupProxy(const std::string& AEnable, const std::string& AServer, const std::string& APort,
                  const std::string& AAuthentication, const std::string& AUser, const std::string& APassword);
  // Form request: method, session and parameters in the body; returns the answer text.
  std::string PostForm(const std::string& AMethod, const TfxHttpParams& AParams);
  // Binary request: method and session in headers, the payload as the body.
  std::string PostBinary(const std::string& AMethod, const std::string& APayload);
  std::string Send(const std::string& AData, bool ABinary);
  // The answer text; inflation stops at MaxAnswerSize.
  std::string DecodeAnswer(const std::string& ABody);
  std::string FormText(const std::string& AMethod, const TfxHttpParams& AParams) const;

  IfxHttpRequestPtr FHTTP;
  std::string FURL;
  int64_t FSessionID = 0;
};

// "WINHTTP" (any letter case) selects the platform library, anything else the built-in one.
KS_EXPORT IfxHttpLibPtr CreateHttpLibByName(const std::string& AHttpLib);
