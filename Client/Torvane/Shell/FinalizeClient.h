#pragma once
// The shell's last steps: the cache manager's data dropped, the analytical
// reports and the process-wide kernel released, the server connection
// closed. Runs once per process, whether the start-up's end or the end of
// the user's session reaches it first; later calls do nothing.

void FinalizeClient() noexcept;
// Whether FinalizeClient has run.
bool ClientFinalized() noexcept;
