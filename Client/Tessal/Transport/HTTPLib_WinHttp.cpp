#include "HTTPLib_WinHttp.h"

#include <curl/curl.h>
#include <strings.h>

#include <openssl/ssl.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "HttpAbort.h"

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
  size_t maxSize = SIZE_MAX;
  bool tooLarge = false;
};

// Refusing the bytes ends the transfer: the answer is bounded while it streams in.
size_t OnBody(char* AData, size_t ASize, size_t ACount, void* AUser) {
  auto* response = static_cast<ResponseData*>(AUser);
  if (response->body.size() + ASize * ACount > response->maxSize) {
    response->tooLarge = true;
    return 0;
  }
  response->body.append(AData, ASize * ACount);
  return ASize * ACount;
}

// ReadTimeout: the longest time without a byte moving either way.
struct TransferWatch {
  int readTimeout = 0;
  curl_off_t moved = -1;
  std::chrono::steady_clock::time_point lastMove = std::chrono::steady_clock::now();
  bool timedOut = false;
};

// Called about once a second and on every data event: a pending request ends
// on the process-wide abort or when nothing moved for ReadTimeout seconds
// (libcurl's own low-speed check averages over seconds and fires late).
int OnProgress(void* AUser, curl_off_t ADownTotal, curl_off_t ADown, curl_off_t AUpTotal, curl_off_t AUp) {
  if (HttpRequestsAborted()) return 1;
  auto* watch = static_cast<TransferWatch*>(AUser);
  auto now = std::chrono::steady_clock::now();
  if (ADown + AUp != watch->moved) {
    watch->moved = ADown + AUp;
    watch->lastMove = now;
  } else if (watch->readTimeout > 0 && now - watch->lastMove >= std::chrono::seconds(watch->readTimeout)) {
    watch->timedOut = true;
    return 1;
  }
  (void)ADownTotal;
  (void)AUpTotal;
  return 0;
}

// The extra CA bundle goes into the store beside the system's certificates curl already loaded.
CURLcode AddExtraTrust(CURL*, void* ASslContext, void* AFile) {
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ASslContext));
  return X509_STORE_load_file(store, static_cast<const char*>(AFile)) == 1 ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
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
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING: return HTTP_E_CONNECTION_ERROR;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM: return HTTP_E_SECURE_FAILURE;
    default: return HTTP_E_CONNECTION_ERROR;
  }
}

[[noreturn]] void RaiseSendError(CURL* ACurl, CURLcode ACode, std::string ADetails, const ResponseData& AResponse,
                                 const TfxHttpRequestParams& AParams) {
  if (ACode == CURLE_ABORTED_BY_CALLBACK) {
    CheckHttpAbort();
    ACode = CURLE_OPERATION_TIMEDOUT;
    ADetails = "Operation timed out: nothing received within ReadTimeout";
  }
  if (AResponse.tooLarge || ACode == CURLE_FILESIZE_EXCEEDED) RaiseAnswerTooLarge(AParams.Limits.MaxAnswerSize);
  long proxyStatus = 0;
  curl_easy_getinfo(ACurl, CURLINFO_HTTP_CONNECTCODE, &proxyStatus);
  // libcurl reports a refused tunnel as a receive failure; the proxy's status says what happened.
  if (!AParams.ProxyServer.empty() && proxyStatus >= 300)
    throw EHttpProxyError(ProxyRefusalMessage(static_cast<int>(proxyStatus), AResponse.statusText));
  HRESULT hr = ResultFor(ACode);
  std::string message = !ADetails.empty() ? ADetails : curl_easy_strerror(ACode);
  throw EOleSysError(message + "\rError code: " + std::to_string(hr), hr);
}

