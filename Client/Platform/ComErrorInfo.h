#pragma once
// Error info across interfaces: a method that fails leaves its message in the
// calling thread's error info beside the failed HRESULT, and the caller turns
// both into one exception. Methods never let an exception cross the interface.
//
//   HRESULT TObject::Method(...) { return SafeCall("Library.Object", [&] { ... }); }
//   SafeCallCheck(object->Method(...));   // EOleException with the object's message
#include <exception>
#include <new>
#include <string>
#include <utility>

#include "ComBase.h"
#include "ComErrors.h"

// Replaces the calling thread's error info.
KS_EXPORT void SetErrorInfo(std::string ASource, std::string ADescription);
// Takes the calling thread's error info (it is cleared); false when there is none.
KS_EXPORT bool TakeErrorInfo(TExcepInfo& AInfo);
// The HRESULT for the exception being handled, its message left as error info:
// the code of an EOleSysError, E_OUTOFMEMORY, E_FAIL for any other.
KS_EXPORT HRESULT HandleSafeCallException(const std::string& ASource) noexcept;
// A failed hr raises EOleException with the error info left by the callee, or
// EOleSysError with the code's text when it left none; returns hr otherwise.
KS_EXPORT HRESULT SafeCallCheck(HRESULT hr);

// Runs ABody; an exception becomes its HRESULT and error info.
template <class F>
HRESULT SafeCall(const std::string& ASource, F&& ABody) noexcept {
  try {
    std::forward<F>(ABody)();
    return S_OK;
  } catch (...) {
    return HandleSafeCallException(ASource);
  }
}
