/*
 * Keeps the checker registry in a lazily created static holder. StartNErrorHandler creates it
 * once, registering creates it on demand, and StopNErrorHandler frees it together with every
 * checker reference. Unregistering and IsErrorHandled do nothing when no holder exists.
 */
#include "NErrorHandler.h"

#include <algorithm>

#include "NError.h"

namespace {

std::unique_ptr<TErrorHandlersHolder>& Holder() {
  static std::unique_ptr<TErrorHandlersHolder> holder;
  return holder;
}

}  // namespace

void StartNErrorHandler() {
  if (!Holder()) Holder() = std::make_unique<TErrorHandlersHolder>();
}

void StopNErrorHandler() { Holder().reset(); }

void RegisterErrorHandlerManager(const IErrorHandlerCheckerPtr& Manager) {
  StartNErrorHandler();
  Holder()->ErrorHandlers.push_back({Manager});
}

void UnregisterErrorHandlerManager(const IErrorHandlerCheckerPtr& Manager) {
  if (!Holder()) return;
  auto& list = Holder()->ErrorHandlers;
  auto it = std::find_if(list.begin(), list.end(),
                         [&](const TErrorManagerHoldUnit& unit) { return unit.Manager == Manager; });
  if (it != list.end()) list.erase(it);
}

bool IsErrorHandled(const ENError& E) {
  if (!Holder()) return false;
  // A copy: a checker may register or unregister while it is asked.
  const auto handlers = Holder()->ErrorHandlers;
  return std::any_of(handlers.begin(), handlers.end(), [&](const TErrorManagerHoldUnit& unit) {
    // Null entries are skipped. any_of stops at the first checker that claims the code, so the
    // checkers after it are not asked.
    return unit.Manager && unit.Manager->HandlesError(E.Code());
  });
}
