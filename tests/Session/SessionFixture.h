#pragma once
// Fixtures of the session tests: an isolated per-user environment with the
// kernel modules started (NServer among them), settings objects pointing at
// a reference server, and a transport that records the calls it receives.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "DurnexIntf.h"
#include "IniFile.h"
#include "NServer.h"
#include "RefServer.h"
#include "TempDir.h"

namespace sessiontest {

class KernelTest : public ::testing::Test {
protected:
  KernelTest();
  ~KernelTest() override;

private:
  kstest::IsolatedEnvironment FEnvironment;
};

// Section SERVER with ServerMode=HTTP, section HTTP with the server's URL and the library.
TMemIniFile HttpSettings(const std::string& AURL, const std::string& AHttpLib = "INDY");
// Section SERVER with ServerMode=CORBA, section CORBA with Server = AServer ("host:port;...").
TMemIniFile CorbaSettings(const std::string& AServer);

// An IDurnex that answers ProcessJob from a queue and logs every call by name.
class TRecordingTransport : public IDurnex {
public:
  std::vector<std::string> Calls;  // "Connect", "ProcessJob", ...
  std::vector<std::string> Tasks;  // the task texts of ProcessJob
  std::deque<std::string> Answers;

  std::string GetConnectionMode() override { return "TEST"; }
  void Connect(const std::string&, bool) override { Calls.push_back("Connect"); }
  void Disconnect() override { Calls.push_back("Disconnect"); }
  void SetSessionID(int64_t) override { Calls.push_back("SetSessionID"); }
  void BeforeClose() override { Calls.push_back("BeforeClose"); }
  std::string ProcessJob(const std::string& ATask, bool) override;
  int32_t StartJob(const std::string&) override { return 0; }
  int16_t CancelJob(int32_t) override { return 0; }
  TVariant GetJobStatus(int32_t) override { return {}; }
  std::string FetchJob(int32_t) override { return {}; }
  TVariant GetMetadata(const std::string&) override { return {}; }
};

// The root attribute of a task text sent to the transport.
std::string TaskAttr(const std::string& ATask, const std::string& AName);

}  // namespace sessiontest
