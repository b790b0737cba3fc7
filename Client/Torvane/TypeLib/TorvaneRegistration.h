#pragma once
// Registration of the shell as the server of its type library and of the
// kernel's class (the work of the /REGSERVER and /UNREGSERVER switches):
//   \TypeLib\{library}\1.0            = help string, with "0\win32" = the file, FLAGS, HELPDIR
//   \Interface\{interface}            = name, with TypeLib = {library}, Version = "1.0" (every dual interface)
//   \CLSID\{_LocalKernel}             = "_LocalKernel", with LocalServer32 = the program, TypeLib, ProgID
//   \Torvane._LocalKernel\CLSID       = {_LocalKernel}
// in HKEY_CLASSES_ROOT. The description is read from the file's own type library.
#include <string>

#include "KsExceptions.h"

// Registers the type library embedded in AFileName and the kernel class served by that program.
KS_EXPORT void RegisterTorvaneServer(const std::string& AFileName);
// Removes what RegisterTorvaneServer wrote; keys of other libraries stay.
KS_EXPORT void UnregisterTorvaneServer(const std::string& AFileName);
