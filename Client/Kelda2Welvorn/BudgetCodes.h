#pragma once
// The budget-code objects: client objects whose menu captions follow the
// current budget's names for its classification codes.
#include <array>
#include <string>

#include "KsExceptions.h"

KS_EXPORT const std::array<std::string, 16>& CodesName();
// The current budget's caption for the code object (from the standard data
// module's BUDGETCODES store); "" when the name is no code object or the
// budget names it nothing.
KS_EXPORT std::string GetCodeCaption(const std::string& ACodeName);
