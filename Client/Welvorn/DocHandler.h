#pragma once
// The document-handler hook: the product package tells whether an action
// (by name: "Update", "Insert", "Delete" ...) is offered for a document
// class; documents ask before they show the action. Unset: every action is offered.
#include <functional>
#include <string>

#include "KsExceptions.h"

using TShowDocHandler = std::function<bool(const std::string& ADocumentClass, const std::string& AAction)>;

KS_EXPORT TShowDocHandler& showDocHandler();
// The hook's answer; true when no hook is set.
KS_EXPORT bool DocActionOffered(const std::string& ADocumentClass, const std::string& AAction);
