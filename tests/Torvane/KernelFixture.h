#pragma once
// A kernel over a naming table written as rows, with the test plug-in's
// classes in the private class registry and message boxes recorded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DataStore.h"
#include "JobsFixture.h"
#include "LocalKernel.h"
#include "TempDir.h"

namespace kstest {

struct TNamingRow {
  std::string Name;
  std::string ObjType;
  std::string ClassGuid;
  std::string Params;
  std::string AccessCount;
  std::string Caption;
};

// The rows as the server's fetch delivers them ([field][row] texts).
TDataStore NamingTable(const std::vector<TNamingRow>& ARows);

class KernelTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;
  // A kernel over the rows (the fixture keeps it and closes it at the end).
  ComPtr<ILocalKernel> MakeKernel(const std::vector<TNamingRow>& ARows);
  std::vector<std::string> ShownMessages() const;

  IsolatedEnvironment Env;
  TRecordingInteraction* Interaction = nullptr;
  ComPtr<ILocalKernel> Kernel;
};

// Early-bound calls that raise the member's error as the caller's exception.
ComPtr<IClientObject> CreateModule(ILocalKernel* AKernel, const std::string& AName, const std::string& AParams = {});
ComPtr<IClientObject> ChildOf(IClientObject* AObject, const std::string& AName);
std::string CaptionOf(IClientObject* AObject);
std::string NameOf(IClientObject* AObject);
std::string ChildNamesOf(IClientObject* AObject);

}  // namespace kstest
