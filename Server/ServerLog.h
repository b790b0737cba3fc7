#pragma once
// The server's log: one line per event with the local date and time, to the
// log file and (unless quiet) to standard error. Safe from any thread.
#include <string>

void OpenServerLog(const std::string& AFileName, bool AQuiet);
void ServerLog(const std::string& AText);
