/*
 * Supplies the result tests with a check that the warning dialog comes before the hints dialog, a
 * server session over a recording transport, a folder listing and the expected demo packet bytes.
 */
#include "ResultsFixture.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "HTTPIntf.h"
#include "IniFile.h"
#include "NError.h"

namespace kstest {

void ExpectWarningThenHints(const TRecordingInteraction& ARecorder, const std::string& AWarnings,
                            const std::string& AHints) {
  const auto& shown = ARecorder.Dialogs;
  // The ASSERT stops the helper when the count differs, so the indexing below never reads past the
  // vector.
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].Type, TMsgDlgType::mtWarning);
  EXPECT_EQ(shown[0].Message, AWarnings);
  EXPECT_EQ(shown[1].Type, TMsgDlgType::mtInformation);
  EXPECT_EQ(shown[1].Message, AHints);
}

// Members are built in declaration order (FServer, FScope, FTransport), so the transport already
// exists when Init hands it to the server.
TTestSession::TTestSession() : FScope(&FServer), FTransport(std::make_shared<TRecordingTransport>()) {
  FServer.Init(FTransport);
}

TTestSession::TTestSession(const RefServer& AServer) : FScope(&FServer) {
  TMemIniFile ini;
  // The reference server's URL reaches the HTTP connection only through this in-memory [HTTP]
  // section.
  ini.SetText("[HTTP]\nURL=" + AServer.URL() + "\n");
  FTransport = std::make_shared<TRecordingTransport>(std::make_shared<TfxHTTPConnection>(&ini));
  FServer.Init(FTransport);
}

// Done runs before the members are destroyed, so the server stops while its scope and transport
// still exist.
TTestSession::~TTestSession() { FServer.Done(); }

std::vector<std::string> FilesIn(const std::string& AFolder) {
  std::vector<std::string> names;
  // A missing or unreadable folder yields an empty list instead of throwing.
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(AFolder, ignored))
    names.push_back(entry.path().filename().string());
  return names;
}

std::string DemoPacketBytes(size_t ASize) {
  std::string bytes(ASize, '\0');
  // Byte i is i modulo 251. For example, byte 250 is 250 and byte 251 is 0 again.
  for (size_t i = 0; i < ASize; ++i) bytes[i] = static_cast<char>(i % 251);
  return bytes;
}

}  // namespace kstest
