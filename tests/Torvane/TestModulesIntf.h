#pragma once
// The classes of the kernel tests' plug-in (TestModules.cpp).
#include "ComGuid.h"

inline constexpr TGUID CLSID_TestModule = KS_GUID("{5A7E0001-0000-4000-8000-00000000B001}");
inline constexpr TGUID CLSID_TestDocument = KS_GUID("{5A7E0001-0000-4000-8000-00000000B002}");
// The plug-in's report of what a CallsBackOnClose object saw when it was closed:
//   extern "C" const char* KsTestModulesCloseReport();
inline constexpr const char* kCloseReportExport = "KsTestModulesCloseReport";
