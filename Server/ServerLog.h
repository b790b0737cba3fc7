#pragma once
// The server's log: one line per event with the local date and time, to the
// log file and (unless quiet) to standard error. Safe from any thread.
// The file is rotated when it grows past its limit: appserver.log becomes
// appserver.log.1 (then .2, .3; the oldest goes). With the file name "-" the
// log goes to standard error only, for a service manager to keep.
#include <cstddef>
#include <string>

void OpenServerLog(const std::string& AFileName, bool AQuiet, size_t AMaxBytes);
void ServerLog(const std::string& AText);
