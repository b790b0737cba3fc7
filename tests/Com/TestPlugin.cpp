// A small in-process server for the tests: the Greeter class, a class it
// declares but does not serve, and one whose objects cannot be created.
#include "ComDispatch.h"
#include "ComObject.h"
#include "TestPluginIntf.h"

namespace {

class TGreeter : public TComObject<ITestGreeter> {
public:
  TGreeter() {
    FMembers.Add(1, "Greet", TInvokeKind::ikMethod, [this](std::vector<TVariant>& args) -> TVariant {
      if (args.size() != 1 || !args[0].IsText()) throw EOleSysError("Greet needs a name", DISP_E_BADPARAMCOUNT);
      std::string greeting;
      Greet(args[0].Text(), &greeting);
      return greeting;
    });
    FMembers.Add(2, "Fail", TInvokeKind::ikMethod, [](std::vector<TVariant>&) -> TVariant {
      throw Exception("Отказ по просьбе");
    });
    FMembers.Add(3, "Name", TInvokeKind::ikPropertyGet, [](std::vector<TVariant>&) { return TVariant("Greeter"); });
  }

  HRESULT Greet(const std::string& name, std::string* greeting) override {
    if (!greeting) return E_POINTER;
    *greeting = "Привет, " + name;
    return S_OK;
  }
  HRESULT GetIDOfName(const std::string& name, int32_t* dispId) override {
    return FMembers.GetIDOfName(name, dispId);
  }
  HRESULT Invoke(int32_t dispId, TInvokeKind kind, std::vector<TVariant>& args, TVariant* result,
                 TExcepInfo* excepInfo) override {
    return FMembers.Invoke(dispId, kind, args, result, excepInfo);
  }

private:
  TDispatchMembers FMembers{"KsTestPlugin.Greeter"};
};

class TBroken : public TComObject<ITestGreeter> {
public:
  TBroken() { throw Exception("cannot be created"); }
  HRESULT Greet(const std::string&, std::string*) override { return E_NOTIMPL; }
  HRESULT GetIDOfName(const std::string&, int32_t*) override { return E_NOTIMPL; }
  HRESULT Invoke(int32_t, TInvokeKind, std::vector<TVariant>&, TVariant*, TExcepInfo*) override { return E_NOTIMPL; }
};

}  // namespace

extern "C" KS_EXPORT HRESULT DllGetClassObject(const TGUID& clsid, const TGUID& iid, void** out) {
  if (clsid == CLSID_TestGreeter) return CreateClassFactory<TGreeter>(iid, out);
  if (clsid == CLSID_TestBroken) return CreateClassFactory<TBroken>(iid, out);
  return NoClassObject(out);
}
