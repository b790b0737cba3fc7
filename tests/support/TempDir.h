#pragma once
// A folder under the system temporary folder, removed with everything in it.
#include <filesystem>
#include <string>
#include <vector>

namespace kstest {

class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return FPath; }
  std::string Str() const { return FPath.string(); }
  // Writes a file (creating parent folders) and returns its full path.
  std::filesystem::path WriteFile(const std::string& relative, const std::string& content) const;

private:
  std::filesystem::path FPath;
};

std::string ReadFile(const std::filesystem::path& path);

// Points every per-user folder of this process (XDG config, data, cache and
// runtime, and TMPDIR) into one temporary folder for the fixture's lifetime,
// so tests never touch the user's files and can run in parallel.
class IsolatedEnvironment {
public:
  IsolatedEnvironment();
  ~IsolatedEnvironment();
  const std::filesystem::path& Root() const { return FDir.Path(); }

private:
  TempDir FDir;
  struct Saved {
    std::string name;
    bool had;
    std::string value;
  };
  std::vector<Saved> FSaved;
};

}  // namespace kstest
