#pragma once
// The updater's main sequence. The settings window itself (TPropertyForm as
// a window) joins this class with the settings-window module.

class TPropertyForm {
public:
  // The whole program run on the main thread: log folder, the updater guard
  // (a second updater ends here silently), the title, the start-up
  // preparation, the bridge copy, the settings file check, the anonymous
  // session (a failure is shown and leads to settings mode) and its close.
  // An exception that leaves it ends the program (the caller reports it, status
  // ExitError); the connection is closed and the bridge copy removed in every
  // case. Returns the program's exit status.
  static int Start();

  // Exit statuses of the program.
  static constexpr int ExitDone = 0;               // the run ended as planned, or another updater runs
  static constexpr int ExitError = 1;              // an error ended the run (reported by the caller)
  static constexpr int ExitServerUnreachable = 2;  // update mode without a session: nothing was updated
};

// The identity the updater takes before its main sequence runs.
void SetUpdaterIdentity();
