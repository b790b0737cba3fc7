// A small in-process server for the tests: the Greeter class, a class it
// declares but does not serve, and one whose objects cannot be created.
#include "ComDispatch.h"
#include "ComObject.h"
#include "TestPluginIntf.h"

namespace {

// Serves Greet both as a virtual call and through dispatch ids 1 to 3; the name passed to
// TDispatchObject is what callers see as the source of errors raised by its members.
class TGreeter : public TDispatchObject<ITestGreeter> {
public:
  TGreeter() : TDispatchObject("KsTestPlugin.Greeter") {
    FMembers.Add(1, "Greet", TInvokeKind::ikMethod, [this](std::vector<TVariant>& args) -> TVariant {
      // A wrong argument count or an argument that is not text is rejected with
      // DISP_E_BADPARAMCOUNT.
      if (args.size() != 1 || !args[0].IsText()) throw EOleSysError("Greet needs a name", DISP_E_BADPARAMCOUNT);
      std::string greeting;
      Greet(args[0].Text(), &greeting);
      return greeting;
    });
    FMembers.Add(2, "Fail", TInvokeKind::ikMethod, [](std::vector<TVariant>&) -> TVariant {
      // A plain Exception; callers receive it as an EOleException carrying this message.
      throw Exception("Отказ по просьбе");
    });
    FMembers.Add(3, "Name", TInvokeKind::ikPropertyGet, [](std::vector<TVariant>&) { return TVariant("Greeter"); });
  }

  HRESULT Greet(const std::string& name, std::string* greeting) override {
    if (!greeting) return E_POINTER;
    *greeting = "Привет, " + name;
    return S_OK;
  }
};

class TBroken : public TDispatchObject<ITestGreeter> {
public:
  // The constructor always throws, so the class factory cannot produce an object.
  TBroken() : TDispatchObject("KsTestPlugin.Broken") { throw Exception("cannot be created"); }
  HRESULT Greet(const std::string&, std::string*) override { return E_NOTIMPL; }
};

}  // namespace

extern "C" KS_EXPORT HRESULT DllGetClassObject(const TGUID& clsid, const TGUID& iid, void** out) {
  if (clsid == CLSID_TestGreeter) return CreateClassFactory<TGreeter>(iid, out);
  if (clsid == CLSID_TestBroken) return CreateClassFactory<TBroken>(iid, out);
  // Any other id, including the Orphan class declared in the type library, gets no class object.
  return NoClassObject(out);
}
