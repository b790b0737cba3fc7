#pragma once
// The program's registry root, versioned by the file version of a program:
// "\Software\Ormit\<ApplicationID>\" + major.minor (+ "_" + RegName) + "\".
// A new version starts from a copy of the tree of the version before it.
#include <string>

// The name join of the instance names: a when b is empty, b when a is
// empty, otherwise a + "_" + b.
std::string JoinNames(const std::string& a, const std::string& b);

// ABase + major.minor of AProgramPath's file version (+ "_" + RegName) +
// "\\"; without version information ABase joined with RegName + "\\".
std::string VersionedRegistryRoot(const std::string& ABase, const std::string& AProgramPath);

// Rebuilds RegRootKeyPath from its current value (the program's base root),
// RegName and AProgramPath's file version; copies the previous version's
// tree under HKEY_CURRENT_USER when the versioned key does not exist yet.
// Then sets RegFormsPath, RegGridsPath and LogPrefix.
void SetVersionedRegistryRoot(const std::string& AProgramPath);
