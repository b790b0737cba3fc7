#pragma once
// The client's data modules, created once the user has logged in: the
// client package's and the product's modules in their fixed order, the login
// results handed to the system data module, the cached ones registered with
// the cache manager, and the product's document-action handler installed.
#include <cstdint>
#include <string>

#include "KsTypes.h"

class TUniAnalyticalReportsDM;

// What the login chose, as the system data module keeps it.
struct TShellLoginFacts {
  int64_t BudgetID = 0;
  std::string BudgetName;
  int32_t FinYear = -1;
  TDateTime WorkDate = 0;
};

// Creates the modules and sets the package variables (SysDM, SignDM, StdDM,
// ResModule); raises when called while they exist.
void InitDataModules(const TShellLoginFacts& ALogin);
// The analytical-reports module; null before InitDataModules and after FreeDataModules.
TUniAnalyticalReportsDM* AnalyticalReportsDM();
// Frees the modules in reverse order and clears the package variables and
// the document-action hook; nothing happens when none exist.
void FreeDataModules() noexcept;
