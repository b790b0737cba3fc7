/*
 * Builds the HTTP transport from settings and turns each job call into one POST to the configured
 * URL. The constructor reads the library name, URL, limits and proxy keys from the HTTP section of
 * the given ini file, or from the client settings when none is given, and then passes the proxy
 * keys to SetupProxy. Job calls build a TfxHttpParams set and go through PostForm, or through
 * PostBinary for a compressed payload. Both rewrite the request's shared custom headers and end in
 * Send, which turns connection failures into ENError and decodes the answer within MaxAnswerSize.
 */
#include "HTTPIntf.h"

#include "ClientIniParams.h"
#include "CompressionUtils.h"
#include "HTTPLib_Indy.h"
#include "HTTPLib_WinHttp.h"
#include "IniFile.h"
#include "KsText.h"
#include "NError.h"
#include "NXMLUtils.h"

namespace {

// With an ini file, a key that is not there reads as the empty string.
std::string ReadHttpSetting(const TMemIniFile* AIniFile, const std::string& AKey) {
  return AIniFile ? AIniFile->ReadString("HTTP", AKey, "") : GetClientIniParam(AKey);
}

}  // namespace

IfxHttpLibPtr CreateHttpLibByName(const std::string& AHttpLib) {
  if (UpperCase(AHttpLib) == "WINHTTP") return CreateWinHttpLib();
  return CreateIndyLib();
}

TfxHTTPConnection::TfxHTTPConnection(const TMemIniFile* AIniFile) {
  auto setting = [AIniFile](const char* key) { return ReadHttpSetting(AIniFile, key); };
  FHTTP = CreateHttpRequest(CreateHttpLibByName(setting("HttpLib")));
  FURL = setting("URL");
  FHTTP->Limits() = ReadHttpLimits(AIniFile);
  SetupProxy(setting("ProxyEnable"), setting("ProxyServer"), setting("ProxyPort"),
             setting("ProxyAuthentication"), setting("ProxyUser"), setting("ProxyPassword"));
}

void TfxHTTPConnection::SetupProxy(const std::string& AEnable, const std::string& AServer,
                                   const std::string& APort, const std::string& AAuthentication,
                                   const std::string& AUser, const std::string& APassword) {
  // The proxy is on when ProxyEnable is TRUE in any letter case, or when ProxyEnable is empty and
  // a server is named. For example, ProxyEnable "" with ProxyServer "proxy:3128" turns it on,
  // while ProxyEnable "false" turns it off whatever the server.
  bool enabled = UpperCase(AEnable) == "TRUE" || (AEnable.empty() && !AServer.empty());
  if (!enabled) return;
  // The user's proxy setting is consulted only when no server is configured; if it has none, the
  // empty server and the configured port are still written.
  if (AServer.empty() && FHTTP->LoadProxyFromRegistry()) {
    // host and port come from the user's setting
  } else {
    FHTTP->SetProxyServer(AServer);
    FHTTP->SetProxyPort(APort);
  }
  // Empty or AUTO selects integrated authentication, and TRUE or MANUAL stores the given
  // credentials. Any other value leaves the request's authentication settings as they were.
  std::string auth = UpperCase(AAuthentication);
  if (auth.empty() || auth == "AUTO") {
    FHTTP->SetProxyAutoAuth(true);
  } else if (auth == "TRUE" || auth == "MANUAL") {
    FHTTP->SetProxyAutoAuth(false);
    FHTTP->SetProxyUserName(AUser);
    FHTTP->SetProxyPassword(APassword);
  }
}

std::string TfxHTTPConnection::FormText(const std::string& AMethod, const TfxHttpParams& AParams) const {
  // For method job_start, session 42 and a task parameter, the body is
  // "method=job_start&sessionid=42&task=..."; with no parameters it ends in a bare "&".
  return "method=" + AMethod + "&sessionid=" + std::to_string(FSessionID) + "&" + AParams.GetURLStr();
}

std::string TfxHTTPConnection::Send(const std::string& AData, bool ABinary) {
  IfxHttpResponsePtr response;
  try {
    // The empty cookie argument means no cookies are sent with the call.
    bool ok = ABinary ? FHTTP->Post(FURL, AData, response, "") : FHTTP->PostText(FURL, AData, response, "");
    // A status other than 200 becomes an Exception carrying the status text, or "HTTP 503" style
    // text when the server gave none.
    if (!ok) {
      std::string status = response->StatusText();
      throw Exception(status.empty() ? "HTTP " + std::to_string(response->StatusCode()) : status);
    }
  } catch (const Exception& E) {
    // Only errors the library classifies as connection failures become ENError with E_ABORT, the
    // fixed message followed by the library's text; every other exception is rethrown as it is.
    if (FHTTP->SameError(E, HTTP_ERR_CONNECTION))
      throw ENError(std::string(SNoServerConnection) + "\r\r" + E.Message(), E_ABORT);
    throw;
  }
  return DecodeAnswer(response->Body());
}

std::string TfxHTTPConnection::DecodeAnswer(const std::string& ABody) {
  size_t limit = FHTTP->Limits().MaxAnswerSize;
  try {
    return DecodePayloadText(ABody, limit);
  } catch (const EPayloadTooLarge&) {
    RaiseAnswerTooLarge(limit);
  }
}

std::string TfxHTTPConnection::PostForm(const std::string& AMethod, const TfxHttpParams& AParams) {
  // Custom headers live on the request object between calls, so the method and session lines left
  // by an earlier PostBinary are cleared before a form is sent.
  FHTTP->CustomHeaders().clear();
  return Send(FormText(AMethod, AParams), false);
}

std::string TfxHTTPConnection::PostBinary(const std::string& AMethod, const std::string& APayload) {
  TStringList& headers = FHTTP->CustomHeaders();
  headers.clear();
  // The body holds only the compressed payload, so the method and session travel as custom header
  // lines.
  headers.push_back("method=" + AMethod);
  headers.push_back("sessionid=" + std::to_string(FSessionID));
  return Send(APayload, true);
}

std::string TfxHTTPConnection::ProcessJob(const std::string& ATask, bool ACompress) {
  if (ACompress) return PostBinary("job_process", CompressedPayload(ATask));
  TfxHttpParams params;
  params.SetParam("task", ATask);
  return PostForm("job_process", params);
}

int32_t TfxHTTPConnection::StartJob(const std::string& ATask) {
  TfxHttpParams params;
  params.SetParam("task", ATask);
  // The job id is read from the job_id="..." attribute in the answer text.
  return XMLPr::ExtractIntVal(PostForm("job_start", params), "job_id=\"", "\"");
}

int16_t TfxHTTPConnection::CancelJob(int32_t AJobID) {
  TfxHttpParams params;
  params.SetParam("job_id", int64_t{AJobID});
  // Any positive ok attribute maps to 1, anything else to 0.
  return XMLPr::ExtractIntVal(PostForm("job_cancel", params), "ok=\"", "\"") > 0 ? 1 : 0;
}

TVariant TfxHTTPConnection::GetJobStatus(int32_t AJobID) {
  TfxHttpParams params;
  params.SetParam("job_id", int64_t{AJobID});
  return TVariant(PostForm("job_get_status", params));
}

std::string TfxHTTPConnection::FetchJob(int32_t AJobID) {
  TfxHttpParams params;
  params.SetParam("job_id", int64_t{AJobID});
  return PostForm("job_fetch", params);
}

TVariant TfxHTTPConnection::GetMetadata(const std::string& AProviderName) {
  TfxHttpParams params;
  params.SetParam("provider_name", AProviderName);
  return TVariant(PostForm("get_metadata", params));
}
