// Server jobs over CORBA: the job calls of the session (status in the array
// form), and background tasks followed by the job manager to their result,
// error or loss, as over HTTP.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <thread>

#include "JobManager.h"
#include "JobResultHandler.h"
#include "JobsFixture.h"
#include "NError.h"
#include "NSysUtils.h"
#include "SessionFixture.h"

namespace sessiontest {
namespace {

bool PumpUntil(const std::function<bool()>& ADone, int ATimeoutMs) {
  QElapsedTimer elapsed;
  elapsed.start();
  while (!ADone() && elapsed.elapsed() < ATimeoutMs)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  return ADone();
}

class CorbaJobsTest : public KernelTest {
protected:
  CorbaJobsTest() {
    TMemIniFile settings = CorbaSettings(server.CorbaServer());
    NServer->Init(&settings);
    NServer->OpenNoBody();
  }
  ~CorbaJobsTest() override { NServer->Done(); }

  int Run(const std::string& ATask, kstest::TFinishRecord& ARecord) {
    return RunServerTask(LoadFromXML(ATask, true), nullptr, false, kstest::Absorbing(ARecord));
  }

  kstest::RefServer server;
};

TEST_F(CorbaJobsTest, StatusFetchAndCancelThroughTheSession) {
  const int32_t id = NServer->StartJob("<JOB action=\"run\" steps=\"3\" step_ms=\"200\" name=\"Расчёт\" text=\"готово\"/>");
  EXPECT_GT(id, 0);
  TNServerJobStatus status;
  // The job names its work once its thread has started; until then the
  // server reports the generic first status.
  ASSERT_TRUE(PumpUntil([&] {
    NServer->GetJobStatus(id, status);  // read from the six-element array
    return status.globalTaskName.find("Расчёт") != std::string::npos;
  }, 15000)) << status.globalTaskName;
  EXPECT_EQ(status.globalWorkAmount, 3);
  ASSERT_TRUE(PumpUntil([&] {
    NServer->GetJobStatus(id, status);
    return status.globalCompletionStatus == status.globalWorkAmount;
  }, 15000));
  std::string result;
  for (int i = 0; i < 100; ++i) {
    NServer->FetchJob(id, result);
    if (result.find("ещё выполняется") == std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_NE(result.find("готово"), std::string::npos) << result;
  // Fetched: the job is gone, as the server's answer says.
  NServer->FetchJob(id, result);
  EXPECT_NE(result.find("не найдено"), std::string::npos) << result;
  EXPECT_THROW(NServer->GetJobStatus(id, status), EOleSysError);

  const int32_t longJob = NServer->StartJob("<JOB action=\"run\" steps=\"100\" step_ms=\"300\"/>");
  EXPECT_TRUE(NServer->CancelJob(longJob));
  EXPECT_FALSE(NServer->CancelJob(longJob + 1000));
}

TEST_F(CorbaJobsTest, BackgroundTasksReachTheirCallbacks) {
  kstest::TFinishRecord done, failed, lost;
  EXPECT_GT(Run("<JOB action=\"run\" timeout=\"60\" steps=\"2\" step_ms=\"100\" text=\"в фоне\"/>", done), 0);
  EXPECT_GT(Run("<JOB action=\"run\" timeout=\"60\" steps=\"3\" step_ms=\"100\" fail_at=\"1\" code=\"1501\" "
                "message=\"Лимиты превышены\"/>",
                failed),
            0);
  EXPECT_GT(Run("<JOB action=\"run\" timeout=\"60\" steps=\"3\" step_ms=\"100\" lose_at=\"0\"/>", lost), 0);
  ASSERT_TRUE(PumpUntil([&] { return done.Called && failed.Called && lost.Called; }, 20000));
  EXPECT_NE(done.Result.find("в фоне"), std::string::npos) << done.Result;
  EXPECT_EQ(failed.ErrorMsg, "Лимиты превышены");
  EXPECT_EQ(failed.ErrorCode, 1501);
  EXPECT_EQ(lost.ErrorMsg, SJobResultLost);
}

}  // namespace
}  // namespace sessiontest
