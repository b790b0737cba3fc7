/*
 * Writes and removes the shell's COM registration in HKEY_CLASSES_ROOT, using the type library
 * loaded from the program file. Registration writes the library's version key, one key per
 * interface type, the _LocalKernel class key and its ProgID. Unregistration deletes those keys,
 * then deletes the library's root when no version is left under it.
 */
#include "TorvaneRegistration.h"

#include "Registry.h"
#include "TypeLib.h"

namespace {

std::string VersionText(const TTypeLib& ALib) {
  // Major 1 and minor 0 give "1.0".
  return std::to_string(ALib.MajorVersion) + "." + std::to_string(ALib.MinorVersion);
}

std::string LibraryKey(const TTypeLib& ALib) { return "\\TypeLib\\" + ALib.Guid.ToString() + "\\" + VersionText(ALib); }

void WriteKey(const std::string& APath, const std::string& AName, const std::string& AValue) {
  // Each write opens its own registry object and creates the key when it is missing; an empty
  // value name sets the key's default value.
  TRegistry registry(HKEY_CLASSES_ROOT);
  registry.OpenKey(APath, true);
  registry.WriteString(AName, AValue);
}

std::string ProgIdOf(const TTypeLibType& AClass, const TTypeLib& ALib) { return ALib.Name + "." + AClass.Name; }

}  // namespace

void RegisterTorvaneServer(const std::string& AFileName) {
  const TTypeLib lib = LoadTypeLib(AFileName);
  const std::string libKey = LibraryKey(lib);
  const std::string libId = lib.Guid.ToString();
  WriteKey(libKey, "", lib.HelpString);
  WriteKey(libKey + "\\0\\win32", "", AFileName);
  WriteKey(libKey + "\\FLAGS", "", "0");
  // Gives the folder with its trailing slash: "/opt/k/Torvane.exe" gives "/opt/k/". A name without
  // '/' gives an empty string, because npos + 1 is 0.
  WriteKey(libKey + "\\HELPDIR", "", AFileName.substr(0, AFileName.find_last_of('/') + 1));
  for (const TTypeLibType& type : lib.Types) {
    if (type.Kind != TTypeKind::tkInterface) continue;
    const std::string key = "\\Interface\\" + type.Guid.ToString();
    WriteKey(key, "", type.Name);
    WriteKey(key + "\\TypeLib", "", libId);
    WriteKey(key + "\\TypeLib", "Version", VersionText(lib));
  }
  const TTypeLibType* kernel = lib.Find("_LocalKernel");
  // This is raised after the library and interface keys have already been written.
  if (!kernel) throw EOleSysError("В библиотеке типов нет класса _LocalKernel", TYPE_E_ELEMENTNOTFOUND);
  const std::string classKey = "\\CLSID\\" + kernel->Guid.ToString();
  WriteKey(classKey, "", kernel->Name);
  WriteKey(classKey + "\\LocalServer32", "", AFileName);
  WriteKey(classKey + "\\TypeLib", "", libId);
  WriteKey(classKey + "\\ProgID", "", ProgIdOf(*kernel, lib));
  WriteKey("\\" + ProgIdOf(*kernel, lib) + "\\CLSID", "", kernel->Guid.ToString());
}

void UnregisterTorvaneServer(const std::string& AFileName) {
  const TTypeLib lib = LoadTypeLib(AFileName);
  TRegistry registry(HKEY_CLASSES_ROOT);
  for (const TTypeLibType& type : lib.Types)
    if (type.Kind == TTypeKind::tkInterface) registry.DeleteKey("\\Interface\\" + type.Guid.ToString());
  // Without a _LocalKernel class, the class and ProgID keys are left alone and removal goes on.
  if (const TTypeLibType* kernel = lib.Find("_LocalKernel")) {
    registry.DeleteKey("\\CLSID\\" + kernel->Guid.ToString());
    registry.DeleteKey("\\" + ProgIdOf(*kernel, lib));
  }
  registry.DeleteKey(LibraryKey(lib));
  // The library's key goes when no other version is left in it.
  const std::string libRoot = "\\TypeLib\\" + lib.Guid.ToString();
  if (registry.OpenKeyReadOnly(libRoot) && !registry.HasSubKeys()) {
    registry.CloseKey();
    registry.DeleteKey(libRoot);
  }
}
