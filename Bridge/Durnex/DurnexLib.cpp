// The library's one export: the class factories of its four classes.
#include "ComObject.h"
#include "DurnexObjects.h"

extern "C" KS_EXPORT HRESULT DllGetClassObject(const TGUID& clsid, const TGUID& iid, void** out) {
  if (clsid == CLSID_ORB) return CreateClassFactory<TORBObject>(iid, out);
  if (clsid == CLSID_SessionProvider) return CreateClassFactory<TSessionProviderObject>(iid, out);
  if (clsid == CLSID_DataSetProvider) return CreateClassFactory<TDataSetProviderObject>(iid, out);
  if (clsid == CLSID_TransactEngine) return CreateClassFactory<TTransactEngineObject>(iid, out);
  return NoClassObject(out);
}
