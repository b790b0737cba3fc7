#pragma once
// Cached data modules: each loads its stores from the server when the cache
// manager starts the client, reporting progress in its own steps.
#include <functional>
#include <string>

#include "KsExceptions.h"

// Progress: percent done (0..100) and the text shown beside it.
using TCacheProgress = std::function<void(int APercentDone, const std::string& AMessage)>;

class KS_EXPORT TStdCachedDM {
public:
  explicit TStdCachedDM(std::string AName) : FName(std::move(AName)) {}
  virtual ~TStdCachedDM();
  TStdCachedDM(const TStdCachedDM&) = delete;
  TStdCachedDM& operator=(const TStdCachedDM&) = delete;

  // The component name ("SysDM").
  const std::string& Name() const { return FName; }
  void SetName(std::string AName) { FName = std::move(AName); }
  // The captions of the steps LoadCache reports, in order (the manager weights progress by them).
  virtual std::vector<std::string> CacheSteps() const = 0;
  // Loads step AStep (an index into CacheSteps).
  virtual void LoadCacheStep(size_t AStep) = 0;
  // Drops what was loaded.
  virtual void ClearCache() = 0;

private:
  std::string FName;
};
