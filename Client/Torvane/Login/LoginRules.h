#pragma once
// The login window's rules that need no window: which year to offer, the
// working date a budget allows, the expired-password hint, the attempt limit,
// certificate validity, and the requests of the anonymous session.
#include <string>
#include <vector>

#include "KsExceptions.h"
#include "KsTypes.h"

// The index of the current year's text, else of the last year; -1 for none.
KS_EXPORT int YearIndexToSelect(const std::vector<std::string>& AYears, int ACurrentYear);
// The year text as a number; -1 when it is not one.
KS_EXPORT int FinYearOfText(const std::string& AText);
// The earlier of today and the budget's operational day; today without one (0).
KS_EXPORT TDateTime WorkingDateFor(TDateTime AToday, TDateTime AOperDay);
// The text between the first "{" and the first "}" after it; empty when
// either is missing or the "}" comes first.
KS_EXPORT std::string ExpiredPasswordHint(const std::string& AMessage);
// The limit the server gives; 0 or less means the default of 3.
KS_EXPORT int IncorrectPasswordLimit(int AServerValue);
// Valid from ≤ now ≤ valid to, all three in UTC.
KS_EXPORT bool CertificateValidAt(TDateTime AValidFromUtc, TDateTime AValidToUtc, TDateTime ANowUtc);
// The current UTC date and time.
KS_EXPORT TDateTime NowUtc();

// The anonymous session's requests.
KS_EXPORT std::string FinYearsTask();
KS_EXPORT std::string BudgetListTask(const std::string& AYearText);
KS_EXPORT std::string LoginParamsTask();
