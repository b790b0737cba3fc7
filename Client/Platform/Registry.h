#pragma once
// The registry: hives of keys and typed values, kept in one SQLite database
// per hive under the user's config folder ($XDG_CONFIG_HOME/Ormit/registry/).
// Key paths look like "\Software\Ormit\KELDA2\" (a leading "\" means from the
// hive's root, otherwise relative to the open key; a trailing "\" is ignored).
// Key and value names are matched without regard to case; empty keys exist.
// Every write is its own transaction; WAL mode and a busy time-out let several
// processes (the shell and the updater) write at once.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "RegistryTypes.h"

// Redirects every hive's database into this folder (tests); empty restores
// the default. Affects registry objects created afterwards.
KS_EXPORT void SetRegistryStorageRoot(const std::string& folder);
// The folder that holds the hive databases now.
KS_EXPORT std::string RegistryStorageRoot();

class KS_EXPORT TRegistry {
public:
  explicit TRegistry(TRegRootKey rootKey = HKEY_CURRENT_USER);
  ~TRegistry();
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  TRegRootKey RootKey() const { return FRootKey; }
  // Switches the hive; closes the open key.
  void SetRootKey(TRegRootKey rootKey);

  // Opens a key for reading and writing; with canCreate a missing key (and
  // its missing parents) is created. False when the key does not exist.
  bool OpenKey(const std::string& key, bool canCreate);
  // Opens an existing key; writes through it raise ERegistryException.
  bool OpenKeyReadOnly(const std::string& key);
  // Back to the hive's root (values written then go to the root key).
  void CloseKey();
  // The open key's path from the root, "\A\B" form without trailing "\"; "" at the root.
  std::string CurrentPath() const { return FCurrentPath; }

  bool KeyExists(const std::string& key);
  // Creates the key and its missing parents; true when it exists afterwards.
  bool CreateKey(const std::string& key);
  // Deletes the key with all its subkeys and values; false when it did not exist.
  bool DeleteKey(const std::string& key);
  bool HasSubKeys();
  // Names of the open key's subkeys and values, in their stored spelling.
  std::vector<std::string> GetKeyNames();
  std::vector<std::string> GetValueNames();

  bool ValueExists(const std::string& name);
  bool DeleteValue(const std::string& name);
  // rdUnknown when the value does not exist.
  TRegDataType GetDataType(const std::string& name);

  // A missing string value reads as ""; a value of another type raises
  // ERegistryException "Invalid data type for 'name'".
  std::string ReadString(const std::string& name);
  void WriteString(const std::string& name, const std::string& value);
  void WriteExpandString(const std::string& name, const std::string& value);
  // Missing: ERegistryException "Failed to get data for 'name'"; wrong type:
  // "Invalid data type for 'name'".
  int32_t ReadInteger(const std::string& name);
  void WriteInteger(const std::string& name, int32_t value);
  // Stored as an integer (0 = false).
  bool ReadBool(const std::string& name);
  void WriteBool(const std::string& name, bool value);
  // Missing or wrong type raise as ReadInteger does.
  TRegBytes ReadBinary(const std::string& name);
  void WriteBinary(const std::string& name, const TRegBytes& value);

private:
  class TStore;
  TStore& Store();
  std::string Resolve(const std::string& key) const;
  void CheckWritable(const std::string& name) const;

  TRegRootKey FRootKey;
  std::unique_ptr<TStore> FStore;
  std::string FCurrentPath;
  bool FReadOnly = false;
};

// Copies the whole tree of fromPath (keys and values) to toPath in one
// transaction; fromPath stays. Values already under toPath are overwritten.
// False, and nothing changes, when fromPath does not exist.
KS_EXPORT bool CopyKeyTree(TRegRootKey rootKey, const std::string& fromPath, const std::string& toPath);
