// The job manager on a scripted transport and a driven clock: polling at
// growing intervals, finishing (results, server errors, lost jobs),
// subscriptions, cancelling, the keep-alive cadence and the tick's rules.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <utility>

#include "AppExceptionHandler.h"
#include "JobManager.h"
#include "JobsFixture.h"
#include "NError.h"

namespace {

using kstest::TJobsEnvironment;

// A result that starts with "error: " and holds an ERROR element. The manager turns it into an
// ENError with code 1500 and the CDATA text, as the tests below expect.
const char* const ServerErrorResult =
    "error: <ERROR code=\"1500\"><MESSAGE><![CDATA[Остаток не сходится]]></MESSAGE></ERROR>";

using kstest::Absorbing;
using kstest::Recording;
using kstest::TFinishRecord;

class JobManagerTest : public ::testing::Test {
protected:
  // Each test gets its own environment, so GlobalJobManager, the transport and the clock start
  // fresh.
  TJobsEnvironment Env;
  kstest::TRecordingTransport& Server() { return *Env.Transport; }

  // A job known to the fake server with the given status and result.
  TJobInfo* AddJob(int32_t AJobID, TJobFinishedEvent AOnFinished, TNServerJobStatus AStatus = {1, 0, "", 0, 0, ""},
                   std::string AResult = "<RESULT/>") {
    // Status fields, as the tests use them: all max, all position, all caption, local max, local
    // position, local caption. The default of 0 of 1 keeps the job running.
    Server().Jobs[AJobID] = {AStatus, std::move(AResult)};
    return Env.Manager().AddJob(AJobID, std::move(AOnFinished));
  }
  // When the position reaches the max (5 of 5), the next status read fetches the result and
  // finishes the job.
  void Complete(int32_t AJobID) { Server().Jobs[AJobID].Status = {5, 5, "Готово", 0, 0, ""}; }

