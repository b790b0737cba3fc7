#pragma once
// The cache manager: loads the stores of the registered cached data modules
// when the client starts and reports its progress (percent, text).
#include <string>
#include <vector>

#include "StdCachedDM.h"

class KS_EXPORT TCacheManager {
public:
  void RegisterModule(TStdCachedDM* AModule);
  // A module leaves when it is destroyed (TStdCachedDM's destructor), so the manager never holds a freed one.
  void UnregisterModule(TStdCachedDM* AModule);
  // Loads every registered module's steps in registration order, reporting
  // before each step and 100 at the end. The first failure is raised.
  void Init(const std::string& ACachePrefix, const std::string& AUserName, int64_t ABudgetId);
  // Drops the loaded data and forgets the modules.
  void Finalize();

  TCacheProgress OnProgress;
  const std::string& CachePrefix() const { return FCachePrefix; }
  const std::string& UserName() const { return FUserName; }
  int64_t BudgetId() const { return FBudgetId; }

private:
  void Report(int APercent, const std::string& AMessage);

  std::vector<TStdCachedDM*> FModules;
  std::string FCachePrefix, FUserName;
  int64_t FBudgetId = 0;
};

KS_EXPORT TCacheManager& CacheManager();
