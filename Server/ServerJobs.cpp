/*
 * Runs background tasks on their own threads and keeps their results in memory for their owners.
 * Start, under FLock, joins threads that have finished and checks the running limits. It then
 * drops expired and surplus finished jobs, records a database row, and starts Run on a new thread.
 * Run calls the task with the TJob as its progress and cancel control, then stores the outcome in
 * the row and in the job. Find, Status, Fetch and Cancel reach a job only when the caller's owner
 * key matches the starter's. A fetched finished job is forgotten.
 */
#include "ServerJobs.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <strings.h>

#include "ServerLog.h"
#include "TaskRunner.h"

constexpr int ERR_TOO_MANY_JOBS = 1010;
// The same login as the first demo user.
constexpr const char* ANONYMOUS_LOGIN = "nobody";

namespace {

// A call without a session counts as anonymous too.
bool IsAnonymous(const TSessionInfo& ASession) {
  return ASession.Id == 0 || strcasecmp(ASession.Login.c_str(), ANONYMOUS_LOGIN) == 0;
}

// Logins compare without regard to case, as the users table does.
std::string OwnerOf(const TSessionInfo& ASession) {
  // Anonymous jobs belong to their session alone. Any session of a named user shares that user's
  // jobs, e.g. "Demo" in two sessions gives "user demo" for both.
  if (IsAnonymous(ASession)) return "session " + std::to_string(ASession.Id);
  std::string login = ASession.Login;
  for (char& c : login) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return "user " + login;
}

}  // namespace

// Shared between the worker thread, which reports through the TJobControl overrides, and request
// threads, which read Status and Result. FLock guards the status, the result and the finish time.
// The cancel and lost flags are atomics, so the task can poll them without the lock.
class TServerJobs::TJob : public TJobControl {
public:
  TJob(int32_t AId, const TSessionInfo& AStarter)
      : Id(AId), Owner(OwnerOf(AStarter)), SessionId(AStarter.Id), Anonymous(IsAnonymous(AStarter)) {}

  void SetGlobal(int AWorkAmount, int ACompleted, const std::string& ATaskName) override {
    std::lock_guard<std::mutex> lock(FLock);
    FStatus.GlobalWorkAmount = AWorkAmount;
    FStatus.GlobalCompleted = ACompleted;
    FStatus.GlobalTaskName = ATaskName;
  }
  void SetLocal(int AWorkAmount, int ACompleted, const std::string& ATaskName) override {
    std::lock_guard<std::mutex> lock(FLock);
    FStatus.LocalWorkAmount = AWorkAmount;
    FStatus.LocalCompleted = ACompleted;
    FStatus.LocalTaskName = ATaskName;
  }
  bool Cancelled() const override { return FCancelled; }
  void LoseStatus() override { FStatusLost = true; }
  bool StatusLost() const { return FStatusLost; }

  void Cancel() { FCancelled = true; }
  void Finish(std::string AText, bool AZip) {
    std::lock_guard<std::mutex> lock(FLock);
    FResult = {true, std::move(AText), AZip};
    FFinishedAt = std::chrono::steady_clock::now();
    // A finished job reports all of its work done, whatever the task said last.
    FStatus.GlobalWorkAmount = std::max(FStatus.GlobalWorkAmount, 1);
    FStatus.GlobalCompleted = FStatus.GlobalWorkAmount;
  }
  // Clients fetch as soon as the work is complete, so a running job never reports it so.
  TJobStatusInfo Status() const {
    std::lock_guard<std::mutex> lock(FLock);
    TJobStatusInfo status = FStatus;
    // Example: a running job that reports 10 of 10 shows 9 of 10, and 0 of 0 shows 0 of 1.
    if (!FResult.Finished && status.GlobalCompleted >= status.GlobalWorkAmount) {
      status.GlobalWorkAmount = std::max(status.GlobalWorkAmount, 1);
      status.GlobalCompleted = status.GlobalWorkAmount - 1;
    }
    return status;
  }
  TJobResult Result() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FResult;
  }
  // When the job finished; nullopt while it runs.
  std::optional<std::chrono::steady_clock::time_point> FinishedAt() const {
    std::lock_guard<std::mutex> lock(FLock);
    if (!FResult.Finished) return std::nullopt;
    return FFinishedAt;
  }

  // Fixed at construction and read without the lock.
  const int32_t Id;
  const std::string Owner;
  const int64_t SessionId;
  const bool Anonymous;

