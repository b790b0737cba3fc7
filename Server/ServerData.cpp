/*
 * Keeps the server's state in one SQLite connection. Query and Execute take FLock and hand the
 * statement to Run, which binds the values as TSqlValue variants and turns each result row into a
 * vector of them. The constructor opens the file, creates any missing tables, seeds the demo set
 * into an empty users table and rewrites older password forms. The rest are typed wrappers over
 * single statements for users, sessions, jobs and provider fields. SqlText and SqlInt read a
 * variant back as text or as a number.
 */
#include "ServerData.h"

#include "ShellData.h"

#include <openssl/rand.h>
#include <sqlite3.h>

#include <stdexcept>

#include "PasswordHash.h"
#include "StoredPassword.h"

namespace {

// Every table is created with IF NOT EXISTS, so running this on an existing file leaves its data
// alone. Logins and providers compare with NOCASE, so lookups by them ignore letter case.
const char* const SCHEMA = R"(
CREATE TABLE IF NOT EXISTS users (
  login TEXT PRIMARY KEY COLLATE NOCASE,
  password_hash TEXT NOT NULL,
  full_name TEXT NOT NULL DEFAULT '');
CREATE TABLE IF NOT EXISTS sessions (
  id INTEGER PRIMARY KEY,
  login TEXT NOT NULL,
  budget_id INTEGER NOT NULL DEFAULT 0,
  work_date TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP);
CREATE TABLE IF NOT EXISTS budgets (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS years (
  budget_id INTEGER NOT NULL REFERENCES budgets(id),
  year INTEGER NOT NULL,
  PRIMARY KEY (budget_id, year));
CREATE TABLE IF NOT EXISTS jobs (
  id INTEGER PRIMARY KEY,
  session_id INTEGER NOT NULL,
  task TEXT NOT NULL,
  state TEXT NOT NULL,
  result TEXT,
  zip INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP);
CREATE TABLE IF NOT EXISTS provider_fields (
  provider TEXT NOT NULL COLLATE NOCASE,
  section TEXT NOT NULL,
  position INTEGER NOT NULL,
  name TEXT NOT NULL,
  type INTEGER NOT NULL,
  len INTEGER NOT NULL,
  scale INTEGER NOT NULL,
  PRIMARY KEY (provider, section, position));
CREATE TABLE IF NOT EXISTS session_policies (
  login TEXT PRIMARY KEY COLLATE NOCASE,
  can_overwrite INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS user_certificates (
  serial TEXT PRIMARY KEY COLLATE NOCASE,
  issuer_serial TEXT NOT NULL COLLATE NOCASE,
  login TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS server_settings (
  name TEXT PRIMARY KEY,
  value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS expired_passwords (
  login TEXT PRIMARY KEY COLLATE NOCASE,
  rules TEXT NOT NULL DEFAULT '');
CREATE TABLE IF NOT EXISTS budget_parents (
  budget_id INTEGER PRIMARY KEY,
  parent_id INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS operational_days (
  budget_id INTEGER NOT NULL,
  year INTEGER NOT NULL,
  curdate TEXT NOT NULL,
  PRIMARY KEY (budget_id, year));
)";

// One demo account. The plain password is stored only after it has been hashed and wrapped.
struct TDemoUser {
  const char* login;
  const char* password;
  const char* fullName;
};
const TDemoUser DEMO_USERS[] = {
    {"nobody", "", "Анонимный пользователь"},
    {"root", "wqmz", "Администратор"},
    {"demo", "demo", "Демонстрационный пользователь"},
    {"operator", "operator", "Оператор (одна сессия, новая заменяет старую)"},
    {"auditor", "auditor", "Аудитор (одна сессия, второй вход запрещён)"},
    {"buhgalter", "Счёт-2024", "Бухгалтер (пароль кириллицей)"},
    {"expired", "expired", "Пользователь с истекшим паролем"},
};

struct TDemoField {
  const char* provider;
  const char* section;
  const char* name;
  int type, len, scale;
};
// Types: 0 string, 1 date-time, 2 integer, 3 currency, 4 BCD, 5 binary.
const TDemoField DEMO_FIELDS[] = {
    {"BUDGETS", "fields", "ID", 2, 0, 0},       {"BUDGETS", "fields", "NAME", 0, 255, 0},
    {"BUDGETS", "header", "TOTAL", 3, 0, 4},    {"BUDGETS", "params", "YEAR", 2, 0, 0},
    {"YEARS", "fields", "BUDGET_ID", 2, 0, 0},  {"YEARS", "fields", "YEAR", 2, 0, 0},
};

// Finalizes the statement on every path out of Run, including the throws from RaiseSql. Finalizing
// a null statement does nothing.
struct TStatement {
  sqlite3_stmt* stmt = nullptr;
  ~TStatement() { sqlite3_finalize(stmt); }
};

// The context is the SQL text itself, so the message names the statement that failed.
[[noreturn]] void RaiseSql(sqlite3* ADb, const std::string& AContext) {
  throw std::runtime_error(AContext + ": " + sqlite3_errmsg(ADb));
}

// Placeholders count from 1. Text is bound with SQLITE_TRANSIENT, so SQLite copies it and the
// caller's string need not outlive the step. nullptr binds NULL.
void Bind(sqlite3_stmt* AStmt, int AIndex, const TSqlValue& AValue) {
  if (auto i = std::get_if<int64_t>(&AValue)) sqlite3_bind_int64(AStmt, AIndex, *i);
  else if (auto d = std::get_if<double>(&AValue)) sqlite3_bind_double(AStmt, AIndex, *d);
  else if (auto s = std::get_if<std::string>(&AValue))
    sqlite3_bind_text(AStmt, AIndex, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
  else sqlite3_bind_null(AStmt, AIndex);
}

// Maps SQLite's storage class to the variant: INTEGER to int64_t, FLOAT to double, NULL to
// nullptr.
TSqlValue Column(sqlite3_stmt* AStmt, int AIndex) {
  switch (sqlite3_column_type(AStmt, AIndex)) {
    case SQLITE_INTEGER: return static_cast<int64_t>(sqlite3_column_int64(AStmt, AIndex));
    case SQLITE_FLOAT: return sqlite3_column_double(AStmt, AIndex);
    case SQLITE_NULL: return nullptr;
    // TEXT and BLOB both become std::string. The length is taken after sqlite3_column_text, so it
    // is the byte count of that text, and embedded zero bytes are kept.
    default: {
      auto text = reinterpret_cast<const char*>(sqlite3_column_text(AStmt, AIndex));
      return std::string(text, static_cast<size_t>(sqlite3_column_bytes(AStmt, AIndex)));
    }
  }
}

// Session ids are unguessable and lie above 2^32, so that every client path
// must carry them as 64-bit numbers.
int64_t RandomSessionId() {
  uint64_t value = 0;
  if (RAND_bytes(reinterpret_cast<unsigned char*>(&value), sizeof value) != 1)
    throw std::runtime_error("no random numbers for a session id");
  // Clearing the top two bits keeps the id positive as an int64_t, and setting bits 32 and 0 puts
  // it at or above 4294967297. For example, random bits of zero give exactly 4294967297.
  return static_cast<int64_t>((value & 0x3FFFFFFFFFFFFFFFull) | 0x100000001ull);
}

}  // namespace

// Doubles come out with six decimals through std::to_string, e.g. 2.5 gives "2.500000". NULL gives
// "".
std::string SqlText(const TSqlValue& AValue) {
  if (auto s = std::get_if<std::string>(&AValue)) return *s;
  if (auto i = std::get_if<int64_t>(&AValue)) return std::to_string(*i);
  if (auto d = std::get_if<double>(&AValue)) return std::to_string(*d);
  return {};
}

// A double is truncated toward zero. Text goes through std::stoll, which throws on non-numeric
// text.
int64_t SqlInt(const TSqlValue& AValue) {
  if (auto i = std::get_if<int64_t>(&AValue)) return *i;
  if (auto d = std::get_if<double>(&AValue)) return static_cast<int64_t>(*d);
  if (auto s = std::get_if<std::string>(&AValue)) return std::stoll(*s);
  return 0;
}

// FULLMUTEX lets SQLite serialise use of the connection itself, on top of FLock. When opening
// fails, FDb may still hold a handle carrying the error message, so it is read before closing.
TServerData::TServerData(const std::string& AFileName) {
  if (sqlite3_open_v2(AFileName.c_str(), &FDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    std::string message = FDb ? sqlite3_errmsg(FDb) : "out of memory";
    sqlite3_close(FDb);
    throw std::runtime_error("cannot open database " + AFileName + ": " + message);
  }
  // Waits up to 5000 ms on a locked database before a statement fails with SQLITE_BUSY.
  sqlite3_busy_timeout(FDb, 5000);
  Execute("PRAGMA journal_mode=WAL");
  CreateSchema();
  // Seeding happens only when the users table is empty, so a file that already holds users is
  // never re-seeded. COUNT(*) comes back as an integer, hence the int64_t comparison.
  if (Query("SELECT COUNT(*) FROM users").at(0).at(0) == TSqlValue(int64_t{0})) SeedDemoData();
  // Runs on every open. Rows already in stored form are skipped, so repeated runs change nothing.
  ConvertBareDigests();
}

// Each row whose hash is not yet in stored form is rewritten in place, keyed by its login.
void TServerData::ConvertBareDigests() {
  for (const auto& row : Query("SELECT login, password_hash FROM users")) {
    const std::string stored = SqlText(row[1]);
    if (!IsStoredPassword(stored))
      Execute("UPDATE users SET password_hash = ? WHERE login = ?", {StoredPasswordOf(stored), SqlText(row[0])});
  }
}

TServerData::~TServerData() { sqlite3_close(FDb); }

// Takes no lock itself, so it is called only through Query and Execute. The SQL is read up to its
// terminating zero, and only its first statement is prepared.
std::vector<TSqlRow> TServerData::Run(const std::string& ASql, const std::vector<TSqlValue>& ABinds) {
  TStatement s;
  if (sqlite3_prepare_v2(FDb, ASql.c_str(), -1, &s.stmt, nullptr) != SQLITE_OK) RaiseSql(FDb, ASql);
  for (size_t i = 0; i < ABinds.size(); ++i) Bind(s.stmt, static_cast<int>(i + 1), ABinds[i]);
  std::vector<TSqlRow> rows;
  int rc;
  while ((rc = sqlite3_step(s.stmt)) == SQLITE_ROW) {
    TSqlRow row;
    // The column count is asked per row, and each value is copied out before the next step
    // invalidates it.
    for (int c = 0; c < sqlite3_column_count(s.stmt); ++c) row.push_back(Column(s.stmt, c));
    rows.push_back(std::move(row));
  }
  // Any end other than SQLITE_DONE, such as a constraint failure or SQLITE_BUSY after the timeout,
  // throws with the statement as context.
  if (rc != SQLITE_DONE) RaiseSql(FDb, ASql);
  return rows;
}

std::vector<TSqlRow> TServerData::Query(const std::string& ASql, const std::vector<TSqlValue>& ABinds) {
  std::lock_guard<std::mutex> lock(FLock);
  return Run(ASql, ABinds);
}

int64_t TServerData::Execute(const std::string& ASql, const std::vector<TSqlValue>& ABinds) {
  std::lock_guard<std::mutex> lock(FLock);
  Run(ASql, ABinds);
  // Read while FLock is still held, so another thread's insert cannot come between. For a
  // statement that inserts nothing, this is the connection's earlier insert id.
  return sqlite3_last_insert_rowid(FDb);
}

// sqlite3_exec runs the whole multi-statement script, which one Run call could not, since Run
// prepares only the first statement.
void TServerData::CreateSchema() {
  std::lock_guard<std::mutex> lock(FLock);
  char* error = nullptr;
  if (sqlite3_exec(FDb, SCHEMA, nullptr, nullptr, &error) != SQLITE_OK) {
    std::string message = error ? error : "?";
    sqlite3_free(error);
    throw std::runtime_error("cannot create the schema: " + message);
  }
}

void TServerData::SeedDemoData() {
  // Each Execute takes and releases FLock separately. The explicit BEGIN and COMMIT make the seed
  // one transaction on the connection.
  Execute("BEGIN");
  for (const auto& user : DEMO_USERS)
    Execute("INSERT INTO users(login, password_hash, full_name) VALUES(?, ?, ?)",
            {std::string(user.login), StoredPasswordOf(HashPasswordVer3(user.password)), std::string(user.fullName)});
  Execute("INSERT INTO session_policies VALUES('operator', 1), ('auditor', 0)");
  // The demo certificate (tasks/SessionDemoCertificate.h) logs in as "demo".
  Execute("INSERT INTO user_certificates VALUES('7A11CE0001', '5EED0C0A', 'demo')");
  Execute("INSERT INTO budgets(id, name) VALUES(1, 'Областной бюджет'), (2, 'Бюджет города')");
  // The city budget is part of the regional one: the login window shows them as a tree.
  Execute("INSERT INTO budget_parents VALUES(2, 1)");
  Execute("INSERT INTO expired_passwords VALUES('expired', 'Не менее 6 знаков, не совпадает с прежним')");
  Execute("INSERT INTO server_settings VALUES('authentication.incorrect_password_count', '3')");
  for (int64_t budget : {1, 2})
    for (int64_t year : {2023, 2024, 2025}) Execute("INSERT INTO years VALUES(?, ?)", {budget, year});
  // Positions run on across all demo fields, so within a provider and section the order of
  // DEMO_FIELDS is kept. For example, BUDGETS gets ID 0 and NAME 1, and YEARS gets BUDGET_ID 4 and
  // YEAR 5.
  int64_t position = 0;
  for (const auto& field : DEMO_FIELDS)
    Execute("INSERT INTO provider_fields VALUES(?, ?, ?, ?, ?, ?, ?)",
            {std::string(field.provider), std::string(field.section), position++, std::string(field.name),
             int64_t{field.type}, int64_t{field.len}, int64_t{field.scale}});
  // Runs inside the same transaction, before the COMMIT.
  SeedShellData(*this);
  Execute("COMMIT");
}

// An unknown login matches nothing. The lookup ignores letter case through the NOCASE column.
bool TServerData::PasswordMatches(const std::string& ALogin, const std::string& ADigest) {
  auto rows = Query("SELECT password_hash FROM users WHERE login = ?", {ALogin});
  return !rows.empty() && StoredPasswordMatches(SqlText(rows[0][0]), ADigest);
}

void TServerData::SetPassword(const std::string& ALogin, const std::string& ADigest) {
  Execute("UPDATE users SET password_hash = ? WHERE login = ?", {StoredPasswordOf(ADigest), ALogin});
}

// Loops until a random id's low 32 bits match no existing session. The check and the insert take
// FLock separately.
int64_t TServerData::CreateSession(const std::string& ALogin, int64_t ABudgetId, const std::string& AWorkDate) {
  for (;;) {
    int64_t id = RandomSessionId();
    // Unique in its low 32 bits too, which is all a CORBA client passes.
    if (!Query("SELECT 1 FROM sessions WHERE (id & 4294967295) = ?", {id & 0xFFFFFFFF}).empty()) continue;
    // The id is passed explicitly, so it is returned rather than last_insert_rowid.
    Execute("INSERT INTO sessions(id, login, budget_id, work_date) VALUES(?, ?, ?, ?)",
            {id, ALogin, ABudgetId, AWorkDate});
    return id;
  }
}

std::optional<TSessionInfo> TServerData::FindSession(int64_t AId) {
  auto rows = Query("SELECT id, login, budget_id, work_date FROM sessions WHERE id = ?", {AId});
  if (rows.empty()) return std::nullopt;
  return TSessionInfo{SqlInt(rows[0][0]), SqlText(rows[0][1]), SqlInt(rows[0][2]), SqlText(rows[0][3])};
}

// The mask keeps the low 32 bits of the stored id. Both no match and more than one match give
// nullopt.
std::optional<TSessionInfo> TServerData::FindSessionByLowBits(uint32_t ALowBits) {
  auto rows = Query("SELECT id FROM sessions WHERE (id & 4294967295) = ?", {int64_t{ALowBits}});
  // FindSession re-reads the row by its full id to build the same TSessionInfo as a 64-bit lookup.
  if (rows.size() != 1) return std::nullopt;
  return FindSession(SqlInt(rows[0][0]));
}

void TServerData::DeleteSession(int64_t AId) { Execute("DELETE FROM sessions WHERE id = ?", {AId}); }

// The rowid from Execute is narrowed to int32_t. New jobs start in state 'running'.
int32_t TServerData::InsertJob(int64_t ASessionId, const std::string& ATask, bool AZip) {
  return static_cast<int32_t>(Execute("INSERT INTO jobs(session_id, task, state, zip) VALUES(?, ?, 'running', ?)",
                                      {ASessionId, ATask, int64_t{AZip}}));
}

void TServerData::DeleteJob(int32_t AId) { Execute("DELETE FROM jobs WHERE id = ?", {int64_t{AId}}); }

void TServerData::FinishJob(int32_t AId, const std::string& AState, const std::string& AResult) {
  Execute("UPDATE jobs SET state = ?, result = ? WHERE id = ?", {AState, AResult, int64_t{AId}});
}

// Rows come back in their stored position order. An unknown provider or section gives an empty
// vector.
std::vector<TFieldDef> TServerData::ProviderFields(const std::string& AProvider, const std::string& ASection) {
  std::vector<TFieldDef> fields;
  for (const auto& row : Query("SELECT name, type, len, scale FROM provider_fields WHERE provider = ? AND "
                               "section = ? ORDER BY position",
                               {AProvider, ASection}))
    fields.push_back({SqlText(row[0]), static_cast<int>(SqlInt(row[1])), static_cast<int>(SqlInt(row[2])),
                      static_cast<int>(SqlInt(row[3]))});
  return fields;
}

// A provider exists only if it has at least one field row in some section.
bool TServerData::ProviderExists(const std::string& AProvider) {
  return !Query("SELECT 1 FROM provider_fields WHERE provider = ? LIMIT 1", {AProvider}).empty();
}
