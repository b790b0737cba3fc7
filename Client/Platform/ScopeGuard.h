#pragma once
// Puts state back when a scope ends, so an error path cannot forget it:
// TScopeExit runs its action on every exit, TScopeFail only when the scope
// is left by an exception. While an error is unwinding, a failing action is
// dropped so the first error goes on unchanged; on a normal exit a failing
// TScopeExit action raises as the plain call would.
#include <exception>
#include <utility>

template <typename TAction>
class TScopeExit {
public:
  explicit TScopeExit(TAction AAction) : FAction(std::move(AAction)), FUncaught(std::uncaught_exceptions()) {}
  ~TScopeExit() noexcept(false) {
    if (std::uncaught_exceptions() <= FUncaught) {
      FAction();
      return;
    }
    try {
      FAction();
    } catch (...) {
    }
  }
  TScopeExit(const TScopeExit&) = delete;
  TScopeExit& operator=(const TScopeExit&) = delete;

private:
  TAction FAction;
  int FUncaught;
};

template <typename TAction>
class TScopeFail {
public:
  explicit TScopeFail(TAction AAction) : FAction(std::move(AAction)), FUncaught(std::uncaught_exceptions()) {}
  ~TScopeFail() {
    if (std::uncaught_exceptions() <= FUncaught) return;
    try {
      FAction();
    } catch (...) {
    }
  }
  TScopeFail(const TScopeFail&) = delete;
  TScopeFail& operator=(const TScopeFail&) = delete;

private:
  TAction FAction;
  int FUncaught;
};
