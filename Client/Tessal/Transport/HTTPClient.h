#pragma once
// HTTP client layer: a request object (IfxHttpRequest) holding proxy,
// content-type and custom-header settings, over a library (IfxHttpLib) that
// performs one request at a time: the built-in client ("INDY", pooled
// connections) or the platform client ("WINHTTP"). Bodies are byte strings.
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "HttpSettings.h"
#include "KsExceptions.h"
#include "KsTypes.h"

// The one error kind SameError knows: the connection itself failed.
constexpr int HTTP_ERR_CONNECTION = 901;

// The proxy answered the tunnel or the request with a refusal (407: the credentials).
KS_DECLARE_EXCEPTION(EHttpProxyError, Exception);
// The secure connection failed; the message gives the reason (certificate not trusted, expired, wrong host ...).
KS_DECLARE_EXCEPTION(EHttpTlsError, Exception);

constexpr const char* CONTENT_TYPE_BINARY = "application/octet-stream";
constexpr const char* CONTENT_TYPE_FORM = "application/x-www-form-urlencoded;charset=utf-8";

using TStringList = std::vector<std::string>;

// One request as the libraries receive it.
struct KS_EXPORT TfxHttpRequestParams {
  std::string Method;
  std::string URL;
  std::string URLData;
  std::string ContentType;
  // Items of name=value separated by ";".
  std::string Cookies;
  // name=value lines; not owned.
  const TStringList* CustomHeaders = nullptr;
  std::string ProxyServer;
  std::string ProxyPort;
  bool ProxyAutoAuth = false;
  std::string ProxyUserName;
  std::string ProxyPassword;
  // Time-outs, answer size bound and extra CA bundle.
  TfxHttpLimits Limits;

  void Init(const std::string& AMethod, const std::string& AURL);
};

class KS_EXPORT IfxHttpResponse {
public:
  virtual ~IfxHttpResponse() = default;
  virtual const std::string& Body() const = 0;
  virtual std::string Cookies() const = 0;
  virtual int StatusCode() const = 0;
  virtual std::string StatusText() const = 0;
};
using IfxHttpResponsePtr = std::shared_ptr<IfxHttpResponse>;

// The response both libraries fill in.
class KS_EXPORT TfxHttpResponse : public IfxHttpResponse {
public:
  TfxHttpResponse(int AStatusCode, std::string AStatusText, std::string ACookies, std::string ABody);
  const std::string& Body() const override { return FBody; }
  std::string Cookies() const override { return FCookies; }
  int StatusCode() const override { return FStatusCode; }
  std::string StatusText() const override { return FStatusText; }

private:
  int FStatusCode;
  std::string FStatusText;
  std::string FCookies;
  std::string FBody;
};

class KS_EXPORT IfxHttpLib {
public:
  virtual ~IfxHttpLib() = default;
  virtual IfxHttpResponsePtr DoRequest(const TfxHttpRequestParams& AParams) = 0;
  // True when E is the library's error of kind AErrCode (901: connection failure).
  virtual bool SameError(const std::exception& E, int AErrCode) = 0;
};
using IfxHttpLibPtr = std::shared_ptr<IfxHttpLib>;

class KS_EXPORT IfxHttpRequest {
public:
  virtual ~IfxHttpRequest() = default;
  virtual std::string GetProxyServer() const = 0;
  virtual void SetProxyServer(const std::string& AValue) = 0;
  virtual std::string GetProxyPort() const = 0;
  virtual void SetProxyPort(const std::string& AValue) = 0;
  virtual bool GetProxyAutoAuth() const = 0;
  virtual void SetProxyAutoAuth(bool AValue) = 0;
  virtual std::string GetProxyUserName() const = 0;
  virtual void SetProxyUserName(const std::string& AValue) = 0;
  virtual std::string GetProxyPassword() const = 0;
  virtual void SetProxyPassword(const std::string& AValue) = 0;
  // When not empty, replaces the content type of every request.
  virtual std::string GetContentType() const = 0;
  virtual void SetContentType(const std::string& AValue) = 0;
  // name=value lines sent with every request; edited in place.
  virtual TStringList& CustomHeaders() = 0;

  // Each returns true when the status is 200.
  virtual bool Get(const std::string& AURL, const std::string& ACookies, IfxHttpResponsePtr& AResponse) = 0;
  virtual bool GetText(const std::string& AURL, const std::string& ACookies, std::string& AText) = 0;
  virtual bool GetText(const std::string& AURL, std::string& AText) = 0;
  virtual bool GetFile(const std::string& AURL, const std::string& AFileName) = 0;
  virtual bool Post(const std::string& AURL, const std::string& AData, IfxHttpResponsePtr& AResponse,
                    const std::string& ACookies) = 0;
  virtual bool PostText(const std::string& AURL, const std::string& AText, IfxHttpResponsePtr& AResponse,
                        const std::string& ACookies) = 0;
  virtual bool PostText(const std::string& AURL, const std::string& AText, std::string& ACookies,
                        std::string& AResponseText) = 0;
  virtual bool PostText(const std::string& AURL, const std::string& AText, std::string& AResponseText) = 0;
  virtual bool SameError(const std::exception& E, int AErrCode) = 0;
  // Takes the user's proxy setting; true (and ProxyServer/ProxyPort set) when there is one.
  virtual bool LoadProxyFromRegistry() = 0;
  // Time-outs, answer size bound and extra CA bundle of every request; edited in place.
  virtual TfxHttpLimits& Limits() = 0;
};
using IfxHttpRequestPtr = std::shared_ptr<IfxHttpRequest>;

