#pragma once
// A client installation made from the build, as a user's client folder holds
// it: the shell, the updater, the bridge, the shared libraries, the client
// libraries ("*.ocx"), the themes and the help folder, file times kept (so a
// release made the same way is in line with it). Programs started from it
// are found again by their file, to signal the ones a test did not start itself.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kstest {

// Copies the client's files from the build's program folder into AFolder.
void CopyClientFiles(const std::filesystem::path& AFolder);

// What the login window remembers from an earlier login of the shell whose
// registry root is ARegistryRoot ("\\Software\\Ormit\\KELDA2\\2.6\\"): the
// user, the budget and the year, so that /USER and /PASSWORD log in to that
// budget without asking.
void RememberLogin(const std::string& ARegistryRoot, const std::string& AUser, int64_t ABudgetID,
                   const std::string& AFinYear);

// The running processes whose program is AProgram.
std::vector<pid_t> ProcessesOf(const std::filesystem::path& AProgram);

// Polls ARead until its text contains AText (true) or AMilliseconds pass (false).
bool WaitForText(const std::function<std::string()>& ARead, const std::string& AText, int AMilliseconds);

// How often AText occurs in AIn.
size_t CountOf(const std::string& AIn, const std::string& AText);

}  // namespace kstest
