#pragma once
// The splash window shown while the client data caches load: a picture with
// the program's name and version, the progress text and a thin gauge. It is
// borderless, centred on the work area, and fades in as it shows itself.
#include <QLabel>
#include <QPoint>
#include <QRect>
#include <QElapsedTimer>
#include <QWidget>
#include <string>

#include "KsExceptions.h"

class TGauge;

// Where the window goes: centred in the work area's size, no further left or
// up than the desktop's own corner.
KS_EXPORT QPoint SplashPosition(const QRect& AWorkArea, const QRect& ADesktop, const QSize& AWindow);

class QTimer;

class KS_EXPORT TSplashForm final : public QWidget {
public:
  static constexpr int ClientWidth = 600;
  static constexpr int ClientHeight = 298;
  static constexpr int PictureHeight = 250;
  static constexpr int FadeInMs = 1000;

  explicit TSplashForm(QWidget* AOwner);

  // The cache manager's progress event: the gauge and the text follow it.
  void OnProgress(int APercentDone, const std::string& AProgressMessage);

  QLabel* labVersion() const { return FVersion; }
  QLabel* lblProgressMsg() const { return FProgressMsg; }
  TGauge* Gauge() const { return FGauge; }

private:
  void BuildPicture();
  void BuildProgressPanel();
  void PlaceOnScreen();
  void FadeIn();
  void FadeStep();

  QLabel* FVersion = nullptr;
  QLabel* FNotice = nullptr;
  QLabel* FProgressMsg = nullptr;
  TGauge* FGauge = nullptr;
  QElapsedTimer FShownFor;
  QTimer* FFadeTimer = nullptr;
};
