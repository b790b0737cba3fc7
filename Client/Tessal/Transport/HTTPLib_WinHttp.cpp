#include "HTTPLib_WinHttp.h"

#include <curl/curl.h>
#include <strings.h>

#include <cstdlib>
#include <memory>

namespace HTTPLib_WinHttp {

namespace {

// "No time limit" for the connect phase: libcurl reads 0 as its 300 s default.
constexpr long NO_LIMIT_CONNECT_SECONDS = 365L * 24 * 3600;

struct CurlHandle {
  CURL* curl = curl_easy_init();
  curl_slist* headers = nullptr;
  ~CurlHandle() {
    curl_slist_free_all(headers);
    if (curl) curl_easy_cleanup(curl);
  }
  void AddHeader(const std::string& AName, const std::string& AValue) {
    // "Name;" is libcurl's form for a header with an empty value.
    std::string line = AValue.empty() ? AName + ";" : AName + ": " + AValue;
    headers = curl_slist_append(headers, line.c_str());
  }
};

struct ResponseData {
  std::string body;
  std::string statusText;
  std::string cookies;
};

size_t OnBody(char* AData, size_t ASize, size_t ACount, void* AUser) {
  static_cast<ResponseData*>(AUser)->body.append(AData, ASize * ACount);
  return ASize * ACount;
}

std::string TrimLineEnd(std::string AText) {
  while (!AText.empty() && (AText.back() == '\r' || AText.back() == '\n' || AText.back() == ' ')) AText.pop_back();
  return AText;
}

// Status line and Set-Cookie values; a new status line (redirect, 100-continue) starts over.
size_t OnHeader(char* AData, size_t ASize, size_t ACount, void* AUser) {
  auto* response = static_cast<ResponseData*>(AUser);
  std::string line = TrimLineEnd(std::string(AData, ASize * ACount));
  if (line.rfind("HTTP/", 0) == 0) {
    size_t code = line.find(' ');
    size_t text = code == std::string::npos ? code : line.find(' ', code + 1);
    response->statusText = text == std::string::npos ? "" : line.substr(text + 1);
    response->cookies.clear();
  } else if (strncasecmp(line.c_str(), "Set-Cookie:", 11) == 0) {
    size_t start = line.find_first_not_of(' ', 11);
    if (!response->cookies.empty()) response->cookies += ", ";
    response->cookies += start == std::string::npos ? "" : line.substr(start);
  }
  return ASize * ACount;
}

HRESULT ResultFor(CURLcode ACode) {
  switch (ACode) {
    case CURLE_COULDNT_CONNECT: return HTTP_E_CANNOT_CONNECT;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return HTTP_E_NAME_NOT_RESOLVED;
    case CURLE_OPERATION_TIMEDOUT: return HTTP_E_TIMEOUT;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM: return HTTP_E_SECURE_FAILURE;
    default: return HTTP_E_CONNECTION_ERROR;
  }
}

[[noreturn]] void RaiseSendError(CURLcode ACode, const char* ADetails) {
  HRESULT hr = ResultFor(ACode);
  std::string message = *ADetails ? ADetails : curl_easy_strerror(ACode);
  throw EOleSysError(message + "\rError code: " + std::to_string(hr), hr);
}

void SetProxy(CurlHandle& AHandle, const TfxHttpRequestParams& AParams) {
  CURL* curl = AHandle.curl;
  // An empty proxy keeps libcurl from taking one from the environment.
  if (AParams.ProxyServer.empty()) {
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    return;
  }
  std::string proxy = AParams.ProxyServer + ":" + AParams.ProxyPort;
  curl_easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "");
  if (AParams.ProxyAutoAuth) {
    curl_easy_setopt(curl, CURLOPT_PROXYAUTH, CURLAUTH_NEGOTIATE);
    curl_easy_setopt(curl, CURLOPT_PROXYUSERPWD, ":");
  } else {
    curl_easy_setopt(curl, CURLOPT_PROXYAUTH, CURLAUTH_ANY);
    curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, AParams.ProxyUserName.c_str());
    curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, AParams.ProxyPassword.c_str());
  }
}

