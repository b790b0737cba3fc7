#pragma once
// The contract between the tests and the test plug-in (TestPlugin.cpp).
#include <string>

#include "ComBase.h"

struct ITestGreeter : IDispatch {
  static constexpr TGUID IID = KS_GUID("{6B1E2C4D-8A3F-4E5B-9C7D-0F1A2B3C4D5E}");
  using Base = IDispatch;
  virtual HRESULT Greet(const std::string& name, std::string* greeting) = 0;
};

// Served by the plug-in.
inline constexpr TGUID CLSID_TestGreeter = KS_GUID("{A1B2C3D4-E5F6-4711-8899-AABBCCDDEEFF}");
// Declared in the type library but not served by DllGetClassObject.
inline constexpr TGUID CLSID_TestOrphan = KS_GUID("{0F0E0D0C-0B0A-4909-8807-060504030201}");
// Served, but its objects cannot be created.
inline constexpr TGUID CLSID_TestBroken = KS_GUID("{11111111-2222-4333-8444-555555555555}");
