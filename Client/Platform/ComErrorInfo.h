#pragma once
// Errors across interface methods. A method never lets an exception cross
// the interface: GuardCall runs its body, keeps a copy of any exception as the
// thread's error information and returns a failure code. The caller's
// CheckCall raises that same exception again (an ENError stays an
// ENError), or EOleSysError for a failure that left no information.
#include <memory>

#include "KsExceptions.h"
#include "KsTypes.h"

// In a catch block: keeps the exception being handled as the thread's error
// information and returns its code (the HRESULT an EOleSysError carries, E_FAIL otherwise).
KS_EXPORT HRESULT KeepCallException() noexcept;
// Raises the kept exception (taking it) when hr is a failure; EOleSysError
// with the code's text when none was kept. Returns hr otherwise.
KS_EXPORT HRESULT CheckCall(HRESULT hr);
// Forgets the thread's kept exception.
KS_EXPORT void ClearKeptCallError() noexcept;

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
