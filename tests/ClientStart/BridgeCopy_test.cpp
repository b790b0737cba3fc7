/*
 * Checks TBridgeCopy, which copies the client folder's bridge library into the user cache folder
 * under a fixed name and removes that copy when the object goes. Each test runs in an isolated
 * environment with its own temporary client folder. The tests expect three outcomes: a missing
 * bridge gives an empty path and no copy. A file without a type library makes Make throw
 * EOleSysError, with the copy left on disk until destruction. A stale copy never satisfies a Make
 * that failed.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "BridgeCopy.h"
#include "ComDispatch.h"
#include "KsComObj.h"
#include "KsFolders.h"
#include "TempDir.h"

namespace fs = std::filesystem;

namespace {

class BridgeCopyTest : public ::testing::Test {
protected:
  // The copy's fixed name in the per-user cache folder, compared with Path() and looked for on
  // disk.
  std::string CopyPath() const { return GetUserCacheFolder() + "/durnex.dll.!!!"; }

  kstest::IsolatedEnvironment FEnv;
  kstest::TempDir FClient;
};

}  // namespace

TEST_F(BridgeCopyTest, TheBridgeIsServedFromTheCopyWhichGoesWithTheObject) {
  // The name is in mixed case while the copy's name is lower case, so Make is expected to find the
  // bridge regardless of letter case.
  fs::copy_file(KS_TEST_BRIDGE, FClient.Path() / "Durnex.DLL");
  {
    TBridgeCopy bridge;
    bridge.Make(FClient.Str());
    EXPECT_EQ(bridge.Path(), CopyPath());
    ASSERT_TRUE(fs::exists(CopyPath()));
    // The probe reports the file it was loaded from, which shows that the class is served from the
    // copy and not from the client folder.
    ComPtr<IUnknown> probe = CreateComObj("KsTestBridge.Probe");
    EXPECT_EQ(InvokeByName(probe.As<IDispatch>().Get(), "ModulePath", {}, TInvokeKind::ikPropertyGet).Text(), CopyPath());
  }
  // The copy leaves with the object; the original in the client folder stays.
  EXPECT_FALSE(fs::exists(CopyPath()));
  EXPECT_TRUE(fs::exists(FClient.Path() / "Durnex.DLL"));
}

TEST_F(BridgeCopyTest, NoBridgeInTheClientFolderMeansNoCopy) {
  TBridgeCopy bridge;
  bridge.Make(FClient.Str());
  EXPECT_EQ(bridge.Path(), "");
  EXPECT_FALSE(fs::exists(CopyPath()));
}

TEST_F(BridgeCopyTest, ABridgeWithoutTypeLibraryFailsAndLeavesNoCopy) {
  FClient.WriteFile("durnex.dll", "not a library");
  {
    TBridgeCopy bridge;
    EXPECT_THROW(bridge.Make(FClient.Str()), EOleSysError);
    // Make has thrown, yet the copy stays on disk until the destructor runs at the closing brace.
    EXPECT_TRUE(fs::exists(CopyPath()));
  }
  EXPECT_FALSE(fs::exists(CopyPath()));
}

TEST_F(BridgeCopyTest, AnOldCopyNeverStandsInForOneThatCouldNotBeMade) {
  fs::copy_file(KS_TEST_BRIDGE, CopyPath());  // left by an earlier run
  // A directory under the bridge's name is found but cannot be copied, so Make must throw instead
  // of handing back the stale copy's path.
  fs::create_directories(FClient.Path() / "durnex.dll");  // cannot be copied
  TBridgeCopy bridge;
  EXPECT_THROW(bridge.Make(FClient.Str()), EOleSysError);
}
