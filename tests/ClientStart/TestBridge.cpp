// A stand-in for the bridge library "durnex.dll": one class whose objects
// tell which file they were created from, so a test can see that the bridge
// is served from the updater's copy.
#include <dlfcn.h>

#include "ComDispatch.h"
#include "ComObject.h"

namespace {

constexpr TGUID CLSID_BridgeProbe = KS_GUID("{B81D6E00-5A2C-4C1E-9F00-0000000000B3}");

std::string ThisModulePath() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&ThisModulePath), &info) == 0 || !info.dli_fname) return {};
  return info.dli_fname;
}

class TBridgeProbe : public TDispatchObject<IDispatch> {
public:
  TBridgeProbe() : TDispatchObject("KsTestBridge.Probe") {
    FMembers.Add(1, "ModulePath", TInvokeKind::ikPropertyGet,
                 [](std::vector<TVariant>&) { return TVariant(ThisModulePath()); });
  }
};

}  // namespace

extern "C" KS_EXPORT HRESULT DllGetClassObject(const TGUID& clsid, const TGUID& iid, void** out) {
  if (clsid == CLSID_BridgeProbe) return CreateClassFactory<TBridgeProbe>(iid, out);
  return NoClassObject(out);
}
