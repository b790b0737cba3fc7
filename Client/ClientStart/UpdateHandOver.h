#pragma once
// The hand-over between the shell and the updater: the command lines each
// gives the other. The switches that only a hand-over carries are replaced on
// every hand-over, so a shell restarted after an update that hands over again
// passes one /ROOTPROCESS, its own, and never a stale one.
#include <string>
#include <vector>

inline constexpr const char* SUpdaterFileName = "updater.exe";

// AParams without /UPDATEMODE, /ROOTPROCESS, /UPDATESHAREPATH and /AFTERUPDATE
// (with or without a value, any letter case).
std::vector<std::string> WithoutHandOverSwitches(const std::vector<std::string>& AParams);

// The updater's arguments: the shell's own parameters, then "/ROOTPROCESS:"
// + this process's id, "/UPDATEMODE" unless AInteractive, and AEngineParams
// (one argument) when not empty.
std::vector<std::string> UpdaterArguments(const std::vector<std::string>& AShellParams, bool AInteractive,
                                          const std::string& AEngineParams);

// Starts the updater of the client folder with UpdaterArguments of this
// program's parameters; raises EOSError (or ENError for a missing updater)
// when it cannot be started, so the caller can say so.
void StartUpdaterProcess(bool AInteractive, const std::string& AEngineParams);

// The shell's arguments after an update: its own parameters, then "/AFTERUPDATE".
std::vector<std::string> ShellRestartArguments(const std::vector<std::string>& AParams);