  // Subscribers capture the test's locals: they leave before the manager does.
  TJobEventHandle Subscribe(TJobManagerEvent AEvent) {
    FHandles.push_back(Env.Manager().AddEvent(std::move(AEvent)));
    return FHandles.back();
  }
  void TearDown() override {
    // Runs before the fixture's members are destroyed, so the manager still exists when each
    // handle is deleted.
    for (TJobEventHandle handle : FHandles) Env.Manager().DeleteEvent(handle);
  }

private:
  std::vector<TJobEventHandle> FHandles;
};

TEST_F(JobManagerTest, NewJobStartsInItsInitialState) {
  // Built directly rather than through the manager, so RefreshStatus can be driven by hand.
  TJobInfo job(Env.Server, 42, Env.Clock.Reader());
  EXPECT_EQ(job.JobID(), 42);
  EXPECT_EQ(job.AllCaption(), "Обработка задания");
  EXPECT_EQ(job.AllMax(), 1);
  EXPECT_EQ(job.AllPosition(), 0);
  EXPECT_EQ(job.LocalMax(), 0);
  EXPECT_EQ(job.LocalCaption(), "");
  EXPECT_FALSE(job.Finished());
  EXPECT_FALSE(job.IsError());
  EXPECT_EQ(job.Results(), "");
  EXPECT_EQ(job.RefreshCount(), 0);
  EXPECT_DOUBLE_EQ(job.CreateTime(), Env.Clock.Now());
  EXPECT_EQ(job.Caption(), "Задание #42. Обработка задания:");
}

TEST_F(JobManagerTest, StatusIsReadAtGrowingIntervals) {
  TJobInfo job(Env.Server, 7, Env.Clock.Reader());
  Server().Jobs[7].Status = {10, 1, "Расчёт", 4, 2, "Строки"};
  // Delay before each read; the fifth and later reads wait 30 s.
  for (int delay : {2000, 4000, 8000, 16000, 30000, 30000, 30000}) {
    const int readsBefore = Server().Jobs[7].StatusReads;
    // One millisecond short of the delay must not read, and the exact delay must. The delays
    // double from 2 s up to the 30 s ceiling.
    Env.Clock.AdvanceMs(delay - 1);
    job.RefreshStatus();
    EXPECT_EQ(Server().Jobs[7].StatusReads, readsBefore) << "read early, delay " << delay;
    Env.Clock.AdvanceMs(1);
    job.RefreshStatus();
    EXPECT_EQ(Server().Jobs[7].StatusReads, readsBefore + 1) << "not read at delay " << delay;
  }
  EXPECT_EQ(job.RefreshCount(), 4);
  // The caption takes the all caption and the local caption (fields three and six) from the last
  // status read.
  EXPECT_EQ(job.Caption(), "Задание #7. Расчёт:Строки");
  EXPECT_EQ(job.AllMax(), 10);
  EXPECT_EQ(job.LocalPosition(), 2);
}

TEST_F(JobManagerTest, JobWithoutWorkAmountIsFetchedAtItsFirstRead) {
  TJobInfo job(Env.Server, 8, Env.Clock.Reader());
  // A status of 0 of 0 counts as done, so the first read at 2 s fetches the result at once.
  Server().Jobs[8] = {{0, 0, "", 0, 0, ""}, "<RESULT n=\"1\"/>"};
  Env.Clock.AdvanceMs(2000);
  job.RefreshStatus();
  EXPECT_TRUE(job.Finished());
  EXPECT_EQ(Server().Jobs[8].Fetches, 1);
  EXPECT_EQ(job.Results(), "<RESULT n=\"1\"/>");
}

TEST_F(JobManagerTest, FailingStatusOrFetchMarksTheJobLost) {
  // Each pass builds a new job 9 but reuses the same server entry, which is overwritten first.
  for (bool statusFails : {true, false}) {
    SCOPED_TRACE(statusFails ? "status fails" : "fetch fails");
    TJobInfo job(Env.Server, 9, Env.Clock.Reader());
    // With the status failing, 0 of 1 keeps any fetch out of the picture. With the fetch failing,
    // 1 of 1 lets the status read succeed and the fetch then fails.
    Server().Jobs[9] = {{1, statusFails ? 0 : 1, "", 0, 0, ""}, "<RESULT/>"};
    Server().Jobs[9].StatusFails = statusFails;
    Server().Jobs[9].FetchFails = !statusFails;
    Env.Clock.AdvanceMs(2000);
    // The transport failure becomes the lost state instead of leaving RefreshStatus.
    EXPECT_NO_THROW(job.RefreshStatus());
    EXPECT_TRUE(job.Lost());
    EXPECT_TRUE(job.Finished());
    // A lost job is never asked again.
    const int reads = Server().Jobs[9].StatusReads;
    Env.Clock.AdvanceMs(60000);
    job.RefreshStatus();
    EXPECT_EQ(Server().Jobs[9].StatusReads, reads);
  }
}

TEST_F(JobManagerTest, LostJobIsFinishedWithTheLostConnectionError) {
  TFinishRecord record;
  // Through the manager, a lost job's callback gets the lost-connection ENError with code -1. Tick
  // raises it because Recording leaves it set.
  AddJob(11, Recording(record));
  Server().Jobs[11].StatusFails = true;
  Env.Clock.AdvanceMs(2000);
  try {
    Env.Manager().Tick();
    FAIL() << "the lost-connection error was not raised";
  } catch (const ENError& e) {
    EXPECT_EQ(e.Msg(), SJobResultLost);
    EXPECT_EQ(e.Code(), -1);
  }
  EXPECT_TRUE(record.Called);
  EXPECT_EQ(record.ErrorMsg, SJobResultLost);
  // The job is removed even though Tick threw.
  EXPECT_EQ(Env.Manager().JobCount(), 0u);
}

TEST_F(JobManagerTest, CallbackThatTakesTheErrorOverEndsTheTickQuietly) {
  TFinishRecord record;
  // Absorbing clears the error after recording it, so Tick has nothing to raise. The callback
  // still saw the raw result string.
  AddJob(12, Absorbing(record), {1, 1, "", 0, 0, ""}, ServerErrorResult);
  Env.Clock.AdvanceMs(2000);
  EXPECT_NO_THROW(Env.Manager().Tick());
  EXPECT_EQ(record.ErrorMsg, "Остаток не сходится");
  EXPECT_EQ(record.ErrorCode, 1500);
  EXPECT_EQ(record.Result, ServerErrorResult);
}

TEST_F(JobManagerTest, ServerErrorResultIsRaisedWhenTheCallbackKeepsIt) {
  TFinishRecord record;
  // Recording leaves the error in place, so Tick rethrows it as an ENError with the server's
  // message and code.
  AddJob(13, Recording(record), {1, 1, "", 0, 0, ""}, ServerErrorResult);
  Env.Clock.AdvanceMs(2000);
  try {
    Env.Manager().Tick();
    FAIL() << "the server error was not raised";
  } catch (const ENError& e) {
    EXPECT_EQ(e.Msg(), "Остаток не сходится");
    EXPECT_EQ(e.Code(), 1500);
  }
}

TEST_F(JobManagerTest, ErrorReplacedByTheCallbackIsTheOneRaised) {
  Server().Jobs[14] = {{1, 1, "", 0, 0, ""}, ServerErrorResult};
  // The callback may replace the error object. The replacement's type, here EConvertError, is what
  // Tick throws.
  Env.Manager().AddJob(14, TJobFinishedEvent([](const std::string&, std::unique_ptr<Exception>& ex) {
                         ex = std::make_unique<EConvertError>("заменено");
                       }));
  Env.Clock.AdvanceMs(2000);
  EXPECT_THROW(
      {
        try {
          Env.Manager().Tick();
        } catch (const EConvertError& e) {
          EXPECT_EQ(e.Message(), "заменено");
          throw;
        }
      },
      EConvertError);
}

TEST_F(JobManagerTest, ResultObjectCallbackReceivesTheLoadedDocument) {
  Server().Jobs[15] = {{1, 1, "", 0, 0, ""}, "<RESULT><ROW id=\"3\"/></RESULT>"};
  std::string rowId;
  bool errorSet = true;
  // The Ex callback receives the loaded result object instead of its text. For a plain result ex
  // is null.
  Env.Manager().AddJob(15, TJobFinishedEventEx([&](IExecXMLResult& result, std::unique_ptr<Exception>& ex) {
                         errorSet = static_cast<bool>(ex);
                         // The root is RESULT; its first child is the ROW element.
                         TXmlNode root = FirstChildElement(result.getResultDocument());
                         rowId = FirstChildElement(root).GetAttribute("id");
                       }));
  Env.Clock.AdvanceMs(2000);
  Env.Manager().Tick();
  EXPECT_FALSE(errorSet);
  EXPECT_EQ(rowId, "3");
}

TEST_F(JobManagerTest, FinishedJobsArePostedAndFinishedInListOrder) {
  std::vector<std::string> trace;
  // AName points at a string literal, so the captured pointer stays valid for the whole test.
  auto tracing = [&trace](const char* AName) {
    return TJobFinishedEvent(
        [&trace, AName](const std::string&, std::unique_ptr<Exception>&) { trace.push_back(std::string("finish ") + AName); });
  };
  AddJob(21, tracing("21"));
  AddJob(22, tracing("22"));
  AddJob(23, tracing("23"));
  Subscribe([&trace](TJobEventCode code, TJobInfo* job) {
    if (code == evJobFinished) trace.push_back("posted " + std::to_string(job->JobID()));
  });
  // Only 21 and 23 complete. Job 22 keeps running and must stay in the list.
  Complete(21);
  Complete(23);
  Env.Clock.AdvanceMs(2000);
  Env.Manager().Tick();
  // For each finished job, the evJobFinished post comes before its callback. Jobs are handled in
  // the order they were added.
  EXPECT_EQ(trace, (std::vector<std::string>{"posted 21", "finish 21", "posted 23", "finish 23"}));
  ASSERT_EQ(Env.Manager().JobCount(), 1u);
  EXPECT_EQ(Env.Manager().GetJob(0)->JobID(), 22);
}

TEST_F(JobManagerTest, JobsLeftAfterAFailingFinishAreHandledByTheNextTick) {
  TFinishRecord second;
  AddJob(31, TJobFinishedEvent([](const std::string&, std::unique_ptr<Exception>&) { throw Exception("сбой"); }));
  AddJob(32, Recording(second));
  Complete(31);
  Complete(32);
  Env.Clock.AdvanceMs(2000);
  // Job 31's callback throws and the tick stops there, before job 32 is finished.
  EXPECT_THROW(Env.Manager().Tick(), Exception);
  EXPECT_FALSE(second.Called);
  // Job 31 has already left the list. Job 32 is left for the next tick.
  EXPECT_EQ(Env.Manager().JobCount(), 1u);
  Env.Manager().Tick();
  EXPECT_TRUE(second.Called);
  EXPECT_EQ(Env.Manager().JobCount(), 0u);
}

TEST_F(JobManagerTest, SubscriberRemovingItselfDoesNotHideTheEventFromTheNext) {
  std::vector<std::string> calls;
  TJobEventHandle first = nullptr;
  // first is assigned after Subscribe returns. The lambda reads it by reference when it is called,
  // and by then it holds the handle.
  first = Subscribe([&](TJobEventCode code, TJobInfo*) {
    calls.push_back("first " + std::to_string(code));
    if (code == evJobFinished) Env.Manager().DeleteEvent(first);
  });
  Subscribe([&](TJobEventCode code, TJobInfo*) { calls.push_back("second " + std::to_string(code)); });
  Env.Manager().PostEvent(evJobFinished, nullptr);
  Env.Manager().PostEvent(evJobsRefreshed, nullptr);
  // In the expected strings, 1 is evJobFinished and 0 is evJobsRefreshed. first removes itself
  // during the finished event, yet second still gets that event, and the later refresh reaches
  // only second.
  EXPECT_EQ(calls, (std::vector<std::string>{"first 1", "second 1", "second 0"}));
}

TEST_F(JobManagerTest, SubscriberAddingOrRemovingAnotherIsCalledOnce) {
  std::vector<std::string> calls;
  TJobEventHandle third = nullptr;
  bool added = false;
  Subscribe([&](TJobEventCode, TJobInfo*) {
    calls.push_back("first");
    // std::exchange nulls the handle, so third is deleted only on first's first call.
    if (third) Env.Manager().DeleteEvent(std::exchange(third, nullptr));
  });
  Subscribe([&](TJobEventCode, TJobInfo*) {
    calls.push_back("second");
    if (!std::exchange(added, true)) Subscribe([&](TJobEventCode, TJobInfo*) { calls.push_back("added"); });
  });
  third = Subscribe([&](TJobEventCode, TJobInfo*) { calls.push_back("third"); });
  Env.Manager().PostEvent(evJobsRefreshed, nullptr);
  // third was removed before its turn and is not called. The subscriber added during the dispatch
  // is called in that same dispatch, after second.
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "second", "added"}));
}

