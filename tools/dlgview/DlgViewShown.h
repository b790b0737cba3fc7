#pragma once
// What dlgview does to the modal window once it is shown: unfold the details
// (--expand), save it and close it (--screenshot); each works without the other.
#include "DlgViewOptions.h"

// Watches for the next modal window; does nothing when neither is asked for.
void ActOnShownDialog(const TDlgViewOptions& options);
