#include "HTTPClient.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "KsText.h"
#include "NDateText.h"
#include "NStringUtils.h"

void TfxHttpRequestParams::Init(const std::string& AMethod, const std::string& AURL) {
  *this = TfxHttpRequestParams();
  Method = AMethod;
  URL = AURL;
}

TfxHttpResponse::TfxHttpResponse(int AStatusCode, std::string AStatusText, std::string ACookies,
                                 std::string ABody)
    : FStatusCode(AStatusCode),
      FStatusText(std::move(AStatusText)),
      FCookies(std::move(ACookies)),
      FBody(std::move(ABody)) {}

TfxHttpRequest::TfxHttpRequest(IfxHttpLibPtr ALib) : FLib(std::move(ALib)) {}

bool TfxHttpRequest::Execute(TfxHttpRequestParams& AParams, IfxHttpResponsePtr& AResponse) {
  if (FProxyServer.empty()) {
    AParams.ProxyServer.clear();
    AParams.ProxyPort = FProxyPort;
  } else {
    SplitProxyServer(FProxyServer, FProxyPort, AParams.ProxyServer, AParams.ProxyPort);
  }
  AParams.Limits = FLimits;
  AParams.ProxyAutoAuth = FProxyAutoAuth;
  AParams.ProxyUserName = FProxyUserName;
  AParams.ProxyPassword = FProxyPassword;
  AParams.CustomHeaders = &FCustomHeaders;
  if (!FContentType.empty()) AParams.ContentType = FContentType;
  AResponse = FLib->DoRequest(AParams);
  return AResponse->StatusCode() == 200;
}

bool TfxHttpRequest::Get(const std::string& AURL, const std::string& ACookies, IfxHttpResponsePtr& AResponse) {
  TfxHttpRequestParams params;
  params.Init("GET", AURL);
  params.Cookies = ACookies;
  return Execute(params, AResponse);
}

bool TfxHttpRequest::GetText(const std::string& AURL, const std::string& ACookies, std::string& AText) {
  IfxHttpResponsePtr response;
  if (!Get(AURL, ACookies, response)) return false;
  AText = ReadStreamText(response->Body());
  return true;
}

bool TfxHttpRequest::GetText(const std::string& AURL, std::string& AText) { return GetText(AURL, "", AText); }

bool TfxHttpRequest::GetFile(const std::string& AURL, const std::string& AFileName) {
  IfxHttpResponsePtr response;
  if (!Get(AURL, "", response)) return false;
  std::ofstream out(AFileName, std::ios::binary | std::ios::trunc);
  if (!out) throw EFCreateError("Cannot create file \"" + AFileName + "\"");
  out.write(response->Body().data(), static_cast<std::streamsize>(response->Body().size()));
  if (!out.flush()) throw EInOutError("Cannot write file \"" + AFileName + "\"");
  return true;
}

bool TfxHttpRequest::PostBytes(const std::string& AURL, const std::string& AData, const char* AContentType,
                               const std::string& ACookies, IfxHttpResponsePtr& AResponse) {
  TfxHttpRequestParams params;
  params.Init("POST", AURL);
  params.URLData = AData;
  params.ContentType = AContentType;
  params.Cookies = ACookies;
  return Execute(params, AResponse);
}

bool TfxHttpRequest::Post(const std::string& AURL, const std::string& AData, IfxHttpResponsePtr& AResponse,
                          const std::string& ACookies) {
  return PostBytes(AURL, AData, CONTENT_TYPE_BINARY, ACookies, AResponse);
}

bool TfxHttpRequest::PostText(const std::string& AURL, const std::string& AText, IfxHttpResponsePtr& AResponse,
                              const std::string& ACookies) {
  return PostBytes(AURL, AText, CONTENT_TYPE_FORM, ACookies, AResponse);
}

bool TfxHttpRequest::PostText(const std::string& AURL, const std::string& AText, std::string& ACookies,
                              std::string& AResponseText) {
  IfxHttpResponsePtr response;
  if (!PostText(AURL, AText, response, "")) return false;
  ACookies = response->Cookies();
  AResponseText = ReadStreamText(response->Body());
  return true;
}

bool TfxHttpRequest::PostText(const std::string& AURL, const std::string& AText, std::string& AResponseText) {
  std::string cookies;
  return PostText(AURL, AText, cookies, AResponseText);
}

bool TfxHttpRequest::SameError(const std::exception& E, int AErrCode) { return FLib->SameError(E, AErrCode); }

bool TfxHttpRequest::LoadProxyFromRegistry() {
  std::string host, port;
  if (!ReadUserProxySetting(host, port)) return false;
  FProxyServer = host;
  FProxyPort = port;
  return true;
}

IfxHttpRequestPtr CreateHttpRequest(IfxHttpLibPtr ALib) { return std::make_shared<TfxHttpRequest>(std::move(ALib)); }

namespace {

bool NeedsPercent(unsigned char c) {
  return (c >= 32 && c <= 47) || (c >= 58 && c <= 63) || (c >= 91 && c <= 96) || (c >= 123 && c <= 126);
}

std::string FloatText(double AValue) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.15g", AValue);
  return buf;
}

