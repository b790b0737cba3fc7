#pragma once
// The window messages the shell's main window handles. Other parts of the
// process (the re-login hook, client libraries) post them without knowing the
// window: they reach it as queued events, handled on the user-interface thread.
#include <QEvent>

#include "KsExceptions.h"

class QWidget;

enum TShellMessage : int {
  WM_QUERYENDSESSION = 0x11,
  CM_DELETE_CHILDREN = 0x464,
  WM_REFRESH_CAPTION = 0x8000,
  CM_CREATE_MAIL_NOTIFICATION = 0x8032,
};

class KS_EXPORT TShellMessageEvent final : public QEvent {
public:
  explicit TShellMessageEvent(int AMessage);
  static QEvent::Type EventType();
  int Message() const { return FMessage; }

private:
  int FMessage;
};

// The shell's main window once it exists; nullptr before and after.
KS_EXPORT void SetShellMainWindow(QWidget* AWindow);
KS_EXPORT QWidget* ShellMainWindow();
// Queues the message for the main window; dropped when there is none.
KS_EXPORT void PostShellMessage(int AMessage);
