// What the server keeps: its log (rotated), finished jobs in its database
// (dropped with the in-memory ones), and users' passwords (never the digest
// a client logs in with).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "PasswordHash.h"
#include "RefServer.h"
#include "ServerClient.h"

namespace servertest {
namespace {

namespace fs = std::filesystem;

// The first column of every row of ASql in the database AFile.
std::vector<std::string> Column(const fs::path& AFile, const std::string& ASql) {
  sqlite3* db = nullptr;
  std::vector<std::string> values;
  EXPECT_EQ(sqlite3_open(AFile.c_str(), &db), SQLITE_OK);
  // The five-second busy timeout makes a read wait while the running server holds a lock, instead
  // of failing at once.
  sqlite3_busy_timeout(db, 5000);
  sqlite3_exec(
      db, ASql.c_str(),
      [](void* AValues, int, char** ARow, char**) {
        // A NULL value is kept as an empty string, so every row still adds one entry.
        static_cast<std::vector<std::string>*>(AValues)->push_back(ARow[0] ? ARow[0] : "");
        return 0;
      },
      &values, nullptr);
  sqlite3_close(db);
  return values;
}

// Runs ASql on AFile. An open failure ends the function through ASSERT_EQ; a failing statement is
// reported with SQLite's message.
void Exec(const fs::path& AFile, const std::string& ASql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(AFile.c_str(), &db), SQLITE_OK);
  sqlite3_busy_timeout(db, 5000);
  EXPECT_EQ(sqlite3_exec(db, ASql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

TEST(ServerLog, TheLogIsRotatedAtItsLimit) {
  // 120 logged requests against a 4096-byte limit fill the file several times over. The checks
  // expect exactly three rotated files, .1 to .3, none past the limit.
  kstest::RefServer server({"--log-max-bytes", "4096"});
  TServerClient client(server.Port());
  for (int i = 0; i < 120; ++i) client.Call("job_get_status", 0, {{"job_id", std::to_string(i)}});
  const fs::path log = server.DataDir() / "appserver.log";
  for (const char* old : {".1", ".2", ".3"}) {
    ASSERT_TRUE(fs::exists(log.string() + old)) << old;
    EXPECT_LE(fs::file_size(log.string() + old), 4096u);
  }
  EXPECT_FALSE(fs::exists(log.string() + ".4"));
  EXPECT_LE(fs::file_size(log), 4096u);
  // The newest lines are in the current file, whole.
  const std::string text = server.LogText();
  EXPECT_NE(text.find("job_get_status session=0"), std::string::npos) << text;
  // A last character of '\n' shows that rotation does not cut a line in two.
  EXPECT_EQ(text.back(), '\n');
}

TEST(ServerLog, ADashLogsToStandardErrorOnly) {
  kstest::RefServer server({"--log", "-"});
  TServerClient client(server.Port());
  // 404 for an unknown job is the expected answer, and it shows the request was handled before the
  // file checks.
  EXPECT_EQ(client.Call("job_get_status", 0, {{"job_id", "1"}}).Status, 404);
  EXPECT_FALSE(fs::exists(server.DataDir() / "appserver.log"));
  // Nor a file named "-" where the server was started.
  EXPECT_FALSE(fs::exists(fs::current_path() / "-"));
}

TEST(FinishedJobs, LeaveTheDatabaseWhenFetchedOrExpired) {
  kstest::RefServer server({"--job-expiry-seconds", "1"});
  const fs::path db = server.DataDir() / "appserver.db";
  TServerClient client(server.Port());
  const int64_t root = client.Login("root", "wqmz");
  const std::string job = "<JOB action=\"run\" steps=\"1\" step_ms=\"0\"/>";
  const int32_t fetched = client.StartJob(root, job);
  const int32_t abandoned = client.StartJob(root, job);
  ASSERT_GT(abandoned, 0);
  // Two one-step jobs with no step time finish at once; after 200 ms both are rows of jobs.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(Column(db, "SELECT COUNT(*) FROM jobs"), std::vector<std::string>{"2"});
  // Fetching one job's result removes its row, leaving only the abandoned one.
  EXPECT_NE(client.Call("job_fetch", root, {{"job_id", std::to_string(fetched)}}).Body.find("RESULT"),
            std::string::npos);
  EXPECT_EQ(Column(db, "SELECT id FROM jobs"), std::vector<std::string>{std::to_string(abandoned)});
  // 1300 ms passes the one-second expiry. After that the job is gone from memory (404) and from
  // the table.
  std::this_thread::sleep_for(std::chrono::milliseconds(1300));
  EXPECT_EQ(client.Call("job_get_status", root, {{"job_id", std::to_string(abandoned)}}).Status, 404);
  EXPECT_EQ(Column(db, "SELECT COUNT(*) FROM jobs"), std::vector<std::string>{"0"});
}

TEST(StoredPasswords, TheDatabaseHoldsASaltedSlowHashNotTheLoginDigest) {
  kstest::RefServer server;
  const fs::path db = server.DataDir() / "appserver.db";
  // ORDER BY login puts 'demo' first and 'root' second, so stored[1] below is root's text.
  const auto stored = Column(db, "SELECT password_hash FROM users WHERE login IN ('root', 'demo') ORDER BY login");
  ASSERT_EQ(stored.size(), 2u);
  for (const std::string& s : stored) {
    // Both stored values start with the pbkdf2-sha256 prefix, and neither contains the digest a
    // client sends for "wqmz".
    EXPECT_EQ(s.rfind("pbkdf2-sha256$100000$", 0), 0u) << s;
    EXPECT_EQ(s.find(HashPasswordVer3("wqmz")), std::string::npos);
  }
  TServerClient client(server.Port());
  EXPECT_GT(client.Login("root", "wqmz"), 0);
  // The stored text itself does not log in.
  const std::string withStored = client.Task(0, "<SESSIONPROVIDER action=\"login\" LOGIN=\"root\" PASSWORD=\"" +
                                                    stored[1] + "\" BUDGET_ID=\"1\"/>");
  EXPECT_EQ(withStored.find("SESSION_ID"), std::string::npos) << withStored;
  // A changed password is stored the same way.
  client.Task(0, "<SESSIONPROVIDER action=\"login\" LOGIN=\"demo\" PASSWORD=\"" + HashPasswordVer3("demo") +
                     "\" NEW_PASSWORD=\"" + HashPasswordVer3("new-one") + "\" BUDGET_ID=\"1\"/>");
  const auto changed = Column(db, "SELECT password_hash FROM users WHERE login = 'demo'");
  EXPECT_EQ(changed.at(0).rfind("pbkdf2-sha256$", 0), 0u);
  EXPECT_GT(client.Login("demo", "new-one"), 0);
  EXPECT_THROW(client.Login("demo", "demo"), std::runtime_error);
}

TEST(StoredPasswords, ADatabaseWithBareDigestsIsConvertedOnStart) {
  kstest::RefServer first;
  const fs::path db = first.DataDir() / "appserver.db";
  // The first server is stopped, so the database is not in use while a bare login digest is
  // written into demo's row.
  first.Stop();
  Exec(db, "UPDATE users SET password_hash = '" + HashPasswordVer3("old-secret") + "' WHERE login = 'demo'");
  // A second server opened on the same file rewrites that row at start. The row gains the pbkdf2
  // prefix, "old-secret" still logs in, and root's login keeps working.
  kstest::RefServer second({"--db", db.string()});
  const auto stored = Column(db, "SELECT password_hash FROM users WHERE login = 'demo'");
  EXPECT_EQ(stored.at(0).rfind("pbkdf2-sha256$", 0), 0u) << stored.at(0);
  TServerClient client(second.Port());
  EXPECT_GT(client.Login("demo", "old-secret"), 0);
  EXPECT_GT(client.Login("root", "wqmz"), 0);
}

}  // namespace
}  // namespace servertest

namespace servertest {
namespace {

// A demo on loopback shows the client's loading as a slow network would.
TEST(FetchDelay, EachFetchWaitsTheDelayGiven) {
  kstest::RefServer server({"--fetch-delay-ms", "400"});
  TServerClient client(server.Port());
  const int64_t session = client.Login("demo", "demo");
  // Timing starts after the login, so only the fetch call is measured. It must take at least the
  // 400 ms delay and still answer with DATASETFETCH.
  const auto start = std::chrono::steady_clock::now();
  TAnswer answer = client.Call(
      "job_process", session, {{"task", "<DATASETFETCH action=\"fetch\" providerName=\"MenuItem\" fields=\"ID\"/>"}});
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_NE(answer.Body.find("DATASETFETCH"), std::string::npos) << answer.Body;
  EXPECT_GE(waited, std::chrono::milliseconds(400));
}

}  // namespace
}  // namespace servertest
