/*
 * Implements the built-in HTTP library over cpp-httplib. TfxHttpLib keeps a pool of
 * TfxHttpConnection objects; under a mutex, each connection is lent to one request at a time and
 * given back when that request ends. A connection keeps one client per combination of origin,
 * proxy, credentials, time-outs and CA bundle, and builds a new one when any of them changes.
 * Before an HTTPS request through a proxy it probes the tunnel, streams the body into a
 * size-bounded buffer and keeps its own cookie list. Failures become EHttpSocketError with errno
 * codes, EHttpTlsError or EHttpProxyError, so SameError can tell connection failures from the
 * rest.
 */
#include "HTTPLib_Indy.h"
#include "ScopeGuard.h"

#include <httplib.h>
#include <netdb.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>

#include "HttpAbort.h"
#include "ProxyTunnelProbe.h"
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

// An empty value keeps the previous port, while a value with trailing characters ("8080x") or
// outside 0-65535 gives 80.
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

// "scheme://host:port" → host and port (the scheme's default when none is given).
std::pair<std::string, int> HostAndPort(const std::string& AOrigin) {
  // The last colon separates a port only when no ']' follows it, so "[::1]" keeps the default port
  // while "[::1]:8080" yields "::1" and 8080. The brackets are stripped afterwards.
  size_t scheme = AOrigin.find("://");
  std::string authority = AOrigin.substr(scheme + 3);
  int port = AOrigin.compare(0, scheme, "https") == 0 ? 443 : 80;
  size_t colon = authority.rfind(':');
  if (colon != std::string::npos && authority.find(']', colon) == std::string::npos) {
    port = std::atoi(authority.c_str() + colon + 1);
    authority.erase(colon);
  }
  if (authority.size() > 2 && authority.front() == '[') authority = authority.substr(1, authority.size() - 2);
  return {authority, port};
}

// The socket library says only "connection failed"; a connect of our own tells which failure it was.
[[noreturn]] void RaiseConnectError(const std::string& AHost, int APort, int AConnectTimeout) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  // A failed name lookup is reported under HTTP_SOCKET_HOST_NOT_FOUND with the resolver's reason.
  int rc = getaddrinfo(AHost.c_str(), std::to_string(APort).c_str(), &hints, &found);
  if (rc != 0)
    throw EHttpSocketError("Socket Error # " + std::to_string(HTTP_SOCKET_HOST_NOT_FOUND) + "\r\nHost not found: \"" +
                               AHost + "\" (" + gai_strerror(rc) + ").",
                           HTTP_SOCKET_HOST_NOT_FOUND);
  // The probe gets the connect time-out, or 10 seconds when none is set. A probe that reports no
  // error is still thrown as ECONNREFUSED, since the library's own attempt failed.
  int error = ProbeConnect(found, AConnectTimeout > 0 ? AConnectTimeout : 10);
  freeaddrinfo(found);
  throw SocketError(error == 0 ? ECONNREFUSED : error);
}

}  // namespace

// What the connection knows about the request that failed.
struct TFailedRequest {
  httplib::Error Error;
  std::string Origin;
  // A reference to the caller's parameters, so a TFailedRequest must not outlive the call that
  // built it.
  const TfxHttpRequestParams& Params;
  bool TooLarge;
  std::chrono::steady_clock::duration Elapsed;
  long VerifyResult;
};

