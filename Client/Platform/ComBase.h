#pragma once
// The COM-like object model: every interface derives from IUnknown, names its
// identifier as `IID` and its parent interface as `Base`, so that the
// implementation helper (ComObject.h) can answer QueryInterface for the whole
// chain. Objects are reference-counted; methods report failures as HRESULTs
// and never let an exception cross the interface.
#include <cstdint>
#include <string>
#include <vector>

#include "ComGuid.h"
#include "KsExceptions.h"
#include "KsTypes.h"

struct KS_EXPORT IUnknown {
  static constexpr TGUID IID = KS_GUID("{00000000-0000-0000-C000-000000000046}");

  // On success *out holds an added reference; on failure it is null (E_NOINTERFACE).
  virtual HRESULT QueryInterface(const TGUID& iid, void** out) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;

protected:
  virtual ~IUnknown() = default;
};

enum class TInvokeKind { ikMethod = 1, ikPropertyGet = 2, ikPropertyPut = 4 };

// What a late-bound call reports when the member raised an error.
struct TExcepInfo {
  std::string Source;
  std::string Description;
  HRESULT SCode = 0;
};

// Late binding: members are found by name and called by number with variant
// arguments (in the order written; a member may change them, as by-reference
// arguments).
struct KS_EXPORT IDispatch : IUnknown {
  static constexpr TGUID IID = KS_GUID("{00020400-0000-0000-C000-000000000046}");
  using Base = IUnknown;

  // DISP_E_UNKNOWNNAME when the object has no such member (names without regard to case).
  virtual HRESULT GetIDOfName(const std::string& name, int32_t* dispId) = 0;
  // DISP_E_MEMBERNOTFOUND for an unknown number or kind; DISP_E_EXCEPTION
  // with excepInfo filled when the member raised an error.
  virtual HRESULT Invoke(int32_t dispId, TInvokeKind kind, std::vector<TVariant>& args, TVariant* result,
                         TExcepInfo* excepInfo) = 0;
};

struct KS_EXPORT IClassFactory : IUnknown {
  static constexpr TGUID IID = KS_GUID("{00000001-0000-0000-C000-000000000046}");
  using Base = IUnknown;

  // outer must be null (no aggregation: CLASS_E_NOAGGREGATION).
  virtual HRESULT CreateInstance(IUnknown* outer, const TGUID& iid, void** out) = 0;
  virtual HRESULT LockServer(bool lock) = 0;
};

// The export every in-process server provides:
//   extern "C" HRESULT DllGetClassObject(const TGUID& clsid, const TGUID& iid, void** out);
using TDllGetClassObject = HRESULT (*)(const TGUID& clsid, const TGUID& iid, void** out);
inline constexpr const char* kDllGetClassObjectName = "DllGetClassObject";
