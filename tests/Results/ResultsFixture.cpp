#include "ResultsFixture.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "HTTPIntf.h"
#include "IniFile.h"
#include "NError.h"

namespace kstest {

void TRecordingTransport::Connect(const std::string& AUserName, bool ACertLogin) {
  if (FInner) FInner->Connect(AUserName, ACertLogin);
}

void TRecordingTransport::Disconnect() {
  if (FInner) FInner->Disconnect();
}

void TRecordingTransport::SetSessionID(int64_t ASessionID) {
  if (FInner) FInner->SetSessionID(ASessionID);
}

void TRecordingTransport::BeforeClose() {
  if (FInner) FInner->BeforeClose();
}

std::string TRecordingTransport::ProcessJob(const std::string& ATask, bool ACompress) {
  Tasks.push_back(ATask);
  if (!Failures.empty()) {
    std::unique_ptr<Exception> failure = std::move(Failures.front());
    Failures.pop_front();
    failure->Raise();
  }
  if (FInner) return FInner->ProcessJob(ATask, ACompress);
  if (Answers.empty()) throw Exception("no scripted answer left");
  std::string answer = std::move(Answers.front());
  Answers.pop_front();
  return answer;
}

int TRecordingInteraction::MessageBox(const std::string& text, const std::string&, int) {
  Dialogs.push_back({TMsgDlgType::mtCustom, text});
  return 7;  // No
}

int TRecordingInteraction::MessageDialog(TMsgDlgType type, const std::string& message, const std::string&,
                                         TMsgDlgButtons) {
  Dialogs.push_back({type, message});
  return mrOk;
}

int TRecordingInteraction::ErrorDialog(const ENError& error, bool) {
  ErrorDialogs.push_back(error.Msg());
  return mrCancel;
}

bool TRecordingInteraction::ShowJobProgress(QWidget*, int32_t jobID, bool localProgress, bool backgroundJob,
                                            bool cancellable) {
  EXPECT_TRUE(backgroundJob && cancellable);
  ProgressWindows.emplace_back(jobID, localProgress);
  return ProgressClosedWithOK;
}

void ExpectWarningThenHints(const TRecordingInteraction& ARecorder, const std::string& AWarnings,
                            const std::string& AHints) {
  const auto& shown = ARecorder.Dialogs;
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].Type, TMsgDlgType::mtWarning);
  EXPECT_EQ(shown[0].Message, AWarnings);
  EXPECT_EQ(shown[1].Type, TMsgDlgType::mtInformation);
  EXPECT_EQ(shown[1].Message, AHints);
}

TInteractionScope::TInteractionScope() {
  auto recorder = std::make_unique<TRecordingInteraction>();
  FRecorder = recorder.get();
  ClearQueuedAnswers();
  SetUserInteraction(std::move(recorder));
}

TInteractionScope::~TInteractionScope() {
  ClearQueuedAnswers();
  SetUserInteraction(nullptr);
}

TTestSession::TTestSession() : FScope(&FServer), FTransport(std::make_shared<TRecordingTransport>()) {
  FServer.Init(FTransport);
}

TTestSession::TTestSession(const RefServer& AServer) : FScope(&FServer) {
  TMemIniFile ini;
  ini.SetText("[HTTP]\nURL=" + AServer.URL() + "\n");
  FTransport = std::make_shared<TRecordingTransport>(std::make_shared<TfxHTTPConnection>(&ini));
  FServer.Init(FTransport);
}

TTestSession::~TTestSession() { FServer.Done(); }

std::vector<std::string> FilesIn(const std::string& AFolder) {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(AFolder, ignored))
    names.push_back(entry.path().filename().string());
  return names;
}

std::string DemoPacketBytes(size_t ASize) {
  std::string bytes(ASize, '\0');
  for (size_t i = 0; i < ASize; ++i) bytes[i] = static_cast<char>(i % 251);
  return bytes;
}

}  // namespace kstest
