/*
 * Arranges, before the modal window opens, for dlgview to act on it: a timer polls every 50 ms for
 * a visible modal window and, on first sight, presses its details toggle and/or grabs it to a file
 * and closes it after a settle delay.
 */
#include "DlgViewShown.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <cstdio>

namespace {

constexpr int kSettleMs = 400;

// Presses the details toggle of either dialog.
void Expand(QWidget* window) {
  for (const char* name : {"btnInfo", "btnDetails"})
    if (auto* button = window->findChild<QPushButton*>(name)) button->click();
}

void SaveAndClose(QWidget* window, const std::string& file) {
  const QString name = QString::fromStdString(file);
  if (!window->grab().save(name)) std::fprintf(stderr, "cannot save %s\n", qPrintable(name));
  window->close();
}

}  // namespace

// Once the modal window has appeared: unfold; once it has settled: save, close.
void ActOnShownDialog(const TDlgViewOptions& options) {
  if (!options.Expand && options.Screenshot.empty()) return;
  auto* poll = new QTimer(qApp);
  // options is captured by value, since the timer outlives the caller's copy.
  QObject::connect(poll, &QTimer::timeout, [poll, options] {
    QWidget* window = QApplication::activeModalWidget();
    if (!window || !window->isVisible()) return;
    poll->stop();
    // Stopping and deleting the timer on the first hit means only one window is acted on.
    poll->deleteLater();
    if (options.Expand) Expand(window);
    if (options.Screenshot.empty()) return;
    // The wait lets the window finish laying out after unfolding. Using window as the context
    // drops the call if the window is destroyed first.
    QTimer::singleShot(kSettleMs, window, [window, file = options.Screenshot] { SaveAndClose(window, file); });
  });
  poll->start(50);
}
