#pragma once
// The product's document-action handler (installed as the package's
// showDocHandler): viewing is always offered; "Insert", "Update" and
// "Delete" only for a document class the user may change (ACCESS_COUNT of its
// naming-table row greater than 1) and only while a budget is chosen.
#include <string>

#include "KsExceptions.h"

KS_EXPORT bool DocActionVisible(const std::string& ADocumentClass, const std::string& AAction);
