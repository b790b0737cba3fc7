/*
 * Keeps a process-wide class registry filled from the type libraries of plug-in files, and creates
 * objects from it. ProcessFiles lists the matching files in sorted order and hands each one to
 * RegisterTypeLibFile. RegisterTypeLibFile records every coclass under its upper-cased,
 * library-qualified name and maps its class id to the file's absolute path. CreateComObj looks the
 * class id up: a registered class is created through the file's exported class-object function and
 * its class factory, with any Exception rewrapped to name the file and the class. An unregistered
 * class falls back to CoCreateInstance.
 */
#include "KsComObj.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <optional>
#include <unordered_map>
#include <vector>

#include "ComServer.h"
#include "KsFileUtils.h"
#include "KsText.h"
#include "TypeLib.h"

namespace fs = std::filesystem;

namespace {

// RegisterTypeLibFile fills both maps together; several names may lead to one class id, but a
// class id leads to exactly one file.
struct TClassRegistry {
  std::unordered_map<std::string, TGUID> ClassIds;  // "LIBRARY.CLASS" -> class id
  std::unordered_map<TGUID, std::string> Files;     // class id -> full file name
};

TClassRegistry& Registry() {
  // A function-local static is built on first use, so registration from other static initializers
  // does not depend on initialization order.
  static TClassRegistry registry;
  return registry;
}

std::optional<std::string> RegisteredFile(const TGUID& classId) {
  auto it = Registry().Files.find(classId);
  if (it == Registry().Files.end()) return std::nullopt;
  return it->second;
}

// Names of the regular files in folder whose names match the pattern, sorted
// so that a later registration wins the same way on every run.
std::vector<fs::path> MatchingFiles(const fs::path& folder, const std::string& pattern) {
  std::vector<fs::path> files;
  std::error_code ec;
  // A failure to open or advance the iterator ends the listing quietly: a missing folder yields an
  // empty list, and an entry whose type cannot be read is skipped.
  for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    std::error_code typeError;
    if (it->is_regular_file(typeError) && MatchesMask(it->path().filename().string(), pattern))
      files.push_back(folder / it->path().filename());
  }
  std::sort(files.begin(), files.end());
  return files;
}

ComPtr<IClassFactory> GetClassFactory(const std::string& fileName, const TGUID& classId) {
  TDllGetClassObject getClassObject = GetClassObjectExport(LoadComModule(fileName), fileName);
  ComPtr<IClassFactory> factory;
  // A success code that still leaves the factory null is reported as E_POINTER, so the exception
  // always carries a failure code.
  HRESULT hr = getClassObject(classId, IClassFactory::IID, factory.ReleaseAndGetAddressOf());
  if (Failed(hr) || !factory)
    throw EOleSysError("Не найдена подходящая class factory. Возможно, класс неправильно зарегистрирован",
                       Failed(hr) ? hr : E_POINTER);
  return factory;
}

ComPtr<IUnknown> CreateFromFile(const std::string& fileName, const TGUID& classId) {
  ComPtr<IUnknown> object;
  OleCheck(GetClassFactory(fileName, classId)->CreateInstance(nullptr, IUnknown::IID,
                                                               object.ReleaseAndGetAddressOf()));
  // OleCheck on CreateInstance covers a failed HRESULT; a successful call that returns no object
  // is turned into E_POINTER.
  if (!object) OleCheck(E_POINTER);
  return object;
}

// The same exception class, its message wrapped with the file and the class.
[[noreturn]] void RaiseCreationError(const Exception& error, const std::string& fileName, const TGUID& classId) {
  // Clone keeps the dynamic exception type, so a caller catching a specific exception class still
  // catches the wrapped one.
  std::unique_ptr<Exception> wrapped = error.Clone();
  wrapped->SetMessage("Ошибка при создании COM-объекта:\r\r" + error.Message() + "\r\rБиблиотека: " + fileName +
                      "\rКласс: " + classId.ToString());
  wrapped->Raise();
  std::terminate();  // the compiler does not trust [[noreturn]] through a virtual call
}

ComPtr<IUnknown> CreateSystemComObj(const TGUID& classId) {
  ComPtr<IUnknown> object;
  HRESULT hr = CoCreateInstance(classId, nullptr, IUnknown::IID, object.ReleaseAndGetAddressOf());
  if (Failed(hr) || !object)
    throw EOleSysError("Класс " + classId.ToString() + " не зарегистрирован.", Failed(hr) ? hr : E_POINTER);
  return object;
}

}  // namespace

void ProcessFiles(const std::string& Folder, const std::string& Mask) {
  // The mask may name a subfolder ("plugins\*.ocx"): files are registered
  // where they were found.
  fs::path mask = NormalizeFileName(Mask);
  // E.g. Folder "/opt/app" with Mask "plugins\*.ocx" lists "/opt/app/plugins" for "*.ocx"; a mask
  // without a folder part leaves the folder as it is.
  fs::path folder = fs::path(NormalizeFileName(Folder)) / mask.parent_path();
  for (const fs::path& file : MatchingFiles(folder, mask.filename().string()))
    RegisterTypeLibFile(file.string());
}

void RegisterTypeLibFile(const std::string& FileName) {
  // The absolute, lexically normalized name is the one CreateComObj loads later, so creation does
  // not depend on the working directory at that time.
  std::string fullName = fs::absolute(FileName).lexically_normal().string();
  TTypeLib lib = LoadTypeLib(fullName);
  for (const TTypeLibType& type : lib.Types) {
    if (type.Kind != TTypeKind::tkCoClass) continue;
    // Types other than coclasses were skipped above; e.g. library "Reports" with coclass "Viewer"
    // is stored as "REPORTS.VIEWER", and ResolveComObj upper-cases its argument the same way.
    Registry().ClassIds[UpperCase(lib.Name + "." + type.Name)] = type.Guid;
    Registry().Files[type.Guid] = fullName;
  }
}

bool IsComObjRegistered(const TGUID& ClassID) { return RegisteredFile(ClassID).has_value(); }

TGUID ResolveComObj(const std::string& Name) {
  auto it = Registry().ClassIds.find(UpperCase(Name));
  if (it == Registry().ClassIds.end()) throw EOleSysError("Класс " + Name + " не зарегистрирован.", REGDB_E_CLASSNOTREG);
  return it->second;
}

ComPtr<IUnknown> CreateComObj(const TGUID& ClassID) {
  std::optional<std::string> fileName = RegisteredFile(ClassID);
  // Only classes absent from the private registry use the system registration; a registered class
  // whose file fails to load does not fall back to it.
  if (!fileName) return CreateSystemComObj(ClassID);
  try {
    return CreateFromFile(*fileName, ClassID);
  } catch (const Exception& e) {
    RaiseCreationError(e, *fileName, ClassID);
  }
}

ComPtr<IUnknown> CreateComObj(const std::string& Name) { return CreateComObj(ResolveComObj(Name)); }
