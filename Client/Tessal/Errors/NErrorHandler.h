#pragma once
// The process-wide registry of error-handler checkers: client modules claim
// error codes they handle themselves, so that the generic ignore dialog is not
// offered for those errors.
#include <vector>

#include "ComBase.h"
#include "ComPtr.h"
#include "KsExceptions.h"

class ENError;

// A COM-like interface, so that client libraries loaded at run time can
// register checkers implemented on their side (TComObject<IErrorHandlerChecker>).
struct KS_EXPORT IErrorHandlerChecker : IUnknown {
  static constexpr TGUID IID = KS_GUID("{AD315A57-1A46-4BE9-98E4-743AEDAE89FC}");
  using Base = IUnknown;

  // True when the module behind the checker claims errors with this code.
  virtual bool HandlesError(int Code) = 0;
};
using IErrorHandlerCheckerPtr = ComPtr<IErrorHandlerChecker>;

struct TErrorManagerHoldUnit {
  IErrorHandlerCheckerPtr Manager;
};

class KS_EXPORT TErrorHandlersHolder {
public:
  std::vector<TErrorManagerHoldUnit> ErrorHandlers;
};

// Appends Manager (no duplicate check); creates the registry when it is gone.
KS_EXPORT void RegisterErrorHandlerManager(const IErrorHandlerCheckerPtr& Manager);
// Removes the first entry holding this very checker (the same interface
// reference); nothing when there is none.
KS_EXPORT void UnregisterErrorHandlerManager(const IErrorHandlerCheckerPtr& Manager);
// Asks the checkers in registration order; False when there is no registry.
KS_EXPORT bool IsErrorHandled(const ENError& E);

// Module start and end: create the registry, and free it with its entries.
KS_EXPORT void StartNErrorHandler();
KS_EXPORT void StopNErrorHandler();
