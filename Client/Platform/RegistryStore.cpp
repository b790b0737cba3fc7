/*
 * Keeps one hive in an SQLite database of two tables: keys holds one row per key, keyed by its
 * Folded() path, with the parent's folded path and the stored spelling; vals holds one row per
 * value, keyed by the folded key path and the FoldCase of the value name. Lookups bind only folded
 * text, so matching without regard to case is plain equality. Writes run inside TTransaction,
 * which begins immediately and rolls back in its destructor unless Commit ran. TStatement wraps
 * each prepared query and turns every SQLite error into ERegistryException.
 */
#include "RegistryStore.h"
#include "ScopeGuard.h"

#include <sqlite3.h>

#include <filesystem>

namespace {

// How long, in milliseconds, a statement waits on a lock another connection holds before failing
// as busy.
constexpr int BusyTimeoutMs = 15000;

const char* HiveFileName(TRegRootKey rootKey) {
  switch (rootKey) {
    case HKEY_CURRENT_USER: return "HKEY_CURRENT_USER.db";
    case HKEY_LOCAL_MACHINE: return "HKEY_LOCAL_MACHINE.db";
    case HKEY_CLASSES_ROOT: return "HKEY_CLASSES_ROOT.db";
  }
  // Reached only for a root-key value outside the three handled cases.
  throw ERegistryException("Unknown registry root key");
}

// Without a handle there is no error message to read, so the text falls back to "out of memory".
[[noreturn]] void Fail(sqlite3* db, const std::string& what) {
  throw ERegistryException("Registry " + what + " failed: " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

// A prepared statement that is finalised whatever happens.
class TStatement {
public:
  TStatement(sqlite3* db, const char* sql) : FDb(db) {
    // A failed prepare leaves FStmt null and throws before the object exists, so there is nothing
    // to finalise.
    if (sqlite3_prepare_v2(db, sql, -1, &FStmt, nullptr) != SQLITE_OK) Fail(db, "query");
  }
  ~TStatement() { sqlite3_finalize(FStmt); }
  TStatement(const TStatement&) = delete;
  TStatement& operator=(const TStatement&) = delete;

  TStatement& Bind(int index, const std::string& text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so a temporary such as key.Folded() may be
    // bound and destroyed before Step.
    sqlite3_bind_text(FStmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
  }
  TStatement& Bind(int index, int64_t number) {
    sqlite3_bind_int64(FStmt, index, number);
    return *this;
  }
  TStatement& BindBlob(int index, const TRegBytes& bytes) {
    sqlite3_bind_blob(FStmt, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
    return *this;
  }
  // True while there is a row; false when done.
  bool Step() {
    int rc = sqlite3_step(FStmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // Any other result, busy after the time-out, a constraint or I/O error, throws; Fail never
    // returns, so no return value is missing.
    Fail(FDb, "statement");
  }
  void Reset() {
    sqlite3_reset(FStmt);
    // Reset alone keeps the old bindings; clearing them keeps a loop from silently reusing a value
    // it did not rebind.
    sqlite3_clear_bindings(FStmt);
  }
  std::string Text(int column) const {
    auto* p = reinterpret_cast<const char*>(sqlite3_column_text(FStmt, column));
    // SQL NULL gives a null pointer, read as ""; the byte count is used so embedded NUL bytes
    // survive.
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(FStmt, column))) : std::string();
  }
  int64_t Integer(int column) const { return sqlite3_column_int64(FStmt, column); }
  TRegBytes Blob(int column) const {
    auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(FStmt, column));
    return p ? TRegBytes(p, p + sqlite3_column_bytes(FStmt, column)) : TRegBytes();
  }
  // Counts the rows changed by the connection's most recent statement, so it must be read right
  // after this statement's Step.
  int Changes() const { return sqlite3_changes(FDb); }

private:
  sqlite3* FDb;
  sqlite3_stmt* FStmt = nullptr;
};

// The folded path of the key's parent ("" for a top-level key).
std::string ParentFolded(const std::string& folded) { return folded.substr(0, folded.rfind('\\')); }

// Range condition on a folded path column for a key and everything below it:
// "]" is the character after "\", so [P + "\", P + "]") is exactly the subtree.
constexpr const char* SubtreeCondition = "(%1 = ?1 OR (%1 >= ?1 || '\\' AND %1 < ?1 || ']'))";

// The loop replaces every "%1" with the column name. The condition then matches the key P itself
// and every row from P + "\" up to but not including P + "]": P + "\x" matches, while P + "x"
// sorts above P + "]" and P + "A" below P + "\", so siblings with a longer name fall outside.
std::string SubtreeSql(const std::string& head, const char* column) {
  std::string condition = SubtreeCondition;
  for (size_t at; (at = condition.find("%1")) != std::string::npos;) condition.replace(at, 2, column);
  return head + condition;
}

void BindValue(TStatement& statement, int index, const TRegValue& value) {
  switch (value.type) {
    // Integers and blobs bind as their own SQLite types; every other type, the string kinds among
    // them, binds its text.
    case TRegDataType::rdInteger: statement.Bind(index, static_cast<int64_t>(value.integer)); break;
    case TRegDataType::rdBinary: statement.BindBlob(index, value.bytes); break;
    default: statement.Bind(index, value.text); break;
  }
}

TRegValue ValueFromRow(const TStatement& statement, int typeColumn, int dataColumn) {
  TRegValue value;
  // The type column decides which member is filled; the others keep their defaults, and an integer
  // is narrowed to 32 bits.
  value.type = static_cast<TRegDataType>(statement.Integer(typeColumn));
  if (value.type == TRegDataType::rdInteger) value.integer = static_cast<int32_t>(statement.Integer(dataColumn));
  else if (value.type == TRegDataType::rdBinary) value.bytes = statement.Blob(dataColumn);
  else value.text = statement.Text(dataColumn);
  return value;
}

// The first column of every row the query gives for the key.
std::vector<std::string> NamesUnder(sqlite3* db, const char* sql, const TRegKeyPath& key) {
  TStatement query(db, sql);
  query.Bind(1, key.Folded());
  std::vector<std::string> names;
  while (query.Step()) names.push_back(query.Text(0));
  return names;
}

// OR IGNORE keeps an existing key row, with its first spelling, when the folded path is already
// present.
constexpr const char* InsertKeySql = "INSERT OR IGNORE INTO keys(path, parent, name) VALUES(?1, ?2, ?3)";
// The upsert on (key, fold) replaces type and data but not name, so rewriting "Foo" as "FOO" keeps
// the spelling "Foo".
constexpr const char* UpsertValueSql =
    "INSERT INTO vals(key, fold, name, type, data) VALUES(?1, ?2, ?3, ?4, ?5)"
    " ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data";

}  // namespace

// BEGIN IMMEDIATE takes the write lock up front, so two writers wait for
// each other (busy time-out) instead of failing on a lock upgrade.
class TRegistryStore::TTransaction {
public:
  // When BEGIN fails, Execute throws out of the constructor, so no destructor runs and no ROLLBACK
  // is sent.
  explicit TTransaction(TRegistryStore& store) : FStore(store) { FStore.Execute("BEGIN IMMEDIATE"); }
  ~TTransaction() {
    // Any exit without Commit, a throw or an early return, rolls back; the result is ignored
    // because a destructor must not throw.
    if (!FDone) sqlite3_exec(FStore.FDb, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  void Commit() {
    // If COMMIT fails, Execute throws before FDone is set, so the destructor still sends ROLLBACK.
    FStore.Execute("COMMIT");
    FDone = true;
  }

private:
  TRegistryStore& FStore;
  bool FDone = false;
};

TRegKeyPath TRegKeyPath::Parse(const std::string& path) {
  TRegKeyPath result;
  size_t start = 0;
  // The <= lets the loop take the piece after the last "\"; empty pieces are skipped, so leading,
  // trailing and doubled "\" vanish. Example: "\A\\B\" gives {"A", "B"}, while "" and "\" both
  // give the root.
  while (start <= path.size()) {
    size_t end = path.find('\\', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) result.names.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return result;
}

TRegKeyPath TRegKeyPath::Joined(const TRegKeyPath& relative) const {
  TRegKeyPath result = *this;
  // Names are appended as they are; no name has a special meaning.
  result.names.insert(result.names.end(), relative.names.begin(), relative.names.end());
  return result;
}

std::string TRegKeyPath::Display() const {
  std::string text;
  // The root gives "", a top-level key "\A".
  for (const std::string& name : names) text += "\\" + name;
  return text;
}

TRegistryStore::TRegistryStore(TRegRootKey rootKey, const std::string& folder) {
  std::error_code ec;
  // create_directories also makes missing parents and reports no error for a folder that already
  // exists.
  std::filesystem::create_directories(folder, ec);
  if (ec) throw ERegistryException("Cannot create the registry folder " + folder + ": " + ec.message());
  FFileName = folder + "/" + HiveFileName(rootKey);
  // NOMUTEX drops SQLite's own locking of the connection, so one store must not be used by two
  // threads at once.
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(FFileName.c_str(), &FDb, flags, nullptr) != SQLITE_OK) {
    std::string message = FDb ? sqlite3_errmsg(FDb) : "out of memory";
    // sqlite3_open_v2 can hand back a handle even when it fails, and that handle must still be
    // closed; a null one is accepted too.
    sqlite3_close(FDb);
    throw ERegistryException("Cannot open the registry " + FFileName + ": " + message);
  }
  // A constructor that throws never reaches the destructor, so this guard closes the handle if the
  // setup below fails.
  TScopeFail closeOnFailure([this] { sqlite3_close(FDb); });
  sqlite3_busy_timeout(FDb, BusyTimeoutMs);
  CreateSchema();
}

TRegistryStore::~TRegistryStore() { sqlite3_close(FDb); }

void TRegistryStore::Execute(const char* sql) {
  if (sqlite3_exec(FDb, sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail(FDb, sql);
}

void TRegistryStore::CreateSchema() {
  // WAL lets readers go on while another connection writes; the journal mode persists in the
  // database file.
  Execute("PRAGMA journal_mode=WAL");
  Execute("PRAGMA synchronous=NORMAL");
  // Only a new database takes the write lock here; opening an existing one
  // must not queue behind another process's writes.
  if (TStatement(FDb, "SELECT 1 FROM sqlite_master WHERE name = 'vals'").Step()) return;
  // Both tables are created in one transaction; IF NOT EXISTS covers a second process that created
  // them between the probe above and this lock.
  TTransaction transaction(*this);
  Execute("CREATE TABLE IF NOT EXISTS keys(path TEXT PRIMARY KEY, parent TEXT NOT NULL, name TEXT NOT NULL)"
          " WITHOUT ROWID");
  Execute("CREATE INDEX IF NOT EXISTS keys_parent ON keys(parent)");
  Execute("CREATE TABLE IF NOT EXISTS vals(key TEXT NOT NULL, fold TEXT NOT NULL, name TEXT NOT NULL,"
          " type INTEGER NOT NULL, data, PRIMARY KEY(key, fold)) WITHOUT ROWID");
  transaction.Commit();
}

bool TRegistryStore::KeyExists(const TRegKeyPath& key) {
  // The root key has no row, yet always exists.
  if (key.IsRoot()) return true;
  TStatement query(FDb, "SELECT 1 FROM keys WHERE path = ?1");
  return query.Bind(1, key.Folded()).Step();
}

// Inserts the key and every missing parent; existing ones keep their spelling.
void TRegistryStore::InsertKeyChain(const TRegKeyPath& key) {
  TStatement insert(FDb, InsertKeySql);
  TRegKeyPath prefix;
  for (const std::string& name : key.names) {
    // Each step binds the folded prefix so far together with its parent's folded prefix: for names
    // A and B it inserts A with the root's folded text as parent, then A\B with A's.
    std::string parent = prefix.Folded();
    prefix.names.push_back(name);
    insert.Bind(1, prefix.Folded()).Bind(2, parent).Bind(3, name).Step();
    // Reset and cleared bindings let the one prepared statement run once per name.
    insert.Reset();
  }
}

void TRegistryStore::CreateKey(const TRegKeyPath& key) {
  TTransaction transaction(*this);
  InsertKeyChain(key);
  transaction.Commit();
}

bool TRegistryStore::DeleteKey(const TRegKeyPath& key) {
  // The root cannot be deleted; nothing is removed and its values stay.
  if (key.IsRoot()) return false;
  TTransaction transaction(*this);
  TStatement keys(FDb, SubtreeSql("DELETE FROM keys WHERE ", "path").c_str());
  keys.Bind(1, key.Folded()).Step();
  // Whether the key existed is judged from key rows alone; the values of the same subtree go in
  // the same transaction.
  bool existed = keys.Changes() > 0;
  TStatement values(FDb, SubtreeSql("DELETE FROM vals WHERE ", "key").c_str());
  values.Bind(1, key.Folded()).Step();
  transaction.Commit();
  return existed;
}

std::vector<std::string> TRegistryStore::SubKeyNames(const TRegKeyPath& key) {
  // Ordered by folded path, so subkey names come in case-insensitive order but in their stored
  // spelling.
  return NamesUnder(FDb, "SELECT name FROM keys WHERE parent = ?1 ORDER BY path", key);
}

std::vector<std::string> TRegistryStore::ValueNames(const TRegKeyPath& key) {
  return NamesUnder(FDb, "SELECT name FROM vals WHERE key = ?1 ORDER BY fold", key);
}

std::optional<TRegValue> TRegistryStore::ReadValue(const TRegKeyPath& key, const std::string& name) {
  TStatement query(FDb, "SELECT type, data FROM vals WHERE key = ?1 AND fold = ?2");
  // The value name is folded exactly as WriteValue folds it, so any spelling finds the row.
  if (!query.Bind(1, key.Folded()).Bind(2, FoldCase(name)).Step()) return std::nullopt;
  return ValueFromRow(query, 0, 1);
}

void TRegistryStore::WriteValue(const TRegKeyPath& key, const std::string& name, const TRegValue& value) {
  TTransaction transaction(*this);
  // Writing a value first creates its key and missing parents, so a written value always has its
  // key rows.
  InsertKeyChain(key);
  TStatement upsert(FDb, UpsertValueSql);
  upsert.Bind(1, key.Folded()).Bind(2, FoldCase(name)).Bind(3, name).Bind(4, static_cast<int64_t>(value.type));
  BindValue(upsert, 5, value);
  upsert.Step();
  transaction.Commit();
}

bool TRegistryStore::DeleteValue(const TRegKeyPath& key, const std::string& name) {
  TStatement erase(FDb, "DELETE FROM vals WHERE key = ?1 AND fold = ?2");
  erase.Bind(1, key.Folded()).Bind(2, FoldCase(name)).Step();
  return erase.Changes() > 0;
}

// The source rows are read in full before anything is written, so copying a
// key into its own subtree copies the tree as it was, once.
bool TRegistryStore::CopyTree(const TRegKeyPath& from, const TRegKeyPath& to) {
  TTransaction transaction(*this);
  // Returning here lets the transaction's destructor roll back; nothing has been written.
  if (!KeyExists(from)) return false;
  // Folded paths are passed so that moving each row to the target is plain string splicing.
  TSubtree tree = ReadSubtree(from.Folded(), to.Folded());
  // The target key and its parents are created here; the subtree rows hold only keys below the
  // target.
  InsertKeyChain(to);
  InsertSubtree(tree);
  transaction.Commit();
  return true;
}

// The rows below `from` (the key itself for values), their paths moved to `to`.
TRegistryStore::TSubtree TRegistryStore::ReadSubtree(const std::string& from, const std::string& to) {
  TSubtree tree;
  // path <> ?1 leaves out the source key itself, whose place InsertKeyChain(to) takes.
  TStatement keys(FDb, SubtreeSql("SELECT path, name FROM keys WHERE path <> ?1 AND ", "path").c_str());
  keys.Bind(1, from);
  while (keys.Step()) tree.keys.push_back({to + keys.Text(0).substr(from.size()), keys.Text(1)});
  TStatement values(FDb, SubtreeSql("SELECT key, fold, name, type, data FROM vals WHERE ", "key").c_str());
  values.Bind(1, from);
  while (values.Step())
    tree.values.push_back({to + values.Text(0).substr(from.size()), values.Text(1), values.Text(2),
                           ValueFromRow(values, 3, 4)});
  return tree;
}

void TRegistryStore::InsertSubtree(const TSubtree& tree) {
  TStatement insertKey(FDb, InsertKeySql);
  for (const TSubtree::TKeyRow& row : tree.keys) {
    // The parent is derived from the new path, since the stored parent column still names the
    // source tree.
    insertKey.Bind(1, row.path).Bind(2, ParentFolded(row.path)).Bind(3, row.name).Step();
    insertKey.Reset();
  }
  TStatement insertValue(FDb, UpsertValueSql);
  for (const TSubtree::TValueRow& row : tree.values) {
    // The upsert overwrites values already under the target, keeping their existing spelling.
    insertValue.Bind(1, row.key).Bind(2, row.fold).Bind(3, row.name).Bind(4, static_cast<int64_t>(row.value.type));
    BindValue(insertValue, 5, row.value);
    insertValue.Step();
    insertValue.Reset();
  }
}
