#pragma once
// In-process servers: shared objects exporting DllGetClassObject, loaded with
// dlopen and never unloaded (objects they created may outlive any caller).
// "System" registration of a class keeps the server's file name in the
// registry, under HKEY_CLASSES_ROOT "\CLSID\{...}\InprocServer32".
#include <string>

#include "ComBase.h"
#include "ComPtr.h"

// Loads the module (an already loaded one is reused); EOSError with the
// loader's text when it cannot be loaded.
KS_EXPORT void* LoadComModule(const std::string& fileName);
// The module's DllGetClassObject; EOSError with the loader's text when missing.
KS_EXPORT TDllGetClassObject GetClassObjectExport(void* module, const std::string& fileName);

KS_EXPORT void RegisterComServer(const TGUID& clsid, const std::string& fileName);
KS_EXPORT void UnregisterComServer(const TGUID& clsid);
// The registered server file; "" when the class is not registered.
KS_EXPORT std::string FindComServer(const TGUID& clsid);

// Creates an object of a system-registered class. REGDB_E_CLASSNOTREG when
// the class is not registered, CO_E_DLLNOTFOUND / CO_E_ERRORINDLL when its
// file cannot be loaded or lacks the export, otherwise the server's result.
KS_EXPORT HRESULT CoCreateInstance(const TGUID& clsid, IUnknown* outer, const TGUID& iid, void** out);
