#pragma once
// Fixtures of the result and job-handler tests: a transport that records every
// task it carries (around the real HTTP transport or alone, with scripted
// failures and answers), a user interaction that records what it shows, and
// a session on the real reference server.
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "DurnexIntf.h"
#include "NServer.h"
#include "RefServer.h"
#include "TempDir.h"
#include "UserInteraction.h"

namespace kstest {

class TRecordingTransport : public IDurnex {
public:
  // Forwards to AInner; without one, ProcessJob answers from the scripted answers.
  explicit TRecordingTransport(IDurnexPtr AInner = nullptr) : FInner(std::move(AInner)) {}

  // The next ProcessJob calls raise these, in order, before anything is sent.
  std::deque<std::unique_ptr<Exception>> Failures;
  // Answers for a transport without an inner one.
  std::deque<std::string> Answers;
  // Every task text ProcessJob was given, failures included.
  std::vector<std::string> Tasks;

  std::string GetConnectionMode() override { return FInner ? FInner->GetConnectionMode() : "TEST"; }
  void Connect(const std::string& AUserName, bool ACertLogin) override;
  void Disconnect() override;
  void SetSessionID(int64_t ASessionID) override;
  void BeforeClose() override;
  std::string ProcessJob(const std::string& ATask, bool ACompress) override;
  int32_t StartJob(const std::string& ATask) override { return FInner->StartJob(ATask); }
  int16_t CancelJob(int32_t AJobID) override { return FInner->CancelJob(AJobID); }
  TVariant GetJobStatus(int32_t AJobID) override { return FInner->GetJobStatus(AJobID); }
  std::string FetchJob(int32_t AJobID) override { return FInner->FetchJob(AJobID); }
  TVariant GetMetadata(const std::string& AProviderName) override { return FInner->GetMetadata(AProviderName); }

private:
  IDurnexPtr FInner;
};

struct TShownDialog {
  TMsgDlgType Type;
  std::string Message;
};

// Records message dialogs (answering OK) and error dialogs (answering Cancel).
class TRecordingInteraction : public IUserInteraction {
public:
  std::vector<TShownDialog> Dialogs;
  std::vector<std::string> ErrorDialogs;
  std::vector<std::string> Exceptions;
  // The progress windows asked for (job number, local progress) and what they answer.
  std::vector<std::pair<int32_t, bool>> ProgressWindows;
  bool ProgressClosedWithOK = true;

  int MessageBox(const std::string& text, const std::string& caption, int flags) override;
  int MessageDialog(TMsgDlgType type, const std::string& message, const std::string& info,
                    TMsgDlgButtons buttons) override;
  int ErrorDialog(const ENError& error, bool canIgnore) override;
  void ShowException(const Exception& error) override { Exceptions.push_back(error.Message()); }
  bool ShowJobProgress(QWidget* owner, int32_t jobID, bool localProgress, bool backgroundJob,
                       bool cancellable) override;
};

// Expects exactly two dialogs: the warning text, then the hints text.
void ExpectWarningThenHints(const TRecordingInteraction& ARecorder, const std::string& AWarnings,
                            const std::string& AHints);

// Installs a recording interaction for the fixture's lifetime; clears queued answers.
class TInteractionScope {
public:
  TInteractionScope();
  ~TInteractionScope();
  TRecordingInteraction& Recorder() { return *FRecorder; }

private:
  TRecordingInteraction* FRecorder;
};

// A TNServer installed as NServer whose transport is a recording one.
class TTestSession {
public:
  // Over a recording transport without a server (scripted answers).
  TTestSession();
  // Over the real HTTP transport to AServer.
  explicit TTestSession(const RefServer& AServer);
  ~TTestSession();

  TNServer& Server() { return FServer; }
  TRecordingTransport& Transport() { return *FTransport; }

private:
  TNServer FServer;
  TNServerScope FScope;
  std::shared_ptr<TRecordingTransport> FTransport;
};

// The files of a folder (names only).
std::vector<std::string> FilesIn(const std::string& AFolder);
// The bytes the reference server generates for a demo packet of ASize bytes.
std::string DemoPacketBytes(size_t ASize);

}  // namespace kstest
