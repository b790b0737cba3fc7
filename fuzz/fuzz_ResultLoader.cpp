// Loading result texts: warnings, hints and inline data packets out of
// arbitrary XML. The loader may raise its own errors; it must not crash or
// leave a packet file behind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "ExecXMLResult.h"

namespace {

// Packet files go to the per-user data folder; a private one makes a leftover noticed.
void UsePrivateDataFolder() {
  static bool done = false;
  if (done) return;
  const std::string folder = (std::filesystem::temp_directory_path() / "ks_fuzz_results").string();
  std::filesystem::create_directories(folder);
  setenv("XDG_DATA_HOME", folder.c_str(), 1);
  done = true;
}

bool HasLeftovers() {
  std::error_code missing;
  return !std::filesystem::is_empty(TExecXMLResult::PacketFolder(), missing) && !missing;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  UsePrivateDataFolder();
  const std::string text(reinterpret_cast<const char*>(data), size);
  // By-transfer packets would ask a server; only inline content is read here.
  if (text.find("by_file_transfer_id") != std::string::npos) return 0;
  try {
    TExecXMLResult result;
    result.Load(text, false);
    (void)result.getResultText();
    std::vector<std::string> idents;
    (void)result.getFiles("a", 0, idents);
  } catch (const Exception&) {
  }
  if (HasLeftovers()) std::abort();
  return 0;
}
