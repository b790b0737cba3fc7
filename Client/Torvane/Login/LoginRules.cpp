/*
 * Computes the login window's window-free rules: the year to offer, parsing of year text, the
 * working date, the password hint, the attempt limit and certificate validity. It also builds the
 * XML requests sent over the anonymous session. None of these functions keeps state; the window
 * calls them with values taken from its controls or from the server.
 */
#include "LoginRules.h"

#include <charconv>
#include <chrono>

#include "XMLUtils.h"

namespace {

constexpr int kDefaultIncorrectPasswordCount = 3;
constexpr double kUnixEpochDay = 25569.0;  // 1970-01-01 as a TDateTime
constexpr double kMillisecondsPerDay = 86400000.0;

std::string PublicTask(const std::string& AAction) {
  TXmlNode task = NewXmlDocumentWithRoot("PUBLIC");
  task.SetAttribute("action", AAction);
  return task.Xml();
}

}  // namespace

int YearIndexToSelect(const std::vector<std::string>& AYears, int ACurrentYear) {
  const std::string current = std::to_string(ACurrentYear);
  for (size_t i = 0; i < AYears.size(); ++i)
    if (AYears[i] == current) return static_cast<int>(i);
  // With no match the last year is offered; an empty list gives 0 - 1 = -1, which leaves the combo
  // box with no selection.
  return static_cast<int>(AYears.size()) - 1;
}

int FinYearOfText(const std::string& AText) {
  int year = 0;
  const char* end = AText.data() + AText.size();
  auto [next, error] = std::from_chars(AText.data(), end, year);
  // The whole text must be a number: for "2024x" parsing stops at "x", so next != end and the
  // result is -1.
  return error == std::errc() && next == end && !AText.empty() ? year : -1;
}

TDateTime WorkingDateFor(TDateTime AToday, TDateTime AOperDay) {
  if (AOperDay == 0) return AToday;
  // Example: today 45000 with operational day 44990 gives 44990; an operational day after today
  // gives today.
  return AOperDay < AToday ? AOperDay : AToday;
}

std::string ExpiredPasswordHint(const std::string& AMessage) {
  const size_t open = AMessage.find('{');
  const size_t close = AMessage.find('}');
  if (open == std::string::npos || close == std::string::npos || close < open) return {};
  return AMessage.substr(open + 1, close - open - 1);
}

int IncorrectPasswordLimit(int AServerValue) {
  // The server's value is used as is when positive, so 5 gives 5, while 0 or -2 give the default.
  return AServerValue > 0 ? AServerValue : kDefaultIncorrectPasswordCount;
}

bool CertificateValidAt(TDateTime AValidFromUtc, TDateTime AValidToUtc, TDateTime ANowUtc) {
  return AValidFromUtc <= ANowUtc && ANowUtc <= AValidToUtc;
}

TDateTime NowUtc() {
  using namespace std::chrono;
  const auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  return kUnixEpochDay + static_cast<double>(ms) / kMillisecondsPerDay;
}

std::string FinYearsTask() { return PublicTask("get_finyears"); }

// Built as an element, so whatever the year text holds stays an attribute value.
std::string BudgetListTask(const std::string& AYearText) {
  // The request is built as an XML element, so the year text cannot break the request's markup.
  TXmlNode task = NewXmlDocumentWithRoot("PUBLIC");
  task.SetAttribute("action", "budgetlist");
  task.SetAttribute("FINYEAR", AYearText);
  return task.Xml();
}

std::string LoginParamsTask() { return PublicTask("login_params"); }
