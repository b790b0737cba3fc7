#pragma once
// The server's data in one SQLite file: users with their stored passwords, sessions,
// budgets and their financial years, jobs, and the field descriptions of data
// providers. A new file gets the schema and the demo data set. One connection,
// serialised by a lock: safe from every request thread.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

struct sqlite3;

using TSqlValue = std::variant<std::nullptr_t, int64_t, double, std::string>;
using TSqlRow = std::vector<TSqlValue>;

std::string SqlText(const TSqlValue& AValue);
int64_t SqlInt(const TSqlValue& AValue);

struct TSessionInfo {
  int64_t Id = 0;  // 0: no session
  std::string Login;
  int64_t BudgetId = 0;
  std::string WorkDate;
};

struct TFieldDef {
  std::string Name;
  int Type = 0;
  int Length = 0;
  int Scale = 0;
};

class TServerData {
public:
  // Opens (creating and seeding when new) the database; std::runtime_error when it cannot.
  explicit TServerData(const std::string& AFileName);
  ~TServerData();
  TServerData(const TServerData&) = delete;
  TServerData& operator=(const TServerData&) = delete;

  std::vector<TSqlRow> Query(const std::string& ASql, const std::vector<TSqlValue>& ABinds = {});
  // Runs one statement; returns the last inserted row id.
  int64_t Execute(const std::string& ASql, const std::vector<TSqlValue>& ABinds = {});

  // True when the user exists and ADigest is the password digest kept for them.
  bool PasswordMatches(const std::string& ALogin, const std::string& ADigest);
  void SetPassword(const std::string& ALogin, const std::string& ADigest);
  int64_t CreateSession(const std::string& ALogin, int64_t ABudgetId, const std::string& AWorkDate);
  std::optional<TSessionInfo> FindSession(int64_t AId);
  // The session whose id ends in these 32 bits (CORBA clients carry no more);
  // the bits are unique among open sessions.
  std::optional<TSessionInfo> FindSessionByLowBits(uint32_t ALowBits);
  void DeleteSession(int64_t AId);

  int32_t InsertJob(int64_t ASessionId, const std::string& ATask, bool AZip);
  void DeleteJob(int32_t AId);
  void FinishJob(int32_t AId, const std::string& AState, const std::string& AResult);
  std::vector<TFieldDef> ProviderFields(const std::string& AProvider, const std::string& ASection);
  bool ProviderExists(const std::string& AProvider);

private:
  std::vector<TSqlRow> Run(const std::string& ASql, const std::vector<TSqlValue>& ABinds);
  void CreateSchema();
  void SeedDemoData();
  // A database of an older server kept the bare digests; they are replaced by their stored form.
  void ConvertBareDigests();

  std::mutex FLock;
  sqlite3* FDb = nullptr;
};
