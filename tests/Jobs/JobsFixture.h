#pragma once
// Fixtures of the job manager and progress window tests: a transport whose
// jobs are scripted (status, result, failures, cancel answers) and counted,
// a user interaction that records what it shows, and a session on it
// installed as NServer together with a GlobalJobManager on a driven clock.
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DrivenClock.h"
#include "DurnexIntf.h"
#include "JobManager.h"
#include "NServer.h"
#include "UserInteraction.h"

namespace kstest {

struct TFakeJob {
  TNServerJobStatus Status{1, 0, "Обработка задания", 0, 0, ""};
  std::string Result;
  bool StatusFails = false;
  bool FetchFails = false;
  bool CancelAccepted = true;
  int StatusReads = 0;
  int Fetches = 0;
  int Cancels = 0;
};

class TFakeJobTransport : public IDurnex {
public:
  std::map<int32_t, TFakeJob> Jobs;
  int32_t NextJobID = 100;
  // Every task ProcessJob was given; failures queued here are raised first.
  std::vector<std::string> Tasks;
  std::deque<std::string> ProcessFailures;
  // Runs inside every status and result request (to re-enter the manager
  // from a server call, as a nested message loop would).
  std::function<void(int32_t)> OnJobCall;

  std::string GetConnectionMode() override { return "TEST"; }
  void Connect(const std::string&, bool) override {}
  void Disconnect() override {}
  void SetSessionID(int64_t) override {}
  void BeforeClose() override {}
  std::string ProcessJob(const std::string& ATask, bool ACompress) override;
  int32_t StartJob(const std::string& ATask) override;
  int16_t CancelJob(int32_t AJobID) override;
  TVariant GetJobStatus(int32_t AJobID) override;
  std::string FetchJob(int32_t AJobID) override;
  TVariant GetMetadata(const std::string&) override { throw Exception("no metadata here"); }

  // Heart-beat requests among the tasks.
  int HeartBeats() const;
  TFakeJob& Job(int32_t AJobID);
};

struct TShownMessage {
  std::string Text;
  int Flags;
};

// Records message boxes (answering OK) and shown exceptions.
class TRecordingInteraction : public IUserInteraction {
public:
  std::vector<TShownMessage> Messages;
  std::vector<std::string> Exceptions;

  int MessageBox(const std::string& text, const std::string& caption, int flags) override;
  int MessageDialog(TMsgDlgType type, const std::string& message, const std::string& info,
                    TMsgDlgButtons buttons) override;
  int ErrorDialog(const ENError& error, bool canIgnore) override;
  void ShowException(const Exception& error) override;
};

// NServer over a fake transport, a recording interaction and a fresh
// GlobalJobManager on a driven clock, all put back afterwards.
class TJobsEnvironment {
public:
  TJobsEnvironment();
  ~TJobsEnvironment();

  DrivenClock Clock;
  std::shared_ptr<TFakeJobTransport> Transport = std::make_shared<TFakeJobTransport>();
  TRecordingInteraction* Interaction = nullptr;
  TNServer Server;
  TJobManager& Manager() { return *GlobalJobManager; }

private:
  TNServerScope FScope{&Server};
  TJobManager* FSavedManager;
};

// What a job's finish callback received.
struct TFinishRecord {
  std::string Result;
  std::string ErrorMsg;  // Msg of an ENError
  int32_t ErrorCode = 0;
  bool Called = false;
};
// A plain finish callback that records what it got and leaves the error set.
TJobFinishedEvent Recording(TFinishRecord& ARecord);
// The same, taking the error over (nothing is raised afterwards).
TJobFinishedEvent Absorbing(TFinishRecord& ARecord);

// The status answer text of the HTTP form.
std::string StatusAnswer(const TNServerJobStatus& AStatus);

}  // namespace kstest
