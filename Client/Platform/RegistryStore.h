#pragma once
// Internal to the registry: one hive's SQLite database. Keys are stored by
// their folded full path ("\software\ormit"), so a subtree is one range of
// the primary key; the spelling a key was created with is kept for listing.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "KsText.h"
#include "RegistryTypes.h"

struct sqlite3;

// A key path split into its names; parsing drops empty names, so leading,
// trailing and doubled backslashes are all tolerated.
struct TRegKeyPath {
  std::vector<std::string> names;

  static TRegKeyPath Parse(const std::string& path);
  TRegKeyPath Joined(const TRegKeyPath& relative) const;
  // "\A\B" in the spelling given, "" for the hive's root.
  std::string Display() const;
  // The case-folded form that identifies the key.
  std::string Folded() const { return FoldCase(Display()); }
  bool IsRoot() const { return names.empty(); }
};

struct TRegValue {
  TRegDataType type = TRegDataType::rdUnknown;
  std::string text;
  int32_t integer = 0;
  TRegBytes bytes;
};

class TRegistryStore {
public:
  // The hive's database lives in folder (created when missing).
  TRegistryStore(TRegRootKey rootKey, const std::string& folder);
  ~TRegistryStore();
  TRegistryStore(const TRegistryStore&) = delete;
  TRegistryStore& operator=(const TRegistryStore&) = delete;

  bool KeyExists(const TRegKeyPath& key);
  void CreateKey(const TRegKeyPath& key);
  bool DeleteKey(const TRegKeyPath& key);
  std::vector<std::string> SubKeyNames(const TRegKeyPath& key);
  std::vector<std::string> ValueNames(const TRegKeyPath& key);

  std::optional<TRegValue> ReadValue(const TRegKeyPath& key, const std::string& name);
  // Creates the key when another process has deleted it meanwhile.
  void WriteValue(const TRegKeyPath& key, const std::string& name, const TRegValue& value);
  bool DeleteValue(const TRegKeyPath& key, const std::string& name);

  bool CopyTree(const TRegKeyPath& from, const TRegKeyPath& to);

private:
  class TTransaction;
  struct TSubtree {
    struct TKeyRow {
      std::string path, name;
    };
    struct TValueRow {
      std::string key, fold, name;
      TRegValue value;
    };
    std::vector<TKeyRow> keys;
    std::vector<TValueRow> values;
  };
  TSubtree ReadSubtree(const std::string& fromFolded, const std::string& toFolded);
  void InsertSubtree(const TSubtree& tree);
  void Execute(const char* sql);
  void InsertKeyChain(const TRegKeyPath& key);
  void CreateSchema();

  sqlite3* FDb = nullptr;
  std::string FFileName;
};
