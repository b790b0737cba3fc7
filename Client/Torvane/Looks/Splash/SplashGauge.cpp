/*
 * Maps a reported percentage to the gauge's 0..100 position and paints that share of the bar red
 * over a black background.
 */
#include "SplashGauge.h"

#include <QPainter>
#include <algorithm>

int GaugePosition(int APercentDone) { return std::clamp(APercentDone, TGauge::MinValue, TGauge::MaxValue); }

int GaugeFillWidth(int APosition, int AWidth) {
  const int range = TGauge::MaxValue - TGauge::MinValue;
  // The product is taken as long long. Example: position 37 in a 600-pixel bar gives 37 × 600 /
  // 100 = 222, and a negative width gives 0.
  return static_cast<int>(static_cast<long long>(GaugePosition(APosition) - TGauge::MinValue) * std::max(AWidth, 0) / range);
}

TGauge::TGauge(QWidget* AParent) : QWidget(AParent) { setObjectName("Gauge"); }

void TGauge::SetProgress(int APercentDone) {
  const int position = GaugePosition(APercentDone);
  if (position == FProgress) return;
  FProgress = position;
  update();
}

void TGauge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  painter.fillRect(QRect(0, 0, GaugeFillWidth(FProgress, width()), height()), Qt::red);
}
