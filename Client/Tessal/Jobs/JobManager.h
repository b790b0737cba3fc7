#pragma once
// The jobs this client process has started on the server. The manager polls
// their status on a 1000 ms timer at growing intervals, keeps the session
// alive while any job runs, fetches the result of a job that ended, hands it
// (or the error) to the callback given when the job was added, and tells
// subscribers (progress windows) about every change. All of it runs on the
// main thread.
//
// The finish callbacks TJobFinishedEvent / TJobFinishedEventEx are declared
// with the result object in ExecXMLResult.h.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ExecXMLResult.h"
#include "KsExceptions.h"
#include "KsTypes.h"
#include "NServerCalls.h"

class QTimer;
class TNServer;

enum TJobEventCode { evJobsRefreshed = 0, evJobFinished = 1, evJobAdded = 2, evDestroyed = 3 };

class TJobInfo;
// A subscriber's notification; job is null for evJobsRefreshed and evDestroyed.
using TJobManagerEvent = std::function<void(TJobEventCode evCode, TJobInfo* job)>;

// Where the manager and its jobs read the local date and time. Programs keep
// the default (the system clock); tests drive their own.
using TJobClock = std::function<TDateTime()>;
KS_EXPORT TJobClock SystemJobClock();

// "Результат выполнения задания неизвестен, по причине потери соединения с сервером."
extern KS_EXPORT const char* const SJobResultLost;
// "Job cancel error.\rInvalid job ID (%d)"
extern KS_EXPORT const char* const SJobCancelInvalidID;

class KS_EXPORT TJobInfo {
public:
  // Delays between status reads, by the number of reads so far (the last one repeats).
  static constexpr int PollDelaysMs[] = {2000, 4000, 8000, 16000, 30000};
  static constexpr uint16_t MaxRefreshCount = 4;

  TJobInfo(TNServer& AServer, int32_t AJobID, TJobClock AClock = SystemJobClock());
  TJobInfo(TNServer& AServer, int32_t AJobID, TJobFinishedEvent JobFinished,
           TJobClock AClock = SystemJobClock());
  TJobInfo(TNServer& AServer, int32_t AJobID, TJobFinishedEventEx JobFinished,
           TJobClock AClock = SystemJobClock());
  TJobInfo(const TJobInfo&) = delete;
  TJobInfo& operator=(const TJobInfo&) = delete;

  // Reads the status when its poll delay has passed (a failure marks the job
  // lost), then fetches the result once the job is finished.
  void RefreshStatus();
  // Fetches the result text unless the job is lost; a failure marks it lost.
  void FetchResult();
  // True when the server accepted the cancellation.
  bool CancelJob();
  // Hands the result or the error to the callback; raises the error the
  // callback left set. Called once, after the job has left the manager's list.
  void Finish();

  int32_t JobID() const { return FJobID; }
  int32_t AllMax() const { return FJobStatus.globalWorkAmount; }
  int32_t AllPosition() const { return FJobStatus.globalCompletionStatus; }
  int32_t LocalMax() const { return FJobStatus.localWorkAmount; }
  int32_t LocalPosition() const { return FJobStatus.localCompletionStatus; }
  const std::string& AllCaption() const { return FJobStatus.globalTaskName; }
  const std::string& LocalCaption() const { return FJobStatus.localTaskName; }
  // "Задание #" + number + ". " + AllCaption + ":" + LocalCaption
  std::string Caption() const;
  bool Finished() const { return FJobLost || AllPosition() >= AllMax(); }
  // The result text begins with "error".
  bool IsError() const;
  bool Lost() const { return FJobLost; }
  // A status or result request of this job is under way.
  bool Refreshing() const { return FRefreshing; }
  const std::string& Results() const { return FJobResults; }
  TDateTime CreateTime() const { return FCreateTime; }
  uint16_t RefreshCount() const { return FRefreshCount; }
  const TNServerJobStatus& Status() const { return FJobStatus; }

  const TJobFinishedEvent& OnJobFinished() const { return FOnJobFinished; }
  void SetOnJobFinished(TJobFinishedEvent value) { FOnJobFinished = std::move(value); }
  const TJobFinishedEventEx& OnJobFinishedEx() const { return FOnJobFinishedEx; }
  void SetOnJobFinishedEx(TJobFinishedEventEx value) { FOnJobFinishedEx = std::move(value); }

private:
  bool PollDelayPassed() const;
  void ReadStatus();
  std::unique_ptr<Exception> FinishError() const;
  void CallFinishCallback(std::unique_ptr<Exception>& Error);

