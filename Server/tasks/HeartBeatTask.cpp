// HEART_BEAT touch: the client's keep-alive while it follows jobs; nothing to do.
#include "TaskRegistry.h"

namespace {

std::string Touch(TTaskContext&) { return "<HEART_BEAT/>"; }

TTaskRegistration gTouch("HEART_BEAT", "touch", Touch, {.NeedsSession = false});

}  // namespace
