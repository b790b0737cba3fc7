#pragma once
// The updater's main sequence. The settings window itself (TPropertyForm as
// a window) joins this class with the settings-window module.

class TPropertyForm {
public:
  // The whole program run on the main thread: log folder, the updater guard
  // (a second updater ends here silently), the title, the start-up
  // preparation, the bridge copy, the settings file check, the anonymous
  // session (a failure is shown and leads to settings mode) and its close.
  // An exception that leaves it ends the program (the caller reports it); the
  // connection is closed and the bridge copy removed in every case.
  static void Start();
};

// The identity the updater takes before its main sequence runs.
void SetUpdaterIdentity();