private:
  mutable std::mutex FLock;
  TJobStatusInfo FStatus;
  TJobResult FResult;
  std::chrono::steady_clock::time_point FFinishedAt;
  std::atomic<bool> FCancelled{false};
  std::atomic<bool> FStatusLost{false};
};

// Jobs live in memory; the rows of an earlier run can never be fetched.
TServerJobs::TServerJobs(TServerData& AData, TJobLimits ALimits) : FData(AData), FLimits(ALimits) {
  // Clears rows left from an earlier run, since their jobs are no longer in memory.
  FData.Execute("DELETE FROM jobs");
}

TServerJobs::~TServerJobs() {
  // The threads are taken out under the lock and joined outside it. Each job is told to cancel
  // first, but a join still waits until its task returns.
  std::vector<std::pair<std::shared_ptr<TJob>, std::thread>> threads;
  {
    std::lock_guard<std::mutex> lock(FLock);
    threads.swap(FThreads);
  }
  for (auto& [job, thread] : threads) job->Cancel();
  for (auto& [job, thread] : threads) thread.join();
}

// Finish is the last step of Run, so a job that reads as finished has a thread about to return,
// and the join is short. Called with FLock held.
void TServerJobs::ReapFinishedThreads() {
  for (auto it = FThreads.begin(); it != FThreads.end();) {
    if (!it->first->Result().Finished) {
      ++it;
      continue;
    }
    it->second.join();
    it = FThreads.erase(it);
  }
}

// A job expires once it has been finished for FLimits.Expiry. Running jobs never expire.
void TServerJobs::DropExpiredJobs() {
  const auto deadline = std::chrono::steady_clock::now() - FLimits.Expiry;
  std::vector<int32_t> expired;
  for (const auto& [id, job] : FJobs) {
    auto finished = job->FinishedAt();
    if (finished && *finished <= deadline) expired.push_back(id);
  }
  for (int32_t id : expired) Forget(id);
}

// Called with FLock held. The thread entry keeps its own shared_ptr, so a job forgotten while
// running stays alive. A database failure is only logged.
void TServerJobs::Forget(int32_t AId) {
  FJobs.erase(AId);
  try {
    FData.DeleteJob(AId);
  } catch (const std::exception& e) {
    ServerLog("job " + std::to_string(AId) + ": cannot delete it from the database: " + e.what());
  }
}

// Drops finished jobs, oldest first, until at most AKeep remain. Running jobs are never dropped,
// so the count may stay above AKeep. Example: with a keep of 99 and 100 jobs, 3 of them finished,
// only the oldest finished one goes.
void TServerJobs::DropOldestFinishedJobs(size_t AKeep) {
  std::vector<std::pair<std::chrono::steady_clock::time_point, int32_t>> finished;
  for (const auto& [id, job] : FJobs)
    if (auto at = job->FinishedAt()) finished.emplace_back(*at, id);
  std::sort(finished.begin(), finished.end());
  for (const auto& entry : finished) {
    if (FJobs.size() <= AKeep) return;
    Forget(entry.second);
  }
}

int32_t TServerJobs::Start(const std::string& ATask, const TSessionInfo& ASession, const TRequestInfo& ARequest) {
  std::lock_guard<std::mutex> lock(FLock);
  // Reaping comes before the limit check, so threads that have already finished are not counted as
  // running.
  ReapFinishedThreads();
  CheckRoomFor(ASession);
  DropExpiredJobs();
  // Leaves room for the job about to be added. A MaxKept of 0 keeps no finished jobs.
  DropOldestFinishedJobs(FLimits.MaxKept > 0 ? FLimits.MaxKept - 1 : 0);
  TTaskOutcome inspected = InspectTask(ATask);
  int32_t id = FData.InsertJob(ASession.Id, ATask, inspected.ZipResult);
  auto job = std::make_shared<TJob>(id, ASession);
  // The job is in the map before its thread starts, so Find can reach it as soon as the id is
  // returned.
  FJobs[id] = job;
  FThreads.emplace_back(job, std::thread(&TServerJobs::Run, this, job, ATask, ASession, ARequest));
  ServerLog("job " + std::to_string(id) + " started: " + inspected.Name);
  return id;
}

