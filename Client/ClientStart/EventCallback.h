#pragma once
// Callbacks of the event loop (slots, notifiers) run through here, so that no
// exception ever leaves Qt: whatever they raise goes to the program's
// application-wide handler.
#include <utility>

#include "AppExceptionHandler.h"

template <typename TCallback>
void RunEventCallback(TCallback&& ACallback) noexcept {
  try {
    std::forward<TCallback>(ACallback)();
  } catch (...) {
    HandleApplicationException();
  }
}
