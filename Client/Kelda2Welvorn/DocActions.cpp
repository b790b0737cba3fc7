/*
 * Decides which document actions are offered. IsChange picks out Insert, Update and Delete in any
 * case, and AccessCount reads a class's ACCESS_COUNT from the naming table; DocActionVisible
 * combines both with the chosen budget.
 */
#include "DocActions.h"

#include "KsText.h"
#include "SysDM.h"

namespace {

bool IsChange(const std::string& AAction) {
  return SameText(AAction, "Insert") || SameText(AAction, "Update") || SameText(AAction, "Delete");
}

int64_t AccessCount(const TDataStore& ANaming, const std::string& AClass) {
  for (size_t row = 0; row < ANaming.RowCount(); ++row)
    if (SameText(ANaming.Text(row, "NAME"), AClass)) return ANaming.Int(row, "ACCESS_COUNT");
  // A class with no row counts as 0, so its change actions are hidden.
  return 0;
}

}  // namespace

bool DocActionVisible(const std::string& ADocumentClass, const std::string& AAction) {
  if (!IsChange(AAction)) return true;
  if (!SysDM() || SysDM()->Budget_ID() == 0) return false;
  return AccessCount(SysDM()->NamingTable(), ADocumentClass) > 1;
}
