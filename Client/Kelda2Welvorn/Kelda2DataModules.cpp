/*
 * Implements cache loading for the standard and budget data modules and report creation through
 * the kernel. It also holds the package-wide module pointers, which start null and are assigned by
 * callers.
 */
#include "Kelda2DataModules.h"

#include "NError.h"

void TKELDA2StdDM::LoadCacheStep(size_t AStep) {
  if (AStep == 0) {
    FetchStore(Budgets);
    return;
  }
  // Step 1 depends on the budget chosen in the system module. Without that module, BUDGET_ID "0"
  // is sent.
  const int64_t budget = SysDM() ? SysDM()->Budget_ID() : 0;
  FetchProvider(BudgetCodes, "BUDGETCODES", {{"BUDGET_ID", std::to_string(budget)}});
}

void TKELDA2StdDM::ClearCache() {
  Budgets.Clear();
  BudgetCodes.Clear();
}

void TBudgetDM::LoadCacheStep(size_t) { FetchStore(Years); }

ComPtr<IClientObject> TUniAnalyticalReportsDM::OpenReport(const std::string& AName, const std::string& AParams) {
  if (!FKernel) throw ENError("Аналитические отчеты: ядро не подключено", -1);
  ComPtr<IClientObject> report;
  CheckCall(FKernel->CreateModule(AName, AParams, report.Put()));
  // A call that reports success yet leaves report null is refused as well.
  if (!report) throw ENError("Объект не загружен", -1);
  return report;
}

// A function-local static returned by reference, so callers can set it; it never deletes the
// module.
TKELDA2StdDM*& StdDM() {
  static TKELDA2StdDM* module = nullptr;
  return module;
}

TSignDM*& SignDM() {
  static TSignDM* module = nullptr;
  return module;
}
