#pragma once
// The start-up layer both programs link: the start-up preparation of the
// process environment, the single-instance guards, the activation of the
// running instance, the reaction to the end of the user's session, and the
// clean-up of the client data cache.
#include <functional>
#include <string>

#include "KsExceptions.h"

// Run when the user's session ends (the shell's FinalizeClient).
using TClientFinalizer = std::function<void()>;

inline constexpr const char* SUpdaterMutexName = "Ormit Soft Mutex: updater";
inline constexpr const char* SInstanceMutexPrefix = "Ormit Soft Mutex: ";
// The programs' ApplicationID values.
inline constexpr const char* SShellApplicationID = "KELDA2";
inline constexpr const char* SUpdaterApplicationID = "ClientUpdater";

// The start-up preparation: the settings file (/INI), private class
// registration (not in the updater), the instance names (/PREFIX, /CACHE,
// /REGNAME), the registry root versioned by AProgramPath's file version (with
// the previous version's tree copied), the instance guard with its activation
// listener and the session-end reaction, the application name and the help
// file. Traps nothing. Needs the Qt application object.
void InitClientStart(const std::string& AProgramPath, TClientFinalizer AFinalizer);

// Whether the settings file (IniFileName) is on disk; its name is matched
// without regard to case.
bool SettingsFileExists();

// "Ormit Soft Mutex: " + instance key (ApplicationID + "_" + InstanceName,
// every "\" made "_"); empty before InitClientStart and after the unit ends.
std::string InstanceGuardName();
// True when another instance of this installation instance runs. With
// ACreate this process takes the guard when it is free and keeps it until it
// ends. /INSTANCE on the command line: always false.
bool CheckSecondInstance(bool ACreate);
// The instance guard name a program with this ApplicationID uses for the
// current instance name.
std::string InstanceGuardNameFor(const std::string& AApplicationID);
// True while a shell of this installation instance runs (the updater waits
// for it before it starts the shell again); /INSTANCE: always false.
bool ShellInstanceRunning();
// Asks the running instance to come to the front.
void ActivateFirstInstance();
// What coming to the front means for this program (the shell sets it); runs
// on the event loop when a second start asks.
void SetActivationHandler(std::function<void()> AHandler);

// True when an updater holds its guard.
bool IsUpdaterRunning();
// The updater's own guard: true when this process took it now (no other
// updater runs); released by ReleaseUpdaterGuard or at unit end. A guard that
// cannot be created at all (no runtime folder) raises EOSError rather than
// passing for another updater.
bool TakeUpdaterGuard();
void ReleaseUpdaterGuard();

// Empties the client data cache: plain files directly inside every folder
// matching "*Cache*" in GetRootFolder() + "Cache/". Folders stay; files that
// cannot be deleted are skipped; a missing cache folder is not an error.
void ClearClientCache();

// The session end's last steps, once however often it is reached: the log
// line of its arrival, the finaliser, the "successfully quitted" line. The
// caller then ends the program with status 0.
void EndForSessionEnd();

// The application's help file set by InitClientStart; empty when none.
std::string ApplicationHelpFile();

// Unit end: the activation listener and the session-end reaction go, the
// updater guard is released, the guard name and the finaliser are cleared.
// The instance guard stays held until the process ends.
void FinalizeClientStart() noexcept;
