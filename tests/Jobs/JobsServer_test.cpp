// Background jobs end to end against the reference server: RunServerTask
// hands the started job to the job manager, the progress window follows it
// with the real timer and clock, and the result, the server error, a
// cancellation or a lost job reaches the caller's callback.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>

#include "DialogDriver.h"
#include "HTTPIntf.h"
#include "IniFile.h"
#include "JobsFixture.h"
#include "JobManager.h"
#include "JobResultHandler.h"
#include "NError.h"
#include "NServer.h"
#include "ProcessJob_Form.h"
#include "QtUserInteraction.h"
#include "RefServer.h"

namespace {

using TDelivery = kstest::TFinishRecord;

// Takes the error over, so that nothing reaches the application handler.
TJobFinishedEvent Deliver(TDelivery& ADelivery) { return kstest::Absorbing(ADelivery); }

// Waits in 50 ms slices until ADone holds or the timeout passes. It then asks ADone once more, so
// a success at the very end still counts.
bool PumpUntil(const std::function<bool()>& ADone, int ATimeoutMs) {
  QElapsedTimer elapsed;
  elapsed.start();
  while (!ADone() && elapsed.elapsed() < ATimeoutMs)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  return ADone();
}

// Set KS_JOBS_SCREENSHOT_DIR to keep a picture of the window while a job runs.
void ScreenshotLater(QWidget* AWindow, const char* AName, int ADelayMs) {
  const QString folder = qEnvironmentVariable("KS_JOBS_SCREENSHOT_DIR");
  if (folder.isEmpty()) return;
  // The QPointer turns null if the window is gone before the timer fires, so a deleted window is
  // never grabbed.
  QPointer<QWidget> window(AWindow);
  QTimer::singleShot(ADelayMs, [window, folder, name = QString(AName)] {
    if (window) window->grab().save(QDir(folder).filePath(name + ".png"));
  });
}

class JobsServerTest : public ::testing::Test {
protected:
  JobsServerTest() {
    // The connection reads its URL from an in-memory settings text that points at the reference
    // server.
    TMemIniFile ini;
    ini.SetText("[HTTP]\nURL=" + FServer.URL() + "\n");
    FSession.Init(std::make_shared<TfxHTTPConnection>(&ini));
    FSession.OpenNoBody();  // a job belongs to a session
    StartJobResultHandler();
    FSavedManager = GlobalJobManager;
    // No driven clock here: the manager runs on its default clock and timer.
    GlobalJobManager = new TJobManager();
    InstallQtUserInteraction();
  }
  ~JobsServerTest() override {
    // Teardown reverses the constructor. The manager is deleted before the result handler stops
    // and before the session is closed.
    delete GlobalJobManager;
    GlobalJobManager = FSavedManager;
    StopJobResultHandler();
    SetUserInteraction(nullptr);
    FSession.Done();
  }

