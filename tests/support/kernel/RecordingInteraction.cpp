/*
 * Implements the user interaction by appending each request to a public list and returning a
 * scripted or fixed answer. TInteractionScope installs a new recorder for its lifetime and keeps a
 * raw pointer to it for the test.
 */
#include "RecordingInteraction.h"

#include <gtest/gtest.h>

#include <memory>

#include "NError.h"

namespace kstest {

int TRecordingInteraction::MessageBox(const std::string& text, const std::string& caption, int flags) {
  // Message boxes are stored with type mtCustom, which tells them apart from message dialogs in
  // the same list.
  Dialogs.push_back({TMsgDlgType::mtCustom, text, flags, caption});
  return MessageBoxAnswer;
}

int TRecordingInteraction::MessageDialog(TMsgDlgType type, const std::string& message, const std::string&,
                                         TMsgDlgButtons) {
  // The info text and buttons are not recorded, and the answer is always mrOk.
  Dialogs.push_back({type, message});
  return mrOk;
}

int TRecordingInteraction::ErrorDialog(const ENError& error, bool) {
  ErrorDialogs.push_back(error.Msg());
  return mrCancel;
}

bool TRecordingInteraction::ShowJobProgress(QWidget*, int32_t jobID, bool localProgress, bool backgroundJob,
                                            bool cancellable) {
  // EXPECT_TRUE is non-fatal: a foreground or non-cancellable request still gets recorded and
  // answered.
  EXPECT_TRUE(backgroundJob && cancellable);
  ProgressWindows.emplace_back(jobID, localProgress);
  return ProgressClosedWithOK;
}

TInteractionScope::TInteractionScope() {
  auto recorder = std::make_unique<TRecordingInteraction>();
  // The pointer is taken before the move, because the unique_ptr is empty afterwards.
  FRecorder = recorder.get();
  ClearQueuedAnswers();
  SetUserInteraction(std::move(recorder));
}

TInteractionScope::~TInteractionScope() {
  ClearQueuedAnswers();
  SetUserInteraction(nullptr);
}

}  // namespace kstest
