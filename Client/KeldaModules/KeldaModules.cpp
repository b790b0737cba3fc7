// The in-process server of the client modules.
#include "ComObject.h"
#include "DocumentViewer.h"
#include "HeartBeat.h"
#include "KeldaModules.h"
#include "PanelSettings.h"
#include "ReferenceGrid.h"

// Checks the requested CLSID against the four module classes in turn and returns a class factory
// for the one that matches.
extern "C" KS_EXPORT HRESULT DllGetClassObject(const TGUID& clsid, const TGUID& iid, void** out) {
  if (clsid == CLSID_ReferenceGrid) return CreateClassFactory<TReferenceGrid>(iid, out);
  if (clsid == CLSID_DocumentViewer) return CreateClassFactory<TDocumentViewer>(iid, out);
  if (clsid == CLSID_HeartBeat) return CreateClassFactory<THeartBeat>(iid, out);
  if (clsid == CLSID_PanelSettings) return CreateClassFactory<TPanelSettings>(iid, out);
  // Every other CLSID is answered by NoClassObject.
  return NoClassObject(out);
}
