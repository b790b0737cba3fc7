/*
 * Keeps the main window in a QPointer, so it reads as null once that window is destroyed. Messages
 * are posted to it as events of one type, registered with Qt on first use.
 */
#include "ShellMessages.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

namespace {
QPointer<QWidget>& MainWindowSlot() {
  static QPointer<QWidget> window;
  return window;
}
}  // namespace

TShellMessageEvent::TShellMessageEvent(int AMessage) : QEvent(EventType()), FMessage(AMessage) {}

QEvent::Type TShellMessageEvent::EventType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

void SetShellMainWindow(QWidget* AWindow) { MainWindowSlot() = AWindow; }

QWidget* ShellMainWindow() { return MainWindowSlot().data(); }

void PostShellMessage(int AMessage) {
  // Qt takes ownership of the posted event; without a window nothing is allocated.
  if (QWidget* window = ShellMainWindow()) QCoreApplication::postEvent(window, new TShellMessageEvent(AMessage));
}