TEST_F(JobManagerTest, AddingAJobAndRefreshingAreAnnounced) {
  std::vector<std::pair<TJobEventCode, int32_t>> events;
  Subscribe([&](TJobEventCode code, TJobInfo* job) { events.emplace_back(code, job ? job->JobID() : 0); });
  // A null finish callback is accepted.
  AddJob(41, nullptr);
  Env.Manager().RefreshList();
  // AddJob posts evJobAdded with the job, and RefreshList posts evJobsRefreshed with a null job.
  EXPECT_EQ(events, (std::vector<std::pair<TJobEventCode, int32_t>>{{evJobAdded, 41}, {evJobsRefreshed, 0}}));
}

TEST_F(JobManagerTest, DestroyedManagerTellsItsSubscribersAndDropsJobsUnfinished) {
  TFinishRecord record;
  // A manager of its own, not the global one, so its destruction can be watched partway through
  // the test.
  auto manager = std::make_unique<TJobManager>(Env.Clock.Reader());
  Server().Jobs[51] = {};
  manager->AddJob(std::make_unique<TJobInfo>(Env.Server, 51, Recording(record), Env.Clock.Reader()));
  std::vector<TJobEventCode> events;
  manager->AddEvent([&](TJobEventCode code, TJobInfo* job) {
    EXPECT_EQ(job, nullptr);
    events.push_back(code);
  });
  // Destruction posts evDestroyed with a null job and drops job 51 without calling its callback.
  manager.reset();
  EXPECT_EQ(events, std::vector<TJobEventCode>{evDestroyed});
  EXPECT_FALSE(record.Called);
}

