/*
 * Stores the login window's last choices and its layout in the registry. The remembered-login pair
 * keeps the user, budget, year, certificate and logon type under the program root. The layout pair
 * keeps the splitter height, the grid columns and the sort under a key per form. Missing keys or
 * values yield the struct defaults, which the window reads as "not saved".
 */
#include "LoginSettings.h"

#include <charconv>

#include "Registry.h"
#include "Utils.h"

namespace {

int64_t BudgetIdOfText(const std::string& AText) {
  int64_t id = -1;
  const char* end = AText.data() + AText.size();
  auto [next, error] = std::from_chars(AText.data(), end, id);
  // from_chars fails on empty text, so an empty or damaged value gives -1, the "no budget" id that
  // SelectBudget skips.
  return error == std::errc() && next == end ? id : -1;
}

std::string LayoutKey(const std::string& AFormKey) { return RegFormsPath + AFormKey; }

}  // namespace

TRememberedLogin ReadRememberedLogin() {
  TRememberedLogin values;
  TRegistry registry;
  // A missing root key leaves Exists false and every field at its default, so DoConnect ignores
  // all remembered choices.
  if (!registry.OpenKeyReadOnly(RegRootKeyPath)) return values;
  values.Exists = true;
  values.UserName = registry.ReadString("UserName");
  values.BudgetID = BudgetIdOfText(registry.ReadString("BudgetID"));
  values.BudgetName = registry.ReadString("BudgetName");
  values.FinYear = registry.ReadString("FinYear");
  values.CrtSerialNumber = registry.ReadString("CrtSerialNumber");
  values.CrtSubject = registry.ReadString("CrtSubject");
  values.LogonType = registry.ReadString("LogonType");
  return values;
}

void WriteRememberedLogin(const TRememberedLogin& AValues) {
  TRegistry registry;
  registry.OpenKey(RegRootKeyPath, true);
  registry.WriteString("UserName", AValues.UserName);
  // The id is stored as decimal text, the form BudgetIdOfText reads back.
  registry.WriteString("BudgetID", std::to_string(AValues.BudgetID));
  registry.WriteString("BudgetName", AValues.BudgetName);
  registry.WriteString("FinYear", AValues.FinYear);
  registry.WriteString("CrtSerialNumber", AValues.CrtSerialNumber);
  registry.WriteString("CrtSubject", AValues.CrtSubject);
  registry.WriteString("LogonType", AValues.LogonType);
}

TLoginLayout ReadLoginLayout(const std::string& AFormKey) {
  TLoginLayout layout;
  TRegistry registry;
  if (!registry.OpenKeyReadOnly(LayoutKey(AFormKey))) return layout;
  // Absent values keep the defaults 0 and -1, which ReadLayoutValues and ApplyCertGridLayout treat
  // as nothing saved.
  if (registry.ValueExists("panTop.Height")) layout.PanTopHeight = registry.ReadInteger("panTop.Height");
  layout.Columns = registry.ReadString("grdCrt.Columns");
  // The sort marker is read only together with its index, so a lone marker is ignored.
  if (registry.ValueExists("grdCrt.SortColumn.Index")) {
    layout.SortIndex = registry.ReadInteger("grdCrt.SortColumn.Index");
    layout.SortMarker = registry.ReadInteger("grdCrt.SortColumn.SortMarker");
  }
  return layout;
}

void WriteLoginLayout(const std::string& AFormKey, const TLoginLayout& ALayout) {
  TRegistry registry;
  registry.OpenKey(LayoutKey(AFormKey), true);
  registry.WriteInteger("panTop.Height", ALayout.PanTopHeight);
  registry.WriteString("grdCrt.Columns", ALayout.Columns);
  registry.WriteInteger("grdCrt.SortColumn.Index", ALayout.SortIndex);
  registry.WriteInteger("grdCrt.SortColumn.SortMarker", ALayout.SortMarker);
}
