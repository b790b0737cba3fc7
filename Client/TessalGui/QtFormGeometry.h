#pragma once
// A widget as the window side of saving and restoring geometry
// (LoadFormParamsEx / SaveFormParamsEx): the window's normal geometry and
// state, and every named child widget's geometry.
#include <QWidget>

#include "Utils.h"

class KS_EXPORT TQtFormGeometry final : public IFormGeometry {
public:
  explicit TQtFormGeometry(QWidget* AWindow) : FWindow(AWindow) {}
  TFormState GetFormState() const override;
  void SetFormState(const TFormState& AState) override;

private:
  QWidget* FWindow;
};
