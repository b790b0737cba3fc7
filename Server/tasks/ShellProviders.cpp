// The data providers the shell fetches into its system data module, and the
// records its reference windows show. Null values go out as empty texts (the
// fetch's list form has no null); the client reads an empty text in a number,
// date or picture field as null.
//   SYSUSER get_id → <SYSUSER ID= LOGIN=/>: the session user's system identifier
#include "DataProviders.h"
#include "TaskRegistry.h"

void AddShellProviders(std::map<std::string, TProvider>& AProviders) {
  AProviders.insert({"ClientObject",
                     {"client_objects",
                      {{"ID", "id"}, {"NAME", "name"}, {"OBJ_TYPE", "obj_type"}, {"CLASS_GUID", "class_guid"},
                       {"PARAMS", "params"}, {"ACCESS_COUNT", "access_count"}, {"CAPTION", "caption"}},
                      {},
                      {}}});
  AProviders.insert({"MenuItem",
                     {"menu_items",
                      {{"ID", "id"}, {"SHOW_ORDER", "show_order"}, {"CAPTION", "caption"},
                       {"HINT_MESSAGE", "hint_message"}, {"SHORTCUT_KEY", "shortcut_key"},
                       {"CLIENTOBJECT_ID", "clientobject_id"}, {"OBJECT_PARAMS", "object_params"},
                       {"PARENT_ID", "parent_id"}},
                      {},
                      {}}});
  AProviders.insert({"PanelItem",
                     {"panel_items",
                      {{"ID", "id"}, {"VERSION", "version"}, {"SHOW_ORDER", "show_order"},
                       {"HINT_MESSAGE", "hint_message"}, {"SHORTCUT_KEY", "shortcut_key"},
                       {"CLIENTOBJECT_ID", "clientobject_id"}, {"OBJECT_PARAMS", "object_params"}, {"IMAGE", "image"}},
                      {},
                      {}}});
  const std::map<std::string, std::string> common = {
      {"ID", "id"}, {"BUDGET_ID", "budget_id"}, {"DOC_DATE", "doc_date"}, {"DOC_NUMBER", "doc_number"},
      {"AMOUNT", "amount"}, {"NOTE", "note"}};
  auto expenses = common;
  expenses["ARTICLE"] = "article";
  auto incomes = common;
  incomes["SOURCE"] = "source";
  AProviders.insert({"BUDGETCODES",
                     {"budget_codes",
                      {{"BUDGET_ID", "budget_id"}, {"CODE_NAME", "code_name"}, {"CAPTION", "caption"}},
                      {{"BUDGET_ID", "budget_id = ?"}},
                      {}}});
  AProviders.insert({"EXPENSES", {"expenses", expenses, {{"BUDGET_ID", "budget_id = ?"}, {"ID", "id = ?"}}, {}}});
  AProviders.insert({"INCOMES", {"incomes", incomes, {{"BUDGET_ID", "budget_id = ?"}, {"ID", "id = ?"}}, {}}});
}

namespace {

std::string SysUserId(TTaskContext& AContext) {
  const auto rows = AContext.Data.Query("SELECT rowid FROM users WHERE login = ?", {AContext.Session.Login});
  if (rows.empty()) throw TTaskError(-1, "Пользователь не найден: " + AContext.Session.Login);
  return "<SYSUSER ID=\"" + SqlText(rows[0][0]) + "\"/>";
}

TTaskRegistration gSysUser("SYSUSER", "get_id", SysUserId);

}  // namespace
