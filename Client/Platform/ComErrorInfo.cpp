/*
 * Keeps per-thread error state for interface calls: either a message with its source or a captured
 * exception, never both, since setting one form clears the other. Callees fill it in catch blocks
 * through HandleSafeCallException or KeepCallException and return an HRESULT. The caller passes
 * that HRESULT to SafeCallCheck or CheckCall. These raise the kept exception, otherwise an
 * EOleException built from the message, otherwise an error with the code's text, and they consume
 * what they used.
 */
#include "ComErrorInfo.h"

#include <optional>

namespace {

// Per thread, as the calls it describes: a message, or the exception itself.
thread_local std::optional<TExcepInfo> ThreadErrorInfo;
thread_local std::unique_ptr<Exception> KeptError;

HRESULT CodeOf(const Exception& AError) {
  if (auto ole = dynamic_cast<const EOleSysError*>(&AError); ole && Failed(ole->ErrorCode())) return ole->ErrorCode();
  return E_FAIL;
}

}  // namespace

void SetErrorInfo(std::string ASource, std::string ADescription) {
  KeptError.reset();
  ThreadErrorInfo = TExcepInfo{std::move(ASource), std::move(ADescription), 0};
}

bool TakeErrorInfo(TExcepInfo& AInfo) {
  if (!ThreadErrorInfo) return false;
  AInfo = std::move(*ThreadErrorInfo);
  ThreadErrorInfo.reset();
  return true;
}

void ClearKeptCallError() noexcept {
  KeptError.reset();
  ThreadErrorInfo.reset();
}

HRESULT HandleSafeCallException(const std::string& ASource) noexcept {
  try {
    // Must be called inside a catch block: it rethrows the current exception so the clauses below
    // can sort it by type.
    throw;
  } catch (const EOleSysError& E) {
    SetErrorInfo(ASource, E.Message());
    // A success code carried by the error is not passed on; E_FAIL replaces it so the caller still
    // sees a failure.
    return Failed(E.ErrorCode()) ? E.ErrorCode() : E_FAIL;
  } catch (const Exception& E) {
    SetErrorInfo(ASource, E.Message());
    return E_FAIL;
  } catch (const std::bad_alloc&) {
    ClearKeptCallError();
    // Out of memory and unknown exceptions leave no message, so the caller gets only the text for
    // the code.
    return E_OUTOFMEMORY;
  } catch (const std::exception& E) {
    SetErrorInfo(ASource, E.what());
    return E_FAIL;
  } catch (...) {
    ClearKeptCallError();
    return E_UNEXPECTED;
  }
}

HRESULT KeepCallException() noexcept {
  try {
    ThreadErrorInfo.reset();
    KeptError = CaptureCurrentException();
    // A capture that yields nothing reports E_FAIL; if capturing itself throws, the outer catch
    // returns E_OUTOFMEMORY.
    return KeptError ? CodeOf(*KeptError) : E_FAIL;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT SafeCallCheck(HRESULT hr) {
  // A code that is not a failure is returned unchanged and leaves the state untouched.
  if (!Failed(hr)) return hr;
  // The kept exception is moved out before it is raised, so it is raised once and the slot is
  // empty afterwards.
  if (std::unique_ptr<Exception> kept = std::move(KeptError)) kept->Raise();
  TExcepInfo info;
  if (TakeErrorInfo(info)) throw EOleException(info.Description, hr, info.Source);
  // With neither form present, OleCheck raises EOleSysError with the code's text.
  return OleCheck(hr);
}

HRESULT CheckCall(HRESULT hr) { return SafeCallCheck(hr); }
