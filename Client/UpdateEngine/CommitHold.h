#pragma once
// While an update commits or rolls back, the end of the user's session must
// not cut it in half: the program's session-end reaction asks CommitHeld()
// and, while it is true, leaves its work to the hook run when the last hold
// ends.
#include <functional>

// Holds the session-end reaction for its lifetime (main thread; nests).
class TCommitHold {
public:
  TCommitHold();
  ~TCommitHold();
  TCommitHold(const TCommitHold&) = delete;
  TCommitHold& operator=(const TCommitHold&) = delete;
};

bool CommitHeld() noexcept;
// Runs AAction now when nothing holds, else once when the last hold ends.
void RunWhenCommitReleased(std::function<void()> AAction);
