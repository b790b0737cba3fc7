#pragma once
// The built-in HTTP library (HttpLib "INDY", the default): an HTTP/1.1 client
// with a locked pool of keep-alive connections, each with its own cookie store.
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "HTTPClient.h"

// A failure of the socket itself; ErrorCode is the errno value
// (ECONNREFUSED, ECONNRESET, ECONNABORTED, ETIMEDOUT ...), or
// HTTP_SOCKET_HOST_NOT_FOUND for a name that does not resolve (no errno exists for it).
constexpr int HTTP_SOCKET_HOST_NOT_FOUND = -2;
class KS_EXPORT EHttpSocketError : public EOSError {
public:
  using EOSError::EOSError;
  const char* ClassName() const override { return "EHttpSocketError"; }
  std::unique_ptr<Exception> Clone() const override { return std::make_unique<EHttpSocketError>(*this); }
  [[noreturn]] void Raise() const override { throw *this; }
};

namespace HTTPLib_Indy {

class TfxHttpConnection;

class KS_EXPORT TfxHttpLib : public IfxHttpLib {
public:
  TfxHttpLib();
  ~TfxHttpLib() override;
  IfxHttpResponsePtr DoRequest(const TfxHttpRequestParams& AParams) override;
  // True for refused, reset, aborted and timed-out connections.
  bool SameError(const std::exception& E, int AErrCode) override;
  // Connections created so far (they are kept for reuse).
  size_t ConnectionCount() const;

private:
  TfxHttpConnection& AcquireConnection();

  mutable std::mutex FLock;
  std::vector<std::unique_ptr<TfxHttpConnection>> FConnections;
};

}  // namespace HTTPLib_Indy

KS_EXPORT IfxHttpLibPtr CreateIndyLib();