namespace {

// A failed verify result names the OpenSSL reason; with a passing result, the failure is put down
// to a host name that does not match the certificate.
std::string TlsReason(const TFailedRequest& AFailure) {
  if (AFailure.VerifyResult != X509_V_OK)
    return "the server certificate was refused: " + std::string(X509_verify_cert_error_string(AFailure.VerifyResult));
  return "the server certificate does not name the host \"" + HostAndPort(AFailure.Origin).first + "\"";
}

// Connection-level failures become socket errors so that SameError can classify them.
[[noreturn]] void RaiseRequestError(const TFailedRequest& AFailure) {
  // CheckHttpAbort gets the first chance to raise before the failure is classified.
  CheckHttpAbort();
  const TfxHttpLimits& limits = AFailure.Params.Limits;
  // Read and write failures count as time-outs only once the elapsed time reaches ReadTimeout.
  // With ReadTimeout 30, a Read failure after 31 s becomes ETIMEDOUT and one after 2 s becomes
  // ECONNRESET.
  bool readTimedOut = limits.ReadTimeout > 0 && AFailure.Elapsed >= std::chrono::seconds(limits.ReadTimeout);
  switch (AFailure.Error) {
    case httplib::Error::Connection: {
      bool proxy = !AFailure.Params.ProxyServer.empty();
      auto [host, port] = HostAndPort(AFailure.Origin);
      // Through a proxy, the failed connect was to the proxy itself, so the proxy's host and port
      // are probed instead (80 when the port is empty or unparsable).
      if (proxy) std::tie(host, port) = std::pair(AFailure.Params.ProxyServer, ParseProxyPort(AFailure.Params.ProxyPort, 80));
      RaiseConnectError(host, port, limits.ConnectTimeout);
    }
    case httplib::Error::ConnectionTimeout: throw SocketError(ETIMEDOUT);
    case httplib::Error::Read: throw SocketError(readTimedOut ? ETIMEDOUT : ECONNRESET);
    case httplib::Error::Write: throw SocketError(readTimedOut ? ETIMEDOUT : ECONNABORTED);
    case httplib::Error::Canceled:
      // A refusal by the size-bounded receiver becomes the too-large error; other cancellations
      // fall through to the generic message.
      if (AFailure.TooLarge) RaiseAnswerTooLarge(limits.MaxAnswerSize);
      break;
    case httplib::Error::SSLServerVerification: throw EHttpTlsError("HTTP (INDY): TLS: " + TlsReason(AFailure));
    case httplib::Error::SSLConnection:
      throw EHttpTlsError("HTTP (INDY): TLS: the secure connection could not be set up (handshake failed)");
    case httplib::Error::SSLLoadingCerts:
      throw EHttpTlsError("HTTP (INDY): TLS: the trusted certificates could not be loaded (SSL_CERT_FILE, CAFile)");
    case httplib::Error::ExceedRedirectCount:
      throw Exception("HTTP (INDY): more than " + std::to_string(HTTP_MAX_REDIRECTS) + " redirects");
    default: break;
  }
  throw Exception("HTTP (INDY): " + httplib::to_string(AFailure.Error));
}

// Splits at the first '=' and trims spaces only, not tabs. "a = b=c" gives ("a", "b=c"), and an
// item without '=' gives a name with an empty value.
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
  // FAbortHook is the last member, so the mutex and socket it touches already exist when the hook
  // can first call in.
  TfxHttpConnection() : FAbortHook([this] { ShutDownSocket(); }) {}

  bool RequestState() const { return FRequestState; }
  void SetRequestState(bool ABusy) { FRequestState = ABusy; }

  IfxHttpResponsePtr Execute(const TfxHttpRequestParams& AParams) {
    CheckHttpAbort();
    // On a failing exit the client is stopped, so the next request on this connection does not
    // reuse a half-used socket; a success keeps the socket for keep-alive.
    TScopeFail stopOnFailure([this] {
      if (FHttp) FHttp->stop();
    });
    return Perform(AParams);
  }

private:
  // The abort watcher's side: the socket of the request in flight is shut down,
  // which ends a connect or a read waiting on it at once.
  void ShutDownSocket() {
    std::lock_guard<std::mutex> lock(FSocketLock);
    if (FSocket >= 0) ::shutdown(FSocket, SHUT_RDWR);
  }

  // Receives each socket the client opens, and -1 once send returns. A socket that appears after
  // an abort was requested is shut down at once, which closes the gap before it would have been
  // recorded.
  void TrackSocket(int ASocket) {
    std::lock_guard<std::mutex> lock(FSocketLock);
    FSocket = ASocket;
    if (ASocket >= 0 && HttpRequestsAborted()) ::shutdown(ASocket, SHUT_RDWR);
  }

  // A refused tunnel sends the socket library into a dead lock; it only ever
  // sees a proxy that has just accepted the same tunnel from us.
  void CheckProxyTunnel(const std::string& AOrigin, const TfxHttpRequestParams& AParams) {
    // Only HTTPS through a proxy is probed, and only when no live socket is kept; an open
    // keep-alive tunnel is reused without a probe.
    if (AParams.ProxyServer.empty() || AOrigin.rfind("https://", 0) != 0) return;
    if (FHttp->is_socket_open() && !SocketLooksClosed(FHttp->socket())) return;
    auto [host, port] = HostAndPort(AOrigin);
    // Under integrated authentication no credentials are passed and the credentials flag is false.
    TProxyTunnelRequest tunnel{AParams.ProxyServer, FProxyPort, host, port,
                               AParams.ProxyAutoAuth ? "" : AParams.ProxyUserName,
                               AParams.ProxyAutoAuth ? "" : AParams.ProxyPassword, !AParams.ProxyAutoAuth,
                               AParams.Limits.ConnectTimeout, AParams.Limits.ReadTimeout};
    TProxyTunnelAnswer answer = ProbeProxyTunnel(tunnel);
    // Any status of 300 or above counts as a refusal, for example 407 for credentials or 403 for a
    // blocked host.
    if (answer.Status >= 300) throw EHttpProxyError(ProxyRefusalMessage(answer.Status, answer.Reason));
  }

