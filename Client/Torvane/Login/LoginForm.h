#pragma once
// The shell's login: RunLogin opens the user's session at start-up (budget,
// year and working date free to choose; /USER and /PASSWORD preset the
// password page), and the re-login object lets the server connection reopen a
// session it found closed, with the running user, budget and year kept.
#include <cstdint>
#include <string>

#include "KsExceptions.h"
#include "KsTypes.h"

class QWidget;

// What the login chose; read by the start-up after RunLogin returned true.
struct TLoginResults {
  int64_t BudgetID = 0;  // 0: no budget
  std::string BudgetName;
  int FinYear = -1;
  TDateTime WorkDate = 0;
};

// True when a session is open. Shows the login window (owned by AOwner)
// unless /USER and /PASSWORD logged in by themselves.
KS_EXPORT bool RunLogin(QWidget* AOwner);
KS_EXPORT const TLoginResults& LoginResults();

// The re-login hook of the server connection (RegisterLoginForm).
KS_EXPORT void RegisterLoginObject();
KS_EXPORT void UnregisterLoginObject();
