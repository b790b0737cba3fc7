/*
 * TRegistry is the key-and-value front end over TRegistryStore: it keeps the hive, the open key's
 * path and a read-only flag, resolves each key argument against that path, and forwards the work
 * to a store created lazily for the hive. Value operations work on the open key, FCurrentPath,
 * which is empty at the root. The storage folder comes from a process-wide override or else the
 * user's generic config location.
 */
#include "Registry.h"

#include <QStandardPaths>
#include <mutex>

#include "RegistryStore.h"

// An empty subclass, so the header can name TStore while only this file needs TRegistryStore's
// definition.
class TRegistry::TStore : public TRegistryStore {
public:
  using TRegistryStore::TRegistryStore;
};

namespace {

// Serialises setting and reading StorageRootOverride across threads.
std::mutex StorageRootLock;
std::string StorageRootOverride;

ERegistryException InvalidType(const std::string& name) {
  return ERegistryException("Invalid data type for '" + name + "'");
}

ERegistryException GetDataFailed(const std::string& name) {
  return ERegistryException("Failed to get data for '" + name + "'");
}

}  // namespace

void SetRegistryStorageRoot(const std::string& folder) {
  std::lock_guard lock(StorageRootLock);
  StorageRootOverride = folder;
}

std::string RegistryStorageRoot() {
  {
    std::lock_guard lock(StorageRootLock);
    // A non-empty override wins; an empty one means the default below.
    if (!StorageRootOverride.empty()) return StorageRootOverride;
  }
  // The QStandardPaths call runs outside the lock, which guards only the override.
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString() + "/Ormit/registry";
}

TRegistry::TRegistry(TRegRootKey rootKey) : FRootKey(rootKey) {}

TRegistry::~TRegistry() = default;

// The database is opened on first use, so a registry object costs nothing
// until it touches a key.
TRegistry::TStore& TRegistry::Store() {
  // The root folder is read at this first use, so SetRegistryStorageRoot called after construction
  // but before the first key access still applies to this object.
  if (!FStore) FStore = std::make_unique<TStore>(FRootKey, RegistryStorageRoot());
  return *FStore;
}

void TRegistry::SetRootKey(TRegRootKey rootKey) {
  CloseKey();
  // A store is bound to one hive's database, so changing the hive drops it and the next Store()
  // opens the new one; setting the same hive keeps it.
  if (rootKey != FRootKey) FStore.reset();
  FRootKey = rootKey;
}

// A path starting with "\" is taken from the hive's root, any other relative
// to the open key.
std::string TRegistry::Resolve(const std::string& key) const {
  TRegKeyPath path = TRegKeyPath::Parse(key);
  // Example: with "\Software\A" open, "B\C" resolves to "\Software\A\B\C" while "\X" resolves to
  // "\X". Parse drops empty names, so "A\\B\" and "A\B" name the same key.
  if (!key.starts_with('\\')) path = TRegKeyPath::Parse(FCurrentPath).Joined(path);
  return path.Display();
}

bool TRegistry::OpenKey(const std::string& key, bool canCreate) {
  TRegKeyPath path = TRegKeyPath::Parse(Resolve(key));
  // CreateKey makes the missing parents too, so with canCreate this method never returns false.
  if (canCreate) Store().CreateKey(path);
  else if (!Store().KeyExists(path)) return false;
  // Display gives the normalised form, so FCurrentPath never ends with "\" and is "" at the root.
  FCurrentPath = path.Display();
  // Opening a key writable clears a read-only state left by an earlier OpenKeyReadOnly.
  FReadOnly = false;
  return true;
}

bool TRegistry::OpenKeyReadOnly(const std::string& key) {
  TRegKeyPath path = TRegKeyPath::Parse(Resolve(key));
  if (!Store().KeyExists(path)) return false;
  FCurrentPath = path.Display();
  FReadOnly = true;
  return true;
}

void TRegistry::CloseKey() {
  FCurrentPath.clear();
  FReadOnly = false;
}

bool TRegistry::KeyExists(const std::string& key) { return Store().KeyExists(TRegKeyPath::Parse(Resolve(key))); }

bool TRegistry::CreateKey(const std::string& key) {
  Store().CreateKey(TRegKeyPath::Parse(Resolve(key)));
  // Store().CreateKey reports failure by throwing, so the result is always true.
  return true;
}