TEST_F(JobManagerTest, CancelGoesToTheServerAndUnknownJobsAreRefused) {
  AddJob(61, nullptr);
  Server().Jobs[61].CancelAccepted = true;
  // CancelJob returns the server's answer. Both calls reach the server, hence two cancels.
  EXPECT_TRUE(Env.Manager().CancelJob(61));
  Server().Jobs[61].CancelAccepted = false;
  EXPECT_FALSE(Env.Manager().CancelJob(61));
  EXPECT_EQ(Server().Jobs[61].Cancels, 2);
  try {
    // An ID the manager does not hold raises an Exception whose text joins two parts with \r and
    // names the ID.
    Env.Manager().CancelJob(77);
    FAIL() << "an unknown job was cancelled";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Job cancel error.\rInvalid job ID (77)");
  }
}

TEST_F(JobManagerTest, KeepAliveGoesOutAtTheFirstTickAndThenJustOverAMinuteApart) {
  Env.Manager().Tick();
  EXPECT_EQ(Server().HeartBeats(), 0) << "no keep-alive without jobs";
  AddJob(71, nullptr);
  // The first tick once a job exists sends at once. Then the clock moves through sixty one-second
  // ticks.
  Env.Manager().Tick();
  EXPECT_EQ(Server().HeartBeats(), 1);
  for (int second = 1; second <= 60; ++second) {
    Env.Clock.AdvanceMs(1000);
    Env.Manager().Tick();
  }
  EXPECT_EQ(Server().HeartBeats(), 1) << "exactly a minute is not yet more than a minute";
  Env.Clock.AdvanceMs(1000);
  // At 61 s the gap is more than a minute, so the second keep-alive goes out.
  Env.Manager().Tick();
  EXPECT_EQ(Server().HeartBeats(), 2);
}

