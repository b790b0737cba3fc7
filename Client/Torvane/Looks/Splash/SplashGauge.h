#pragma once
// The splash window's gauge: a thin bar drawn red on black over a fixed
// range of 0 to 100.
#include <QWidget>

#include "KsExceptions.h"

// The gauge position for a percentage: clamped to 0..100, so a manager that
// reports past the end (or below zero) never draws outside the bar.
KS_EXPORT int GaugePosition(int APercentDone);
// The width of the red part in a bar of AWidth pixels for a position.
KS_EXPORT int GaugeFillWidth(int APosition, int AWidth);

class KS_EXPORT TGauge final : public QWidget {
public:
  static constexpr int MinValue = 0;
  static constexpr int MaxValue = 100;

  explicit TGauge(QWidget* AParent);
  int Progress() const { return FProgress; }
  void SetProgress(int APercentDone);

protected:
  void paintEvent(QPaintEvent* AEvent) override;

private:
  int FProgress = MinValue;
};
