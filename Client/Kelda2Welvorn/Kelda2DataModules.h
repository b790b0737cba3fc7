#pragma once
// The product's data modules. Each loads what the client needs from the
// server at start-up, or nothing when its data are fetched by the windows
// that show them (its CacheSteps is then empty).
#include <memory>
#include <string>
#include <vector>

#include "ComPtr.h"
#include "DataStore.h"
#include "StdCachedDM.h"
#include "SysDM.h"
#include "Torvane_TLB.h"

// The system data module of the product; it also keeps the chosen budget's name.
class KS_EXPORT TKelda2SysDM final : public TSysDM {
public:
  const std::string& BudgetName() const { return FBudgetName; }
  void SetBudgetName(std::string AName) { FBudgetName = std::move(AName); }

private:
  std::string FBudgetName;
};

// The standard data module: the budgets and the captions of the budget-code
// objects for the current budget (the system data module's budget).
class KS_EXPORT TKELDA2StdDM final : public TStdCachedDM {
public:
  TKELDA2StdDM() : TStdCachedDM("StdDM") {}
  TDataStore Budgets{"BUDGETS"};
  TDataStore BudgetCodes{"BUDGETCODES"};
  std::vector<std::string> CacheSteps() const override { return {"Бюджеты", "Коды бюджетной классификации"}; }
  void LoadCacheStep(size_t AStep) override;
  void ClearCache() override;
};

// The budget data module: the financial years of the budgets.
class KS_EXPORT TBudgetDM final : public TStdCachedDM {
public:
  TBudgetDM() : TStdCachedDM("BudgetDM") {}
  TDataStore Years{"YEARS"};
  std::vector<std::string> CacheSteps() const override { return {"Финансовые годы"}; }
  void LoadCacheStep(size_t) override;
  void ClearCache() override { Years.Clear(); }
};

// Modules whose records the windows fetch themselves: they load nothing at start.
class KS_EXPORT TOnDemandDM : public TStdCachedDM {
public:
  using TStdCachedDM::TStdCachedDM;
  std::vector<std::string> CacheSteps() const override { return {}; }
  void LoadCacheStep(size_t) override {}
  void ClearCache() override {}
};

class KS_EXPORT TExpenseDM final : public TOnDemandDM {
public:
  TExpenseDM() : TOnDemandDM("ExpenseDM") {}
};
class KS_EXPORT TIncomeDM final : public TOnDemandDM {
public:
  TIncomeDM() : TOnDemandDM("IncomeDM") {}
};
class KS_EXPORT TSourceDM final : public TOnDemandDM {
public:
  TSourceDM() : TOnDemandDM("SourceDM") {}
};
class KS_EXPORT TClientDM final : public TOnDemandDM {
public:
  TClientDM() : TOnDemandDM("ClientDM") {}
};
class KS_EXPORT TPlanningDM final : public TOnDemandDM {
public:
  TPlanningDM() : TOnDemandDM("PlanningDM") {}
};
class KS_EXPORT TAnalysisDM final : public TOnDemandDM {
public:
  TAnalysisDM() : TOnDemandDM("AnalysisDM") {}
};
class KS_EXPORT TSpreadSheetDM final : public TOnDemandDM {
public:
  TSpreadSheetDM() : TOnDemandDM("SpreadSheetDM") {}
};
class KS_EXPORT TSignDM final : public TOnDemandDM {
public:
  TSignDM() : TOnDemandDM("SignDM") {}
};

// The analytical reports: they create their report modules through the kernel.
class KS_EXPORT TUniAnalyticalReportsDM final {
public:
  void SetLocalKernel(const ComPtr<ILocalKernel>& AKernel) { FKernel = AKernel; }
  const ComPtr<ILocalKernel>& Kernel() const { return FKernel; }
  // Opens a report module by name through the kernel; ENError when there is no kernel or no such module.
  ComPtr<IClientObject> OpenReport(const std::string& AName, const std::string& AParams = {});
  // Drops the kernel (before the kernel is released at the end).
  void Finalize() { FKernel = nullptr; }

private:
  ComPtr<ILocalKernel> FKernel;
};

// The package's module variables (null until the shell creates them).
KS_EXPORT TKELDA2StdDM*& StdDM();
KS_EXPORT TSignDM*& SignDM();
