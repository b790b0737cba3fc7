/*
 * Tests a named mutex that works across processes. A forked child takes the mutex with CreateOwned
 * and reports the result through a pipe; the parent then sees the mutex as existing and cannot
 * take it until the child is killed and reaped. Other cases check four things. A second object in
 * the same process cannot take a held name, and Release frees it. Similar or very long Cyrillic
 * names map to separate lock paths under the isolated runtime folder. A program started while the
 * mutex is held does not keep it. An unusable runtime folder raises EOSError.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "NamedMutex.h"
#include "Process.h"
#include "TempDir.h"

namespace {

// Shared by the tests that hold a guard across processes; the name holds spaces, a colon and a
// backslash, all of which the lock-path mapping has to accept.
const std::string GuardName = "Ormit Soft Mutex: KELDA2_pre\\fix";

// A forked process that holds the mutex until it is killed.
pid_t StartHolder(const std::string& name) {
  // The pipe carries one byte from child to parent: '1' if the child got the mutex, '0' if not. So
  // the parent returns only after the child has tried.
  int ready[2];
  if (pipe(ready) != 0) return -1;
  pid_t child = fork();
  if (child == 0) {
    close(ready[0]);
    TNamedMutex mutex(name);
    char ok = mutex.CreateOwned() ? '1' : '0';
    if (write(ready[1], &ok, 1) != 1) _exit(2);
    // The child never returns into the test. It sleeps in pause until a signal ends it, so the
    // lock lives exactly as long as the process.
    for (;;) pause();
  }
  close(ready[1]);
  char ok = 0;
  // If the child dies before writing, the read sees end of file and returns 0 bytes, which counts
  // as failure and gives -1.
  bool got = read(ready[0], &ok, 1) == 1 && ok == '1';
  close(ready[0]);
  return got ? child : -1;
}

// SIGKILL cannot be caught, so the holder gets no chance to release the mutex itself.
void KillAndReap(pid_t pid) {
  // Reaping removes the zombie, so the child no longer exists when the test next asks about the
  // mutex.
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

}  // namespace

TEST(NamedMutex, HeldByAnotherProcessUntilItDies) {
  kstest::IsolatedEnvironment env;
  EXPECT_FALSE(NamedMutexExists(GuardName));
  pid_t holder = StartHolder(GuardName);
  ASSERT_GT(holder, 0);
  EXPECT_TRUE(NamedMutexExists(GuardName));
  TNamedMutex mine(GuardName);
  // Taking fails while the child holds the mutex, and a failed CreateOwned leaves Owned false.
  EXPECT_FALSE(mine.CreateOwned());
  EXPECT_FALSE(mine.Owned());
  KillAndReap(holder);
  // The holder died without any release call, yet the mutex is gone, so a crashed holder does not
  // block later takers.
  EXPECT_FALSE(NamedMutexExists(GuardName));
  EXPECT_TRUE(mine.CreateOwned());
  EXPECT_TRUE(NamedMutexExists(GuardName));
}

TEST(NamedMutex, TestingDoesNotTakeAndReleaseFreesIt) {
  kstest::IsolatedEnvironment env;
  const std::string name = "Ormit Soft Mutex: updater";
  TNamedMutex first(name);
  EXPECT_FALSE(NamedMutexExists(name));
  ASSERT_TRUE(first.CreateOwned());
  EXPECT_TRUE(first.CreateOwned());  // already ours
  TNamedMutex second(name);
  EXPECT_FALSE(second.CreateOwned());  // another holder in the same process counts too
  EXPECT_TRUE(NamedMutexExists(name));
  first.Release();
  EXPECT_FALSE(NamedMutexExists(name));
  EXPECT_TRUE(second.CreateOwned());
}

TEST(NamedMutex, DistinctNamesAreDistinctMutexes) {
  kstest::IsolatedEnvironment env;
  TNamedMutex a("Ormit Soft Mutex: KELDA2_a/b");
  TNamedMutex b("Ormit Soft Mutex: KELDA2_a_b");
  ASSERT_TRUE(a.CreateOwned());
  EXPECT_TRUE(b.CreateOwned());
  EXPECT_NE(NamedMutexLockPath(a.Name()), NamedMutexLockPath(b.Name()));
  EXPECT_EQ(NamedMutexLockPath(a.Name()).rfind(env.Root().string() + "/runtime/", 0), 0u);
}

TEST(NamedMutex, NamesLongerThanAFileNameStillWork) {
  kstest::IsolatedEnvironment env;
  const std::string prefix = "Ormit Soft Mutex: KELDA2_" + std::string(60, 'x');
  TNamedMutex a(prefix + "Бухгалтерия областного бюджета 1");
  TNamedMutex b(prefix + "Бухгалтерия областного бюджета 2");
  ASSERT_TRUE(a.CreateOwned());
  EXPECT_TRUE(NamedMutexExists(a.Name()));
  EXPECT_FALSE(NamedMutexExists(b.Name()));
  EXPECT_TRUE(b.CreateOwned());
}

TEST(NamedMutex, StartedProgramDoesNotInheritTheLock) {
  kstest::IsolatedEnvironment env;
  TNamedMutex guard(GuardName);
  ASSERT_TRUE(guard.CreateOwned());
  int64_t sleeper = StartProgram("/bin/sleep", {"30"});
  guard.Release();
  EXPECT_FALSE(NamedMutexExists(GuardName));
  kill(static_cast<pid_t>(sleeper), SIGKILL);
  EXPECT_TRUE(WaitForProcess(sleeper, 5000));
}

TEST(NamedMutex, MissingRuntimeFolderIsAnOSError) {
  kstest::IsolatedEnvironment env;
  std::string blocked = (env.Root() / "file-not-folder").string();
  FILE* f = fopen(blocked.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fclose(f);
  setenv("XDG_RUNTIME_DIR", (blocked + "/sub").c_str(), 1);
  TNamedMutex mutex("x");
  EXPECT_THROW(mutex.CreateOwned(), EOSError);
  EXPECT_FALSE(NamedMutexExists("x"));
}
