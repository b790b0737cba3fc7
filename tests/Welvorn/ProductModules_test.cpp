// The product package's data modules loaded by the cache manager from the
// real reference server, its budget-code captions, document actions and
// client parameters.
#include <gmock/gmock.h>

#include <QImage>

#include "BudgetCodes.h"
#include "CacheManager.h"
#include "ClientIniParams.h"
#include "ClientParams.h"
#include "DemoSessionFixture.h"
#include "DocActions.h"
#include "Kelda2DataModules.h"
#include "Kelda2client_params.h"
#include "ResModule.h"
#include "SessionFixture.h"
#include "TempDir.h"
#include "Utils.h"

namespace {

// The destructor calls Finalize after every test, so the cache manager's registrations end with
// the test that made them.
class ProductModulesTest : public sessiontest::DemoSessionTest {
protected:
  // Budget 1 is chosen before each test; DocActionVisible also needs a nonzero budget.
  ProductModulesTest() { FSysDM.SetBudget_ID(1); }
  ~ProductModulesTest() override { CacheManager().Finalize(); }
};

TEST_F(ProductModulesTest, TheModulesLoadWhatTheyNeedInRegistrationOrder) {
  TBudgetDM budget;
  TExpenseDM expense;
  TIncomeDM income;
  std::vector<std::string> steps;
  // Each step's text is collected in order, and the int argument is ignored.
  CacheManager().OnProgress = [&](int, const std::string& AText) { steps.push_back(AText); };
  // Five modules are registered in this order, which the test expects to be their loading order.
  for (TStdCachedDM* module : std::initializer_list<TStdCachedDM*>{&FSysDM, &FStdDM, &expense, &income, &budget})
    CacheManager().RegisterModule(module);
  CacheManager().Init("KELDA2", "demo", 1);

  EXPECT_EQ(FStdDM.Budgets.RowCount(), 2u);
  EXPECT_EQ(budget.Years.RowCount(), 6u);
  EXPECT_EQ(FStdDM.BudgetCodes.RowCount(), 3u) << "the codes of budget 1 only";
  // Five modules are registered but only four terms are counted, so one module reports nothing.
  // steps[4] follows the first module's four steps, making it the first of the second module's
  // two, the one that holds Budgets.
  EXPECT_EQ(steps.size(), 4u + 2u + 1u + 1u) << "modules without data report no steps";
  EXPECT_EQ(steps[4], "Загрузка: Бюджеты...");

  EXPECT_EQ(GetCodeCaption("CODE_FUNC"), "Разделы и подразделы");
  EXPECT_EQ(GetCodeCaption("CODE_RESERVE"), "") << "a code this budget does not name";
  EXPECT_EQ(GetCodeCaption("EXPENSE_DOC"), "") << "no code object";
  // The code-name list has 16 entries while only 3 budget codes were loaded, so it is not limited
  // to the budget's codes.
  EXPECT_EQ(CodesName().size(), 16u);
}

TEST_F(ProductModulesTest, ChangesAreOfferedOnlyWithAccessAndABudget) {
  // The rows are given column by column, names first and then access counts: EXPENSE_DOC has 2 and
  // INCOME_DOC has 1, both as strings for a dtLong column.
  FSysDM.ClientObject = [] {
    TDataStore store("ClientObject");
    store.Load({{"NAME", dtString}, {"ACCESS_COUNT", dtLong}},
               TVariant(TVariantArray{TVariant(TVariantArray{TVariant("EXPENSE_DOC"), TVariant("INCOME_DOC")}),
                                      TVariant(TVariantArray{TVariant("2"), TVariant("1")})}));
    return store;
  }();
  EXPECT_TRUE(DocActionVisible("EXPENSE_DOC", "Delete"));
  // Object and action names match without regard to case.
  EXPECT_TRUE(DocActionVisible("expense_doc", "update"));
  // An access count of 1 allows Show but not Insert, while 2 allows Update and Delete.
  EXPECT_FALSE(DocActionVisible("INCOME_DOC", "Insert")) << "read access only";
  EXPECT_TRUE(DocActionVisible("INCOME_DOC", "Show"));
  EXPECT_FALSE(DocActionVisible("UNKNOWN_DOC", "Update"));
  // With budget 0 no change is offered, even where the access count allows it.
  FSysDM.SetBudget_ID(0);
  EXPECT_FALSE(DocActionVisible("EXPENSE_DOC", "Delete")) << "no budget chosen";
}

TEST(Kelda2ClientParams, TheSettingsFileSwitchesTheExitQuestion) {
  kstest::TempDir dir;
  // The global ini path is saved and restored after the loop, so later tests see the original
  // path.
  const std::string saved = IniFileName;
  struct TCase {
    const char* Ini;
    bool Ask;
  } cases[] = {{"[COMMON]\nShowDialogueOnExit=0\n", false},
               {"[COMMON]\nShowDialogueOnExit=No\n", false},
               {"[COMMON]\nShowDialogueOnExit=1\n", true},
               {"[COMMON]\nURL=x\n", true}};
  for (const auto& c : cases) {
    ResetClientIniParams();
    IniFileName = dir.WriteFile("kelda2clnt.ini", c.Ini).string();
    // The flag is preset to the opposite of the expected value, so only InitClientParams can make
    // the check pass. The case without the key shows the default is to ask.
    ClientParams().ShowDialogueOnExit = !c.Ask;
    InitClientParams();
    EXPECT_EQ(ClientParams().ShowDialogueOnExit, c.Ask) << c.Ini;
  }
  ResetClientIniParams();
  IniFileName = saved;
}

TEST(ResModuleImages, ReloadReadsThePicturesOfTheFolder) {
  kstest::TempDir dir;
  QImage red(8, 8, QImage::Format_RGB32);
  red.fill(Qt::red);
  ASSERT_TRUE(red.save(QString::fromStdString((dir.Path() / "Save.png").string())));
  dir.WriteFile("broken.png", "not a picture");
  dir.WriteFile("notes.txt", "text");
  TResModule module;
  // Of the three files only the valid PNG loads; the broken PNG and the text file are not counted.
  module.ReloadImages(dir.Str());
  EXPECT_EQ(module.Count(), 1u);
  // The file "Save.png" is found as "save", by its name without extension and in a different case.
  EXPECT_EQ(module.Image("save").size(), QSize(8, 8));
  EXPECT_TRUE(module.Image("broken").isNull());
  std::filesystem::remove(dir.Path() / "Save.png");
  // Reloading after the file is deleted leaves nothing loaded, so old images are dropped rather
  // than kept.
  module.ReloadImages(dir.Str());
  EXPECT_EQ(module.Count(), 0u) << "a reload replaces what was loaded";
}

}  // namespace
