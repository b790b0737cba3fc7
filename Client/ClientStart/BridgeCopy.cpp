#include "BridgeCopy.h"

#include "KsComObj.h"
#include "KsFileOps.h"
#include "KsFolders.h"

TBridgeCopy::~TBridgeCopy() {
  if (!FPath.empty()) DeleteFileNoRaise(FPath);
}

void TBridgeCopy::Make(const std::string& AClientFolder) {
  const std::string installed = FindFileNoCase(AClientFolder, SBridgeFileName);
  if (installed.empty()) return;
  FPath = GetUserCacheFolder() + "/" + SBridgeCopyName;
  // A copy left by an earlier run must not stand in for one that failed now.
  DeleteFileNoRaise(FPath);
  try {
    CopyFileKeepMode(installed, FPath, false);
  } catch (const EOSError&) {
    // Reported by the registration below, which cannot read the copy.
  }
  RegisterTypeLibFile(FPath);
}