// The system's trust settings as OpenSSL reads them from the environment.
void SetTrust(CURL* ACurl) {
  if (const char* file = std::getenv("SSL_CERT_FILE")) curl_easy_setopt(ACurl, CURLOPT_CAINFO, file);
  if (const char* dir = std::getenv("SSL_CERT_DIR")) curl_easy_setopt(ACurl, CURLOPT_CAPATH, dir);
  curl_easy_setopt(ACurl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(ACurl, CURLOPT_SSL_VERIFYHOST, 2L);
}

void SetHeaders(CurlHandle& AHandle, const TfxHttpRequestParams& AParams) {
  AHandle.AddHeader("Accept-Encoding", "identity");
  // libcurl would otherwise wait for "100 Continue" before large bodies.
  AHandle.headers = curl_slist_append(AHandle.headers, "Expect:");
  // "Content-Type:" with nothing after it drops libcurl's own form content type.
  AHandle.headers = curl_slist_append(
      AHandle.headers, AParams.ContentType.empty() ? "Content-Type:" : ("Content-Type: " + AParams.ContentType).c_str());
  if (!AParams.Cookies.empty()) AHandle.AddHeader("Cookie", AParams.Cookies);
  if (AParams.CustomHeaders)
    for (const auto& line : *AParams.CustomHeaders) {
      size_t eq = line.find('=');
      AHandle.AddHeader(line.substr(0, eq), eq == std::string::npos ? "" : line.substr(eq + 1));
    }
  curl_easy_setopt(AHandle.curl, CURLOPT_HTTPHEADER, AHandle.headers);
}

void SetMethod(CURL* ACurl, const TfxHttpRequestParams& AParams) {
  if (strcasecmp(AParams.Method.c_str(), "GET") == 0 && AParams.URLData.empty()) {
    curl_easy_setopt(ACurl, CURLOPT_HTTPGET, 1L);
    return;
  }
  curl_easy_setopt(ACurl, CURLOPT_POSTFIELDS, AParams.URLData.data());
  curl_easy_setopt(ACurl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(AParams.URLData.size()));
  if (strcasecmp(AParams.Method.c_str(), "POST") != 0)
    curl_easy_setopt(ACurl, CURLOPT_CUSTOMREQUEST, AParams.Method.c_str());
}

}  // namespace

TfxHttpLib::TfxHttpLib() { curl_global_init(CURL_GLOBAL_DEFAULT); }

IfxHttpResponsePtr TfxHttpLib::DoRequest(const TfxHttpRequestParams& AParams) {
  CurlHandle handle;
  if (!handle.curl) throw EOleSysError("HTTP (WINHTTP): cannot create a request", E_OUTOFMEMORY);
  CURL* curl = handle.curl;
  ResponseData response;
  char errorText[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(curl, CURLOPT_URL, AParams.URL.c_str());
  // The platform request object speaks HTTP only: no files, no other protocols, also not by redirect.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_TCP_NODELAY, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, NO_LIMIT_CONNECT_SECONDS);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &response);
  SetProxy(handle, AParams);
  SetTrust(curl);
  SetHeaders(handle, AParams);
  SetMethod(curl, AParams);
  CURLcode rc = curl_easy_perform(curl);
  if (rc != CURLE_OK) RaiseSendError(rc, errorText);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  return std::make_shared<TfxHttpResponse>(static_cast<int>(status), std::move(response.statusText),
                                           std::move(response.cookies), std::move(response.body));
}

bool TfxHttpLib::SameError(const std::exception& E, int AErrCode) {
  auto platform = dynamic_cast<const EOleSysError*>(&E);
  return AErrCode == HTTP_ERR_CONNECTION && platform && platform->ErrorCode() == HTTP_E_CANNOT_CONNECT;
}

}  // namespace HTTPLib_WinHttp

IfxHttpLibPtr CreateWinHttpLib() { return std::make_shared<HTTPLib_WinHttp::TfxHttpLib>(); }
