#pragma once
// Screen facts the dialogs size themselves by: design pixels scaled with the
// screen's dots per inch, the screen and its work area.
#include <QRect>

class QWidget;

// A length drawn at designDpi, for the screen the dialogs open on.
int ScaleFromDesign(int pixels, int designDpi);

// The whole screen and the part not taken by panels and docks.
QRect DialogScreenRect();
QRect DialogWorkArea();

// Places the window in the middle of the screen.
void CentreOnScreen(QWidget& window);
// Moves the window so that it sits in the middle of the screen's height.
void CentreVertically(QWidget& window);
