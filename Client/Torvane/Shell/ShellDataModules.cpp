/*
 * Owns the client's data modules as one heap set held in a function-local static. InitDataModules
 * creates the core, subject and resource modules in that order, publishing some through package
 * variables. It then hands the login facts to the system module and registers the cached modules
 * with the cache manager. FreeDataModules clears those variables and then frees the set. The set's
 * existence is the only guard against creating it twice.
 */
#include "ShellDataModules.h"

#include <memory>

#include "CacheManager.h"
#include "DocActions.h"
#include "DocHandler.h"
#include "Kelda2DataModules.h"
#include "NError.h"
#include "ResModule.h"

namespace {

// Declared in creation order, so that they are freed in the reverse one.
struct TDataModuleSet {
  // Members are destroyed in reverse declaration order, so AnalyticalReports goes first and Sys
  // last.
  std::unique_ptr<TKelda2SysDM> Sys;
  std::unique_ptr<TSignDM> Sign;
  std::unique_ptr<TKELDA2StdDM> Std;
  std::unique_ptr<TBudgetDM> Budget;
  std::unique_ptr<TExpenseDM> Expense;
  std::unique_ptr<TIncomeDM> Income;
  std::unique_ptr<TSourceDM> Source;
  std::unique_ptr<TClientDM> Client;
  std::unique_ptr<TPlanningDM> Planning;
  std::unique_ptr<TAnalysisDM> Analysis;
  std::unique_ptr<TSpreadSheetDM> SpreadSheet;
  std::unique_ptr<TResModule> Res;
  std::unique_ptr<TUniAnalyticalReportsDM> AnalyticalReports;
};

std::unique_ptr<TDataModuleSet>& Modules() {
  // Empty before InitDataModules and after FreeDataModules; AnalyticalReportsDM and both of those
  // functions test it.
  static std::unique_ptr<TDataModuleSet> modules;
  return modules;
}

// The forms find their stores through these component names.
void CreateCoreModules(TDataModuleSet& AModules) {
  AModules.Sys = std::make_unique<TKelda2SysDM>();
  AModules.Sys->SetName("SysDM");
  // Each package variable is set right after its module is created, before the next module is
  // constructed.
  SysDM() = AModules.Sys.get();
  AModules.Sign = std::make_unique<TSignDM>();
  SignDM() = AModules.Sign.get();
  AModules.Std = std::make_unique<TKELDA2StdDM>();
  AModules.Std->SetName("StdDM");
  StdDM() = AModules.Std.get();
}

void CreateSubjectModules(TDataModuleSet& AModules) {
  AModules.Budget = std::make_unique<TBudgetDM>();
  AModules.Expense = std::make_unique<TExpenseDM>();
  AModules.Income = std::make_unique<TIncomeDM>();
  AModules.Source = std::make_unique<TSourceDM>();
  AModules.Client = std::make_unique<TClientDM>();
  AModules.Planning = std::make_unique<TPlanningDM>();
  AModules.Analysis = std::make_unique<TAnalysisDM>();
  AModules.SpreadSheet = std::make_unique<TSpreadSheetDM>();
}

void CreateResourceModules(TDataModuleSet& AModules) {
  AModules.Res = std::make_unique<TResModule>();
  ResModule() = AModules.Res.get();
  AModules.AnalyticalReports = std::make_unique<TUniAnalyticalReportsDM>();
}

void TakeLoginFacts(TKelda2SysDM& ASys, const TShellLoginFacts& ALogin) {
  ASys.SetCurDate(ALogin.WorkDate);
  ASys.SetFinYear(ALogin.FinYear);
  ASys.SetBudget_ID(ALogin.BudgetID);
  ASys.SetBudgetName(ALogin.BudgetName);
}

void RegisterCachedModules(const TDataModuleSet& AModules) {
  // Eleven modules are registered, in an order of their own; Res and AnalyticalReports are not
  // registered.
  for (TStdCachedDM* module : std::initializer_list<TStdCachedDM*>{
           AModules.Sys.get(), AModules.Sign.get(), AModules.Std.get(), AModules.Expense.get(),
           AModules.Client.get(), AModules.Source.get(), AModules.Income.get(), AModules.Budget.get(),
           AModules.Planning.get(), AModules.Analysis.get(), AModules.SpreadSheet.get()})
    CacheManager().RegisterModule(module);
}

}  // namespace

void InitDataModules(const TShellLoginFacts& ALogin) {
  // A second call while the set exists raises with code -1 and leaves the existing modules
  // untouched.
  if (Modules()) throw ENError("Модули данных уже созданы", -1);
  Modules() = std::make_unique<TDataModuleSet>();
  TDataModuleSet& modules = *Modules();
  CreateCoreModules(modules);
  CreateSubjectModules(modules);
  // The report package with its profile initialisation and the images
  // module are not part of this client; nothing stands in for them.
  CreateResourceModules(modules);
  // The login facts are set only after every module exists, and before the cached modules are
  // registered.
  TakeLoginFacts(*modules.Sys, ALogin);
  RegisterCachedModules(modules);
  showDocHandler() = DocActionVisible;
}

TUniAnalyticalReportsDM* AnalyticalReportsDM() { return Modules() ? Modules()->AnalyticalReports.get() : nullptr; }

void FreeDataModules() noexcept {
  if (!Modules()) return;
  // The package variables are cleared before the set is reset, so none of them points at a freed
  // module while destruction runs.
  showDocHandler() = nullptr;
  SysDM() = nullptr;
  SignDM() = nullptr;
  StdDM() = nullptr;
  ResModule() = nullptr;
  Modules().reset();
}
