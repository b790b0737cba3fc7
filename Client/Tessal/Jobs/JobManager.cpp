// TJobManager: the list of followed jobs, its subscribers and its timer.
#include "JobManager.h"

#include <QTimer>
#include <algorithm>
#include <cmath>

#include "AppExceptionHandler.h"
#include "NServer.h"
#include "NStringUtils.h"
#include "XMLUtils.h"
#include "ScopeGuard.h"

// Format in CancelJob fills this with the job number as text.
const char* const SJobCancelInvalidID = "Job cancel error.\rInvalid job ID (%d)";

TJobManager* GlobalJobManager = nullptr;

// Each subscription lives on the heap, so its address stays a valid handle while FEvents grows or
// shrinks.
struct TJobEventSubscription {
  TJobManagerEvent Event;
};

namespace {

// Keeps the fraction of the day. For example, 45000.75 gives 0.75, which is 18:00.
TDateTime TimeOfDay(TDateTime ADateTime) { return ADateTime - std::floor(ADateTime); }

// Milliseconds between two times of day, whichever comes first.
int64_t TimeOfDayDistanceMs(TDateTime A, TDateTime B) { return std::llround(std::fabs(A - B) * 86400000.0); }

std::string HeartBeatTask() {
  TXmlNode heartBeat = NewXmlDocumentWithRoot("HEART_BEAT");
  heartBeat.SetAttribute("action", "touch");
  return XmlDocumentToString(heartBeat);
}

}  // namespace

TJobManager::TJobManager(TJobClock AClock) : FClock(std::move(AClock)), FTimer(std::make_unique<QTimer>()) {
  FTimer->setInterval(TimerIntervalMs);
  QObject::connect(FTimer.get(), &QTimer::timeout, [this] { OnTimer(); });
  FTimer->start();
}

TJobManager::~TJobManager() {
  // The timer stops first so no tick runs on a half-destroyed manager. Failures from evDestroyed
  // go to the handler because a destructor must not throw.
  FTimer->stop();
  try {
    PostEvent(evDestroyed, nullptr);
  } catch (...) {
    HandleApplicationException();
  }
  FEvents.clear();
  // Jobs are freed without Finish, so their callbacks are never called.
  ClearJobs();
}

TJobInfo* TJobManager::AddJob(std::unique_ptr<TJobInfo> AJob) {
  FJobs.push_back(std::move(AJob));
  TJobInfo* job = FJobs.back().get();
  PostEvent(evJobAdded, job);
  return job;
}

static TNServer& ProcessSession() {
  if (!NServer) throw EAssertionFailed("NServer is not created");
  return *NServer;
}

TJobInfo* TJobManager::AddJob(int32_t JobID, TJobFinishedEvent OnJobFinished) {
  return AddJob(std::make_unique<TJobInfo>(ProcessSession(), JobID, std::move(OnJobFinished), FClock));
}

TJobInfo* TJobManager::AddJob(int32_t JobID, TJobFinishedEventEx OnJobFinished) {
  return AddJob(std::make_unique<TJobInfo>(ProcessSession(), JobID, std::move(OnJobFinished), FClock));
}

TJobEventHandle TJobManager::AddEvent(TJobManagerEvent Event) {
  FEvents.push_back(std::make_unique<TJobEventSubscription>(TJobEventSubscription{std::move(Event)}));
  return FEvents.back().get();
}

// An unknown handle removes nothing.
void TJobManager::DeleteEvent(TJobEventHandle Handle) {
  std::erase_if(FEvents, [Handle](const auto& item) { return item.get() == Handle; });
}

void TJobManager::PostEvent(TJobEventCode EventCode, TJobInfo* job) {
  size_t index = 0;
  while (index < FEvents.size()) {
    const TJobEventSubscription* current = FEvents[index].get();
    // A copy: the subscriber may delete its own handle while it runs.
    TJobManagerEvent event = current->Event;
    if (event) event(EventCode, job);
    // For example, with subscribers A, B and C, where B removes itself while called at index 1: B
    // is no longer found, so the walk stays at 1, which now holds C.
    index = IndexAfterSubscriber(current, index);
  }
}

