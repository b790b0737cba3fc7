/*
 * Sends an exception to one of three outcomes: nothing for aborts, the detailed error dialog for
 * an ENError with an alternate message, or the generic message dialog for anything else.
 */
#include "QtExceptionDisplay.h"

#include "Msg_Dlg.h"
#include "NErrorDlg_Form.h"
#include "NError.h"

TExceptionDisplay ChooseExceptionDisplay(const Exception& E) {
  if (dynamic_cast<const EAbort*>(&E) || E.Message() == SOperationAborted) return TExceptionDisplay::None;
  auto* server = dynamic_cast<const ENError*>(&E);
  if (server && !server->AlterMsg().empty()) return TExceptionDisplay::ErrorDialog;
  return TExceptionDisplay::MessageDialog;
}

void ShowExceptionToUser(const Exception& E) {
  switch (ChooseExceptionDisplay(E)) {
    case TExceptionDisplay::None: return;
    case TExceptionDisplay::ErrorDialog:
      // This static_cast is sound because ErrorDialog is chosen only after the dynamic_cast to
      // ENError has succeeded.
      TNErrorDlg::ShowDlg(static_cast<const ENError&>(E), false);
      return;
    case TExceptionDisplay::MessageDialog:
      TMsgDlg::ShowException(nullptr, E);
      return;
  }
}
