/*
 * Loads the registered cached data modules one step at a time and reports progress as it goes. A
 * module joins through RegisterModule and leaves through UnregisterModule. Init stores the session
 * facts first, so modules can read them while they load, and then runs every module's steps in
 * registration order. Finalize clears each module's data and forgets all of them, so nothing is
 * loaded again until modules register anew.
 */
#include "CacheManager.h"

#include <algorithm>

TCacheManager& CacheManager() {
  static TCacheManager manager;
  return manager;
}

void TCacheManager::RegisterModule(TStdCachedDM* AModule) {
  // Null pointers and modules already in the list are ignored, so a module is loaded only once per
  // Init.
  if (AModule && std::find(FModules.begin(), FModules.end(), AModule) == FModules.end()) FModules.push_back(AModule);
}

void TCacheManager::UnregisterModule(TStdCachedDM* AModule) { std::erase(FModules, AModule); }

void TCacheManager::Init(const std::string& ACachePrefix, const std::string& AUserName, int64_t ABudgetId) {
  FCachePrefix = ACachePrefix;
  FUserName = AUserName;
  FBudgetId = ABudgetId;
  size_t total = 0;
  for (TStdCachedDM* module : FModules) total += module->CacheSteps().size();
  size_t done = 0;
  for (TStdCachedDM* module : FModules) {
    const std::vector<std::string> steps = module->CacheSteps();
    for (size_t i = 0; i < steps.size(); ++i, ++done) {
      // The percent counts finished steps over all steps, e.g. four steps report 0, 25, 50 and 75
      // before each load. With no steps at all, max(total, 1) prevents a division by zero.
      Report(static_cast<int>(done * 100 / std::max<size_t>(total, 1)), "Загрузка: " + steps[i] + "...");
      // A failing step propagates at once, so the final report of 100 is not sent.
      module->LoadCacheStep(i);
    }
  }
  Report(100, "Загрузка завершена");
}

void TCacheManager::Finalize() {
  // Data is cleared before the list is emptied; after this call Init loads nothing until modules
  // register again.
  for (TStdCachedDM* module : FModules) module->ClearCache();
  FModules.clear();
}

void TCacheManager::Report(int APercent, const std::string& AMessage) {
  if (OnProgress) OnProgress(APercent, AMessage);
}