// Where the walk goes on after the subscriber called at AIndex: right after
// it, wherever others were added or removed meanwhile (the count alone would
// call it twice when it added or removed another one), or at AIndex when it
// removed itself, since the next one has moved into its place.
size_t TJobManager::IndexAfterSubscriber(const TJobEventSubscription* ASubscriber, size_t AIndex) const {
  auto it = std::find_if(FEvents.begin(), FEvents.end(),
                         [ASubscriber](const auto& item) { return item.get() == ASubscriber; });
  return it == FEvents.end() ? AIndex : static_cast<size_t>(it - FEvents.begin()) + 1;
}

void TJobManager::NotifyRefreshed() { PostEvent(evJobsRefreshed, nullptr); }

void TJobManager::RefreshList() {
  // The loop uses an index rather than iterators because a nested message loop during a server
  // call may add jobs and reallocate FJobs.
  for (size_t index = 0; index < FJobs.size(); ++index)
    if (!FJobs[index]->Finished()) FJobs[index]->RefreshStatus();
  NotifyRefreshed();
}

TJobInfo* TJobManager::GetJobByJobID(int32_t jobid) const {
  for (const auto& job : FJobs)
    if (job->JobID() == jobid) return job.get();
  return nullptr;
}

bool TJobManager::CancelJob(int32_t jobid) {
  TJobInfo* job = GetJobByJobID(jobid);
  if (!job) throw Exception(Format(SJobCancelInvalidID, {std::to_string(jobid)}));
  return job->CancelJob();
}

void TJobManager::ClearJobs() { FJobs.clear(); }

void TJobManager::OnTimer() noexcept {
  try {
    Tick();
  } catch (...) {
    HandleApplicationException();
  }
}

void TJobManager::Tick() {
  // Only the time of day is kept, so across midnight the distance comes out large. For example,
  // 23:59:30 then 00:00:20 lie about 23 h 59 min apart, and a heart beat is sent at once.
  TDateTime timeOfDay = TimeOfDay(FClock());
  SendHeartBeatIfDue(timeOfDay);
  RefreshUnlessBusy();
  FinishEndedJobs();
}

void TJobManager::SendHeartBeatIfDue(TDateTime ATimeOfDay) {
  if (FJobs.empty()) return;
  // For example, with the last beat at 10:00:00, nothing is sent at 10:00:59 (59000 ms) but one is
  // sent at 10:01:01. The time is recorded only after ExecXML returns, so a failed beat is retried
  // on the next tick.
  if (FHeartBeatSent && TimeOfDayDistanceMs(ATimeOfDay, FLastHeartBeatTime) <= HeartBeatIntervalMs) return;
  ExecXML(HeartBeatTask());
  FLastHeartBeatTime = ATimeOfDay;
  FHeartBeatSent = true;
}

void TJobManager::RefreshUnlessBusy() {
  // Guards against a re-entrant tick from a nested message loop. The scope guard clears the flag
  // even when a refresh throws.
  if (FBusy) return;
  FBusy = true;
  TScopeExit notBusy([this] { FBusy = false; });
  RefreshList();
}

std::unique_ptr<TJobInfo> TJobManager::TakeFirstFinishedJob() {
  for (auto it = FJobs.begin(); it != FJobs.end(); ++it) {
    // A job still inside RefreshStatus is left for a later tick.
    if (!(*it)->Finished() || (*it)->Refreshing()) continue;
    std::unique_ptr<TJobInfo> job = std::move(*it);
    FJobs.erase(it);
    return job;
  }
  return nullptr;
}

void TJobManager::FinishEndedJobs() {
  // Each pass searches from the start again, since the callback may change the list. The job
  // leaves the list before Finish, so no tick finishes it twice. If Finish raises, the remaining
  // ended jobs wait for the next tick.
  while (std::unique_ptr<TJobInfo> job = TakeFirstFinishedJob()) {
    PostEvent(evJobFinished, job.get());
    job->Finish();
  }
}

void StartJobManager() {
  // Repeated calls keep the existing manager.
  if (!GlobalJobManager) GlobalJobManager = new TJobManager();
}

void StopJobManager() noexcept {
  delete GlobalJobManager;
  GlobalJobManager = nullptr;
}
