// TJobInfo: one server job as the job manager follows it.
#include <cmath>

#include "JobManager.h"
#include "KsDateTime.h"
#include "NError.h"
#include "NServer.h"

const char* const SJobResultLost =
    "Результат выполнения задания неизвестен, по причине потери соединения с сервером.";

namespace {

constexpr double MSecsPerDay = 86400000.0;

// Whole milliseconds between two local times; the clock has millisecond
// precision, so rounding only removes the error of the day fraction.
int64_t MilliSecondsBetween(TDateTime ANow, TDateTime AThen) {
  return std::llround(std::fabs(ANow - AThen) * MSecsPerDay);
}

TNServerJobStatus InitialJobStatus() {
  TNServerJobStatus status;
  status.globalTaskName = "Обработка задания";
  status.globalWorkAmount = 1;
  return status;
}

}  // namespace

TJobClock SystemJobClock() {
  return [] { return Now(); };
}

TJobInfo::TJobInfo(TNServer& AServer, int32_t AJobID, TJobClock AClock)
    : FServer(AServer), FJobID(AJobID), FJobStatus(InitialJobStatus()), FClock(std::move(AClock)) {
  FCreateTime = FClock();
  FLastRefreshTime = FCreateTime;
}

TJobInfo::TJobInfo(TNServer& AServer, int32_t AJobID, TJobFinishedEvent JobFinished, TJobClock AClock)
    : TJobInfo(AServer, AJobID, std::move(AClock)) {
  FOnJobFinished = std::move(JobFinished);
}

TJobInfo::TJobInfo(TNServer& AServer, int32_t AJobID, TJobFinishedEventEx JobFinished, TJobClock AClock)
    : TJobInfo(AServer, AJobID, std::move(AClock)) {
  FOnJobFinishedEx = std::move(JobFinished);
}

std::string TJobInfo::Caption() const {
  return "Задание #" + std::to_string(FJobID) + ". " + AllCaption() + ":" + LocalCaption();
}

bool TJobInfo::IsError() const { return FJobResults.starts_with("error"); }

bool TJobInfo::PollDelayPassed() const {
  return MilliSecondsBetween(FClock(), FLastRefreshTime) >= PollDelaysMs[FRefreshCount];
}

void TJobInfo::ReadStatus() {
  try {
    // Read aside: the call clears what it fills, and a half-read status
    // must not make the job look finished.
    TNServerJobStatus status;
    FServer.GetJobStatus(FJobID, status);
    FJobStatus = std::move(status);
    FLastRefreshTime = FClock();
    if (FRefreshCount < MaxRefreshCount) ++FRefreshCount;
  } catch (...) {
    FJobLost = true;
  }
}

void TJobInfo::RefreshStatus() {
  // A nested message loop inside a server call may tick the manager; it
  // leaves this job alone until the refresh is over.
  FRefreshing = true;
  if (!FJobLost && PollDelayPassed()) ReadStatus();
  if (Finished()) FetchResult();
  FRefreshing = false;
}

void TJobInfo::FetchResult() {
  if (FJobLost) return;
  try {
    std::string results;
    FServer.FetchJob(FJobID, results);
    FJobResults = std::move(results);
  } catch (...) {
    FJobLost = true;
  }
}

bool TJobInfo::CancelJob() { return FServer.CancelJob(FJobID); }

std::unique_ptr<Exception> TJobInfo::FinishError() const {
  if (FJobLost) return std::make_unique<ENError>(SJobResultLost, -1);
  if (IsError()) return std::make_unique<ENError>(ENError::CreateFromServerResult(ServerErrorAnswerDocument(FJobResults)));
  return nullptr;
}

void TJobInfo::CallFinishCallback(std::unique_ptr<Exception>& Error) {
  if (FOnJobFinished)
    FOnJobFinished(FJobResults, Error);
  else if (FOnJobFinishedEx)
    DeliverResult(FJobResults, Error, true, FOnJobFinishedEx);
}

void TJobInfo::Finish() {
  std::unique_ptr<Exception> error = FinishError();
  CallFinishCallback(error);
  if (error) error->Raise();
}
