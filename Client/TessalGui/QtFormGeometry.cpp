/*
 * Copies a window's state, its normal rectangle and the geometry of its named non-window
 * descendants into a TFormState, and applies one back. SetFormState places the window first, then
 * the free children, and sets maximized or minimized last, so the saved normal rectangle stays
 * underneath as the size to restore to.
 */
#include "QtFormGeometry.h"

TFormState TQtFormGeometry::GetFormState() const {
  TFormState state;
  state.WindowState = FWindow->isMaximized()   ? TWindowState::wsMaximized
                      : FWindow->isMinimized() ? TWindowState::wsMinimized
                                               : TWindowState::wsNormal;
  // For a maximized or minimized window geometry() gives the current frame, so normalGeometry()
  // supplies the rectangle to come back to.
  const QRect normal = state.WindowState == TWindowState::wsNormal ? FWindow->geometry() : FWindow->normalGeometry();
  state.Left = normal.x();
  state.Top = normal.y();
  state.Width = normal.width();
  state.Height = normal.height();
  for (const QWidget* child : FWindow->findChildren<QWidget*>()) {
    if (child->objectName().isEmpty() || child->isWindow()) continue;
    state.Controls.push_back(
        {child->objectName().toStdString(), child->width(), child->height(), child->x(), child->y()});
  }
  return state;
}

void TQtFormGeometry::SetFormState(const TFormState& AState) {
  // A zero or negative size, as in a state never saved, leaves the window where it is.
  if (AState.Width > 0 && AState.Height > 0) FWindow->setGeometry(AState.Left, AState.Top, AState.Width, AState.Height);
  for (const TControlParams& control : AState.Controls) {
    auto* child = FWindow->findChild<QWidget*>(QString::fromStdString(control.Name));
    // Widgets in layouts are placed by their layout; only free ones take the saved place.
    if (child && !child->parentWidget()->layout() && control.Width > 0 && control.Height > 0)
      child->setGeometry(control.Left, control.Top, control.Width, control.Height);
  }
  if (AState.WindowState == TWindowState::wsMaximized) FWindow->setWindowState(Qt::WindowMaximized);
  else if (AState.WindowState == TWindowState::wsMinimized) FWindow->setWindowState(Qt::WindowMinimized);
}
