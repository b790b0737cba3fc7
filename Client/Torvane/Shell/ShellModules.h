#pragma once
// The start and end of the shell's process-wide units, in a fixed order,
// around its main procedure: the kernel library's modules, the shell's
// identity, the way it talks to the user and handles errors, the re-login
// hook, the edit-field style hooks and the help viewer; at the end the data
// modules, the start support and the kernel library's modules go.

#include "KsExceptions.h"

// The shell's application-wide exception handling: the main window's
// HandleException where windows can be seen; on an offscreen platform, where
// no one could close its dialog, the same message on standard error.
void ShowShellException(const Exception& E);

class TShellModules {
public:
  // Needs the Qt application object and the parsed parameters. A unit that
  // fails to start ends the ones already started and the error propagates.
  TShellModules();
  ~TShellModules();
  TShellModules(const TShellModules&) = delete;
  TShellModules& operator=(const TShellModules&) = delete;
};