bool TRegistry::DeleteKey(const std::string& key) { return Store().DeleteKey(TRegKeyPath::Parse(Resolve(key))); }

// Lists every subkey name only to test for emptiness.
bool TRegistry::HasSubKeys() { return !GetKeyNames().empty(); }

std::vector<std::string> TRegistry::GetKeyNames() { return Store().SubKeyNames(TRegKeyPath::Parse(FCurrentPath)); }

std::vector<std::string> TRegistry::GetValueNames() { return Store().ValueNames(TRegKeyPath::Parse(FCurrentPath)); }

// GetDataType reads the whole value and gives rdUnknown only when there is no row.
bool TRegistry::ValueExists(const std::string& name) { return GetDataType(name) != TRegDataType::rdUnknown; }

bool TRegistry::DeleteValue(const std::string& name) {
  CheckWritable(name);
  return Store().DeleteValue(TRegKeyPath::Parse(FCurrentPath), name);
}

TRegDataType TRegistry::GetDataType(const std::string& name) {
  auto value = Store().ReadValue(TRegKeyPath::Parse(FCurrentPath), name);
  return value ? value->type : TRegDataType::rdUnknown;
}

void TRegistry::CheckWritable(const std::string& name) const {
  if (FReadOnly) throw ERegistryException("Failed to set data for '" + name + "'");
}

std::string TRegistry::ReadString(const std::string& name) {
  auto value = Store().ReadValue(TRegKeyPath::Parse(FCurrentPath), name);
  // A missing string value returns "", unlike ReadInteger and ReadBinary, which throw.
  if (!value) return {};
  // An expand string reads back as its stored text; nothing is expanded.
  if (value->type != TRegDataType::rdString && value->type != TRegDataType::rdExpandString) throw InvalidType(name);
  return value->text;
}

void TRegistry::WriteString(const std::string& name, const std::string& value) {
  CheckWritable(name);
  Store().WriteValue(TRegKeyPath::Parse(FCurrentPath), name, {TRegDataType::rdString, value, 0, {}});
}

void TRegistry::WriteExpandString(const std::string& name, const std::string& value) {
  CheckWritable(name);
  Store().WriteValue(TRegKeyPath::Parse(FCurrentPath), name, {TRegDataType::rdExpandString, value, 0, {}});
}

int32_t TRegistry::ReadInteger(const std::string& name) {
  auto value = Store().ReadValue(TRegKeyPath::Parse(FCurrentPath), name);
  if (!value) throw GetDataFailed(name);
  if (value->type != TRegDataType::rdInteger) throw InvalidType(name);
  // The stored number is narrowed to 32 bits when the row is read.
  return value->integer;
}

void TRegistry::WriteInteger(const std::string& name, int32_t value) {
  CheckWritable(name);
  Store().WriteValue(TRegKeyPath::Parse(FCurrentPath), name, {TRegDataType::rdInteger, {}, value, {}});
}

// Any nonzero integer reads as true; a missing value throws as ReadInteger does.
bool TRegistry::ReadBool(const std::string& name) { return ReadInteger(name) != 0; }

void TRegistry::WriteBool(const std::string& name, bool value) { WriteInteger(name, value ? 1 : 0); }

TRegBytes TRegistry::ReadBinary(const std::string& name) {
  auto value = Store().ReadValue(TRegKeyPath::Parse(FCurrentPath), name);
  if (!value) throw GetDataFailed(name);
  if (value->type != TRegDataType::rdBinary) throw InvalidType(name);
  return value->bytes;
}

void TRegistry::WriteBinary(const std::string& name, const TRegBytes& value) {
  CheckWritable(name);
  Store().WriteValue(TRegKeyPath::Parse(FCurrentPath), name, {TRegDataType::rdBinary, {}, 0, value});
}

bool CopyKeyTree(TRegRootKey rootKey, const std::string& fromPath, const std::string& toPath) {
  // A store of its own, independent of any TRegistry, opening the hive database for this call;
  // both paths are parsed from the hive root whether or not they start with "\".
  TRegistryStore store(rootKey, RegistryStorageRoot());
  return store.CopyTree(TRegKeyPath::Parse(fromPath), TRegKeyPath::Parse(toPath));
}