  IfxHttpResponsePtr Perform(const TfxHttpRequestParams& AParams) {
    bool isPost = strcasecmp(AParams.Method.c_str(), "POST") == 0;
    bool isGet = strcasecmp(AParams.Method.c_str(), "GET") == 0;
    if (!isPost && !isGet)
      throw Exception("HTTP (INDY): invalid request method \"" + AParams.Method + "\"");
    if (isGet && !AParams.URLData.empty()) throw Exception("not impemented");

    TSplitURL url = SplitURL(AParams.URL);
    // ClientFor must run first, because CheckProxyTunnel reads FHttp and the FProxyPort it sets.
    httplib::Client& http = ClientFor(url.Origin, AParams);
    CheckProxyTunnel(url.Origin, AParams);
    httplib::Request request;
    request.method = isPost ? "POST" : "GET";
    request.path = url.Path;
    request.headers = RequestHeaders(AParams);
    request.redirect_count_ = HTTP_MAX_REDIRECTS;
    if (isPost) {
      request.body = AParams.URLData;
      if (!AParams.ContentType.empty()) request.headers.emplace("Content-Type", AParams.ContentType);
    }
    // The body streams into our buffer, which refuses to grow past the limit.
    std::string body;
    bool tooLarge = false;
    size_t limit = AParams.Limits.MaxAnswerSize;
    request.content_receiver = [&](const char* AData, size_t ALength, uint64_t, uint64_t) {
      // Returning false cancels the transfer, and tooLarge records why. With a limit of 1000, 900
      // bytes held and a 200-byte chunk, the chunk is refused; a limit of 0 refuses any non-empty
      // body.
      if (body.size() + ALength > limit) return !(tooLarge = true);
      body.append(AData, ALength);
      // An abort also stops the download between chunks.
      return !HttpRequestsAborted();
    };
    auto started = std::chrono::steady_clock::now();
    httplib::Result result = http.send(request);
    // Once send returns the socket is no longer tracked, so a later abort does not shut a
    // keep-alive socket left idle in the pool.
    TrackSocket(-1);
    if (!result)
      RaiseRequestError({result.error(), url.Origin, AParams, tooLarge, std::chrono::steady_clock::now() - started,
                         http.get_openssl_verify_result()});
    // With a proxy, 407 is an error even for plain HTTP, where no tunnel probe ran; without a
    // proxy it is returned as an ordinary response.
    if (result->status == 407 && !AParams.ProxyServer.empty())
      throw EHttpProxyError(ProxyRefusalMessage(407, result->reason));
    // Answer cookies merge into the store built from the request's cookies, and the whole store is
    // returned.
    StoreCookies(*result);
    return std::make_shared<TfxHttpResponse>(result->status, result->reason, CookieText(), std::move(body));
  }

  // Reuses the client while the origin and the proxy stay the same.
  httplib::Client& ClientFor(const std::string& AOrigin, const TfxHttpRequestParams& AParams) {
    // The port is parsed only when a proxy is set. An empty ProxyPort keeps the port of this
    // connection's previous request, 80 at first.
    FProxyPort = AParams.ProxyServer.empty() ? FProxyPort : ParseProxyPort(AParams.ProxyPort, FProxyPort);
    const TfxHttpLimits& limits = AParams.Limits;
    // Any change in these values builds a new client and drops its kept-alive socket. Under
    // integrated authentication the credentials are left out of the key, so changing them does not
    // rebuild.
    std::string key = AOrigin + '\n' + AParams.ProxyServer + '\n' + std::to_string(FProxyPort) + '\n' +
                      (AParams.ProxyAutoAuth ? "" : AParams.ProxyUserName + '\n' + AParams.ProxyPassword) + '\n' +
                      std::to_string(limits.ConnectTimeout) + '\n' + std::to_string(limits.ReadTimeout) + '\n' +
                      limits.CAFile;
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
    // Bodies arrive exactly as sent, and decoding is left to the caller.
    AHttp.set_decompress(false);
    const TfxHttpLimits& limits = AParams.Limits;
    // A time-out of zero or less means no limit. The write time-out reuses ReadTimeout.
    AHttp.set_connection_timeout(limits.ConnectTimeout > 0 ? limits.ConnectTimeout : NO_LIMIT_SECONDS);
    AHttp.set_read_timeout(limits.ReadTimeout > 0 ? limits.ReadTimeout : NO_LIMIT_SECONDS);
    AHttp.set_write_timeout(limits.ReadTimeout > 0 ? limits.ReadTimeout : NO_LIMIT_SECONDS);
    // Every socket the client opens is recorded so that an abort can shut it down.
    AHttp.set_socket_options([this](int ASocket) { TrackSocket(ASocket); });
    AHttp.enable_server_certificate_verification(true);
    // The extra bundle joins the store; the system's certificates are added when the first connection opens.
    if (SSL_CTX* context = AHttp.ssl_context(); context && !limits.CAFile.empty())
      SSL_CTX_load_verify_locations(context, limits.CAFile.c_str(), nullptr);
    if (AParams.ProxyServer.empty()) return;
    AHttp.set_proxy(AParams.ProxyServer, FProxyPort);
    // Integrated authentication offers no basic credentials; the socket
    // library has no in-process negotiation, so the proxy sees none.
    if (!AParams.ProxyAutoAuth) AHttp.set_proxy_basic_auth(AParams.ProxyUserName, AParams.ProxyPassword);
  }

