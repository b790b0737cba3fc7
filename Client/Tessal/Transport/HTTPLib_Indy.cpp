#include "HTTPLib_Indy.h"
#include "ScopeGuard.h"

#include <httplib.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>

#include "Utils.h"

namespace HTTPLib_Indy {

namespace {

// No time limits: the longest wait poll() accepts in milliseconds (about 24 days).
constexpr time_t NO_LIMIT_SECONDS = 24 * 24 * 3600;

struct TSplitURL {
  std::string Origin;  // scheme://host:port
  std::string Path;    // path and query, at least "/"
};

// Only http and https with a host: the socket library would take anything else for a host name.
TSplitURL SplitURL(const std::string& AURL) {
  size_t scheme = AURL.find("://");
  std::string name = scheme == std::string::npos ? "" : AURL.substr(0, scheme);
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  size_t pathStart = AURL.find_first_of("/?#", scheme == std::string::npos ? 0 : scheme + 3);
  bool noHost = scheme == std::string::npos || AURL.substr(scheme + 3, pathStart - scheme - 3).empty();
  if ((name != "http" && name != "https") || noHost)
    throw Exception("HTTP (INDY): invalid URL \"" + AURL + "\"");
  TSplitURL result{name + AURL.substr(scheme, pathStart - scheme),
                   pathStart == std::string::npos ? "/" : AURL.substr(pathStart)};
  if (auto hash = result.Path.find('#'); hash != std::string::npos) result.Path.erase(hash);
  if (result.Path.empty() || result.Path[0] != '/') result.Path.insert(0, "/");
  return result;
}

int ParseProxyPort(const std::string& APort, int APrevious) {
  if (APort.empty()) return APrevious;
  char* end = nullptr;
  errno = 0;
  long port = std::strtol(APort.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || port < 0 || port > 65535) {
    // Port 80 stands in for a value that is no port, as it always has; the log
    // says so, since the proxy then answers on a port nobody wrote down.
    LogRecord("HTTP (INDY): ProxyPort \"" + APort + "\" is not a port number; port 80 is used");
    return 80;
  }
  return static_cast<int>(port);
}

EHttpSocketError SocketError(int AErrno) {
  return EHttpSocketError("Socket Error # " + std::to_string(AErrno) + "\r\n" + std::strerror(AErrno) + ".",
                          AErrno);
}

// Connection-level failures become socket errors so that SameError can classify them.
[[noreturn]] void RaiseRequestError(httplib::Error AError) {
  switch (AError) {
    case httplib::Error::Connection: throw SocketError(ECONNREFUSED);
    case httplib::Error::Read: throw SocketError(ECONNRESET);
    case httplib::Error::Write: throw SocketError(ECONNABORTED);
    case httplib::Error::ConnectionTimeout: throw SocketError(ETIMEDOUT);
    default: throw Exception("HTTP (INDY): " + httplib::to_string(AError));
  }
}

std::pair<std::string, std::string> SplitPair(const std::string& AItem) {
  size_t eq = AItem.find('=');
  auto trim = [](std::string s) {
    size_t b = s.find_first_not_of(' ');
    size_t e = s.find_last_not_of(' ');
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
  };
  if (eq == std::string::npos) return {trim(AItem), ""};
  return {trim(AItem.substr(0, eq)), trim(AItem.substr(eq + 1))};
}

}  // namespace

// One pooled connection: an HTTP client bound to one origin and proxy, and its cookie store.
class TfxHttpConnection {
public:
  bool RequestState() const { return FRequestState; }
  void SetRequestState(bool ABusy) { FRequestState = ABusy; }

  IfxHttpResponsePtr Execute(const TfxHttpRequestParams& AParams) {
    TScopeFail stopOnFailure([this] {
      if (FHttp) FHttp->stop();
    });
    return Perform(AParams);
  }

private:
  IfxHttpResponsePtr Perform(const TfxHttpRequestParams& AParams) {
    bool isPost = strcasecmp(AParams.Method.c_str(), "POST") == 0;
    bool isGet = strcasecmp(AParams.Method.c_str(), "GET") == 0;
    if (!isPost && !isGet)
      throw Exception("HTTP (INDY): invalid request method \"" + AParams.Method + "\"");
    if (isGet && !AParams.URLData.empty()) throw Exception("not impemented");

    TSplitURL url = SplitURL(AParams.URL);
    httplib::Client& http = ClientFor(url.Origin, AParams);
    httplib::Headers headers = RequestHeaders(AParams);
    httplib::Result result = isPost ? http.Post(url.Path, headers, AParams.URLData, AParams.ContentType)
                                    : http.Get(url.Path, headers);
    if (!result) RaiseRequestError(result.error());
    StoreCookies(*result);
    return std::make_shared<TfxHttpResponse>(result->status, result->reason, CookieText(),
                                             std::move(result->body));
  }

