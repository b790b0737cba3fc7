#pragma once
// Process-wide application services: the message pump, the title that
// message boxes use as caption, whether real windows can be shown.
#include <string>

#include "KsExceptions.h"

// Handles pending events of the main thread's event loop.
KS_EXPORT void ProcessMessages();
// Waits this many milliseconds while the event loop keeps running (windows
// stay alive); without an application object it only sleeps.
KS_EXPORT void PauseProcessingMessages(int milliseconds);

// The application title; until set, the program's file name without extension.
KS_EXPORT std::string ApplicationTitle();
KS_EXPORT void SetApplicationTitle(const std::string& title);

// True when the GUI platform is a real one (not offscreen or minimal) and a
// display (DISPLAY or WAYLAND_DISPLAY) is set.
KS_EXPORT bool HasRealDisplay();
// Before the application object exists: without any display (no DISPLAY,
// no WAYLAND_DISPLAY) and no platform chosen, the offscreen platform is
// chosen, so a GUI program still starts and reports on the terminal.
KS_EXPORT void ChooseOffscreenWithoutDisplay();
