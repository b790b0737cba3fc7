// The requests the shell sends around the login (in the anonymous session)
// and when it builds its menu.
//   PUBLIC get_finyears                  → <FINYEARS><FINYEAR YEAR=.../>...</FINYEARS>
//   PUBLIC budgetlist FINYEAR=Y          → <BUDGETS><BUDGET ID= CAPTION= PARENT_ID= CURDATE=/>...</BUDGETS>
//   PUBLIC login_params                  → authentication.incorrect_password_count
// A budget's parent comes from budget_parents; its operational day from
// operational_days (an empty text: none) or else the default of the year.
//   MENUITEM get_invisible               → invisible= the menu items hidden from the user
#include <ctime>
#include <string>
#include <variant>

#include "TaskRegistry.h"
#include "XmlAnswer.h"

namespace {

constexpr const char* INCORRECT_PASSWORD_COUNT = "authentication.incorrect_password_count";
constexpr const char* DEFAULT_INCORRECT_PASSWORD_COUNT = "3";
// Items only the administrator sees; "#" stands for a blank inside a name.
constexpr const char* ADMIN_ONLY_ITEMS = "mnuAdministration,mnuUsers#and#roles";

std::tm LocalNow() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

// The working date offered for a year: today in the current year, else its last day.
std::string WorkDateOfYear(int64_t AYear) {
  const std::tm today = LocalNow();
  if (AYear != today.tm_year + 1900) return std::to_string(AYear) + "-12-31";
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &today);
  return text;
}

std::string FinYears(TTaskContext& AContext) {
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("FINYEARS");
  for (const auto& row : AContext.Data.Query("SELECT DISTINCT year FROM years ORDER BY year"))
    root.append_child("FINYEAR").append_attribute("YEAR") = SqlText(row[0]).c_str();
  return XmlText(doc);
}

int64_t YearAttr(const pugi::xml_node& ATask) {
  try {
    return std::stoll(ATask.attribute("FINYEAR").value());
  } catch (const std::exception&) {
    throw TTaskError(ERR_BAD_TASK, "Неверный финансовый год: " + std::string(ATask.attribute("FINYEAR").value()));
  }
}

std::string BudgetList(TTaskContext& AContext) {
  const int64_t year = YearAttr(AContext.Task);
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("BUDGETS");
  for (const auto& row : AContext.Data.Query(
           "SELECT b.id, b.name, p.parent_id, d.curdate FROM budgets b JOIN years y ON y.budget_id = b.id "
           "LEFT JOIN budget_parents p ON p.budget_id = b.id "
           "LEFT JOIN operational_days d ON d.budget_id = b.id AND d.year = y.year "
           "WHERE y.year = ? ORDER BY b.id",
           {year})) {
    pugi::xml_node budget = root.append_child("BUDGET");
    budget.append_attribute("ID") = SqlText(row[0]).c_str();
    budget.append_attribute("CAPTION") = SqlText(row[1]).c_str();
    budget.append_attribute("PARENT_ID") = SqlText(row[2]).c_str();
    const bool ownDay = !std::holds_alternative<std::nullptr_t>(row[3]);
    budget.append_attribute("CURDATE") = (ownDay ? SqlText(row[3]) : WorkDateOfYear(year)).c_str();
  }
  return XmlText(doc);
}

std::string LoginParams(TTaskContext& AContext) {
  auto rows = AContext.Data.Query("SELECT value FROM server_settings WHERE name = ?", {INCORRECT_PASSWORD_COUNT});
  pugi::xml_document doc;
  doc.append_child("PUBLIC").append_attribute(INCORRECT_PASSWORD_COUNT) =
      rows.empty() ? DEFAULT_INCORRECT_PASSWORD_COUNT : SqlText(rows[0][0]).c_str();
  return XmlText(doc);
}

std::string InvisibleMenuItems(TTaskContext& AContext) {
  const bool admin = AContext.Session.Login == "root";
  return std::string("<MENUITEM invisible=\"") + (admin ? "" : ADMIN_ONLY_ITEMS) + "\"/>";
}

TTaskRegistration gFinYears("PUBLIC", "get_finyears", FinYears);
TTaskRegistration gBudgetList("PUBLIC", "budgetlist", BudgetList);
TTaskRegistration gLoginParams("PUBLIC", "login_params", LoginParams);
TTaskRegistration gInvisible("MENUITEM", "get_invisible", InvisibleMenuItems);

}  // namespace