void TServerJobs::CheckRoomFor(const TSessionInfo& ASession) const {
  // Without a session nobody could be told from any other caller: the job
  // would be reachable by every session-less request.
  if (ASession.Id == 0)
    throw TTaskError(ERR_SESSION_CLOSED, "Сессия закрыта. Необходимо повторно войти в систему.");
  if (FThreads.size() >= FLimits.MaxRunning)
    throw TTaskError(ERR_TOO_MANY_JOBS, "Сервер занят: слишком много выполняемых заданий");
  // Counts over the thread list, which after reaping holds jobs still running or just finishing.
  size_t ofSession = 0, anonymous = 0;
  for (const auto& [job, thread] : FThreads) {
    ofSession += job->SessionId == ASession.Id;
    anonymous += job->Anonymous;
  }
  if (ofSession >= FLimits.PerSession)
    throw TTaskError(ERR_TOO_MANY_JOBS, "Слишком много выполняемых заданий одного сеанса (не более " +
                                            std::to_string(FLimits.PerSession) + ")");
  if (IsAnonymous(ASession) && anonymous >= FLimits.Anonymous)
    throw TTaskError(ERR_TOO_MANY_JOBS, "Сервер занят: слишком много заданий анонимных пользователей (не более " +
                                            std::to_string(FLimits.Anonymous) + ")");
}

void TServerJobs::Run(std::shared_ptr<TJob> AJob, std::string ATask, TSessionInfo ASession, TRequestInfo ARequest) {
  TTaskOutcome outcome = RunTask(ATask, ASession, FData, *AJob, ARequest);
  // A task that returns normally after a cancel is reported as cancelled. Its own error text is
  // kept when it failed.
  if (AJob->Cancelled() && !outcome.IsError) {
    outcome.Text = ErrorAnswer(-1, "Задание отменено");
    outcome.IsError = true;
  }
  try {
    FData.FinishJob(AJob->Id, outcome.IsError ? "error" : "done", outcome.Text);
  } catch (const std::exception& e) {
    ServerLog("job " + std::to_string(AJob->Id) + ": cannot store the result: " + e.what());
  }
  ServerLog("job " + std::to_string(AJob->Id) + (outcome.IsError ? " failed" : " done"));
  // Finish comes last: once the job reads as finished, reaping may join this thread, and Fetch may
  // forget the job.
  AJob->Finish(std::move(outcome.Text), outcome.ZipResult);
}

std::shared_ptr<TServerJobs::TJob> TServerJobs::Find(int32_t AId, const TSessionInfo& ACaller) {
  std::lock_guard<std::mutex> lock(FLock);
  DropExpiredJobs();
  auto it = FJobs.find(AId);
  // A job of another owner gives nullptr, the same as an unknown id, so callers cannot tell the
  // two apart.
  if (it == FJobs.end() || it->second->Owner != OwnerOf(ACaller)) return nullptr;
  return it->second;
}

std::optional<TJobStatusInfo> TServerJobs::Status(int32_t AId, const TSessionInfo& ACaller) {
  auto job = Find(AId, ACaller);
  if (!job) return std::nullopt;
  // A job whose task gave up its status is forgotten at the first status query and reads as
  // unknown from then on.
  if (job->StatusLost()) {
    std::lock_guard<std::mutex> lock(FLock);
    Forget(AId);
    return std::nullopt;
  }
  return job->Status();
}

std::optional<TJobResult> TServerJobs::Fetch(int32_t AId, const TSessionInfo& ACaller) {
  auto job = Find(AId, ACaller);
  if (!job) return std::nullopt;
  TJobResult result = job->Result();
  // Only a finished result is forgotten, so a running job can be fetched again later.
  if (result.Finished) {
    std::lock_guard<std::mutex> lock(FLock);
    Forget(AId);
  }
  return result;
}

bool TServerJobs::Cancel(int32_t AId, const TSessionInfo& ACaller) {
  auto job = Find(AId, ACaller);
  // Gives false for an unknown, foreign or finished job. Otherwise it only sets the flag, and the
  // task ends when it next checks Cancelled.
  if (!job || job->Result().Finished) return false;
  job->Cancel();
  return true;
}
