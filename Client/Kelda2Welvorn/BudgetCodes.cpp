/*
 * Supplies the captions of the budget-code menu objects. CodesName is the fixed list of sixteen
 * code object names, and GetCodeCaption checks a name against it before looking it up in the
 * standard data module's BudgetCodes store.
 */
#include "BudgetCodes.h"

#include <algorithm>

#include "Kelda2DataModules.h"

const std::array<std::string, 16>& CodesName() {
  static const std::array<std::string, 16> names = {
      "CODE_FUNC",    "CODE_ECON",     "CODE_DEPT",     "CODE_PROGRAM",  "CODE_TARGET",    "CODE_EXPENSE_KIND",
      "CODE_INCOME",  "CODE_SOURCE",   "CODE_REGION",   "CODE_PROJECT",  "CODE_FUND",      "CODE_ACTIVITY",
      "CODE_SUBSIDY", "CODE_OPERATION", "CODE_ACCOUNT", "CODE_RESERVE"};
  return names;
}

std::string GetCodeCaption(const std::string& ACodeName) {
  const auto& names = CodesName();
  // The list check uses exact, case-sensitive string equality. A name not in the list, or no
  // standard data module, gives empty without reading the store.
  if (std::find(names.begin(), names.end(), ACodeName) == names.end() || !StdDM()) return {};
  const TDataStore& codes = StdDM()->BudgetCodes;
  // The first row whose CODE_NAME matches exactly wins, so a later duplicate row is never read.
  for (size_t row = 0; row < codes.RowCount(); ++row)
    if (codes.Text(row, "CODE_NAME") == ACodeName) return codes.Text(row, "CAPTION");
  return {};
}
