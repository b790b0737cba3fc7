// A client library for the kernel tests, loaded through the private class
// registry: a module that shows its parameters as its caption, the three
// typed objects, a class that is no client object, and a module that holds
// the kernel without a counted reference and asks it for a module while it is
// closed (as a module being shut down asks for a service).
#include <string>

#include "ClientObject.h"
#include "ComObject.h"
#include "TestModulesIntf.h"

namespace {

std::string gCloseReport;

class TModule : public TClientObject {
public:
  TModule() : TClientObject("KsTestModules.Module") {}

protected:
  void DoInit() override { FCore.SetCaption(FCore.Params()); }
};

class TDocument : public TClientObjectOf<IDocument> {
public:
  TDocument() : TClientObjectOf("KsTestModules.Document") {}
  HRESULT Load(Currency ID, Currency, Currency* LoadedVersion) override {
    FId = ID;
    if (LoadedVersion) LoadedVersion->scaled += 10000;
    return S_OK;
  }
  HRESULT Update() override { return S_OK; }
  HRESULT Insert() override { return S_OK; }
  HRESULT Delete() override { return S_OK; }
  HRESULT get_XMLData(std::string* Value) override { return GuardCall([&] { *Value = "<DOC ID=\"" + std::to_string(FId.scaled / 10000) + "\"/>"; }); }
  HRESULT put_XMLData(const std::string&) override { return E_NOTIMPL; }
  HRESULT get_ID(Currency* Value) override {
    *Value = FId;
    return S_OK;
  }

protected:
  void DoInit() override { FCore.SetCaption(FCore.Params()); }

private:
  Currency FId{770000};
};

class TReference : public TClientObjectOf<IReference> {
public:
  TReference() : TClientObjectOf("KsTestModules.Reference") {}
  HRESULT Select(const std::string&, const TVariant&, bool* Result) override {
    *Result = true;
    return S_OK;
  }
  HRESULT get_FieldNames(std::string* Value) override {
    *Value = "ID;NAME";
    return S_OK;
  }
  HRESULT get_FieldValues(const std::string&, TVariant* Value) override {
    *Value = TVariant("1");
    return S_OK;
  }
  HRESULT get_ReadOnly(bool* Value) override {
    *Value = FReadOnly;
    return S_OK;
  }
  HRESULT put_ReadOnly(bool Value) override {
    FReadOnly = Value;
    return S_OK;
  }

private:
  bool FReadOnly = false;
};

class TProcessor : public TClientObjectOf<IProcessor> {
public:
  TProcessor() : TClientObjectOf("KsTestModules.Processor") {}
  HRESULT Process(const TVariant&, const TVariant&, const TVariant&, std::string* Params, bool* Result) override {
    *Params = "done";
    *Result = true;
    return S_OK;
  }
};

class TPlain : public TDispatchObject<IDispatch> {
public:
  TPlain() : TDispatchObject("KsTestModules.Plain") {}
};

// Enters itself as the parent's child but keeps only plain pointers, so the
// kernel can be freed while it lives.
class TCallsBackOnClose : public TClientObject {
public:
  TCallsBackOnClose() : TClientObject("KsTestModules.CallsBackOnClose") {}
  HRESULT Init(ILocalKernel* Application, IClientObject* Parent, const std::string& Name, const std::string&,
               const std::string&) override {
    FKernel = Application;
    FName = Name;
    return Parent->put_Children(Name, Self());
  }
  HRESULT Close(bool) override {
    IClientObject* module = nullptr;
    HRESULT hr = FKernel->CreateModule("Module", "on close", &module);
    gCloseReport = Failed(hr) ? "failed" : module ? "found" : "nil";
    if (module) module->Close(true), module->Release();
    return S_OK;
  }

private:
  ILocalKernel* FKernel = nullptr;
  std::string FName;
};

}  // namespace

extern "C" KS_EXPORT const char* KsTestModulesCloseReport() { return gCloseReport.c_str(); }

extern "C" KS_EXPORT HRESULT DllGetClassObject(const TGUID& clsid, const TGUID& iid, void** out) {
  if (clsid == KS_GUID("{5A7E0001-0000-4000-8000-00000000B001}")) return CreateClassFactory<TModule>(iid, out);
  if (clsid == KS_GUID("{5A7E0001-0000-4000-8000-00000000B002}")) return CreateClassFactory<TDocument>(iid, out);
  if (clsid == KS_GUID("{5A7E0001-0000-4000-8000-00000000B003}")) return CreateClassFactory<TReference>(iid, out);
  if (clsid == KS_GUID("{5A7E0001-0000-4000-8000-00000000B004}")) return CreateClassFactory<TProcessor>(iid, out);
  if (clsid == KS_GUID("{5A7E0001-0000-4000-8000-00000000B005}")) return CreateClassFactory<TPlain>(iid, out);
  if (clsid == KS_GUID("{5A7E0001-0000-4000-8000-00000000B006}")) return CreateClassFactory<TCallsBackOnClose>(iid, out);
  return NoClassObject(out);
}
