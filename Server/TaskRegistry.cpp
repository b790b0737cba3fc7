/*
 * Keeps the task table as a map from (element, action) to handler and options. A later
 * registration of the same pair replaces the earlier one, and a lookup falls back to the element's
 * "*" entry.
 */
#include "TaskRegistry.h"

#include <map>
#include <utility>

namespace {

using TTaskKey = std::pair<std::string, std::string>;

// Built on first use: registrations run from static initialisers in any order.
std::map<TTaskKey, TTaskEntry>& TaskTable() {
  static std::map<TTaskKey, TTaskEntry> table;
  return table;
}

}  // namespace

void RegisterTask(const std::string& AElement, const std::string& AAction, TTaskHandler AHandler,
                  TTaskOptions AOptions) {
  TaskTable()[{AElement, AAction}] = {AHandler, AOptions};
}

const TTaskEntry* FindTask(const std::string& AElement, const std::string& AAction) {
  auto& table = TaskTable();
  auto it = table.find({AElement, AAction});
  if (it == table.end()) it = table.find({AElement, "*"});
  // std::map does not move its elements when others are inserted, so the returned pointer stays
  // valid after later registrations.
  return it == table.end() ? nullptr : &it->second;
}
