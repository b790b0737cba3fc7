#pragma once
// Fixtures of the result and job-handler tests: a session whose transport
// records every task it carries (around the real HTTP transport to the
// reference server, or alone with scripted failures and answers).
#include <memory>
#include <string>
#include <vector>

#include "NServer.h"
#include "RefServer.h"
#include "TempDir.h"
#include "RecordingInteraction.h"
#include "RecordingTransport.h"

namespace kstest {

// Expects exactly two dialogs: the warning text, then the hints text.
void ExpectWarningThenHints(const TRecordingInteraction& ARecorder, const std::string& AWarnings,
                            const std::string& AHints);

// A TNServer installed as NServer whose transport is a recording one.
class TTestSession {
public:
  // Over a recording transport without a server (scripted answers).
  TTestSession();
  // Over the real HTTP transport to AServer.
  explicit TTestSession(const RefServer& AServer);
  ~TTestSession();

  TNServer& Server() { return FServer; }
  TRecordingTransport& Transport() { return *FTransport; }

private:
  TNServer FServer;
  TNServerScope FScope;
  std::shared_ptr<TRecordingTransport> FTransport;
};

// The files of a folder (names only).
std::vector<std::string> FilesIn(const std::string& AFolder);
// The bytes the reference server generates for a demo packet of ASize bytes.
std::string DemoPacketBytes(size_t ASize);

}  // namespace kstest
