#pragma once
// The system data module: the stores the shell builds its menu, toolbar and
// naming table from ("MenuItem", "ClientObject" — also the naming table —
// and "PanelItem", each filled from the server's data provider of that name),
// and the session facts: working date, financial year, budget and system user.
#include <memory>
#include <string>
#include <vector>

#include "DataStore.h"
#include "KsTypes.h"
#include "StdCachedDM.h"

class KS_EXPORT TSysDM : public TStdCachedDM {
public:
  TSysDM();
  ~TSysDM() override;

  TDataStore MenuItem{"MenuItem"};
  TDataStore ClientObject{"ClientObject"};
  TDataStore PanelItem{"PanelItem"};
  // The naming table of the local kernel is the client object store.
  const TDataStore& NamingTable() const { return ClientObject; }

  TDateTime CurDate() const { return FCurDate; }
  void SetCurDate(TDateTime ADate) { FCurDate = ADate; }
  int32_t FinYear() const { return FFinYear; }
  void SetFinYear(int32_t AYear) { FFinYear = AYear; }
  int64_t Budget_ID() const { return FBudget_ID; }
  void SetBudget_ID(int64_t AId) { FBudget_ID = AId; }
  int64_t SysUser_ID() const { return FSysUser_ID; }
  void SetSysUser_ID(int64_t AId) { FSysUser_ID = AId; }

  std::vector<std::string> CacheSteps() const override;
  void LoadCacheStep(size_t AStep) override;
  void ClearCache() override;

private:
  TDateTime FCurDate = 0;
  int32_t FFinYear = 0;
  int64_t FBudget_ID = 0;
  int64_t FSysUser_ID = 0;
};

// The process-wide system data module (set by whoever creates it, null before).
KS_EXPORT TSysDM*& SysDM();

// Fills the store from the server's data provider of the store's name: the
// provider's fields (GetMetadata) and all its rows (Fetch).
KS_EXPORT void FetchStore(TDataStore& AStore);
// The same from the named provider, restricted by its parameters (name, value).
KS_EXPORT void FetchProvider(TDataStore& AStore, const std::string& AProvider,
                             const std::vector<std::pair<std::string, std::string>>& AParams = {});
// The session's system user identifier, asked from the server.
KS_EXPORT int64_t FetchSysUserId();
