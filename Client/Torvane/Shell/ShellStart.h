#pragma once
// The shell's main procedure: the start-up checks, the anonymous session and
// the update check, styles, login and version check, the data caches loaded
// behind the splash window, the local kernel, the main window and its
// message loop, and the finalisation.

class TShellStart {
public:
  // Exit statuses of the program.
  static constexpr int ExitDone = 0;   // a normal end, also a second start, a hand-over or a cancelled login
  static constexpr int ExitError = 1;  // an error ended the start (it was logged and shown)

  // Runs the whole program on the main thread and returns its exit status.
  // Failures before the start-up line is logged (log folder, start-up
  // preparation, the server switches) are left to the caller, which reports
  // them as unhandled.
  static int Start();
};
