/*
 * Tests the update transaction on files in a temporary folder. PrepareReplace moves an installed
 * file aside to "<name>.~del", and engines stage a new version as "<name>.~new" and record it with
 * GlobalAddChange. GlobalCommitChanges puts the staged files in place, and GlobalRollbackChanges
 * brings back the moved-aside originals. The transaction is one process-wide instance: the fixture
 * frees it before and after each test, and a test must call GlobalInitInstance before changes are
 * recorded. Logging goes to a per-test folder, so tests can search the log text. Cleanup of
 * leftover moved-aside files, forced deletion and case-aware resolution of client file names are
 * covered too.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTimer>
#include <chrono>
#include <filesystem>

#include "ClientFileNames.h"
#include "NError.h"
#include "TempDir.h"
#include "Unprivileged.h"
#include "UpdaterTransaction.h"
#include "Utils.h"

namespace fs = std::filesystem;
using kstest::ReadFile;

namespace {

// Returns the permission bits, including setuid, setgid and sticky (mask 07777), without the
// file-type bits. A failed stat is recorded as a test failure.
mode_t ModeOf(const fs::path& file) {
  struct stat st {};
  EXPECT_EQ(::stat(file.c_str(), &st), 0);
  return st.st_mode & 07777;
}

class TransactionTest : public ::testing::Test {
protected:
  // LogPath keeps its trailing slash and is created before anything logs. The instance is freed so
  // that no state from an earlier test carries over.
  void SetUp() override {
    LogPath = FDir.Str() + "/log/";
    fs::create_directories(LogPath);
    TUpdaterTransaction::GlobalFreeInstance();
  }
  void TearDown() override { TUpdaterTransaction::GlobalFreeInstance(); }

  // Appends a name, which may contain '/' subfolders, to the temporary folder.
  std::string In(const std::string& name) const { return (FDir.Path() / name).string(); }
  // Reads the current transaction log in full, for substring checks.
  std::string Log() const { return ReadFile(LogFileName()); }

  // Stages a new version of an installed or a new file, as the engines do.
  void Stage(const std::string& name, const std::string& content) {
    // The installed file is moved aside before the new version is written, in the order the
    // engines use. With no installed file nothing is moved or recorded.
    PrepareReplace(In(name));
    FDir.WriteFile(name + ".~new", content);
    // The staged ".~new" path is what is recorded, with actCopy.
    TUpdaterTransaction::GlobalAddChange(In(name) + ".~new", actCopy);
  }

  kstest::TempDir FDir;
};

// Without GlobalInitInstance, changes are not recorded and the commit touches no file.
TEST_F(TransactionTest, ChangesWithoutATransactionAreNotRecorded) {
  FDir.WriteFile("a.bpl.~new", "new");
  TUpdaterTransaction::GlobalAddChange(In("a.bpl.~new"), actCopy);
  TUpdaterTransaction::GlobalCommitChanges();
  EXPECT_TRUE(TUpdaterTransaction::GetInstance().ChangesList().empty());
  EXPECT_TRUE(fs::exists(In("a.bpl.~new")));
  EXPECT_FALSE(fs::exists(In("a.bpl")));
}

// Recorded names are compared without regard to case. The first record keeps both its spelling and
// its action (actCopy, not actDelete).
TEST_F(TransactionTest, TheFirstRecordOfANameWins) {
  TUpdaterTransaction::GlobalInitInstance();
  TUpdaterTransaction::GlobalAddChange(In("a.bpl.~new"), actCopy);
  TUpdaterTransaction::GlobalAddChange(In("A.BPL.~NEW"), actDelete);
  const auto& changes = TUpdaterTransaction::GetInstance().ChangesList();
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes.begin()->first, In("a.bpl.~new"));
  EXPECT_EQ(changes.begin()->second, actCopy);
}

// lib.so replaces a file with mode 0640 and keeps that mode. run.sh and data.txt have no installed
// file, so their modes come from the commit itself. gone.bpl is only moved aside, so the commit
// deletes it.
TEST_F(TransactionTest, CommitPlacesNewVersionsAndDeletesTheOldOnes) {
  FDir.WriteFile("lib.so", "old lib");
  ::chmod(In("lib.so").c_str(), 0640);
  FDir.WriteFile("gone.bpl", "to delete");
  TUpdaterTransaction::GlobalInitInstance();
  Stage("lib.so", "new lib");
  Stage("run.sh", "#!/bin/sh\necho new\n");
  Stage("data.txt", "plain new file");
  PrepareReplace(In("gone.bpl"));
  TUpdaterTransaction::GlobalCommitChanges();
  EXPECT_EQ(ReadFile(In("lib.so")), "new lib");
  EXPECT_EQ(ModeOf(In("lib.so")), 0640u);  // the mode of the file it replaces
  EXPECT_NE(ModeOf(In("run.sh")) & S_IXUSR, 0u);  // a new script is executable
  EXPECT_EQ(ModeOf(In("data.txt")) & 0111, 0u);
  // No moved-aside or staged leftovers remain after a successful commit.
  for (const char* name : {"lib.so.~del", "lib.so.~new", "gone.bpl", "gone.bpl.~del", "run.sh.~new"})
    EXPECT_FALSE(fs::exists(In(name))) << name;
  // Three new versions were placed; the plain deletion of gone.bpl is not among the committed
  // changes.
  EXPECT_EQ(TUpdaterTransaction::GetInstance().CommitedChanges().size(), 3u);
}

// b.bpl's original was never moved aside, so copying its new version fails. The commit raises
// ENError with code -1 after a.bpl was already placed.
TEST_F(TransactionTest, ACommitThatFailsHalfWayIsRolledBack) {
  FDir.WriteFile("a.bpl", "old a");
  FDir.WriteFile("c.bpl", "old c");
  FDir.WriteFile("b.bpl", "b still in place");
  TUpdaterTransaction::GlobalInitInstance();
  Stage("a.bpl", "new a");
  Stage("c.bpl", "new c");
  FDir.WriteFile("b.bpl.~new", "new b");  // its target was never moved aside
  TUpdaterTransaction::GlobalAddChange(In("b.bpl.~new"), actCopy);
  try {
    TUpdaterTransaction::GlobalCommitChanges();
    FAIL() << "the commit went through";
  } catch (const ENError& e) {
    EXPECT_EQ(e.Msg(), "Не удалось скопировать файл: " + In("b.bpl"));
    EXPECT_EQ(e.Code(), -1);
  }
  EXPECT_EQ(TUpdaterTransaction::GetInstance().CommitedChanges().count(In("a.bpl")), 1u);
  EXPECT_EQ(ReadFile(In("b.bpl")), "b still in place");  // never overwritten
  // Rollback restores a.bpl and c.bpl from their moved-aside copies. It keeps the ".~new" copies
  // and leaves b.bpl as it was. The failure text is also written to the log.
  TUpdaterTransaction::GlobalRollbackChanges();
  EXPECT_EQ(ReadFile(In("a.bpl")), "old a");
  EXPECT_EQ(ReadFile(In("a.bpl.~new")), "new a");  // staged copies stay for the next try
  EXPECT_EQ(ReadFile(In("c.bpl")), "old c");
  EXPECT_EQ(ReadFile(In("b.bpl")), "b still in place");
  EXPECT_FALSE(fs::exists(In("a.bpl.~del")));
  EXPECT_NE(Log().find("ENError: Не удалось скопировать файл: " + In("b.bpl")), std::string::npos) << Log();
}

TEST_F(TransactionTest, ARollbackThatCannotRestoreAFileSaysSo) {
  FDir.WriteFile("a.bpl", "old a");
  TUpdaterTransaction::GlobalInitInstance();
  Stage("a.bpl", "new a");
  // Removing the moved-aside copy leaves nothing to restore a.bpl from. The rollback then raises
  // an error naming the file and logs it as missing.
  fs::remove(In("a.bpl.~del"));  // the old version is lost meanwhile
  try {
    TUpdaterTransaction::GlobalRollbackChanges();
    FAIL() << "the missing file went unnoticed";
  } catch (const ENError& e) {
    EXPECT_NE(e.Msg().find(In("a.bpl")), std::string::npos) << e.Msg();
  }
  EXPECT_NE(Log().find("after the rollback the file is missing: " + In("a.bpl")), std::string::npos) << Log();
}

// Moving aside is tried three times, taking at least 3 and under 5 seconds. The 100 ms timer must
// tick at least 20 times (30 would fit in 3 s), which proves the waits keep processing events. On
// final failure the installed file is untouched and nothing is recorded.
TEST_F(TransactionTest, AFileThatCannotBeMovedAsideIsTriedThreeTimesWhileEventsRun) {
  FDir.WriteFile("locked.bpl", "installed");
  // A moved-aside name that cannot be deleted (a folder with content) blocks the rename.
  FDir.WriteFile("locked.bpl.~del/inside", "x");
  TUpdaterTransaction::GlobalInitInstance();
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(100);
  const auto started = std::chrono::steady_clock::now();
  try {
    PrepareReplace(In("locked.bpl"));
    FAIL() << "the file was moved aside";
  } catch (const ENError& e) {
    EXPECT_EQ(e.Msg(), "Не удалось обновить файл: " + In("locked.bpl"));
  }
  const auto elapsed = std::chrono::steady_clock::now() - started;
  EXPECT_GE(elapsed, std::chrono::milliseconds(3000));
  EXPECT_LT(elapsed, std::chrono::milliseconds(5000));
  EXPECT_GE(ticks, 20);  // the pauses kept the event loop running
  EXPECT_EQ(ReadFile(In("locked.bpl")), "installed");
  EXPECT_TRUE(TUpdaterTransaction::GetInstance().ChangesList().empty());
  EXPECT_NE(Log().find("try 3"), std::string::npos) << Log();
}

// A stale ".~del" is overwritten by the current file. PrepareReplace on a missing file records
// nothing, so only one change is listed.
TEST_F(TransactionTest, AStaleMovedAsideFileIsReplacedByTheNextUpdate) {
  FDir.WriteFile("a.bpl", "current");
  FDir.WriteFile("a.bpl.~del", "stale");
  TUpdaterTransaction::GlobalInitInstance();
  PrepareReplace(In("a.bpl"));
  EXPECT_EQ(ReadFile(In("a.bpl.~del")), "current");
  PrepareReplace(In("missing.bpl"));  // nothing to move aside
  EXPECT_EQ(TUpdaterTransaction::GetInstance().ChangesList().size(), 1u);
}

// The commit runs as an ordinary user in a shared folder (sticky, like
// /tmp): the old file belongs to another user, so its moved-aside copy
// cannot be deleted. The update still counts as done; the next run cleans.
TEST_F(TransactionTest, AMovedAsideFileThatCannotBeDeletedIsLeftForTheNextRun) {
  // Only root can create a file that the later unprivileged user does not own.
  if (::geteuid() != 0) GTEST_SKIP() << "a file of another user can only be made as root";
  // The sticky bit lets the unprivileged user create files in the folder but not delete root's
  // moved-aside file.
  fs::permissions(FDir.Path(), fs::perms::all | fs::perms::sticky_bit);
  // The unprivileged run must still be able to write the log.
  fs::permissions(LogPath, fs::perms::all);
  FDir.WriteFile("a.bpl", "old, another user's");
  TUpdaterTransaction::GlobalInitInstance();
  Stage("a.bpl", "new");
  // The staged copy is handed to the unprivileged user so the commit can move it into place.
  kstest::GiveToUnprivileged(In("a.bpl.~new"));
  const std::string result = kstest::RunUnprivileged([] {
    TUpdaterTransaction::GlobalCommitChanges();
    return std::string("committed");
  });
  EXPECT_EQ(result, "committed");
  EXPECT_EQ(ReadFile(In("a.bpl")), "new");
  EXPECT_EQ(ReadFile(In("a.bpl.~del")), "old, another user's");
  EXPECT_NE(Log().find("left for the next update"), std::string::npos) << Log();
  // A fresh instance, now running as root again, cleans up: a.bpl exists, so its ".~del" is
  // removed.
  TUpdaterTransaction::GlobalInitInstance();
  TUpdaterTransaction::CleanMovedAside(FDir.Str());
  EXPECT_FALSE(fs::exists(In("a.bpl.~del")));
  EXPECT_EQ(ReadFile(In("a.bpl")), "new");
}

// Cleaning walks subfolders. A ".~del" is removed only when the file it was moved aside from
// exists; otherwise it is kept as the only copy.
TEST_F(TransactionTest, CleaningKeepsAMovedAsideFileThatIsTheOnlyCopy) {
  FDir.WriteFile("sub/kept.bpl.~del", "the only copy");
  FDir.WriteFile("sub/done.bpl.~del", "garbage");
  FDir.WriteFile("sub/done.bpl", "in place");
  TUpdaterTransaction::CleanMovedAside(FDir.Str());
  EXPECT_TRUE(fs::exists(In("sub/kept.bpl.~del")));
  EXPECT_FALSE(fs::exists(In("sub/done.bpl.~del")));
}

// An ordinary user's commit in a folder it may not change fails and the
// rollback brings back what was placed before.
TEST_F(TransactionTest, ACommitInAReadOnlyFolderFailsAndIsRolledBack) {
  // The top folder is writable only by its owner. The two subfolders are handed to the
  // unprivileged user, who does all the work inside the callback.
  fs::permissions(FDir.Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(LogPath, fs::perms::all);
  for (const char* folder : {"a_open", "b_closed"}) {
    fs::create_directories(FDir.Path() / folder);
    kstest::GiveToUnprivileged(FDir.Path() / folder);
  }
  const std::string result = kstest::RunUnprivileged([this] {
    FDir.WriteFile("a_open/a.bpl", "old a");
    FDir.WriteFile("b_closed/z.bpl.~new", "new z");
    TUpdaterTransaction::GlobalInitInstance();
    Stage("a_open/a.bpl", "new a");
    TUpdaterTransaction::GlobalAddChange(In("b_closed/z.bpl.~new"), actCopy);
    // b_closed is made read-only after recording the change, so placing z.bpl there fails during
    // the commit.
    fs::permissions(FDir.Path() / "b_closed", fs::perms::owner_read | fs::perms::owner_exec);
    try {
      TUpdaterTransaction::GlobalCommitChanges();
      return std::string("committed");
    } catch (const ENError& e) {
      TUpdaterTransaction::GlobalRollbackChanges();
      return e.Msg() + "|" + ReadFile(In("a_open/a.bpl")) + "|" + ReadFile(In("a_open/a.bpl.~new"));
    }
  });
  // The result joins the error text, the restored a.bpl and the kept staged copy with '|'.
  EXPECT_EQ(result, "Не удалось скопировать файл: " + In("b_closed/z.bpl") + "|old a|new a");
  EXPECT_FALSE(fs::exists(In("b_closed/z.bpl")));
}

// A read-only file (0444) is still deleted. Deleting it again raises EOSError rather than
// returning false.
TEST_F(TransactionTest, ForceDeleteFileClearsReadOnlyAndRaisesForAMissingFile) {
  FDir.WriteFile("ro.bpl", "x");
  ::chmod(In("ro.bpl").c_str(), 0444);
  EXPECT_TRUE(TUpdaterTransaction::ForceDeleteFile(In("ro.bpl")));
  EXPECT_FALSE(fs::exists(In("ro.bpl")));
  EXPECT_THROW(TUpdaterTransaction::ForceDeleteFile(In("ro.bpl")), EOSError);
}

// A backslash name resolves each part against the case already used on disk. An unknown file keeps
// its given spelling inside the existing folder.
TEST_F(TransactionTest, ClientFileNamesFollowTheSpellingOnDisk) {
  FDir.WriteFile("Sub/Mod.BPL", "x");
  FDir.WriteFile("Twice/a.ini", "1");
  FDir.WriteFile("Twice/A.INI", "2");
  EXPECT_EQ(ResolveClientFileName(FDir.Str(), "SUB\\mod.bpl"), In("Sub/Mod.BPL"));
  EXPECT_EQ(ResolveClientFileName(FDir.Str(), "sub\\New.bpl"), In("Sub/New.bpl"));
  // An exact match wins over case-only matches.
  EXPECT_EQ(ResolveClientFileName(FDir.Str(), "Twice\\a.ini"), In("Twice/a.ini"));  // the exact name first
  // When several files differ only in case and none matches exactly, an ENError names the
  // requested file.
  try {
    ResolveClientFileName(FDir.Str(), "twice\\a.Ini");
    FAIL() << "an ambiguous name was accepted";
  } catch (const ENError& e) {
    EXPECT_NE(e.Msg().find("a.Ini"), std::string::npos) << e.Msg();
    EXPECT_NE(e.Msg().find("регистром"), std::string::npos) << e.Msg();
  }
  // A name climbing out of the client folder with ".." raises.
  EXPECT_THROW(ResolveClientFileName(FDir.Str(), "..\\evil.bpl"), Exception);
}

}  // namespace
