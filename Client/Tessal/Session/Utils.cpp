/*
 * Holds the process-wide environment texts (application id, registry paths, log prefix, help and
 * ini names) with their defaults, the boot log writer, a message box helper and the saving and
 * loading of form geometry under the current user's registry. StartUtils restores the defaults,
 * empties the FormStates cache and creates the log folder. StopUtils empties every text, so
 * LogRecord drops lines from then on. Loading overlays saved registry values on the form's current
 * state, merges them as the options allow, applies the result and caches it by full key path.
 * Saving writes the form's state and caches it.
 */
#include "Utils.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "Application.h"
#include "KsDateTime.h"
#include "KsFolders.h"
#include "NStringUtils.h"
#include "Registry.h"
#include "UserInteraction.h"

// Process-wide texts: ResetEnvironmentDefaults fills them, and StopUtils empties every one.
std::string ApplicationID, ApplicationName, Torvane, InstanceName, RegName, CachePrefix,
    RegRootKeyPath, RegFormsPath, RegGridsPath, LogPrefix, IniFileName, HelpPath, HelpFileName,
    LogPath;

namespace {

// The defaults are in place before main runs, so a program sees them even
// before the modules start.
[[maybe_unused]] const bool SDefaultsApplied = (ResetEnvironmentDefaults(), true);

// Zero-padded to at least two digits: 5 gives "05", and 123 stays "123" because the buffer has
// room.
std::string TwoDigits(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", value);
  return text;
}

// Writes all bytes to a file opened for this one line, then closes it.
bool WriteLogLine(const std::string& fileName, const std::string& line, bool rewrite) {
  // Append mode adds each line at the end; rewrite truncates the file first. The 0644 mode applies
  // only when the file is created.
  const int mode = O_WRONLY | O_CREAT | O_CLOEXEC | (rewrite ? O_TRUNC : O_APPEND);
  const int fd = ::open(fileName.c_str(), mode, 0644);
  if (fd < 0) return false;
  size_t written = 0;
  while (written < line.size()) {
    const ssize_t n = ::write(fd, line.data() + written, line.size() - written);
    // An interrupted write is retried; a zero-byte write or another error stops the loop, and the
    // result is then false.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  // True only when every byte went out and close succeeded; writing 10 of 20 bytes gives false.
  return ::close(fd) == 0 && written == line.size();
}

}  // namespace

// Runs at static initialisation and again in StartUtils, so a start after StopUtils sees the same
// values.
void ResetEnvironmentDefaults() {
  ApplicationID = "KELDA2";
  ApplicationName = "Ядро";
  Torvane = "Torvane.exe";
  InstanceName.clear();
  RegName.clear();
  CachePrefix.clear();
  RegRootKeyPath = "\\Software\\Ormit\\KELDA2\\";
  RegFormsPath = "\\Software\\Ormit\\KELDA2\\Forms\\";
  RegGridsPath = "\\Software\\Ormit\\KELDA2\\Grids\\";
  LogPrefix.clear();
  IniFileName = "kelda2clnt.ini";
  HelpPath = "/Help/";
  HelpFileName.clear();
  LogPath.clear();
}

std::string GetRootFolder() { return GetRoamingAppDataFolder() + "/" + ApplicationID + "/"; }

void SetLogPath() {
  const std::string folder = GetRootFolder() + "ClientLog/";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // The error_code overload does not throw, and an existing folder is no error; on failure
  // EOSError carries the errno value and LogPath keeps its old value.
  if (ec) throw EOSError::FromErrno(ec.value(), "Cannot create folder \"" + folder + "\"");
  LogPath = folder;
}

std::string LogFileName() {
  // An empty prefix gives "KeldaBoot.log"; the prefix "X" gives "KeldaBoot_X.log".
  return LogPath + (LogPrefix.empty() ? "KeldaBoot.log" : "KeldaBoot_" + LogPrefix + ".log");
}

std::string LogTimeStamp(double dateTime) {
  int year = 0, month = 0, day = 0, hour = 0, min = 0, sec = 0, msec = 0;
  DecodeDateTime(dateTime, year, month, day, hour, min, sec, msec);
  std::string stamp = TwoDigits(day) + "." + TwoDigits(month) + "." + std::to_string(year);
  // An exact midnight prints only dd.mm.yyyy. Milliseconds count in this test but are never
  // printed, so 00:00:00.500 prints "00:00:00".
  if (hour == 0 && min == 0 && sec == 0 && msec == 0) return stamp;
  return stamp + " " + TwoDigits(hour) + ":" + TwoDigits(min) + ":" + TwoDigits(sec);
}

void LogRecord(const std::string& text, bool rewrite) noexcept {
  try {
    // Without a log folder (before SetLogPath, after module end) the line
    // would land in the working folder; it is dropped instead.
    if (LogPath.empty()) return;
    // The result of WriteLogLine is ignored, and the catch swallows everything, so a failed log
    // write is silent, as noexcept requires.
    WriteLogLine(LogFileName(), LogTimeStamp(Now()) + " " + text + "\r\n", rewrite);
  } catch (...) {
  }
}

void LogRecord(const Exception& E) noexcept {
  try {
    LogRecord(std::string(E.ClassName()) + ": " + E.Message(), false);
  } catch (...) {
  }
}

int ShowMessage(const std::string& text, int flags) {
  // Goes through the installed UserInteraction with ApplicationTitle() as the caption; callers
  // compare the returned button id, for example with IDYES.
  return UserInteraction().MessageBox(text, ApplicationTitle(), flags);
}

// The help viewer reads the file wherever it is mounted, a network folder
// included, so the path is opened as it is.
std::string CheckHelpNetwork(const std::string& helpFile) { return helpFile; }

int GetIntAttr(const TXmlNode& element, const std::string& name) {
  // A text that StrToIntDef cannot read gives 0.
  return StrToIntDef(element.GetAttribute(name), 0);
}

// Saved form geometry. Layout under regPath + key: integer values
// "WindowState" (0 normal, 1 minimized, 2 maximized), "Left", "Top", "Width",
// "Height", and one subkey per named control under "Controls" with "Left",
// "Top", "Width", "Height".
namespace {

std::string FormKeyPath(const std::string& regPath, const std::string& key) {
  // Both "\\A\\" and "\\A" with key "Main" give "\\A\\Main".
  return EndsStr("\\", regPath) ? regPath + key : regPath + "\\" + key;
}

void ReadIntIfPresent(TRegistry& reg, const char* name, int32_t& value) {
  // Only integer values are taken; a missing value or one of another type leaves the current
  // value.
  if (reg.GetDataType(name) == TRegDataType::rdInteger) value = reg.ReadInteger(name);
}

TFormState ReadFormState(TRegistry& reg, const std::string& path, const TFormState& current) {
  TFormState saved = current;
  int32_t windowState = static_cast<int32_t>(current.WindowState);
  ReadIntIfPresent(reg, "WindowState", windowState);
  // A stored state outside 0..2, such as 7, keeps the current window state.
  if (windowState >= 0 && windowState <= 2) saved.WindowState = static_cast<TWindowState>(windowState);
  ReadIntIfPresent(reg, "Left", saved.Left);
  ReadIntIfPresent(reg, "Top", saved.Top);
  ReadIntIfPresent(reg, "Width", saved.Width);
  ReadIntIfPresent(reg, "Height", saved.Height);
  for (TControlParams& control : saved.Controls) {
    // Only controls the form has now are looked up; saved subkeys for other names are ignored.
    // Each lookup opens an absolute path, so the key changes here do not affect the form-level
    // reads above.
    if (!reg.OpenKeyReadOnly(path + "\\Controls\\" + control.Name)) continue;
    ReadIntIfPresent(reg, "Left", control.Left);
    ReadIntIfPresent(reg, "Top", control.Top);
    ReadIntIfPresent(reg, "Width", control.Width);
    ReadIntIfPresent(reg, "Height", control.Height);
  }
  return saved;
}

// Takes from `saved` what the options allow; a broken size (not positive) is not taken.
TFormState MergeFormState(const TFormState& current, const TFormState& saved, TFormParams options,
                          bool restoreMinimized) {
  TFormState result = current;
  if (!(options & fpSkipPosition)) {
    result.Left = saved.Left;
    result.Top = saved.Top;
  }
  if (!(options & fpSkipSize)) {
    if (saved.Width > 0 && saved.Height > 0) {
      result.Width = saved.Width;
      result.Height = saved.Height;
    }
    const bool minimized = saved.WindowState == TWindowState::wsMinimized;
    // A saved minimized state becomes normal unless restoreMinimized is set; the window state goes
    // with the size option.
    result.WindowState = minimized && !restoreMinimized ? TWindowState::wsNormal : saved.WindowState;
  }
  // The whole control list is taken, which is the current list with the saved values laid over it.
  if (!(options & fpSkipControls)) result.Controls = saved.Controls;
  return result;
}

// A control name becomes one registry key name; names that cannot are not saved.
bool IsStorableControlName(const std::string& name) {
  return !name.empty() && name.find('\\') == std::string::npos;
}

void WriteFormState(TRegistry& reg, const std::string& path, const TFormState& state,
                    TFormParams options) {
  if (!reg.OpenKey(path, true)) throw ERegistryException("Cannot create key " + path);
  if (!(options & fpSkipPosition)) {
    reg.WriteInteger("Left", state.Left);
    reg.WriteInteger("Top", state.Top);
  }
  if (!(options & fpSkipSize)) {
    reg.WriteInteger("WindowState", static_cast<int32_t>(state.WindowState));
    reg.WriteInteger("Width", state.Width);
    reg.WriteInteger("Height", state.Height);
  }
  if (options & fpSkipControls) return;
  // The old Controls subtree is removed first, so controls the form no longer has drop out of the
  // registry.
  reg.DeleteKey(path + "\\Controls");
  for (const TControlParams& control : state.Controls) {
    if (!IsStorableControlName(control.Name)) continue;
    // A control whose key cannot be created is skipped silently, and the remaining controls are
    // still written.
    if (!reg.OpenKey(path + "\\Controls\\" + control.Name, true)) continue;
    reg.WriteInteger("Left", control.Left);
    reg.WriteInteger("Top", control.Top);
    reg.WriteInteger("Width", control.Width);
    reg.WriteInteger("Height", control.Height);
  }
}

}  // namespace

IFormGeometry::~IFormGeometry() = default;

TFormStates& FormStates() {
  // Constructed on first use; the keys are full registry paths from FormKeyPath.
  static TFormStates states;
  return states;
}

bool LoadFormParamsEx(IFormGeometry& form, const std::string& regPath, const std::string& key,
                      TFormParams options, bool restoreMinimized) {
  const std::string path = FormKeyPath(regPath, key);
  TRegistry reg(HKEY_CURRENT_USER);
  // No saved key leaves the form and the cache untouched and returns false.
  if (!reg.OpenKeyReadOnly(path)) return false;
  const TFormState current = form.GetFormState();
  const TFormState saved = ReadFormState(reg, path, current);
  const TFormState applied = MergeFormState(current, saved, options, restoreMinimized);
  form.SetFormState(applied);
  // The cache holds the merged state that was applied, not the raw registry values.
  FormStates()[path] = applied;
  return true;
}

void SaveFormParamsEx(const IFormGeometry& form, const std::string& regPath, const std::string& key,
                      TFormParams options) {
  const std::string path = FormKeyPath(regPath, key);
  const TFormState state = form.GetFormState();
  TRegistry reg(HKEY_CURRENT_USER);
  WriteFormState(reg, path, state, options);
  // The full state is cached even when the options kept parts of it out of the registry.
  FormStates()[path] = state;
}

void StartUtils() {
  ResetEnvironmentDefaults();
  FormStates().clear();
  SetLogPath();
}

void StopUtils() {
  FormStates().clear();
  // Emptied, not reset to defaults, so the texts stay empty until StartUtils runs again.
  for (std::string* variable :
       {&ApplicationID, &ApplicationName, &Torvane, &InstanceName, &RegName, &CachePrefix,
        &RegRootKeyPath, &RegFormsPath, &RegGridsPath, &LogPrefix, &IniFileName, &HelpPath,
        &HelpFileName, &LogPath})
    variable->clear();
}
