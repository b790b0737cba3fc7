#pragma once
// Names that arrive from the server or a share and are joined to the client
// folder: whatever they say, the result stays inside the folder.
#include <string>

// The name without its one allowed leading "\" and with "/" between its
// components. Raises ENError for an empty name, "." or "..", an absolute or
// network name, a drive or stream (":"), or a control character.
std::string CheckedRelativeName(const std::string& AName);
// The full path of a checked name under ARootDir, spelled as on disk. Raises
// ENError when a folder on the way is a symbolic link (it could lead out).
std::string ClientFilePath(const std::string& ARootDir, const std::string& AName);