TEST_F(JobManagerTest, KeepAliveComesRightAfterMidnightAndJustAfterMidnightAtStart) {
  // The clock counts days, with the time of day as the fraction: 23:59:30 is 86370 of 86400
  // seconds.
  Env.Clock.Set(45366.0 + (23.0 * 3600 + 59 * 60 + 30) / 86400.0);  // 23:59:30
  AddJob(72, nullptr);
  Env.Manager().Tick();
  // Only 31 s have passed, less than a minute, yet a second keep-alive goes out because the day
  // changed.
  Env.Clock.AdvanceMs(31000);  // 00:00:01 the next day
  Env.Manager().Tick();
  EXPECT_EQ(Server().HeartBeats(), 2);

  // A manager that starts its first tick half a minute after midnight still sends at once.
  TJobsEnvironment late;
  // Thirty seconds into the day after the one set above.
  late.Clock.Set(45367.0 + 30.0 / 86400.0);
  late.Transport->Jobs[73] = {};
  late.Manager().AddJob(73, TJobFinishedEvent());
  late.Manager().Tick();
  EXPECT_EQ(late.Transport->HeartBeats(), 1);
}

TEST_F(JobManagerTest, FailingKeepAliveEndsTheTickAndIsRepeatedNext) {
  AddJob(74, nullptr);
  // The next transport call fails. That call is the keep-alive, so Tick throws before any status
  // read.
  Server().FailNext("нет связи");
  Env.Clock.AdvanceMs(2000);
  EXPECT_THROW(Env.Manager().Tick(), ENError);
  EXPECT_EQ(Server().Jobs[74].StatusReads, 0) << "the refresh ran after a failed keep-alive";
  // Without moving the clock, the next tick repeats the keep-alive (the failed one counts too) and
  // runs the status read that was skipped.
  Env.Manager().Tick();
  EXPECT_EQ(Server().HeartBeats(), 2);
  EXPECT_EQ(Server().Jobs[74].StatusReads, 1);
}

