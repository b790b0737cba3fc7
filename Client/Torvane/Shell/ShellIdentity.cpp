#include "ShellIdentity.h"

#include "Client_Start.h"
#include "Utils.h"

void SetShellIdentity() {
  ApplicationID = SShellApplicationID;
  ApplicationName = "Келда 2";
  IniFileName = "Kelda2Clnt.ini";
  RegRootKeyPath = "\\Software\\Ormit\\" + ApplicationID + "\\";
  // The file name the updater starts again and the release carries.
  Torvane = "Torvane.exe";
  HelpFileName = "Help.chm";
}
