#pragma once
// Errors across interface methods. A method never lets an exception cross the
// interface: it returns a failure code and leaves what went wrong in the
// calling thread's error info, and the caller turns both into one exception.
// Two forms share that one slot:
// - a message with its source (SafeCall / SafeCallCheck), for objects whose
//   callers know them only by their interfaces (the bridge library): the
//   caller raises EOleException with the object's message;
//   HRESULT TObject::Method(...) { return SafeCall("Library.Object", [&] { ... }); }
//   SafeCallCheck(object->Method(...));
// - the exception itself (GuardCall / CheckCall), for objects of this process
//   whose callers expect the very error raised (an ENError stays an ENError).
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "ComBase.h"
#include "ComErrors.h"
#include "KsExceptions.h"

// Replaces the calling thread's error info.
KS_EXPORT void SetErrorInfo(std::string ASource, std::string ADescription);
// Takes the calling thread's error info (it is cleared); false when there is none.
KS_EXPORT bool TakeErrorInfo(TExcepInfo& AInfo);
// The HRESULT for the exception being handled, its message left as error info:
// the code of an EOleSysError, E_OUTOFMEMORY, E_FAIL for any other.
KS_EXPORT HRESULT HandleSafeCallException(const std::string& ASource) noexcept;
// A failed hr raises the kept exception, else EOleException with the error
// info left by the callee, or EOleSysError with the code's text when it left
// none; returns hr otherwise.
KS_EXPORT HRESULT SafeCallCheck(HRESULT hr);

// In a catch block: keeps the exception being handled as the thread's error
// info and returns its code (the HRESULT an EOleSysError carries, E_FAIL otherwise).
KS_EXPORT HRESULT KeepCallException() noexcept;
// The same as SafeCallCheck: the kept exception is raised again as it was.
KS_EXPORT HRESULT CheckCall(HRESULT hr);
// Forgets the thread's error info.
KS_EXPORT void ClearKeptCallError() noexcept;

// Runs ABody; an exception becomes its HRESULT and error info (its message).
template <class F>
HRESULT SafeCall(const std::string& ASource, F&& ABody) noexcept {
  try {
    std::forward<F>(ABody)();
    return S_OK;
  } catch (...) {
    return HandleSafeCallException(ASource);
  }
}

// Runs ABody; an exception becomes its HRESULT and is kept whole.
template <class F>
HRESULT GuardCall(F&& ABody) noexcept {
  try {
    ClearKeptCallError();
    ABody();
    return S_OK;
  } catch (...) {
    return KeepCallException();
  }
}
