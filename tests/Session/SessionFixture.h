#pragma once
// Fixtures of the session tests: an isolated per-user environment with the
// kernel modules started (NServer among them), settings objects pointing at
// a reference server; the recording transport is the shared one.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "RecordingTransport.h"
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

using kstest::TRecordingTransport;

// The root attribute of a task text sent to the transport.
std::string TaskAttr(const std::string& ATask, const std::string& AName);

}  // namespace sessiontest
