#pragma once
// The demo user's session on a real reference server with the product's
// system and standard data modules installed, as the shell has them after
// its login: the base of the tests of what the shell builds on that data.
#include "Kelda2DataModules.h"
#include "NServer.h"
#include "RefServer.h"
#include "SessionFixture.h"
#include "SysDM.h"

namespace sessiontest {

class DemoSessionTest : public KernelTest {
protected:
  DemoSessionTest() {
    TMemIniFile settings = HttpSettings(FServer.URL());
    NServer->Init(&settings);
    NServer->Open("demo", "demo", 1, 45352.0);  // budget 1, 01.03.2024
    SysDM() = &FSysDM;
    StdDM() = &FStdDM;
  }
  ~DemoSessionTest() override {
    SysDM() = nullptr;
    StdDM() = nullptr;
    NServer->Done();
  }

  kstest::RefServer FServer;
  TKelda2SysDM FSysDM;
  TKELDA2StdDM FStdDM;
};

}  // namespace sessiontest
