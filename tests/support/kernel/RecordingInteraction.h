#pragma once
// The one test user interaction: it records every dialog, error and progress
// window asked for and answers them as scripted, and a scope that installs it.
#include <string>
#include <utility>
#include <vector>

#include "KsMessageBoxFlags.h"
#include "UserInteraction.h"

namespace kstest {

struct TShownDialog {
  TMsgDlgType Type;  // mtCustom for a message box
  std::string Message;
  int Flags = 0;  // the message box's flags and caption
  std::string Caption;
};

class TRecordingInteraction : public IUserInteraction {
public:
  // Message boxes and message dialogs, in order.
  std::vector<TShownDialog> Dialogs;
  // The messages of the error dialogs (answered Cancel).
  std::vector<std::string> ErrorDialogs;
  std::vector<std::string> Exceptions;
  // The progress windows asked for (job number, local progress) and what they answer.
  std::vector<std::pair<int32_t, bool>> ProgressWindows;
  bool ProgressClosedWithOK = true;
  int MessageBoxAnswer = IDOK;

  // Nothing shown at all.
  bool NothingShown() const { return Dialogs.empty() && ErrorDialogs.empty() && Exceptions.empty(); }

  int MessageBox(const std::string& text, const std::string& caption, int flags) override;
  int MessageDialog(TMsgDlgType type, const std::string& message, const std::string& info,
                    TMsgDlgButtons buttons) override;
  int ErrorDialog(const ENError& error, bool canIgnore) override;
  void ShowException(const Exception& error) override { Exceptions.push_back(error.Message()); }
  bool ShowJobProgress(QWidget* owner, int32_t jobID, bool localProgress, bool backgroundJob,
                       bool cancellable) override;
};

// Installs a recording interaction for the scope's lifetime; clears queued answers.
class TInteractionScope {
public:
  TInteractionScope();
  ~TInteractionScope();
  TInteractionScope(const TInteractionScope&) = delete;
  TInteractionScope& operator=(const TInteractionScope&) = delete;
  TRecordingInteraction& Recorder() { return *FRecorder; }

private:
  TRecordingInteraction* FRecorder;
};

}  // namespace kstest