class KS_EXPORT TfxHttpRequest : public IfxHttpRequest {
public:
  explicit TfxHttpRequest(IfxHttpLibPtr ALib);

  std::string GetProxyServer() const override { return FProxyServer; }
  void SetProxyServer(const std::string& AValue) override { FProxyServer = AValue; }
  std::string GetProxyPort() const override { return FProxyPort; }
  void SetProxyPort(const std::string& AValue) override { FProxyPort = AValue; }
  bool GetProxyAutoAuth() const override { return FProxyAutoAuth; }
  void SetProxyAutoAuth(bool AValue) override { FProxyAutoAuth = AValue; }
  std::string GetProxyUserName() const override { return FProxyUserName; }
  void SetProxyUserName(const std::string& AValue) override { FProxyUserName = AValue; }
  std::string GetProxyPassword() const override { return FProxyPassword; }
  void SetProxyPassword(const std::string& AValue) override { FProxyPassword = AValue; }
  std::string GetContentType() const override { return FContentType; }
  void SetContentType(const std::string& AValue) override { FContentType = AValue; }
  TStringList& CustomHeaders() override { return FCustomHeaders; }

  bool Get(const std::string& AURL, const std::string& ACookies, IfxHttpResponsePtr& AResponse) override;
  bool GetText(const std::string& AURL, const std::string& ACookies, std::string& AText) override;
  bool GetText(const std::string& AURL, std::string& AText) override;
  bool GetFile(const std::string& AURL, const std::string& AFileName) override;
  bool Post(const std::string& AURL, const std::string& AData, IfxHttpResponsePtr& AResponse,
            const std::string& ACookies) override;
  bool PostText(const std::string& AURL, const std::string& AText, IfxHttpResponsePtr& AResponse,
                const std::string& ACookies) override;
  bool PostText(const std::string& AURL, const std::string& AText, std::string& ACookies,
                std::string& AResponseText) override;
  bool PostText(const std::string& AURL, const std::string& AText, std::string& AResponseText) override;
  bool SameError(const std::exception& E, int AErrCode) override;
  bool LoadProxyFromRegistry() override;
  TfxHttpLimits& Limits() override { return FLimits; }

private:
  bool Execute(TfxHttpRequestParams& AParams, IfxHttpResponsePtr& AResponse);
  bool PostBytes(const std::string& AURL, const std::string& AData, const char* AContentType,
                 const std::string& ACookies, IfxHttpResponsePtr& AResponse);

  IfxHttpLibPtr FLib;
  std::string FProxyServer;
  std::string FProxyPort;
  bool FProxyAutoAuth = false;
  std::string FProxyUserName;
  std::string FProxyPassword;
  std::string FContentType;
  TStringList FCustomHeaders;
  TfxHttpLimits FLimits;
};

// A parameter value: null (name only), text, number, Boolean or date-time.
struct TfxHttpDateTime {
  TDateTime Value;
};
using TfxHttpValue = std::variant<std::monostate, std::string, int64_t, double, bool, TfxHttpDateTime>;

struct TfxHttpParam {
  std::string Name;
  TfxHttpValue Value;
};

// Ordered request parameters with their percent-encoded text form.
class KS_EXPORT TfxHttpParams {
public:
  // Replaces the value of the first entry named AName (any letter case), or appends one.
  void SetParam(const std::string& AName, TfxHttpValue AValue);
  void Clear();
  int Count() const { return FCount; }
  // name=value pairs joined by "&"; a null value gives the name alone.
  std::string GetURLStr() const;

private:
  std::vector<TfxHttpParam> FParams;
  int FCount = 0;
};

// Percent-encodes the ASCII punctuation ranges 32-47, 58-63, 91-96, 123-126.
KS_EXPORT std::string HttpEncodeValue(const std::string& AValue);
// A body as text: a byte-order mark selects UTF-8 or UTF-16 and is skipped;
// without one the bytes are taken as the system's 8-bit text (UTF-8 here).
KS_EXPORT std::string ReadStreamText(const std::string& ABytes);
// The user's proxy from the http_proxy/HTTP_PROXY value ("host:port" or a URL);
// false when there is none.
KS_EXPORT bool ReadUserProxySetting(std::string& AHost, std::string& APort);

// ProxyServer as "host", "host:port", "http://host" or "http://host:port" (a
// port in it is used when AProxyPort is empty); EHttpProxyError for any
// other scheme or an empty host.
KS_EXPORT void SplitProxyServer(const std::string& AServer, const std::string& AProxyPort, std::string& AHost,
                                std::string& APort);
// The messages both libraries give for a proxy refusal.
KS_EXPORT std::string ProxyRefusalMessage(int AStatus, const std::string& AReason);

// A new request object over ALib.
KS_EXPORT IfxHttpRequestPtr CreateHttpRequest(IfxHttpLibPtr ALib);
