#include "JobsFixture.h"

#include <algorithm>

#include "JobResultHandler.h"
#include "NError.h"

namespace kstest {

std::string StatusAnswer(const TNServerJobStatus& AStatus) {
  return "<job><status global_work_amount=\"" + std::to_string(AStatus.globalWorkAmount) +
         "\" global_completion_status=\"" + std::to_string(AStatus.globalCompletionStatus) +
         "\" global_task_name=\"" + AStatus.globalTaskName + "\" local_work_amount=\"" +
         std::to_string(AStatus.localWorkAmount) + "\" local_completion_status=\"" +
         std::to_string(AStatus.localCompletionStatus) + "\" local_task_name=\"" + AStatus.localTaskName +
         "\"/></job>";
}

TJobFinishedEvent Recording(TFinishRecord& ARecord) {
  return [&ARecord](const std::string& Result, std::unique_ptr<Exception>& ex) {
    ARecord.Called = true;
    ARecord.Result = Result;
    if (auto* error = dynamic_cast<ENError*>(ex.get())) {
      ARecord.ErrorMsg = error->Msg();
      ARecord.ErrorCode = error->Code();
    }
  };
}

TJobFinishedEvent Absorbing(TFinishRecord& ARecord) {
  return [&ARecord, inner = Recording(ARecord)](const std::string& Result, std::unique_ptr<Exception>& ex) {
    inner(Result, ex);
    ex.reset();
  };
}

std::string TFakeJobTransport::ProcessJob(const std::string& ATask, bool) {
  Tasks.push_back(ATask);
  if (!ProcessFailures.empty()) {
    std::string text = ProcessFailures.front();
    ProcessFailures.pop_front();
    throw Exception(text);
  }
  // Serves the session requests too: a login gets session 77.
  return "<RESULT SESSION_ID=\"77\"/>";
}

int32_t TFakeJobTransport::StartJob(const std::string& ATask) {
  Tasks.push_back(ATask);
  Jobs[NextJobID] = TFakeJob{};
  return NextJobID++;
}

TFakeJob& TFakeJobTransport::Job(int32_t AJobID) {
  auto it = Jobs.find(AJobID);
  if (it == Jobs.end()) throw ENError("Задание не найдено", E_ABORT);
  return it->second;
}

int16_t TFakeJobTransport::CancelJob(int32_t AJobID) {
  TFakeJob& job = Job(AJobID);
  ++job.Cancels;
  return job.CancelAccepted ? 1 : 0;
}

TVariant TFakeJobTransport::GetJobStatus(int32_t AJobID) {
  TFakeJob& job = Job(AJobID);
  ++job.StatusReads;
  if (OnJobCall) OnJobCall(AJobID);
  if (job.StatusFails) throw ENError("Соединение с сервером потеряно", E_ABORT);
  return TVariant(StatusAnswer(job.Status));
}

std::string TFakeJobTransport::FetchJob(int32_t AJobID) {
  TFakeJob& job = Job(AJobID);
  ++job.Fetches;
  if (OnJobCall) OnJobCall(AJobID);
  if (job.FetchFails) throw ENError("Соединение с сервером потеряно", E_ABORT);
  return job.Result;
}

int TFakeJobTransport::HeartBeats() const {
  return static_cast<int>(std::count_if(Tasks.begin(), Tasks.end(), [](const std::string& task) {
    return task.starts_with("<HEART_BEAT") && task.find("action=\"touch\"") != std::string::npos;
  }));
}

int TRecordingInteraction::MessageBox(const std::string& text, const std::string&, int flags) {
  Messages.push_back({text, flags});
  return 1;  // IDOK
}

int TRecordingInteraction::MessageDialog(TMsgDlgType, const std::string& message, const std::string&,
                                         TMsgDlgButtons) {
  Messages.push_back({message, 0});
  return mrOk;
}

int TRecordingInteraction::ErrorDialog(const ENError& error, bool) {
  Messages.push_back({error.Msg(), 0});
  return mrCancel;
}

void TRecordingInteraction::ShowException(const Exception& error) { Exceptions.push_back(error.Message()); }

TJobsEnvironment::TJobsEnvironment() : FSavedManager(GlobalJobManager) {
  Server.Init(Transport);
  auto interaction = std::make_unique<TRecordingInteraction>();
  Interaction = interaction.get();
  ClearQueuedAnswers();
  SetUserInteraction(std::move(interaction));
  StartJobResultHandler();
  GlobalJobManager = new TJobManager(Clock.Reader());
}

TJobsEnvironment::~TJobsEnvironment() {
  delete GlobalJobManager;
  GlobalJobManager = FSavedManager;
  StopJobResultHandler();
  SetUserInteraction(nullptr);
  Server.Done();
}

}  // namespace kstest
