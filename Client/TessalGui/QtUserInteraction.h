#pragma once
// The user-interaction layer of GUI programs: real windows for every question
// and message code below the dialogs asks.
#include "UserInteraction.h"

class TQtUserInteraction : public IUserInteraction {
public:
  int MessageBox(const std::string& text, const std::string& caption, int flags) override;
  int MessageDialog(TMsgDlgType type, const std::string& message, const std::string& info,
                    TMsgDlgButtons buttons) override;
  int ErrorDialog(const ENError& error, bool canIgnore) override;
  void ShowException(const Exception& error) override;
  bool ShowJobProgress(QWidget* owner, int32_t jobID, bool localProgress, bool backgroundJob,
                       bool cancellable) override;
};

// Installs the Qt implementation; call once the QApplication exists.
void InstallQtUserInteraction();
