#pragma once
// Runs a piece of a test as an ordinary user. Permission checks (a
// read-only folder, a file owned by someone else) do not apply to root, and
// the suite may run as root: then the piece runs in a child process that
// has dropped to the user "nobody"; otherwise it runs in a child as is.
#include <filesystem>
#include <functional>
#include <string>

namespace kstest {

// The body's text comes back to the caller; an exception that leaves the
// body comes back as "exception: " + its text.
std::string RunUnprivileged(const std::function<std::string()>& body);
// Makes a file or folder belong to the user RunUnprivileged runs as.
void GiveToUnprivileged(const std::filesystem::path& path);

}  // namespace kstest
