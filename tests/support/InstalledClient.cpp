/*
 * Builds a client folder from the build's program folder and helps tests drive the installed
 * client. CopyClientFiles selects top-level files by name, copies the themes and Help trees, and
 * keeps each file's modification time. RememberLogin writes the login values into the registry.
 * ProcessesOf finds running processes through their /proc exe links. WaitForText and CountOf
 * inspect text such as a log.
 */
#include "InstalledClient.h"

#include <QThread>
#include <chrono>
#include <stdexcept>

#include "Registry.h"

namespace fs = std::filesystem;

namespace kstest {

namespace {

// A file belongs to the client if it has one of three exact names, ends in ".ocx", or starts with
// "lib" and contains ".so" anywhere, so a versioned "libx.so.1" also matches.
bool IsClientFile(const fs::path& AFile) {
  const std::string name = AFile.filename().string();
  const std::string ext = AFile.extension().string();
  return name == "Torvane.exe" || name == "updater.exe" || name == "durnex.dll" || ext == ".ocx" ||
         (name.rfind("lib", 0) == 0 && name.find(".so") != std::string::npos);
}

// The copy overwrites any earlier one, then takes the source's write time, so a copy never looks
// newer than the build's file.
void CopyKeepingTime(const fs::path& AFrom, const fs::path& ATo) {
  fs::copy_file(AFrom, ATo, fs::copy_options::overwrite_existing);
  fs::last_write_time(ATo, fs::last_write_time(AFrom));
}

}  // namespace

void CopyClientFiles(const fs::path& AFolder) {
  const fs::path bin = KS_BIN_DIR;
  fs::create_directories(AFolder);
  for (const auto& entry : fs::directory_iterator(bin))
    if (entry.is_regular_file() && IsClientFile(entry.path()))
      CopyKeepingTime(entry.path(), AFolder / entry.path().filename());
  // Only these two trees are copied, and a missing one is skipped. Paths relative to bin keep the
  // tree's own name in the target, e.g. bin/themes/a/b.css becomes AFolder/themes/a/b.css.
  for (const char* folder : {"themes", "Help"}) {
    if (!fs::is_directory(bin / folder)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(bin / folder)) {
      const fs::path target = AFolder / fs::relative(entry.path(), bin);
      // Directories are created only as parents of files they hold, so empty directories are not
      // copied.
      if (!entry.is_regular_file()) continue;
      fs::create_directories(target.parent_path());
      CopyKeepingTime(entry.path(), target);
    }
  }
}

void RememberLogin(const std::string& ARegistryRoot, const std::string& AUser, int64_t ABudgetID,
                   const std::string& AFinYear) {
  TRegistry reg;
  // The true argument lets the key be created when it does not exist yet.
  if (!reg.OpenKey(ARegistryRoot, true)) throw std::runtime_error("cannot create " + ARegistryRoot);
  reg.WriteString("UserName", AUser);
  reg.WriteString("BudgetID", std::to_string(ABudgetID));
  reg.WriteString("FinYear", AFinYear);
  reg.WriteString("LogonType", "0");
}

std::vector<pid_t> ProcessesOf(const fs::path& AProgram) {
  std::vector<pid_t> found;
  std::error_code ec;
  const fs::path wanted = fs::weakly_canonical(AProgram, ec);
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    // Only purely numeric entries in /proc are processes; others like "self" are skipped.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code linkError;
    const fs::path exe = fs::read_symlink(entry.path() / "exe", linkError);
    // Processes whose exe link cannot be read, such as those of other users, are skipped silently.
    if (!linkError && exe == wanted) found.push_back(static_cast<pid_t>(std::stol(name)));
  }
  return found;
}

bool WaitForText(const std::function<std::string()>& ARead, const std::string& AText, int AMilliseconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(AMilliseconds);
  for (;;) {
    // The text is read before the deadline is checked, so even 0 ms gives one read; reads are 20
    // ms apart.
    if (ARead().find(AText) != std::string::npos) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    QThread::msleep(20);
  }
}

size_t CountOf(const std::string& AIn, const std::string& AText) {
  size_t count = 0;
  // Matches do not overlap because the search resumes after each one: "aaaa" holds "aa" twice. An
  // empty AText counts 0.
  for (size_t at = AIn.find(AText); !AText.empty() && at != std::string::npos; at = AIn.find(AText, at + AText.size()))
    ++count;
  return count;
}

}  // namespace kstest
