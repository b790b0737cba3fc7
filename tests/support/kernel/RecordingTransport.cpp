/*
 * Stands in for the server transport. Each call is appended to Calls and each task to Tasks. With
 * an inner transport the call is passed on after recording; without one, answers come from queued
 * answers, queued failures and fake jobs created by StartJob. OnJobCall lets a test run code
 * inside status and result requests.
 */
#include "RecordingTransport.h"

#include <algorithm>

#include "NError.h"

namespace kstest {

std::string StatusAnswer(const TNServerJobStatus& AStatus) {
  // Numbers become decimal attribute values; for example, globalWorkAmount 10 and
  // globalCompletionStatus 3 give global_work_amount="10" global_completion_status="3". The task
  // names are inserted as they are.
  return "<job><status global_work_amount=\"" + std::to_string(AStatus.globalWorkAmount) +
         "\" global_completion_status=\"" + std::to_string(AStatus.globalCompletionStatus) +
         "\" global_task_name=\"" + AStatus.globalTaskName + "\" local_work_amount=\"" +
         std::to_string(AStatus.localWorkAmount) + "\" local_completion_status=\"" +
         std::to_string(AStatus.localCompletionStatus) + "\" local_task_name=\"" + AStatus.localTaskName +
         "\"/></job>";
}

void TRecordingTransport::FailNext(const std::string& AText) { Failures.push_back(std::make_unique<Exception>(AText)); }

int TRecordingTransport::HeartBeats() const {
  return static_cast<int>(std::count_if(Tasks.begin(), Tasks.end(), [](const std::string& task) {
    // Counts only touch heart-beats: a task starting with "<HEART_BEAT" counts only if it also
    // contains action="touch".
    return task.starts_with("<HEART_BEAT") && task.find("action=\"touch\"") != std::string::npos;
  }));
}

TFakeJob& TRecordingTransport::Job(int32_t AJobID) {
  auto it = Jobs.find(AJobID);
  // An unknown job id raises ENError with E_ABORT; CancelJob, GetJobStatus and FetchJob all go
  // through this lookup.
  if (it == Jobs.end()) throw ENError("Задание не найдено", E_ABORT);
  return it->second;
}

std::string TRecordingTransport::GetConnectionMode() { return FInner ? FInner->GetConnectionMode() : "TEST"; }

void TRecordingTransport::Connect(const std::string& AUserName, bool ACertLogin) {
  Calls.push_back("Connect");
  if (FInner) FInner->Connect(AUserName, ACertLogin);
}

void TRecordingTransport::Disconnect() {
  Calls.push_back("Disconnect");
  if (FInner) FInner->Disconnect();
}

void TRecordingTransport::SetSessionID(int64_t ASessionID) {
  Calls.push_back("SetSessionID");
  if (FInner) FInner->SetSessionID(ASessionID);
}

void TRecordingTransport::BeforeClose() {
  Calls.push_back("BeforeClose");
  if (FInner) FInner->BeforeClose();
}

std::string TRecordingTransport::ProcessJob(const std::string& ATask, bool ACompress) {
  Calls.push_back("ProcessJob");
  Tasks.push_back(ATask);
  // Queued failures are checked before the inner transport, so they apply in both modes, and the
  // task was already recorded above. The failure is removed before it is raised, so the next call
  // moves on.
  if (!Failures.empty()) {
    std::unique_ptr<Exception> failure = std::move(Failures.front());
    Failures.pop_front();
    failure->Raise();
  }
  if (FInner) return FInner->ProcessJob(ATask, ACompress);
  // Queued answers come first; DefaultAnswer is used only once the queue is empty, and with
  // neither the call throws.
  if (Answers.empty()) {
    if (DefaultAnswer) return *DefaultAnswer;
    throw Exception("no answer queued for " + ATask);
  }
  std::string answer = std::move(Answers.front());
  Answers.pop_front();
  return answer;
}

int32_t TRecordingTransport::StartJob(const std::string& ATask) {
  Calls.push_back("StartJob");
  Tasks.push_back(ATask);
  if (FInner) return FInner->StartJob(ATask);
  // Ids count up from NextJobID (100, 101, ...); an entry a test put under the same id is replaced
  // by a fresh job.
  Jobs[NextJobID] = TFakeJob{};
  return NextJobID++;
}

int16_t TRecordingTransport::CancelJob(int32_t AJobID) {
  Calls.push_back("CancelJob");
  if (FInner) return FInner->CancelJob(AJobID);
  TFakeJob& job = Job(AJobID);
  ++job.Cancels;
  // The cancel is counted even when it is refused with 0.
  return job.CancelAccepted ? 1 : 0;
}

TVariant TRecordingTransport::GetJobStatus(int32_t AJobID) {
  Calls.push_back("GetJobStatus");
  if (FInner) return FInner->GetJobStatus(AJobID);
  TFakeJob& job = Job(AJobID);
  // The read is counted and OnJobCall runs before the scripted failure, so failed reads are
  // counted too.
  ++job.StatusReads;
  if (OnJobCall) OnJobCall(AJobID);
  if (job.StatusFails) throw ENError("Соединение с сервером потеряно", E_ABORT);
  return TVariant(StatusAnswer(job.Status));
}

std::string TRecordingTransport::FetchJob(int32_t AJobID) {
  Calls.push_back("FetchJob");
  if (FInner) return FInner->FetchJob(AJobID);
  TFakeJob& job = Job(AJobID);
  // As with status reads, a failed fetch is still counted and still runs OnJobCall.
  ++job.Fetches;
  if (OnJobCall) OnJobCall(AJobID);
  if (job.FetchFails) throw ENError("Соединение с сервером потеряно", E_ABORT);
  return job.Result;
}

TVariant TRecordingTransport::GetMetadata(const std::string& AProviderName) {
  Calls.push_back("GetMetadata");
  if (FInner) return FInner->GetMetadata(AProviderName);
  // Without an inner transport there is no scripted metadata, so the call always throws.
  throw Exception("no metadata here");
}

}  // namespace kstest
