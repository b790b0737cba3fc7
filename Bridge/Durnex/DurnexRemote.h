#pragma once
// One remote object as a location names it: one or more object references
// (joined by ";"), tried in order. A call moves on to the next reference
// only when it could not connect at all, so no request runs twice.
#include <omniORB4/CORBA.h>
#include <omniORB4/minorCode.h>

#include <cstdint>
#include <string>
#include <vector>

#include "KsExceptions.h"

template <class T>
class TRemoteObject {
public:
  using TPtr = typename T::_ptr_type;
  using TVar = typename T::_var_type;

  // Reads the location into references (no network traffic); EOleSysError
  // (E_INVALIDARG) when none of its entries is a reference.
  void Bind(const std::string& ALocation, uint32_t ACallTimeoutMs);
  void Unbind() {
    FRefs.clear();
    FCurrent = 0;
  }
  bool Bound() const { return !FRefs.empty(); }
  void SetCallTimeout(uint32_t AMilliseconds);

  // ACall(reference) on the current reference, then on the next ones while
  // none can be reached.
  template <class F>
  auto Call(F&& ACall) {
    if (FRefs.empty()) throw EOleSysError("Объект сервера не привязан к адресу", static_cast<int32_t>(0x8000FFFFu));
    for (size_t tried = 1;; ++tried) {
      try {
        return ACall(FRefs[FCurrent].in());
      } catch (const CORBA::TRANSIENT& E) {
        if (E.minor() != omni::TRANSIENT_ConnectFailed || tried >= FRefs.size()) throw;
        FCurrent = (FCurrent + 1) % FRefs.size();
      }
    }
  }

private:
  std::vector<TVar> FRefs;
  size_t FCurrent = 0;
};

// The ";"-separated entries of a location that name object references.
std::vector<CORBA::Object_var> ReadLocation(const std::string& ALocation);
void SetObjectCallTimeout(CORBA::Object_ptr AObject, uint32_t AMilliseconds);

template <class T>
void TRemoteObject<T>::Bind(const std::string& ALocation, uint32_t ACallTimeoutMs) {
  Unbind();
  for (CORBA::Object_var& object : ReadLocation(ALocation)) {
    SetObjectCallTimeout(object.in(), ACallTimeoutMs);
    FRefs.push_back(T::_unchecked_narrow(object.in()));
  }
}

template <class T>
void TRemoteObject<T>::SetCallTimeout(uint32_t AMilliseconds) {
  for (TVar& ref : FRefs) SetObjectCallTimeout(ref.in(), AMilliseconds);
}
