/*
 * Tests the process and application helpers. StartProgram must pass every argument unchanged.
 * WaitForProcess and ProcessExists must treat a finished process as ended whether it was reaped or
 * not, and must treat pid 0 as ended too. A missing program must raise EOSError. The application
 * title, the real-display check and ProcessMessages are tested as well.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <optional>

#include "Application.h"
#include "Process.h"
#include "TempDir.h"

TEST(Process, StartProgramCarriesEveryArgumentThroughUnchanged) {
  kstest::TempDir dir;
  std::string out = (dir.Path() / "args.txt").string();
  // The sh script prints each argument after $0 followed by '|' into the file named by $0, which
  // is out. The spaces, the quote, the empty string and the unexpanded $HOME therefore show
  // whether any argument was split, changed or dropped.
  std::vector<std::string> args = {"-c", "printf '%s|' \"$@\" > \"$0\"", out, "a b", "c\"d", "", "/PREFIX:x y", "$HOME"};
  int64_t pid = StartProgram("/bin/sh", args);
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(WaitForProcess(pid, 10000));
  EXPECT_EQ(kstest::ReadFile(out), "a b|c\"d||/PREFIX:x y|$HOME|");
}

TEST(Process, WaitTimesOutWhileTheProcessRunsAndReportsItsEnd) {
  int64_t pid = StartProgram("/bin/sleep", {"0.5"});
  EXPECT_TRUE(ProcessExists(pid));
  // 50 ms is far shorter than a 0.5 s sleep, so the wait must time out and report false while the
  // process still runs.
  EXPECT_FALSE(WaitForProcess(pid, 50));
  EXPECT_TRUE(WaitForProcess(pid, 10000));
  EXPECT_FALSE(ProcessExists(pid));
}

TEST(Process, AProcessThatIsGoneCountsAsEnded) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(0);
  // The child is reaped here, so its pid names no process by the time WaitForProcess looks.
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  EXPECT_TRUE(WaitForProcess(child, 100));
  EXPECT_FALSE(ProcessExists(child));
  // Pid 0 counts as ended.
  EXPECT_TRUE(WaitForProcess(0, 100));
}

TEST(Process, AnEndedChildNotYetReapedCountsAsEnded) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(0);
  // The child has exited but not been waited for, so it is a zombie; it must already count as
  // ended, and the waitpid afterwards only clears it.
  EXPECT_TRUE(WaitForProcess(child, 5000));
  EXPECT_FALSE(ProcessExists(child));
  waitpid(child, nullptr, 0);
}

TEST(Process, MissingProgramRaises) {
  EXPECT_THROW(StartProgram("/no/such/program", {}), EOSError);
  EXPECT_EQ(CurrentProcessId(), getpid());
}

TEST(Application, TitleDefaultsToTheProgramNameAndCanBeSet) {
  // The default title is the test executable's name.
  EXPECT_EQ(ApplicationTitle(), "platform_process_test");
  SetApplicationTitle("Ядро 2.40.0.135");
  EXPECT_EQ(ApplicationTitle(), "Ядро 2.40.0.135");
}

TEST(Application, RealDisplayNeedsARealPlatformAndADisplay) {
  struct Case {
    const char* platform;
    const char* display;
    const char* wayland;
    bool real;
  } cases[] = {
      {"offscreen", ":0", nullptr, false}, {"minimal", ":0", "wayland-0", false}, {"xcb", ":0", nullptr, true},
      {"", nullptr, "wayland-0", true},     {"xcb", nullptr, nullptr, false},      {"xcb", "", nullptr, false},
  };
  const char* names[] = {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"};
  std::vector<std::optional<std::string>> saved;
  // Each variable's earlier value, or its absence, is saved so the loop can change the variables
  // freely and the last line can restore them.
  for (const char* name : names) saved.push_back(getenv(name) ? std::optional<std::string>(getenv(name)) : std::nullopt);
  auto put = [](const char* name, const char* value) { value ? setenv(name, value, 1) : unsetenv(name); };
  for (const Case& c : cases) {
    put("QT_QPA_PLATFORM", c.platform);
    put("DISPLAY", c.display);
    put("WAYLAND_DISPLAY", c.wayland);
    // Per the cases, a real display needs a platform other than offscreen or minimal (an empty one
    // counts) and a non-empty DISPLAY or WAYLAND_DISPLAY.
    EXPECT_EQ(HasRealDisplay(), c.real) << c.platform << " " << (c.display ? c.display : "-");
  }
  for (size_t i = 0; i < saved.size(); ++i) put(names[i], saved[i] ? saved[i]->c_str() : nullptr);
}

TEST(Application, ProcessMessagesRunsPostedEvents) {
  bool ran = false;
  // A queued call runs only when the event loop processes events, so ran becoming true proves that
  // ProcessMessages dispatched it.
  QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { ran = true; }, Qt::QueuedConnection);
  ProcessMessages();
  EXPECT_TRUE(ran);
}
