#pragma once
// The shell's visual styles ("themes"): the "*.vsf" files of the "themes"
// folder, the style the user chose (remembered in the registry under
// RegRootKeyPath, value "CurrentStyle"), the theme submenu of the main
// window, and the hooks that colour edit fields after the active style.
#include <string>

#include "KsExceptions.h"

class QMenu;

// Registers every "*.vsf" file of the folder (empty: "themes" in the program's
// folder); a missing folder registers nothing. Invalid files are skipped
// silently; a file that fails otherwise is shown through the application's
// exception handling with its name, and the next file follows.
KS_EXPORT void LoadThemes(const std::string& AFolder);
// Registers one style file. An invalid file raises EStyleFormatError with
// ARaise, otherwise it is ignored. A style of the same name is replaced only
// once the new file has loaded; when it was active the new look shows at once.
KS_EXPORT void LoadStyleFile(const std::string& AFile, bool ARaise);

// The remembered style's name; empty when the key or the value is missing.
KS_EXPORT std::string ReadCurrentStyle();
// Remembers the style's name; a key that cannot be created raises Exception.
KS_EXPORT void SaveCurrentStyle(const std::string& AName);
// Activates the registered style of that name (empty: the remembered one) and
// remembers it when it differs from the style active before. An unknown name
// changes nothing and is not remembered.
KS_EXPORT void ApplyStyle(const std::string& AName);
KS_EXPORT std::string ActiveStyleName();

// The caption of the theme submenu.
inline constexpr const char* SThemeMenuCaption = "Тема приложения";

// Fills the submenu (titled SThemeMenuCaption when it has no title yet) with one radio item per registered style (sorted), the
// active one checked. Choosing the active one reloads the theme files and the
// resource module's images; choosing another applies and remembers it.
KS_EXPORT void RebuildThemeMenu(QMenu* AThemes);

// The edit-field colour hooks for line edits, text edits and the reference
// editor. Installed once at start, removed at the end (widgets keep working).
KS_EXPORT void InstallEditStyleHooks();
KS_EXPORT void RemoveEditStyleHooks();
