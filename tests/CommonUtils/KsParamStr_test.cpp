/*
 * Tests the command-line parameter store: InitParamStr loads it from argv, SetParamList replaces
 * it, and the lookups, the joined string and RemoveParam all work on that one shared list. The
 * fixture loads the same six arguments before each test and empties the list after, so no test
 * sees another's changes.
 */
#include "KsParamStr.h"

#include <gtest/gtest.h>

namespace {

class ParamStr : public ::testing::Test {
protected:
  void SetUp() override {
    const char* argv[] = {"/opt/client/Torvane.exe", "/UPDATESHAREPATH:\\\\srv\\share:x",
                          "/AfterUpdate",            "/USER:Иванов",
                          "/PASSWORD:",              "plain"};
    // argv[0] is the program and is not kept, which leaves five parameters.
    InitParamStr(6, argv);
  }
  void TearDown() override { SetParamList({}); }
};

TEST_F(ParamStr, ProgramNameIsNotAParameter) {
  EXPECT_EQ(GetParamList().size(), 5u);
  EXPECT_FALSE(IsParamSpecified("/opt/client/Torvane.exe"));
}

TEST_F(ParamStr, NamesMatchWithoutRegardToCase) {
  struct Case {
    std::string name;
    bool specified;
    std::string value;  // with default "def"
  } cases[] = {
      {"/updatesharepath", true, "\\\\srv\\share:x"},  // the value starts after the first colon
      {"/AFTERUPDATE", true, ""},                      // a bare switch: empty, not the default
      {"/user", true, "Иванов"},
      {"/PASSWORD", true, ""},
      {"plain", true, ""},
      {"/UPDATEMODE", false, "def"},
      {"/USE", false, "def"},           // a prefix of a name is not the name
      {"/AFTERUPDATEX", false, "def"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsParamSpecified(c.name), c.specified) << c.name;
    EXPECT_EQ(GetParamValue(c.name, "def"), c.value) << c.name;
  }
}

TEST_F(ParamStr, GetParamStrQuotesWhereNeeded) {
  SetParamList({"/A:1", "/PATH:C:\\Program Files\\x", "/Q:say \"hi\"", "", "/TAB:\tx", "/B"});
  // Arguments with a space, quote or tab, and empty ones, are quoted, with inner quotes doubled;
  // the others are joined as they are.
  EXPECT_EQ(GetParamStr(), "/A:1 \"/PATH:C:\\Program Files\\x\" \"/Q:say \"\"hi\"\"\" \"\" \"/TAB:\tx\" /B");
  SetParamList({});
  EXPECT_EQ(GetParamStr(), "");
}

TEST_F(ParamStr, RemoveParamDeletesTheFirstEqualArgumentOnly) {
  SetParamList({"/UPDATEMODE", "/x", "/updatemode"});
  // Matching ignores case; only the first equal argument is removed, and an absent one changes
  // nothing.
  RemoveParam("/UpdateMode");
  EXPECT_EQ(GetParamList(), (std::vector<std::string>{"/x", "/updatemode"}));
  RemoveParam("/absent");
  EXPECT_EQ(GetParamStr(), "/x /updatemode");
}

}  // namespace
