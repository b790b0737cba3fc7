// The system data module's stores and the session user, loaded by the cache
// manager from the real reference server.
#include <gmock/gmock.h>

#include "CacheManager.h"
#include "SessionFixture.h"
#include "SysDM.h"

namespace {

// Each test gets its own reference server, and the kernel session opened on it as the demo user.
// FServer is a member, so it is already running when the constructor body reads its URL. The
// destructor undoes the constructor in reverse order: it finalizes the cache manager first, then
// ends the server session.
class CacheManagerServerTest : public sessiontest::KernelTest {
protected:
  CacheManagerServerTest() {
    TMemIniFile settings = sessiontest::HttpSettings(FServer.URL());
    NServer->Init(&settings);
    NServer->Open("demo", "demo", 1, 45352.0);
  }
  ~CacheManagerServerTest() override {
    // LoadsTheShellStoresAndReportsProgress has already finalized by this point, so for that test
    // this is a second Finalize.
    CacheManager().Finalize();
    NServer->Done();
  }

  kstest::RefServer FServer;
};

TEST_F(CacheManagerServerTest, LoadsTheShellStoresAndReportsProgress) {
  TSysDM sysDM;
  std::vector<std::pair<int, std::string>> progress;
  // Every progress report is recorded as a (percent, text) pair, so the order and range can be
  // checked after Init returns.
  CacheManager().OnProgress = [&](int APercent, const std::string& AText) { progress.emplace_back(APercent, AText); };
  // The module is registered before Init, which is what makes Init fill this module's stores.
  CacheManager().RegisterModule(&sysDM);
  CacheManager().Init("KELDA2", "demo", 1);

  EXPECT_EQ(sysDM.SysUser_ID(), 3) << "the demo user's identifier";
  ASSERT_EQ(sysDM.ClientObject.RowCount(), 8u);
  ASSERT_EQ(sysDM.MenuItem.RowCount(), 9u);
  ASSERT_EQ(sysDM.PanelItem.RowCount(), 3u);
  const TDataStore& objects = sysDM.NamingTable();
  // FindInt gives a row index, or -1 when nothing matches. The ASSERT stops the test before a
  // negative index could be used in the reads below.
  const int64_t heartBeat = objects.FindInt("ID", 4);
  ASSERT_GE(heartBeat, 0);
  EXPECT_EQ(objects.Text(heartBeat, "NAME"), "HEART_BEAT");
  EXPECT_EQ(objects.Int(heartBeat, "OBJ_TYPE"), 0);
  // The expected value still holds the character references as literal text.
  EXPECT_EQ(objects.Text(heartBeat, "PARAMS"), "INTERVAL=60&#13;&#10;TASK=touch") << "decoded by the kernel";
  EXPECT_EQ(objects.Text(heartBeat, "CLASS_GUID"), "KeldaModules.HeartBeat");
  EXPECT_EQ(objects.Int(objects.FindInt("ID", 6), "ACCESS_COUNT"), 0);
  const int64_t expenses = sysDM.MenuItem.FindInt("ID", 21);
  EXPECT_EQ(sysDM.MenuItem.Text(expenses, "OBJECT_PARAMS"), "PROVIDER=EXPENSES\nDOCUMENT=EXPENSE_DOC");
  EXPECT_EQ(sysDM.MenuItem.Int(expenses, "PARENT_ID"), 20);
  // A top-level menu item has a null PARENT_ID, while the panel separator below has a
  // CLIENTOBJECT_ID of 0 and not null.
  EXPECT_TRUE(sysDM.MenuItem.IsNull(sysDM.MenuItem.FindInt("ID", 20), "PARENT_ID")) << "top level";
  const int64_t separator = sysDM.PanelItem.FindInt("ID", 2);
  EXPECT_EQ(sysDM.PanelItem.Int(separator, "CLIENTOBJECT_ID"), 0);
  EXPECT_TRUE(sysDM.PanelItem.IsNull(separator, "IMAGE"));

  ASSERT_GE(progress.size(), 2u);
  EXPECT_EQ(progress.front().first, 0);
  EXPECT_EQ(progress.back().first, 100);
  // Progress must never go back. The second report names the menu items store.
  for (size_t i = 1; i < progress.size(); ++i) EXPECT_GE(progress[i].first, progress[i - 1].first);
  EXPECT_THAT(progress[1].second, ::testing::HasSubstr("Пункты меню"));

  CacheManager().Finalize();
  // Finalize empties the stores of every module it still holds.
  EXPECT_EQ(sysDM.MenuItem.RowCount(), 0u);
}

// This test has no server. Each module's MenuItem is loaded by hand with one column holding a
// single row.
TEST(CacheManagerModules, AFreedModuleLeavesTheManager) {
  TSysDM kept;
  CacheManager().RegisterModule(&kept);
  {
    TSysDM gone;
    CacheManager().RegisterModule(&gone);
    gone.MenuItem.Load({{"ID", dtLong}}, TVariant(TVariantArray{TVariant(TVariantArray{TVariant("1")})}));
  }
  // If gone's destructor did not unregister it, the Finalize below would reach freed memory.
  kept.MenuItem.Load({{"ID", dtLong}}, TVariant(TVariantArray{TVariant(TVariantArray{TVariant("1")})}));
  CacheManager().Finalize();  // would reach the freed module
  EXPECT_EQ(kept.MenuItem.RowCount(), 0u);
}

}  // namespace