  int Run(const std::string& ATask, bool AUseProcessForm, TDelivery& ADelivery) {
    // LoadFromXML parses the task text. With the window the call returns -1; without it, it
    // returns a positive value at once.
    return RunServerTask(LoadFromXML(ATask, true), nullptr, AUseProcessForm, Deliver(ADelivery));
  }

private:
  kstest::RefServer FServer;
  TNServer FSession;
  TNServerScope FScope{&FSession};
  TJobManager* FSavedManager = nullptr;
};

TEST_F(JobsServerTest, WindowFollowsTheJobAndClosesWhenItEnds) {
  TDelivery delivery;
  QString title;
  kstest::ModalDialogDriver driver(
      [&](QWidget* window) {
        title = window->windowTitle();
        ScreenshotLater(window, "job_running", 2600);
      },
      20000);
  const int result = Run(
      "<JOB action=\"run\" timeout=\"60\" steps=\"3\" substeps=\"2\" step_ms=\"1000\" name=\"Расчёт лимитов\" "
      "text=\"готово\" show_local_progress=\"1\"/>",
      true, delivery);
  // With the window, the result arrived before Run returned, and the job has already left the
  // manager.
  EXPECT_EQ(result, -1);
  EXPECT_TRUE(driver.Handled());
  EXPECT_EQ(title, QString("Выполняется задание ..."));
  ASSERT_TRUE(delivery.Called);
  EXPECT_EQ(delivery.ErrorMsg, "");
  EXPECT_NE(delivery.Result.find("готово"), std::string::npos) << delivery.Result;
  EXPECT_EQ(GlobalJobManager->JobCount(), 0u);
}

TEST_F(JobsServerTest, HiddenWindowLeavesTheJobRunningAndItsResultStillArrives) {
  TDelivery delivery;
  kstest::ModalDialogDriver driver([&](QWidget* window) { kstest::ClickButton(window, "Скрыть"); }, 20000);
  // The window closed with OK: the handler no longer follows the job itself.
  EXPECT_EQ(Run("<JOB action=\"run\" timeout=\"60\" steps=\"4\" step_ms=\"500\" text=\"в фоне\"/>", true, delivery),
            -1);
  EXPECT_FALSE(delivery.Called);
  // The manager still holds the job after the window closed. The timer delivers the result later,
  // while the loop is pumped.
  EXPECT_EQ(GlobalJobManager->JobCount(), 1u);
  ASSERT_TRUE(PumpUntil([&] { return delivery.Called; }, 15000));
  EXPECT_NE(delivery.Result.find("в фоне"), std::string::npos);
}

TEST_F(JobsServerTest, CancelFromTheWindowStopsTheJobOnTheServer) {
  TDelivery delivery;
  bool disabledAfterCancel = false;
  kstest::ModalDialogDriver driver(
      [&](QWidget* window) {
        kstest::ClickButton(window, "Отмена");
        // The button's state is read right after the click.
        disabledAfterCancel = !kstest::FindButton(window, "Отмена")->isEnabled();
      },
      20000);
  QElapsedTimer elapsed;
  elapsed.start();
  const int result = Run("<JOB action=\"run\" timeout=\"60\" steps=\"100\" step_ms=\"300\"/>", true, delivery);
  EXPECT_EQ(result, -1);
  EXPECT_TRUE(disabledAfterCancel);
  // 100 steps of 300 ms would take 30 s, so finishing under 15 s shows the server stopped the job.
  EXPECT_LT(elapsed.elapsed(), 15000) << "the job ran on after its cancellation";
  ASSERT_TRUE(delivery.Called);
  EXPECT_EQ(delivery.ErrorMsg, "Задание отменено");
}

TEST_F(JobsServerTest, ServerErrorAndLostJobReachTheCallback) {
  TDelivery failed, lost;
  EXPECT_GT(Run("<JOB action=\"run\" timeout=\"60\" steps=\"3\" step_ms=\"100\" fail_at=\"1\" code=\"1501\" "
                "message=\"Лимиты превышены\"/>",
                false, failed),
            0);
  EXPECT_GT(Run("<JOB action=\"run\" timeout=\"60\" steps=\"3\" step_ms=\"100\" lose_at=\"0\"/>", false, lost), 0);
  // Both Run calls returned at once. The timer finishes both jobs only while the loop is pumped.
  ASSERT_TRUE(PumpUntil([&] { return failed.Called && lost.Called; }, 15000));
  EXPECT_EQ(failed.ErrorMsg, "Лимиты превышены");
  EXPECT_EQ(failed.ErrorCode, 1501);
  // The lost job gets the same message and code -1 as in the driven-clock tests.
  EXPECT_EQ(lost.ErrorMsg, SJobResultLost);
  EXPECT_EQ(lost.ErrorCode, -1);
}

TEST_F(JobsServerTest, SeveralJobsRunSideBySide) {
  TDelivery deliveries[4];
  for (int i = 0; i < 4; ++i)
    Run("<JOB action=\"run\" timeout=\"60\" steps=\"2\" step_ms=\"500\" text=\"задание " + std::to_string(i) + "\"/>",
        false, deliveries[i]);
  EXPECT_EQ(GlobalJobManager->JobCount(), 4u);
  ASSERT_TRUE(PumpUntil([&] { return std::all_of(std::begin(deliveries), std::end(deliveries), [](auto& d) { return d.Called; }); },
                        15000));
  for (int i = 0; i < 4; ++i)
    EXPECT_NE(deliveries[i].Result.find("задание " + std::to_string(i)), std::string::npos) << i;
}

}  // namespace
