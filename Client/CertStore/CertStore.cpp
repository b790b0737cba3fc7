// The in-process server of the certificate store.
#include "CertObjects.h"
#include "ComObject.h"

extern "C" KS_EXPORT HRESULT DllGetClassObject(const TGUID& clsid, const TGUID& iid, void** out) {
  if (clsid == CLSID_CertStore) return CreateClassFactory<TCertStore>(iid, out);
  return NoClassObject(out);
}
