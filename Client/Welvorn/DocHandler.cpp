/*
 * Holds the process-wide document-action hook, answering true for every action while it is unset.
 */
#include "DocHandler.h"

TShowDocHandler& showDocHandler() {
  static TShowDocHandler handler;
  return handler;
}

bool DocActionOffered(const std::string& ADocumentClass, const std::string& AAction) {
  return !showDocHandler() || showDocHandler()(ADocumentClass, AAction);
}