void SetProxy(CurlHandle& AHandle, const TfxHttpRequestParams& AParams) {
  CURL* curl = AHandle.curl;
  // An empty proxy keeps libcurl from taking one from the environment.
  if (AParams.ProxyServer.empty()) {
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    return;
  }
  bool ipv6 = AParams.ProxyServer.find(':') != std::string::npos;
  std::string host = ipv6 ? "[" + AParams.ProxyServer + "]" : AParams.ProxyServer;
  // The built-in library's default proxy port, so that both read the settings alike.
  std::string proxy = "http://" + host + ":" + (AParams.ProxyPort.empty() ? "80" : AParams.ProxyPort);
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

// The system's trust settings as OpenSSL reads them from the environment, and the extra bundle.
void SetTrust(CURL* ACurl, const TfxHttpRequestParams& AParams) {
  if (const char* file = std::getenv("SSL_CERT_FILE")) curl_easy_setopt(ACurl, CURLOPT_CAINFO, file);
  if (const char* dir = std::getenv("SSL_CERT_DIR")) curl_easy_setopt(ACurl, CURLOPT_CAPATH, dir);
  if (!AParams.Limits.CAFile.empty()) {
    curl_easy_setopt(ACurl, CURLOPT_SSL_CTX_FUNCTION, AddExtraTrust);
    curl_easy_setopt(ACurl, CURLOPT_SSL_CTX_DATA, AParams.Limits.CAFile.c_str());
  }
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

// ConnectTimeout bounds the connect phase; ReadTimeout the longest time without a byte.
void SetLimits(CURL* ACurl, const TfxHttpLimits& ALimits, ResponseData& AResponse, TransferWatch& AWatch) {
  curl_easy_setopt(ACurl, CURLOPT_CONNECTTIMEOUT,
                   ALimits.ConnectTimeout > 0 ? static_cast<long>(ALimits.ConnectTimeout) : NO_LIMIT_CONNECT_SECONDS);
  AWatch.readTimeout = ALimits.ReadTimeout;
  curl_easy_setopt(ACurl, CURLOPT_XFERINFODATA, &AWatch);
  curl_easy_setopt(ACurl, CURLOPT_MAXREDIRS, static_cast<long>(HTTP_MAX_REDIRECTS));
  AResponse.maxSize = ALimits.MaxAnswerSize;
  curl_easy_setopt(ACurl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(ALimits.MaxAnswerSize));
  curl_easy_setopt(ACurl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(ACurl, CURLOPT_XFERINFOFUNCTION, OnProgress);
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

// Requests of one library share its connection cache, DNS cache and TLS sessions:
// a keep-alive connection is used again by the next request to the same place.
class TfxHttpLib::TShared {
public:
  TShared() {
    FShare = curl_share_init();
    curl_share_setopt(FShare, CURLSHOPT_LOCKFUNC, Lock);
    curl_share_setopt(FShare, CURLSHOPT_UNLOCKFUNC, Unlock);
    curl_share_setopt(FShare, CURLSHOPT_USERDATA, this);
    curl_share_setopt(FShare, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(FShare, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(FShare, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }
  ~TShared() { curl_share_cleanup(FShare); }
  CURLSH* Handle() const { return FShare; }

private:
  static void Lock(CURL*, curl_lock_data AData, curl_lock_access, void* AUser) {
    static_cast<TShared*>(AUser)->FLocks[AData % LOCKS].lock();
  }
  static void Unlock(CURL*, curl_lock_data AData, void* AUser) {
    static_cast<TShared*>(AUser)->FLocks[AData % LOCKS].unlock();
  }
  static constexpr int LOCKS = CURL_LOCK_DATA_LAST;
  std::mutex FLocks[LOCKS];
  CURLSH* FShare = nullptr;
};

TfxHttpLib::TfxHttpLib() {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  FShared = std::make_unique<TShared>();
}

TfxHttpLib::~TfxHttpLib() = default;

IfxHttpResponsePtr TfxHttpLib::DoRequest(const TfxHttpRequestParams& AParams) {
  CheckHttpAbort();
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
  curl_easy_setopt(curl, CURLOPT_SHARE, FShared->Handle());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &response);
  SetProxy(handle, AParams);
  TransferWatch watch;
  SetLimits(curl, AParams.Limits, response, watch);
  SetTrust(curl, AParams);
  SetHeaders(handle, AParams);
  SetMethod(curl, AParams);
  CURLcode rc = curl_easy_perform(curl);
  if (rc != CURLE_OK) RaiseSendError(curl, rc, errorText, response, AParams);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  if (status == 407 && !AParams.ProxyServer.empty())
    throw EHttpProxyError(ProxyRefusalMessage(407, response.statusText));
  return std::make_shared<TfxHttpResponse>(static_cast<int>(status), std::move(response.statusText),
                                           std::move(response.cookies), std::move(response.body));
}

bool TfxHttpLib::SameError(const std::exception& E, int AErrCode) {
  auto platform = dynamic_cast<const EOleSysError*>(&E);
  // A time-out the administrator set is a lost connection too: reconnecting is the answer to it.
  return AErrCode == HTTP_ERR_CONNECTION && platform &&
         (platform->ErrorCode() == HTTP_E_CANNOT_CONNECT || platform->ErrorCode() == HTTP_E_TIMEOUT);
}

}  // namespace HTTPLib_WinHttp

IfxHttpLibPtr CreateWinHttpLib() { return std::make_shared<HTTPLib_WinHttp::TfxHttpLib>(); }
