/*
 * Routes every question to the user through one static proxy. The proxy first uses up answers
 * queued for tests and otherwise forwards to the installed implementation, which is the terminal
 * one by default. The installed object lives in a function-local static unique_ptr that
 * SetUserInteraction swaps. The proxy looks it up again on each call, so a reference taken from
 * UserInteraction stays valid across installations.
 */
#include "UserInteraction.h"

#include <deque>
#include <optional>

#include "TerminalUserInteraction.h"

namespace {

std::deque<int>& QueuedAnswers() {
  static std::deque<int> answers;
  return answers;
}

std::optional<int> TakeQueuedAnswer() {
  auto& answers = QueuedAnswers();
  if (answers.empty()) return std::nullopt;
  const int answer = answers.front();
  // Each question uses up one queued answer, first in first out, whatever kind of question it is.
  answers.pop_front();
  return answer;
}

std::unique_ptr<IUserInteraction>& Installed() {
  static std::unique_ptr<IUserInteraction> impl = std::make_unique<TTerminalUserInteraction>();
  return impl;
}

// What callers reach: a queued answer first, otherwise the installed implementation.
class TAnsweringProxy final : public IUserInteraction {
public:
  int MessageBox(const std::string& text, const std::string& caption, int flags) override {
    if (auto answer = TakeQueuedAnswer()) return *answer;
    return Installed()->MessageBox(text, caption, flags);
  }
  int MessageDialog(TMsgDlgType type, const std::string& message, const std::string& info,
                    TMsgDlgButtons buttons) override {
    if (auto answer = TakeQueuedAnswer()) return *answer;
    return Installed()->MessageDialog(type, message, info, buttons);
  }
  int ErrorDialog(const ENError& error, bool canIgnore) override {
    if (auto answer = TakeQueuedAnswer()) return *answer;
    return Installed()->ErrorDialog(error, canIgnore);
  }
  // Showing an exception and following a job never take a queued answer, so the answers meant for
  // later questions stay in place.
  void ShowException(const Exception& error) override { Installed()->ShowException(error); }
  bool ShowJobProgress(QWidget* owner, int32_t jobID, bool localProgress, bool backgroundJob,
                       bool cancellable) override {
    return Installed()->ShowJobProgress(owner, jobID, localProgress, backgroundJob, cancellable);
  }
};

}  // namespace

IUserInteraction::~IUserInteraction() = default;

// The default body reports false without following the job; the terminal implementation overrides
// it.
bool IUserInteraction::ShowJobProgress(QWidget*, int32_t, bool, bool, bool) { return false; }

IUserInteraction& UserInteraction() {
  static TAnsweringProxy proxy;
  return proxy;
}

void SetUserInteraction(std::unique_ptr<IUserInteraction> impl) {
  // Installing a new implementation destroys the one installed before it.
  Installed() = impl ? std::move(impl) : std::make_unique<TTerminalUserInteraction>();
}

void QueueNextAnswer(int answer) { QueuedAnswers().push_back(answer); }

void ClearQueuedAnswers() { QueuedAnswers().clear(); }