TEST_F(JobManagerTest, TickDuringARefreshNeitherRefreshesNorFinishesTheJobUnderWay) {
  TFinishRecord record;
  AddJob(81, Recording(record), {3, 3, "", 0, 0, ""}, "<RESULT done=\"1\"/>");
  AddJob(82, nullptr);
  int nestedTicks = 0;
  // Each server call for a job runs a nested Tick while the outer one is still under way.
  Server().OnJobCall = [&](int32_t AJobID) {
    // As a modal prompt opened by a server call would: the timer ticks inside it.
    EXPECT_TRUE(Env.Manager().Busy());
    ++nestedTicks;
    Env.Manager().Tick();
    if (AJobID == 81) {
      EXPECT_FALSE(record.Called) << "finished while its own request was under way";
    }
  };
  Env.Clock.AdvanceMs(2000);
  Env.Manager().Tick();
  EXPECT_EQ(nestedTicks, 3);  // status 81, result 81, status 82
  EXPECT_EQ(Server().Jobs[81].StatusReads, 1);
  EXPECT_EQ(Server().Jobs[82].StatusReads, 1);
  // Job 81 is finished by the outer tick once its nested calls have returned.
  EXPECT_EQ(record.Result, "<RESULT done=\"1\"/>");
  EXPECT_FALSE(Env.Manager().Busy());
  // Only job 82 remains, because its default status of 0 of 1 keeps it running.
  EXPECT_EQ(Env.Manager().JobCount(), 1u);
}

TEST_F(JobManagerTest, BusyFlagIsClearedWhenTheRefreshFails) {
  AddJob(83, nullptr);
  // The subscriber throws after the refresh has begun; Busy must be reset all the same.
  Subscribe([](TJobEventCode code, TJobInfo*) {
    if (code == evJobsRefreshed) throw Exception("подписчик упал");
  });
  EXPECT_THROW(Env.Manager().Tick(), Exception);
  EXPECT_FALSE(Env.Manager().Busy());
}

// The real timer: an error raised in a tick goes to the application's handler.
TEST_F(JobManagerTest, TimerHandsTickErrorsToTheApplicationHandler) {
  std::vector<std::string> handled;
  SetApplicationExceptionHandler([&handled](const Exception& e) { handled.push_back(GetErrorMsg(e)); });
  TFinishRecord record;
  // No Tick by hand: the manager's own timer must fire while events are processed.
  AddJob(91, Recording(record), {1, 1, "", 0, 0, ""}, ServerErrorResult);
  Env.Clock.AdvanceMs(2000);
  QElapsedTimer elapsed;
  elapsed.start();
  while (handled.empty() && elapsed.elapsed() < 3000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
  // Removed before the asserts, so a failing ASSERT cannot leave the lambda that captures handled
  // installed.
  SetApplicationExceptionHandler(nullptr);
  ASSERT_EQ(handled.size(), 1u);
  EXPECT_EQ(handled[0], "Остаток не сходится");
  EXPECT_TRUE(record.Called);
}

}  // namespace