  TNServer& FServer;
  int32_t FJobID;
  TNServerJobStatus FJobStatus;
  std::string FJobResults;
  bool FJobLost = false;
  bool FRefreshing = false;
  TJobFinishedEvent FOnJobFinished;
  TJobFinishedEventEx FOnJobFinishedEx;
  uint16_t FRefreshCount = 0;
  TJobClock FClock;
  TDateTime FLastRefreshTime;
  TDateTime FCreateTime;
};

// An opaque subscription; valid from AddEvent until DeleteEvent or evDestroyed.
struct TJobEventSubscription;
using TJobEventHandle = TJobEventSubscription*;

class KS_EXPORT TJobManager {
public:
  static constexpr int TimerIntervalMs = 1000;
  static constexpr int HeartBeatIntervalMs = 60000;

  // The timer starts at once; it ticks whenever the main event loop runs.
  explicit TJobManager(TJobClock AClock = SystemJobClock());
  // Posts evDestroyed, drops the subscriptions and the jobs (unfinished).
  virtual ~TJobManager();
  TJobManager(const TJobManager&) = delete;
  TJobManager& operator=(const TJobManager&) = delete;

  // A new job on NServer, appended, then evJobAdded posted with it.
  TJobInfo* AddJob(int32_t JobID, TJobFinishedEvent OnJobFinished);
  TJobInfo* AddJob(int32_t JobID, TJobFinishedEventEx OnJobFinished);
  // Appends a job made by the caller (on any session), then posts evJobAdded.
  TJobInfo* AddJob(std::unique_ptr<TJobInfo> AJob);

  TJobEventHandle AddEvent(TJobManagerEvent Event);
  void DeleteEvent(TJobEventHandle Handle);
  // Calls every subscriber in order, each once; one that removes itself (or
  // adds or removes another) while being called does not make the next one
  // miss the event.
  void PostEvent(TJobEventCode EventCode, TJobInfo* job);

  // Refreshes every unfinished job, then notifies evJobsRefreshed.
  void RefreshList();
  // Raises "Job cancel error.\rInvalid job ID (%d)" for an unknown number.
  bool CancelJob(int32_t jobid);

  TJobInfo* GetJob(size_t Index) const { return FJobs.at(Index).get(); }
  size_t JobCount() const { return FJobs.size(); }
  // The first job with that number, or null.
  TJobInfo* GetJobByJobID(int32_t jobid) const;
  // Frees every job without finishing it and without events.
  void ClearJobs();

  // One timer step: keep-alive, refresh (unless one is already running), and
  // the finishing of ended jobs. Errors propagate; the timer itself routes
  // them to the application's exception handler.
  void Tick();
  bool Busy() const { return FBusy; }
  TDateTime LastHeartBeatTime() const { return FLastHeartBeatTime; }
  const TJobClock& Clock() const { return FClock; }

protected:
  // The notification step of RefreshList.
  virtual void NotifyRefreshed();

private:
  size_t IndexAfterSubscriber(const TJobEventSubscription* ASubscriber, size_t AIndex) const;
  void OnTimer() noexcept;
  void SendHeartBeatIfDue(TDateTime ATimeOfDay);
  void RefreshUnlessBusy();
  void FinishEndedJobs();
  std::unique_ptr<TJobInfo> TakeFirstFinishedJob();

  TJobClock FClock;
  std::unique_ptr<QTimer> FTimer;
  bool FBusy = false;
  std::vector<std::unique_ptr<TJobInfo>> FJobs;
  std::vector<std::unique_ptr<TJobEventSubscription>> FEvents;
  TDateTime FLastHeartBeatTime = 0;
  // The first keep-alive is due at once, whatever the time of day.
  bool FHeartBeatSent = false;
};

// The process's job manager, from StartJobManager to StopJobManager.
extern KS_EXPORT TJobManager* GlobalJobManager;
// Module start and end (see TessalModules).
KS_EXPORT void StartJobManager();
KS_EXPORT void StopJobManager() noexcept;
