/*
 * Creates a uniquely named folder under the system temporary folder and removes it with its
 * contents on destruction. WriteFile and ReadFile move whole files in binary mode, and
 * IsolatedEnvironment builds on a TempDir: it points each per-user environment variable at its own
 * subfolder and restores the previous values when it goes away.
 */
#include "TempDir.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kstest {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kstest-XXXXXX").string();
  // mkdtemp replaces the trailing XXXXXX in place, so the buffer must be writable and FPath takes
  // the rewritten name.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  FPath = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(FPath, ec);
}

std::filesystem::path TempDir::WriteFile(const std::string& relative, const std::string& content) const {
  auto path = FPath / relative;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << content;
  return path;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

IsolatedEnvironment::IsolatedEnvironment() {
  const std::pair<const char*, const char*> dirs[] = {
      {"XDG_CONFIG_HOME", "config"}, {"XDG_DATA_HOME", "data"}, {"XDG_CACHE_HOME", "cache"},
      {"XDG_RUNTIME_DIR", "runtime"}, {"TMPDIR", "tmp"}};
  for (auto [name, sub] : dirs) {
    const char* old = std::getenv(name);
    // Whether the variable existed is kept apart from its text, so an unset variable is unset
    // again rather than set to an empty string.
    FSaved.push_back({name, old != nullptr, old ? old : ""});
    auto path = FDir.Path() / sub;
    std::filesystem::create_directories(path);
    // owner_all leaves the folder open to this user only.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    setenv(name, path.c_str(), 1);
  }
}

IsolatedEnvironment::~IsolatedEnvironment() {
  for (auto& s : FSaved) {
    if (s.had) setenv(s.name.c_str(), s.value.c_str(), 1);
    else unsetenv(s.name.c_str());
  }
}

}  // namespace kstest