// The value as it goes on the wire: date-times in the request date form, the rest percent-encoded.
std::string EncodedValue(const TfxHttpValue& AValue) {
  struct Visitor {
    std::string operator()(std::monostate) const { return {}; }
    std::string operator()(const std::string& s) const { return HttpEncodeValue(s); }
    std::string operator()(int64_t v) const { return HttpEncodeValue(std::to_string(v)); }
    std::string operator()(double v) const { return HttpEncodeValue(FloatText(v)); }
    std::string operator()(bool v) const { return v ? "True" : "False"; }
    std::string operator()(TfxHttpDateTime v) const { return DateTimeToISO(v.Value); }
  };
  return std::visit(Visitor{}, AValue);
}

// UTF-16 bytes after a byte-order mark; an odd last byte is dropped.
// "scheme://user:pass@host:port/path" or "host:port" → "host:port".
std::string ProxyAuthority(std::string AValue) {
  if (auto scheme = AValue.find("://"); scheme != std::string::npos) AValue.erase(0, scheme + 3);
  if (auto slash = AValue.find('/'); slash != std::string::npos) AValue.erase(slash);
  if (auto at = AValue.rfind('@'); at != std::string::npos) AValue.erase(0, at + 1);
  return AValue;
}

}  // namespace

void TfxHttpParams::SetParam(const std::string& AName, TfxHttpValue AValue) {
  for (int i = 0; i < FCount; ++i) {
    if (SameText(FParams[i].Name, AName)) {
      FParams[i].Value = std::move(AValue);
      return;
    }
  }
  if (FCount == static_cast<int>(FParams.size())) FParams.resize(FParams.size() + 8);
  FParams[FCount++] = {AName, std::move(AValue)};
}

void TfxHttpParams::Clear() {
  FParams.clear();
  FCount = 0;
}

std::string TfxHttpParams::GetURLStr() const {
  std::string out;
  for (int i = 0; i < FCount; ++i) {
    if (i > 0) out += '&';
    out += FParams[i].Name;
    if (std::holds_alternative<std::monostate>(FParams[i].Value)) continue;
    out += '=';
    out += EncodedValue(FParams[i].Value);
  }
  return out;
}

std::string HttpEncodeValue(const std::string& AValue) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(AValue.size() + AValue.size() / 4);
  size_t runStart = 0;
  for (size_t i = 0; i < AValue.size(); ++i) {
    auto c = static_cast<unsigned char>(AValue[i]);
    if (!NeedsPercent(c)) continue;
    // Characters that stay as they are go over in runs: task texts are long.
    out.append(AValue, runStart, i - runStart);
    char escape[3] = {'%', hex[c >> 4], hex[c & 15]};
    out.append(escape, 3);
    runStart = i + 1;
  }
  out.append(AValue, runStart, std::string::npos);
  return out;
}

std::string ReadStreamText(const std::string& ABytes) { return TextFromMarkedBytes(ABytes); }

void SplitProxyServer(const std::string& AServer, const std::string& AProxyPort, std::string& AHost,
                      std::string& APort) {
  std::string value = Trim(AServer);
  if (auto scheme = value.find("://"); scheme != std::string::npos && !SameText(value.substr(0, scheme), "http"))
    throw EHttpProxyError("HTTP: proxy \"" + AServer +
                          "\" is not supported: write ProxyServer as host, host:port or http://host:port");
  std::string authority = ProxyAuthority(value);
  size_t colon = authority.rfind(']') != std::string::npos ? authority.find(':', authority.rfind(']'))
                                                            : authority.find(':');
  AHost = Trim(authority.substr(0, colon));
  if (AHost.size() > 2 && AHost.front() == '[' && AHost.back() == ']') AHost = AHost.substr(1, AHost.size() - 2);
  std::string port = colon == std::string::npos ? "" : Trim(authority.substr(colon + 1));
  APort = Trim(AProxyPort).empty() ? port : AProxyPort;
  if (AHost.empty())
    throw EHttpProxyError("HTTP: proxy \"" + AServer + "\" names no host: write ProxyServer as host or host:port");
}

std::string ProxyRefusalMessage(int AStatus, const std::string& AReason) {
  std::string status = std::to_string(AStatus) + (AReason.empty() ? "" : " " + AReason);
  // Some proxies answer a refused login to a tunnel with 401.
  if (AStatus == 407 || AStatus == 401) return "HTTP: the proxy refused the credentials (" + status + ")";
  return "HTTP: the proxy refused the tunnel (" + status + ")";
}

bool ReadUserProxySetting(std::string& AHost, std::string& APort) {
  const char* value = std::getenv("http_proxy");
  if (!value || !*value) value = std::getenv("HTTP_PROXY");
  if (!value) return false;
  std::string authority = ProxyAuthority(Trim(value));
  size_t colon = authority.rfind(']') != std::string::npos ? authority.find(':', authority.rfind(']'))
                                                            : authority.find(':');
  AHost = Trim(authority.substr(0, colon));
  APort = colon == std::string::npos ? "" : Trim(authority.substr(colon + 1));
  return !AHost.empty();
}
