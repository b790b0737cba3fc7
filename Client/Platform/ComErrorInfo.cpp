#include "ComErrorInfo.h"

#include "ComErrors.h"

namespace {

thread_local std::unique_ptr<Exception> gKeptError;

HRESULT CodeOf(const Exception& AError) {
  if (auto ole = dynamic_cast<const EOleSysError*>(&AError); ole && Failed(ole->ErrorCode())) return ole->ErrorCode();
  return E_FAIL;
}

}  // namespace

HRESULT KeepCallException() noexcept {
  try {
    gKeptError = CaptureCurrentException();
    return gKeptError ? CodeOf(*gKeptError) : E_FAIL;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT CheckCall(HRESULT hr) {
  if (!Failed(hr)) return hr;
  if (std::unique_ptr<Exception> kept = std::move(gKeptError)) kept->Raise();
  return OleCheck(hr);
}

void ClearKeptCallError() noexcept { gKeptError.reset(); }
