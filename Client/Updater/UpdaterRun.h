#pragma once
// The updater's update run: waiting for the shell that handed over, the
// update from the source the update rule chooses, and the restart of the
// shell with "/AFTERUPDATE".

// One update run; AShowDone ends it with the "done" message. In update mode
// (/UPDATEMODE) a failure is shown, the shell is started again and nothing
// is raised; in settings mode the failure is raised again to the caller.
void ExecuteUpdate(bool AShowDone);

// Waits (at most about 100 s, with a small window) for the process named by
// /ROOTPROCESS; raises Exception "Не дождались завершения родительского
// процесса" when it does not end.
void WaitForParentProcess();

// Waits briefly while a shell of this installation instance still runs, lets
// go of the updater guard (a shell that sees an updater running ends at once)
// and starts the shell with its own switches and "/AFTERUPDATE". Once per run.
void RestartClient();
bool ClientRestarted();

// A failure of this run: the program then ends with a non-zero status in
// update mode.
void MarkUpdaterRunFailed();
bool UpdaterRunFailed();
