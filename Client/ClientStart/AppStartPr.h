#pragma once
// The shell's checks before its main window opens: is the client version
// accepted by the server, and does the installation need an update, which
// hands the installation over to the updater.

// True when the shell may go on. A failing request reaches the caller.
bool CheckClientVersion();

class TAppStartPr {
public:
  // True when the shell must end now: the updater was started, or the user
  // chose to stop. A hand-over that fails is reported and the shell goes on.
  static bool RunUpdate();
};
