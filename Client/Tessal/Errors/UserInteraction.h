#pragma once
// The one way code below the dialogs reaches the user. GUI programs install the
// Qt implementation (real windows); the command-line tool installs the terminal
// one. Tests may pre-answer questions through the next-answer queue.
#include <cstdint>
#include <memory>
#include <string>

#include "KsExceptions.h"
#include "KsMessageBoxFlags.h"

class ENError;
class QWidget;

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// TMsgDlgBtn members as bits of a set, in the order the message dialog lays them out.
enum TMsgDlgBtn : uint32_t {
  mbYes = 1u << 0,
  mbNo = 1u << 1,
  mbOK = 1u << 2,
  mbCancel = 1u << 3,
  mbAbort = 1u << 4,
  mbRetry = 1u << 5,
  mbIgnore = 1u << 6,
  mbAll = 1u << 7,
  mbNoToAll = 1u << 8,
  mbYesToAll = 1u << 9,
  mbHelp = 1u << 10,
  mbClose = 1u << 11,
};
using TMsgDlgButtons = uint32_t;

// Modal results.
constexpr int mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5,
              mrYes = 6, mrNo = 7, mrClose = 8, mrAll = 12, mrNoToAll = 13, mrYesToAll = 14;

class KS_EXPORT IUserInteraction {
public:
  virtual ~IUserInteraction();
  // A platform message box: caption, Windows flags; returns the button identifier.
  virtual int MessageBox(const std::string& text, const std::string& caption, int flags) = 0;
  // The system's message dialog (TMsgDlg.ShowDlg); returns the modal result.
  virtual int MessageDialog(TMsgDlgType type, const std::string& message, const std::string& info,
                            TMsgDlgButtons buttons) = 0;
  // The server error dialog (TNErrorDlg.ShowDlg); returns mrYes, mrYesToAll or mrCancel.
  virtual int ErrorDialog(const ENError& error, bool canIgnore) = 0;
  // Shows an exception the way the application-wide handler does.
  virtual void ShowException(const Exception& error) = 0;
  // Follows a started server job in the progress window (modal); true when the
  // window closed with OK. Without windows the job is left to run in the
  // background (false).
  virtual bool ShowJobProgress(QWidget* owner, int32_t jobID, bool localProgress, bool backgroundJob,
                               bool cancellable);
};

// What callers reach: queued test answers first, then the installed
// implementation (the terminal one until a program installs another).
KS_EXPORT IUserInteraction& UserInteraction();
// Installs an implementation; null puts the terminal one back.
KS_EXPORT void SetUserInteraction(std::unique_ptr<IUserInteraction> impl);

// Test seam: the next question (message box, message dialog or error dialog)
// returns this answer without showing anything. Answers queue up in order.
KS_EXPORT void QueueNextAnswer(int answer);
KS_EXPORT void ClearQueuedAnswers();
