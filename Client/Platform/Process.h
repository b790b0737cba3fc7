#pragma once
// Starting programs and waiting for processes.
#include <cstdint>
#include <string>
#include <vector>

#include "KsExceptions.h"

// Starts a program detached from this one, the arguments passed as they are
// (never joined into one command line). Returns the new process id; a start
// that fails raises EOSError.
KS_EXPORT int64_t StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                               const std::string& workingDirectory = {});

// Waits up to timeoutMs (negative: without limit) for the process to end.
// True when it has ended; a process that does not exist counts as ended.
KS_EXPORT bool WaitForProcess(int64_t pid, int timeoutMs);

// Whether a process with this id is running now (a zombie counts as ended).
KS_EXPORT bool ProcessExists(int64_t pid);

KS_EXPORT int64_t CurrentProcessId();
