#pragma once
// The per-user folders the system uses and file look-up without regard to case.
// Folder names are returned without a trailing separator.
#include <string>
#include <vector>

#include "KsExceptions.h"

// The roaming application-data folder (the XDG data folder), created when
// missing; EOSError when it cannot be obtained or created.
KS_EXPORT std::string GetRoamingAppDataFolder();
// The folder for temporary data files (TMPDIR or /tmp).
KS_EXPORT std::string GetTempFolder();
// The user's cache folder (XDG cache), created when missing: copies of
// libraries that will be loaded go here, as /tmp may forbid running code.
KS_EXPORT std::string GetUserCacheFolder();
// The user's runtime folder ($XDG_RUNTIME_DIR, else a private folder of this
// user under the temporary folder, mode 0700), created when missing.
KS_EXPORT std::string GetRuntimeFolder();

// A name made safe as one file-name component: letters, digits, ".", "-"
// and "_" stay, every other byte becomes "%XX"; distinct names stay distinct.
KS_EXPORT std::string EscapeFileNameComponent(const std::string& name);
// The escaped name made to fit in maxLength characters (file names and
// local-socket paths are short; an instance name in Cyrillic escapes to six
// characters a letter): a longer one keeps its start and ends in "~" and a
// digest of the whole name, so that distinct names stay distinct.
KS_EXPORT std::string BoundedFileNameComponent(const std::string& name, size_t maxLength);

// The real path of the entry called `name` in `folder`: the exact name
// first, then the first entry whose name matches without regard to case;
// "" when there is none.
KS_EXPORT std::string FindFileNoCase(const std::string& folder, const std::string& name);
// Every real path `name` may stand for in `folder`: the exact name alone
// when it exists, else all entries whose names match without regard to
// case (sorted; several when names differ only in case); empty when none.
KS_EXPORT std::vector<std::string> FindFilesNoCase(const std::string& folder, const std::string& name);

// The full path of the running program.
KS_EXPORT std::string ExeFileName();
