#pragma once
// Process-wide application services: the message pump, the title that
// message boxes use as caption, whether real windows can be shown, how freed
// memory is kept.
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

// For programs that handle a stream of answers of a few hundred kilobytes
// (file parts of an update): freed blocks up to a megabyte, and up to 16 MB
// of free memory in all, are kept for the next answer instead of going back
// to the system, which would fault fresh pages in again for every answer.
// The peak memory stays what the work needs.
KS_EXPORT void KeepFreedMemoryForReuse();
