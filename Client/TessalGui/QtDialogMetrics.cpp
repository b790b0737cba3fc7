/*
 * Measures against the primary screen only, and falls back to 96 dots per inch and a 1280 by 1024
 * rectangle when Qt reports no screen or no DPI.
 */
#include "QtDialogMetrics.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cmath>

namespace {

QScreen* DialogScreen() { return QGuiApplication::primaryScreen(); }

// Offscreen and unusual platforms may report no DPI; treat them as 96.
double ScreenDpi() {
  QScreen* screen = DialogScreen();
  double dpi = screen ? screen->logicalDotsPerInch() : 96.0;
  return dpi > 0 ? dpi : 96.0;
}

}  // namespace

int ScaleFromDesign(int pixels, int designDpi) {
  // Rounds to the nearest pixel: 13 design pixels at 120 on a 96 dpi screen give lround(10.4) =
  // 10, and 25 give 20.
  return static_cast<int>(std::lround(pixels * ScreenDpi() / designDpi));
}

QRect DialogScreenRect() {
  QScreen* screen = DialogScreen();
  return screen ? screen->geometry() : QRect(0, 0, 1280, 1024);
}

QRect DialogWorkArea() {
  QScreen* screen = DialogScreen();
  return screen ? screen->availableGeometry() : DialogScreenRect();
}

void CentreOnScreen(QWidget& window) {
  QRect screen = DialogScreenRect();
  // The frame size counts the title bar and borders, so the whole window is centred and not only
  // its client area.
  QRect frame = window.frameGeometry();
  window.move(screen.x() + (screen.width() - frame.width()) / 2,
              screen.y() + (screen.height() - frame.height()) / 2);
}

void CentreVertically(QWidget& window) {
  QRect screen = DialogScreenRect();
  window.move(window.x(), screen.y() + (screen.height() - window.frameGeometry().height()) / 2);
}
