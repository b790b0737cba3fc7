#pragma once
// Shows an exception the way the shell's application-wide handler does, so
// that every program reaches the user through one function.
#include "KsExceptions.h"

// The runtime's message for an aborted operation; such an error shows nothing.
inline constexpr const char* SOperationAborted = "Operation aborted";

enum class TExceptionDisplay {
  None,           // the silent abort, or the aborted-operation text
  ErrorDialog,    // an ENError with a detailed text, without ignoring
  MessageDialog,  // everything else: TMsgDlg.ShowException
};

TExceptionDisplay ChooseExceptionDisplay(const Exception& E);
void ShowExceptionToUser(const Exception& E);
