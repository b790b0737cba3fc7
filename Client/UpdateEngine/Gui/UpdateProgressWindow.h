#pragma once
// The progress window (TProgForm) as the update engines' progress display.

// From now on, an update run while ShowUpdateProgress is true shows TProgForm.
void UseProgFormForUpdates();
