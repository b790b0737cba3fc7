#pragma once
// The platform message box over QMessageBox, with Windows flag values
// (KsMessageBoxFlags.h). Lives in ks_platform_gui.
#include <string>

#include "KsExceptions.h"
#include "KsMessageBoxFlags.h"

// Shows a modal message box: buttons from the low nibble of flags (MB_OK ...
// MB_RETRYCANCEL), the icon from 0x10..0x40, the default button from
// MB_DEFBUTTON2/3. Returns the pressed button's identifier (IDOK ... IDNO);
// closing the box with Escape returns the Cancel/No-like answer Windows gives.
KS_EXPORT int PlatformMessageBox(const std::string& text, const std::string& caption, int flags);
