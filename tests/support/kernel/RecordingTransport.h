#pragma once
// The one test transport: it records every call and task it is given and
// either forwards them to a real transport or answers them itself (queued
// answers, queued failures, scripted server jobs).
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DurnexIntf.h"
#include "NServer.h"

namespace kstest {

// A server job as the transport without an inner one reports it.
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

class TRecordingTransport : public IDurnex {
public:
  // Forwards to AInner; without one, every call is answered from the script below.
  explicit TRecordingTransport(IDurnexPtr AInner = nullptr) : FInner(std::move(AInner)) {}

  // Every call by name ("Connect", "ProcessJob", "StartJob", ...), in order.
  std::vector<std::string> Calls;
  // Every task text ProcessJob and StartJob were given, failures included.
  std::vector<std::string> Tasks;
  // The next ProcessJob calls raise these, in order, before anything is sent.
  std::deque<std::unique_ptr<Exception>> Failures;
  // ProcessJob answers without an inner transport, then DefaultAnswer if set.
  std::deque<std::string> Answers;
  std::optional<std::string> DefaultAnswer;
  // Jobs without an inner transport: StartJob adds one under NextJobID.
  std::map<int32_t, TFakeJob> Jobs;
  int32_t NextJobID = 100;
  // Runs inside every scripted status and result request (to re-enter the
  // caller from a server call, as a nested message loop would).
  std::function<void(int32_t)> OnJobCall;

  // Queues a plain failure with this text.
  void FailNext(const std::string& AText);
  // Heart-beat requests among the tasks.
  int HeartBeats() const;
  // A scripted job; an unknown one raises what the server says of it.
  TFakeJob& Job(int32_t AJobID);

  std::string GetConnectionMode() override;
  void Connect(const std::string& AUserName, bool ACertLogin) override;
  void Disconnect() override;
  void SetSessionID(int64_t ASessionID) override;
  void BeforeClose() override;
  std::string ProcessJob(const std::string& ATask, bool ACompress) override;
  int32_t StartJob(const std::string& ATask) override;
  int16_t CancelJob(int32_t AJobID) override;
  TVariant GetJobStatus(int32_t AJobID) override;
  std::string FetchJob(int32_t AJobID) override;
  TVariant GetMetadata(const std::string& AProviderName) override;

private:
  IDurnexPtr FInner;
};

// The status answer text of the HTTP form.
std::string StatusAnswer(const TNServerJobStatus& AStatus);

}  // namespace kstest
