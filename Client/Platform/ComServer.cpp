/*
 * Finds a class's server file in the registry, loads it with dlopen, takes its DllGetClassObject
 * export and asks the returned class factory for the object. Registry and loader exceptions are
 * turned into HRESULT codes along the way, so CoCreateInstance reports failures only through its
 * result.
 */
#include "ComServer.h"

#include <dlfcn.h>

#include "Registry.h"

namespace {

// Registration and lookup both use this path, while UnregisterComServer deletes the whole
// \CLSID\{...} key above it.
std::string ServerKey(const TGUID& clsid) { return "\\CLSID\\" + clsid.ToString() + "\\InprocServer32"; }

// dlerror returns the latest loader error and clears it, so it must be read right after the
// failing call; when it has none, the fallback text is used.
std::string LoaderError(const std::string& fallback) {
  const char* text = dlerror();
  return text ? text : fallback;
}

}  // namespace

void* LoadComModule(const std::string& fileName) {
  // dlopen returns the handle of an already loaded module; no dlclose anywhere.
  void* module = dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) throw EOSError(LoaderError("Не удалось загрузить модуль " + fileName));
  return module;
}

TDllGetClassObject GetClassObjectExport(void* module, const std::string& fileName) {
  // Clears any earlier loader error, so a null result is reported with this lookup's text.
  dlerror();
  void* symbol = dlsym(module, kDllGetClassObjectName);
  if (!symbol)
    throw EOSError(LoaderError(std::string("В модуле ") + fileName + " нет функции " + kDllGetClassObjectName));
  return reinterpret_cast<TDllGetClassObject>(symbol);
}

void RegisterComServer(const TGUID& clsid, const std::string& fileName) {
  TRegistry registry(HKEY_CLASSES_ROOT);
  registry.OpenKey(ServerKey(clsid), true);
  // The empty name is the key's default value, which FindComServer reads back.
  registry.WriteString("", fileName);
}

void UnregisterComServer(const TGUID& clsid) {
  TRegistry(HKEY_CLASSES_ROOT).DeleteKey("\\CLSID\\" + clsid.ToString());
}

std::string FindComServer(const TGUID& clsid) {
  TRegistry registry(HKEY_CLASSES_ROOT);
  if (!registry.OpenKeyReadOnly(ServerKey(clsid))) return {};
  // A key whose default value is missing or not a string counts as unregistered.
  return registry.GetDataType("") == TRegDataType::rdString ? registry.ReadString("") : std::string();
}

namespace {

std::string RegisteredServer(const TGUID& clsid) {
  try {
    return FindComServer(clsid);
  } catch (const ERegistryException&) {
    return {};
  }
}

// The registered server's DllGetClassObject; null with `failure` saying why there is none.
TDllGetClassObject ServerExport(const TGUID& clsid, HRESULT& failure) {
  std::string fileName = RegisteredServer(clsid);
  if (fileName.empty()) {
    failure = REGDB_E_CLASSNOTREG;
    return nullptr;
  }
  void* module = nullptr;
  try {
    module = LoadComModule(fileName);
  } catch (const EOSError&) {
    failure = CO_E_DLLNOTFOUND;
    return nullptr;
  }
  try {
    return GetClassObjectExport(module, fileName);
  } catch (const EOSError&) {
    failure = CO_E_ERRORINDLL;
    return nullptr;
  }
}

}  // namespace

HRESULT CoCreateInstance(const TGUID& clsid, IUnknown* outer, const TGUID& iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  HRESULT hr = S_OK;
  TDllGetClassObject getClassObject = ServerExport(clsid, hr);
  if (!getClassObject) return hr;
  ComPtr<IClassFactory> factory;
  hr = getClassObject(clsid, IClassFactory::IID, factory.ReleaseAndGetAddressOf());
  if (Failed(hr)) return hr;
  // A server that reports success but leaves the factory null is refused here; the factory
  // reference is released when the function returns.
  if (!factory) return E_POINTER;
  return factory->CreateInstance(outer, iid, out);
}
