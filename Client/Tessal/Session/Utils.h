#pragma once
// The process environment every program shares: identity variables, the
// diagnostic log, the message box helper, the per-user data folder, help and
// XML attribute helpers, and saved window geometry.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "KsExceptions.h"
#include "KsText.h"
#include "XMLUtils.h"

// Identity and location variables. They hold their defaults from process start
// until the program's start-up preparation overwrites them.
extern KS_EXPORT std::string ApplicationID;    // "KELDA2"; names the data folder
extern KS_EXPORT std::string ApplicationName;  // "Ядро"; the application title
extern KS_EXPORT std::string Torvane;          // "Torvane.exe"; the shell's file name
extern KS_EXPORT std::string InstanceName;     // "" = the default instance
extern KS_EXPORT std::string RegName;          // registry name of the instance
extern KS_EXPORT std::string CachePrefix;      // prefix of the client data cache
extern KS_EXPORT std::string RegRootKeyPath;   // "\Software\Ormit\KELDA2\"
extern KS_EXPORT std::string RegFormsPath;     // "\Software\Ormit\KELDA2\Forms\"
extern KS_EXPORT std::string RegGridsPath;     // "\Software\Ormit\KELDA2\Grids\"
extern KS_EXPORT std::string LogPrefix;        // "" or the instance's log suffix
extern KS_EXPORT std::string IniFileName;      // "kelda2clnt.ini"
extern KS_EXPORT std::string HelpPath;         // "/Help/", relative to the executable's folder
extern KS_EXPORT std::string HelpFileName;     // "" = no help file
// Folder of the diagnostic log, with a trailing separator (see SetLogPath).
extern KS_EXPORT std::string LogPath;

// Puts every variable above back to its default (module start, tests).
KS_EXPORT void ResetEnvironmentDefaults();

// The roaming application-data folder + ApplicationID + "/". Raises when the
// folder cannot be obtained.
KS_EXPORT std::string GetRootFolder();
// LogPath := GetRootFolder() + "ClientLog/", created with its parents.
KS_EXPORT void SetLogPath();
// The current log file: "KeldaBoot.log", or "KeldaBoot_" + LogPrefix + ".log", in LogPath.
KS_EXPORT std::string LogFileName();

// Writes one log line (local date and time, a blank, the text, CR LF). With
// rewrite the file is emptied first. Never raises: a failure loses the line.
KS_EXPORT void LogRecord(const std::string& text, bool rewrite = false) noexcept;
// Writes class name + ": " + message.
KS_EXPORT void LogRecord(const Exception& E) noexcept;
// The time stamp of a log line for a TDateTime: "dd.mm.yyyy hh:mm:ss", or
// only the date at exactly midnight.
KS_EXPORT std::string LogTimeStamp(double dateTime);

// A modal message box with the application title as caption and the Windows
// flag values; returns the pressed button's identifier (IDYES = 6 ...).
KS_EXPORT int ShowMessage(const std::string& text, int flags = 0);

// The path the help viewer must open for the given help file.
KS_EXPORT std::string CheckHelpNetwork(const std::string& helpFile);

// The named attribute of an element as an integer; 0 when the attribute is
// absent or not an integer.
KS_EXPORT int GetIntAttr(const TXmlNode& element, const std::string& name);

// Saved window geometry.
enum class TWindowState { wsNormal, wsMinimized, wsMaximized };

struct TControlParams {
  std::string Name;  // the control's component name
  int32_t Width = 0, Height = 0, Left = 0, Top = 0;
};

struct TFormState {
  TWindowState WindowState = TWindowState::wsNormal;
  int32_t Width = 0, Height = 0, Left = 0, Top = 0;
  std::vector<TControlParams> Controls;
};

// What LoadFormParamsEx/SaveFormParamsEx leave out; the empty set handles everything.
enum TFormParam : uint32_t {
  fpSkipPosition = 1u << 0,  // Left and Top
  fpSkipSize = 1u << 1,      // Width, Height and the window state
  fpSkipControls = 1u << 2,  // the named child controls
};
using TFormParams = uint32_t;

// The window side of saving and restoring geometry; the GUI adapts a widget to it.
class KS_EXPORT IFormGeometry {
public:
  virtual ~IFormGeometry();
  // The window's current geometry, with every named child control; for a
  // maximized or minimized window, the size and place it has when normal.
  virtual TFormState GetFormState() const = 0;
  // Applies a geometry; controls are matched by name, unknown names ignored.
  virtual void SetFormState(const TFormState& state) = 0;
};

// The geometry saved or loaded in this process, by registry key (without regard to case).
using TFormStates = std::map<std::string, TFormState, TextLess>;
KS_EXPORT TFormStates& FormStates();

// Restores the window's geometry saved under regPath + key. A window saved
// minimized comes back minimized only with restoreMinimized. Returns false
// (and leaves the window alone) when nothing was saved.
KS_EXPORT bool LoadFormParamsEx(IFormGeometry& form, const std::string& regPath,
                                const std::string& key, TFormParams options = 0,
                                bool restoreMinimized = false);
// Stores the window's geometry under regPath + key.
KS_EXPORT void SaveFormParamsEx(const IFormGeometry& form, const std::string& regPath,
                                const std::string& key, TFormParams options = 0);

// Module start (defaults put back, FormStates emptied, the default log folder
// made) and end (FormStates emptied, the variables cleared: logging stops).
KS_EXPORT void StartUtils();
KS_EXPORT void StopUtils();
