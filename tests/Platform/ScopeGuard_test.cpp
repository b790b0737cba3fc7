// The scope guards that put state back on error paths.
#include <gtest/gtest.h>

#include <stdexcept>

#include "ScopeGuard.h"

namespace {

void FailWith(const char* AText) { throw std::runtime_error(AText); }

TEST(ScopeGuard, ExitRunsOnEveryExitAndFailOnlyWhenAnErrorLeaves) {
  for (bool fails : {false, true}) {
    SCOPED_TRACE(fails);
    int exits = 0, failures = 0;
    try {
      TScopeExit onExit([&] { ++exits; });
      TScopeFail onFailure([&] { ++failures; });
      if (fails) FailWith("first");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(failures, fails ? 1 : 0);
  }
}

TEST(ScopeGuard, AFailingRestoreNeverHidesTheErrorBeingUnwound) {
  auto run = [](auto AGuardedAction) {
    try {
      AGuardedAction();
    } catch (const std::runtime_error& E) {
      return std::string(E.what());
    }
    return std::string("nothing raised");
  };
  EXPECT_EQ(run([] {
              TScopeExit restore([] { FailWith("restore"); });
              FailWith("first");
            }),
            "first");
  EXPECT_EQ(run([] {
              TScopeFail restore([] { FailWith("restore"); });
              FailWith("first");
            }),
            "first");
  // Without an error in flight the restore's own failure is the one raised.
  EXPECT_EQ(run([] { TScopeExit restore([] { FailWith("restore"); }); }), "restore");
}

TEST(ScopeGuard, AGuardInsideACleanUpDuringUnwindingStillSeesItsOwnScope) {
  // A guard made while another error unwinds runs only for its own failure.
  int failures = 0;
  struct TCleanUp {
    int& Failures;
    ~TCleanUp() {
      TScopeFail inner([this] { ++Failures; });
    }
  };
  try {
    TCleanUp cleanUp{failures};
    FailWith("outer");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(failures, 0);
}

}  // namespace
