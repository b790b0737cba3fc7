#pragma once
// The user-interaction layer of a program without windows: questions are
// asked on the terminal when the input is one, otherwise the safe answer (No,
// Cancel) is taken; messages, warnings and errors go to standard error.
#include <cstdio>
#include <string>

#include "UserInteraction.h"

// The text as a terminal shows it: every line break form ("\r\n", "\n\r", a
// lone "\r" or "\n") becomes one "\n", so no part overwrites another.
KS_EXPORT std::string TerminalText(const std::string& text);

class KS_EXPORT TTerminalUserInteraction : public IUserInteraction {
public:
  explicit TTerminalUserInteraction(std::FILE* input = stdin, std::FILE* output = stderr);

  int MessageBox(const std::string& text, const std::string& caption, int flags) override;
  int MessageDialog(TMsgDlgType type, const std::string& message, const std::string& info,
                    TMsgDlgButtons buttons) override;
  int ErrorDialog(const ENError& error, bool canIgnore) override;
  void ShowException(const Exception& error) override;
  // Follows the job on the output until it ends (Ctrl+C cancels it).
  bool ShowJobProgress(QWidget* owner, int32_t jobID, bool localProgress, bool backgroundJob,
                       bool cancellable) override;

private:
  std::FILE* FInput;
  std::FILE* FOutput;
};
