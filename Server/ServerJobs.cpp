#include "ServerJobs.h"

#include <algorithm>
#include <atomic>

#include "ServerLog.h"
#include "TaskRunner.h"

constexpr int ERR_TOO_MANY_JOBS = 1010;

class TServerJobs::TJob : public TJobControl {
public:
  explicit TJob(int32_t AId) : Id(AId) {}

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

  const int32_t Id;

private:
  mutable std::mutex FLock;
  TJobStatusInfo FStatus;
  TJobResult FResult;
  std::chrono::steady_clock::time_point FFinishedAt;
  std::atomic<bool> FCancelled{false};
  std::atomic<bool> FStatusLost{false};
};

TServerJobs::TServerJobs(TServerData& AData, TJobLimits ALimits) : FData(AData), FLimits(ALimits) {}

TServerJobs::~TServerJobs() {
  std::vector<std::pair<std::shared_ptr<TJob>, std::thread>> threads;
  {
    std::lock_guard<std::mutex> lock(FLock);
    threads.swap(FThreads);
  }
  for (auto& [job, thread] : threads) job->Cancel();
  for (auto& [job, thread] : threads) thread.join();
}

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

void TServerJobs::DropExpiredJobs() {
  const auto deadline = std::chrono::steady_clock::now() - FLimits.Expiry;
  std::erase_if(FJobs, [&](const auto& AEntry) {
    auto finished = AEntry.second->FinishedAt();
    return finished && *finished <= deadline;
  });
}

void TServerJobs::DropOldestFinishedJobs(size_t AKeep) {
  std::vector<std::pair<std::chrono::steady_clock::time_point, int32_t>> finished;
  for (const auto& [id, job] : FJobs)
    if (auto at = job->FinishedAt()) finished.emplace_back(*at, id);
  std::sort(finished.begin(), finished.end());
  for (const auto& entry : finished) {
    if (FJobs.size() <= AKeep) return;
    FJobs.erase(entry.second);
  }
}

int32_t TServerJobs::Start(const std::string& ATask, const TSessionInfo& ASession, const TRequestInfo& ARequest) {
  std::lock_guard<std::mutex> lock(FLock);
  ReapFinishedThreads();
  if (FThreads.size() >= FLimits.MaxRunning)
    throw TTaskError(ERR_TOO_MANY_JOBS, "Сервер занят: слишком много выполняемых заданий");
  DropExpiredJobs();
  DropOldestFinishedJobs(FLimits.MaxKept > 0 ? FLimits.MaxKept - 1 : 0);
  TTaskOutcome inspected = InspectTask(ATask);
  int32_t id = FData.InsertJob(ASession.Id, ATask, inspected.ZipResult);
  auto job = std::make_shared<TJob>(id);
  FJobs[id] = job;
  FThreads.emplace_back(job, std::thread(&TServerJobs::Run, this, job, ATask, ASession, ARequest));
  ServerLog("job " + std::to_string(id) + " started: " + inspected.Name);
  return id;
}

void TServerJobs::Run(std::shared_ptr<TJob> AJob, std::string ATask, TSessionInfo ASession, TRequestInfo ARequest) {
  TTaskOutcome outcome = RunTask(ATask, ASession, FData, *AJob, ARequest);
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
  AJob->Finish(std::move(outcome.Text), outcome.ZipResult);
}

std::shared_ptr<TServerJobs::TJob> TServerJobs::Find(int32_t AId) {
  std::lock_guard<std::mutex> lock(FLock);
  DropExpiredJobs();
  auto it = FJobs.find(AId);
  return it == FJobs.end() ? nullptr : it->second;
}

std::optional<TJobStatusInfo> TServerJobs::Status(int32_t AId) {
  auto job = Find(AId);
  if (!job) return std::nullopt;
  if (job->StatusLost()) {
    std::lock_guard<std::mutex> lock(FLock);
    FJobs.erase(AId);
    return std::nullopt;
  }
  return job->Status();
}

std::optional<TJobResult> TServerJobs::Fetch(int32_t AId) {
  auto job = Find(AId);
  if (!job) return std::nullopt;
  TJobResult result = job->Result();
  if (result.Finished) {
    std::lock_guard<std::mutex> lock(FLock);
    FJobs.erase(AId);
  }
  return result;
}

bool TServerJobs::Cancel(int32_t AId) {
  auto job = Find(AId);
  if (!job || job->Result().Finished) return false;
  job->Cancel();
  return true;
}
