#pragma once
// The user's certificate folder of an isolated test environment, filled with
// certificates made on the spot (self-signed, valid for a span of hours around
// now, with or without their key) or with the demo's shipped files.
#include <filesystem>
#include <string>

class TCertFolder {
public:
  TCertFolder();
  const std::filesystem::path& Path() const { return FPath; }
  // CN=<ACommonName>, valid from now + AFromHours to now + AToHours.
  void AddSelfSigned(const std::string& ACommonName, int AFromHours, int AToHours, bool AWithKey = true);
  // The demo user's certificate and key and their authority.
  void CopyDemo();

private:
  std::filesystem::path FPath;
};
