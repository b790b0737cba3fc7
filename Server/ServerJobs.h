#pragma once
// Background jobs: a task started with job_start (or a job_process task that
// carries a timeout) runs on its own thread; its status can be read, its
// result fetched once it is done, and it can be cancelled, by its owner only:
// the user who started it from any of their sessions (so a re-login still
// reaches it), or for the anonymous user the very session. Jobs started
// without a session are shared by all callers without one (a client that
// wants its jobs private opens a session, the anonymous one at least). To
// anyone else a job reads as an unknown one. At most MaxRunning jobs run at once, at most
// PerSession of them from one session and Anonymous of them for the anonymous
// user, so that no single caller takes every slot. A finished result stays until it is fetched,
// but no longer than the expiry, and at most MaxKept jobs are kept: a client
// that crashed never fetches, and its results must not pile up.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ServerData.h"
#include "TaskRegistry.h"

struct TJobStatusInfo {
  int GlobalWorkAmount = 1;
  int GlobalCompleted = 0;
  std::string GlobalTaskName = "Обработка задания";
  int LocalWorkAmount = 0;
  int LocalCompleted = 0;
  std::string LocalTaskName;
};

struct TJobLimits {
  size_t MaxRunning = 10;
  size_t PerSession = 4;
  size_t Anonymous = 4;
  std::chrono::seconds Expiry{600};  // how long a finished result waits to be fetched
  size_t MaxKept = 1000;             // jobs kept at most, the oldest finished ones dropped first
};

struct TJobResult {
  bool Finished = false;
  std::string Text;
  bool Zip = false;
};

class TServerJobs {
public:
  TServerJobs(TServerData& AData, TJobLimits ALimits);
  // Cancels the jobs still running and waits for them.
  ~TServerJobs();

  // The new job's id; TTaskError when too many jobs run.
  int32_t Start(const std::string& ATask, const TSessionInfo& ASession, const TRequestInfo& ARequest);
  // nullopt for an unknown or expired job, or one ACaller does not own.
  std::optional<TJobStatusInfo> Status(int32_t AId, const TSessionInfo& ACaller);
  // Removes a finished job; nullopt as for Status.
  std::optional<TJobResult> Fetch(int32_t AId, const TSessionInfo& ACaller);
  // True when the job was running and is now told to stop.
  bool Cancel(int32_t AId, const TSessionInfo& ACaller);

private:
  class TJob;
  void Run(std::shared_ptr<TJob> AJob, std::string ATask, TSessionInfo ASession, TRequestInfo ARequest);
  void ReapFinishedThreads();
  // With FLock held: TTaskError when ASession may not start another job now.
  void CheckRoomFor(const TSessionInfo& ASession) const;
  // With FLock held; the dropped jobs leave the database too.
  void DropExpiredJobs();
  void DropOldestFinishedJobs(size_t AKeep);
  void Forget(int32_t AId);
  std::shared_ptr<TJob> Find(int32_t AId, const TSessionInfo& ACaller);

  TServerData& FData;
  TJobLimits FLimits;
  std::mutex FLock;
  std::map<int32_t, std::shared_ptr<TJob>> FJobs;
  std::vector<std::pair<std::shared_ptr<TJob>, std::thread>> FThreads;
};
