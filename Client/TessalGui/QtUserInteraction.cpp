/*
 * Implements the interaction interface by passing each request to an existing dialog: message
 * boxes, typed message dialogs, the detailed error dialog, exception display and a job-progress
 * form. InstallQtUserInteraction registers a new instance as the process-wide one.
 */
#include "QtUserInteraction.h"

#include "Msg_Dlg.h"
#include "NErrorDlg_Form.h"
#include "ProcessJob_Form.h"
#include "QtExceptionDisplay.h"
#include "QtMessageBox.h"

int TQtUserInteraction::MessageBox(const std::string& text, const std::string& caption, int flags) {
  return PlatformMessageBox(text, caption, flags);
}

int TQtUserInteraction::MessageDialog(TMsgDlgType type, const std::string& message,
                                      const std::string& info, TMsgDlgButtons buttons) {
  return TMsgDlg::ShowDlg(type, nullptr, message, info, buttons);
}

int TQtUserInteraction::ErrorDialog(const ENError& error, bool canIgnore) {
  return TNErrorDlg::ShowDlg(error, canIgnore);
}

void TQtUserInteraction::ShowException(const Exception& error) { ShowExceptionToUser(error); }

bool TQtUserInteraction::ShowJobProgress(QWidget* owner, int32_t jobID, bool localProgress, bool backgroundJob,
                                         bool cancellable) {
  // The progress form exists only for this call, and its ShowJobProgress result is returned
  // unchanged.
  Tfrm_ProcessAction form(owner, localProgress, backgroundJob, cancellable);
  return form.ShowJobProgress(jobID);
}

void InstallQtUserInteraction() { SetUserInteraction(std::make_unique<TQtUserInteraction>()); }