  httplib::Headers RequestHeaders(const TfxHttpRequestParams& AParams) {
    httplib::Headers headers{{"Accept", "*/*"}};
    // Header lines are split at the first '='. The headers form a multimap, so a repeated name,
    // even Accept, adds another header instead of replacing one.
    if (AParams.CustomHeaders)
      for (const auto& line : *AParams.CustomHeaders) headers.insert(SplitPair(line));
    // The store is reset on every request, so cookies from earlier answers survive only when the
    // caller passes them back in Cookies.
    FCookies.clear();
    size_t start = 0;
    while (start < AParams.Cookies.size()) {
      size_t end = AParams.Cookies.find(';', start);
      if (end == std::string::npos) end = AParams.Cookies.size();
      auto cookie = SplitPair(AParams.Cookies.substr(start, end - start));
      if (!cookie.first.empty()) SetCookie(cookie.first, cookie.second);
      // Example: "a=1; b=2;a=3" stores a=3 and b=2 in first-seen order and sends "Cookie: a=3;
      // b=2".
      start = end + 1;
    }
    if (!FCookies.empty()) headers.emplace("Cookie", CookieText());
    return headers;
  }

  void StoreCookies(const httplib::Response& AResponse) {
    size_t count = AResponse.get_header_value_count("Set-Cookie");
    for (size_t i = 0; i < count; ++i) {
      std::string value = AResponse.get_header_value("Set-Cookie", i);
      // Only the name=value part before the first ';' is kept; attributes such as Path or Expires
      // are dropped.
      auto cookie = SplitPair(value.substr(0, value.find(';')));
      if (!cookie.first.empty()) SetCookie(cookie.first, cookie.second);
    }
  }

  // Names compare case-sensitively, and a known name keeps its place while taking the new value.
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
  std::mutex FSocketLock;
  int FSocket = -1;
  THttpAbortHook FAbortHook;
};

TfxHttpLib::TfxHttpLib() {
  // A peer closing the socket must surface as an error, not end the process.
  struct sigaction current {};
  // SIGPIPE is ignored only while it still has its default action, so a handler installed by the
  // application stays in place. The change is process-wide and the destructor does not undo it.
  if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) std::signal(SIGPIPE, SIG_IGN);
}

TfxHttpLib::~TfxHttpLib() = default;

// Searches from the newest connection for one that is not busy and marks it busy under FLock; when
// every one is busy, a new one is appended. The connections sit behind unique_ptr, so the
// references handed out stay valid as the vector grows.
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
  // Frees the connection under the same lock even when Execute throws, so a failed request does
  // not leave it marked busy.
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
  // Only the connection-failure kind is known here; any other kind never matches.
  if (AErrCode != HTTP_ERR_CONNECTION) return false;
  auto socket = dynamic_cast<const EHttpSocketError*>(&E);
  if (!socket) return false;
  int code = socket->ErrorCode();
  // A time-out the administrator set counts too: reconnecting is the answer to it.
  return code == ECONNABORTED || code == ECONNRESET || code == ECONNREFUSED || code == ETIMEDOUT;
}

size_t TfxHttpLib::ConnectionCount() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FConnections.size();
}

}  // namespace HTTPLib_Indy

IfxHttpLibPtr CreateIndyLib() { return std::make_shared<HTTPLib_Indy::TfxHttpLib>(); }
