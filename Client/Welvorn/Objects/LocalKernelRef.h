#pragma once
// The process-wide local kernel as client libraries see it, and the help
// support every created object gets.
#include <string>

#include "ComPtr.h"
#include "Torvane_TLB.h"

// Set by the kernel when it is created; null before and after.
KS_EXPORT ComPtr<ILocalKernel>& LocalKernel();
// Closes the kernel with its children (which frees the links they hold on it)
// and drops the process-wide reference.
KS_EXPORT void ReleaseLocalKernel();

// Object kinds of the help support.
enum TClientObjectKind : int { okModule = 0, okReference = 1, okDocument = 2, okProcessor = 3, okObject = 4 };

// Context help for a created object: the help topic of the object's name and
// kind is remembered for it (HelpTopicOf), in the help file's folder of that kind.
KS_EXPORT void SupportHelp(IClientObject* AObject, const std::string& AName, int AKind);
// Drops the object's topic (its client object base does so when it is freed).
KS_EXPORT void ForgetHelpTopic(IClientObject* AObject);
// The topic remembered for the object; "" when it has none.
KS_EXPORT std::string HelpTopicOf(IClientObject* AObject);
// The topic of a name and kind: "/<kind folder>/<name>.htm".
KS_EXPORT std::string HelpTopic(const std::string& AName, int AKind);