  // Reuses the client while the origin and the proxy stay the same.
  httplib::Client& ClientFor(const std::string& AOrigin, const TfxHttpRequestParams& AParams) {
    FProxyPort = AParams.ProxyServer.empty() ? FProxyPort : ParseProxyPort(AParams.ProxyPort, FProxyPort);
    std::string key = AOrigin + '\n' + AParams.ProxyServer + '\n' + std::to_string(FProxyPort) + '\n' +
                      (AParams.ProxyAutoAuth ? "" : AParams.ProxyUserName + '\n' + AParams.ProxyPassword);
    if (FHttp && key == FClientKey) return *FHttp;
    FHttp = std::make_unique<httplib::Client>(AOrigin);
    FClientKey = key;
    Configure(*FHttp, AParams);
    return *FHttp;
  }

  void Configure(httplib::Client& AHttp, const TfxHttpRequestParams& AParams) {
    AHttp.set_keep_alive(true);
    AHttp.set_tcp_nodelay(true);
    AHttp.set_follow_location(true);
    AHttp.set_decompress(false);
    AHttp.set_connection_timeout(NO_LIMIT_SECONDS);
    AHttp.set_read_timeout(NO_LIMIT_SECONDS);
    AHttp.set_write_timeout(NO_LIMIT_SECONDS);
    AHttp.enable_server_certificate_verification(true);
    if (AParams.ProxyServer.empty()) return;
    AHttp.set_proxy(AParams.ProxyServer, FProxyPort);
    // Integrated authentication offers no basic credentials; the socket
    // library has no in-process negotiation, so the proxy sees none.
    if (!AParams.ProxyAutoAuth) AHttp.set_proxy_basic_auth(AParams.ProxyUserName, AParams.ProxyPassword);
  }

  httplib::Headers RequestHeaders(const TfxHttpRequestParams& AParams) {
    httplib::Headers headers{{"Accept", "*/*"}};
    if (AParams.CustomHeaders)
      for (const auto& line : *AParams.CustomHeaders) headers.insert(SplitPair(line));
    FCookies.clear();
    size_t start = 0;
    while (start < AParams.Cookies.size()) {
      size_t end = AParams.Cookies.find(';', start);
      if (end == std::string::npos) end = AParams.Cookies.size();
      auto cookie = SplitPair(AParams.Cookies.substr(start, end - start));
      if (!cookie.first.empty()) SetCookie(cookie.first, cookie.second);
      start = end + 1;
    }
    if (!FCookies.empty()) headers.emplace("Cookie", CookieText());
    return headers;
  }

  void StoreCookies(const httplib::Response& AResponse) {
    size_t count = AResponse.get_header_value_count("Set-Cookie");
    for (size_t i = 0; i < count; ++i) {
      std::string value = AResponse.get_header_value("Set-Cookie", i);
      auto cookie = SplitPair(value.substr(0, value.find(';')));
      if (!cookie.first.empty()) SetCookie(cookie.first, cookie.second);
    }
  }

  void SetCookie(const std::string& AName, const std::string& AValue) {
    for (auto& item : FCookies)
      if (item.first == AName) {
        item.second = AValue;
        return;
      }
    FCookies.emplace_back(AName, AValue);
  }

  std::string CookieText() const {
    std::string text;
    for (const auto& [name, value] : FCookies) text += (text.empty() ? "" : "; ") + name + "=" + value;
    return text;
  }

  std::unique_ptr<httplib::Client> FHttp;
  std::string FClientKey;
  int FProxyPort = 80;
  std::vector<std::pair<std::string, std::string>> FCookies;
  bool FRequestState = false;
};

TfxHttpLib::TfxHttpLib() {
  // A peer closing the socket must surface as an error, not end the process.
  struct sigaction current {};
  if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) std::signal(SIGPIPE, SIG_IGN);
}

TfxHttpLib::~TfxHttpLib() = default;

TfxHttpConnection& TfxHttpLib::AcquireConnection() {
  std::lock_guard<std::mutex> lock(FLock);
  for (auto it = FConnections.rbegin(); it != FConnections.rend(); ++it) {
    if (!(*it)->RequestState()) {
      (*it)->SetRequestState(true);
      return **it;
    }
  }
  FConnections.push_back(std::make_unique<TfxHttpConnection>());
  FConnections.back()->SetRequestState(true);
  return *FConnections.back();
}

IfxHttpResponsePtr TfxHttpLib::DoRequest(const TfxHttpRequestParams& AParams) {
  TfxHttpConnection& connection = AcquireConnection();
  struct Release {
    TfxHttpLib& lib;
    TfxHttpConnection& connection;
    ~Release() {
      std::lock_guard<std::mutex> lock(lib.FLock);
      connection.SetRequestState(false);
    }
  } release{*this, connection};
  return connection.Execute(AParams);
}

bool TfxHttpLib::SameError(const std::exception& E, int AErrCode) {
  if (AErrCode != HTTP_ERR_CONNECTION) return false;
  auto socket = dynamic_cast<const EHttpSocketError*>(&E);
  if (!socket) return false;
  int code = socket->ErrorCode();
  return code == ECONNABORTED || code == ECONNRESET || code == ECONNREFUSED;
}

size_t TfxHttpLib::ConnectionCount() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FConnections.size();
}

}  // namespace HTTPLib_Indy

IfxHttpLibPtr CreateIndyLib() { return std::make_shared<HTTPLib_Indy::TfxHttpLib>(); }
