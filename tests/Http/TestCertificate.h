#pragma once
// A self-signed certificate for 127.0.0.1 (also its own authority) and its
// key, written as PEM files, for https tests on loopback.
#include <filesystem>

namespace httptest {

struct TTestCertificate {
  std::filesystem::path CertFile;
  std::filesystem::path KeyFile;
};

// AExpired: its validity ended a day ago.
TTestCertificate WriteTestCertificate(const std::filesystem::path& AFolder, bool AExpired = false);

}  // namespace httptest
