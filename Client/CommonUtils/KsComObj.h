#pragma once
// The private class registry: classes declared by the type libraries of
// plug-in files are created straight from those files, without system
// registration. Two process-wide dictionaries (type library name + "." +
// class name, upper-cased -> class id; class id -> file), filled by
// ProcessFiles / RegisterTypeLibFile at start-up; a later registration of
// the same key replaces the earlier one. Loaded modules are never unloaded.
#include <string>

#include "ComBase.h"
#include "ComPtr.h"

// Registers every file in folder matching mask (without regard to case). An
// empty folder means the current directory. A file without a valid type
// library raises, as RegisterTypeLibFile does.
KS_EXPORT void ProcessFiles(const std::string& Folder, const std::string& Mask);
// Registers the coclasses of the file's type library; EOleSysError when the
// type library cannot be loaded.
KS_EXPORT void RegisterTypeLibFile(const std::string& FileName);
// The class id registered for "Library.Class" (any case); EOleSysError
// "Класс <name> не зарегистрирован." when there is none.
KS_EXPORT TGUID ResolveComObj(const std::string& Name);
// True when a type library registered here declared the class.
KS_EXPORT bool IsComObjRegistered(const TGUID& ClassID);
// Creates an object of the class (its IUnknown): from the registered file,
// or through the system registration when the class is not registered here.
KS_EXPORT ComPtr<IUnknown> CreateComObj(const TGUID& ClassID);
KS_EXPORT ComPtr<IUnknown> CreateComObj(const std::string& Name);
