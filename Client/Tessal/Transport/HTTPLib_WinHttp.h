#pragma once
// The platform HTTP library (HttpLib "WINHTTP"): one new request per call
// over libcurl, the library's requests sharing one connection cache. Failures are EOleSysError with the HRESULT the platform's
// request object reports (0x80072EFD: cannot connect).
#include <memory>

#include "HTTPClient.h"

// HRESULTs of the platform's HTTP errors (facility 7, WinHTTP error numbers).
constexpr HRESULT HTTP_E_CANNOT_CONNECT = static_cast<HRESULT>(0x80072EFDu);
constexpr HRESULT HTTP_E_CONNECTION_ERROR = static_cast<HRESULT>(0x80072EFEu);
constexpr HRESULT HTTP_E_NAME_NOT_RESOLVED = static_cast<HRESULT>(0x80072EE7u);
constexpr HRESULT HTTP_E_TIMEOUT = static_cast<HRESULT>(0x80072EE2u);
constexpr HRESULT HTTP_E_SECURE_FAILURE = static_cast<HRESULT>(0x80072F8Fu);

namespace HTTPLib_WinHttp {

class KS_EXPORT TfxHttpLib : public IfxHttpLib {
public:
  TfxHttpLib();
  ~TfxHttpLib() override;
  IfxHttpResponsePtr DoRequest(const TfxHttpRequestParams& AParams) override;
  // True for "cannot connect" and a time-out.
  bool SameError(const std::exception& E, int AErrCode) override;

private:
  class TShared;
  std::unique_ptr<TShared> FShared;
};

}  // namespace HTTPLib_WinHttp

KS_EXPORT IfxHttpLibPtr CreateWinHttpLib();
