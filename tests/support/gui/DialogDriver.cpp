/*
 * Watches for a modal window with a polling timer and, once one is visible, runs the test's action
 * on it exactly once. A single-shot watchdog started at that point fails the test and closes the
 * window if it is still open after the timeout. The helper functions find buttons among the
 * visible ones, ordered by position, and click them or send keys as a user would.
 */
#include "DialogDriver.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QTest>
#include <algorithm>

namespace kstest {

namespace {

constexpr int kPollMs = 10;

bool ComesFirst(QAbstractButton* a, QAbstractButton* b, QWidget* window) {
  QPoint pa = a->mapTo(window, QPoint(0, 0)), pb = b->mapTo(window, QPoint(0, 0));
  // Orders by top edge and then by left edge within a row. For example, buttons at (10,20),
  // (90,50) and (10,50) sort as (10,20), (10,50), (90,50).
  return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
}

QList<QAbstractButton*> VisibleButtons(QWidget* window) {
  QList<QAbstractButton*> buttons;
  for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
    if (button->isVisibleTo(window)) buttons.append(button);
  std::sort(buttons.begin(), buttons.end(),
            [window](QAbstractButton* a, QAbstractButton* b) { return ComesFirst(a, b, window); });
  return buttons;
}

}  // namespace

ModalDialogDriver::ModalDialogDriver(Action action, int timeoutMs)
    : FAction(std::move(action)), FTimeoutMs(timeoutMs) {
  QObject::connect(&FPoll, &QTimer::timeout, [this] { Poll(); });
  QObject::connect(&FWatchdog, &QTimer::timeout, [this] { CloseIfStillOpen(); });
  FWatchdog.setSingleShot(true);
  FPoll.start(kPollMs);
}

ModalDialogDriver::~ModalDialogDriver() {
  FPoll.stop();
  FWatchdog.stop();
}

void ModalDialogDriver::Poll() {
  QWidget* window = QApplication::activeModalWidget();
  if (!window || !window->isVisible()) return;
  // Polling stops at the first visible modal window, so any later windows are not handled by this
  // driver.
  FPoll.stop();
  FWindow = window;
  FHandled = true;
  if (!QTest::qWaitForWindowExposed(window)) ADD_FAILURE() << "modal window was never exposed";
  // The watchdog starts before the action, so it also covers an action that opens nested loops.
  FWatchdog.start(FTimeoutMs);
  FAction(window);
}

void ModalDialogDriver::CloseIfStillOpen() {
  // FWindow is a QPointer and becomes null when the window is destroyed, so a window that is
  // already gone counts as closed.
  if (!FWindow || !FWindow->isVisible()) return;
  ADD_FAILURE() << "the modal window was left open; closing it";
  // done(Rejected) on a dialog makes its exec() return, which lets the call under test continue.
  if (auto* dialog = qobject_cast<QDialog*>(FWindow.data()))
    dialog->done(QDialog::Rejected);
  else
    FWindow->close();
}

QStringList VisibleButtonTexts(QWidget* window) {
  QStringList texts;
  for (QAbstractButton* button : VisibleButtons(window)) texts.append(button->text());
  return texts;
}

QAbstractButton* FindButton(QWidget* window, const QString& text) {
  for (QAbstractButton* button : VisibleButtons(window))
    if (button->text() == text) return button;
  return nullptr;
}

void ClickButton(QWidget* window, const QString& text) {
  QAbstractButton* button = FindButton(window, text);
  if (!button) {
    ADD_FAILURE() << "no visible button \"" << text.toStdString() << "\"";
    return;
  }
  QTest::mouseClick(button, Qt::LeftButton);
}

void PressKey(QWidget* window, int key, Qt::KeyboardModifiers modifiers) {
  // Falls back to the window itself when no child has focus.
  QWidget* target = window->focusWidget() ? window->focusWidget() : window;
  QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
}

}  // namespace kstest
