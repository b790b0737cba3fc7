#pragma once
// Drives modal windows the way a user would: waits for the window that a
// call under test opens with exec(), then lets the test look at it and press
// its buttons or keys. A window the action leaves open is closed after a time
// and the test fails, so a forgotten answer never hangs the suite.
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>

class QAbstractButton;
class QWidget;

namespace kstest {

class ModalDialogDriver {
public:
  using Action = std::function<void(QWidget* window)>;
  // Starts watching at once; create it before the call that opens the window.
  explicit ModalDialogDriver(Action action, int timeoutMs = 5000);
  ~ModalDialogDriver();
  ModalDialogDriver(const ModalDialogDriver&) = delete;
  ModalDialogDriver& operator=(const ModalDialogDriver&) = delete;

  // A modal window appeared and the action ran on it.
  bool Handled() const { return FHandled; }

private:
  void Poll();
  void CloseIfStillOpen();

  Action FAction;
  int FTimeoutMs;
  bool FHandled = false;
  QTimer FPoll;
  QTimer FWatchdog;
  QPointer<QWidget> FWindow;
};

// The visible buttons of a window, by caption, in layout order (left to right, top to bottom).
QStringList VisibleButtonTexts(QWidget* window);
// The visible button with this caption, or null.
QAbstractButton* FindButton(QWidget* window, const QString& text);
// Clicks the visible button with this caption; the test fails when there is none.
void ClickButton(QWidget* window, const QString& text);
// A key press and release at the window's focus widget (shortcuts included).
void PressKey(QWidget* window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

}  // namespace kstest
