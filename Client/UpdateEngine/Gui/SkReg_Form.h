#pragma once
// The small progress window the update steps show while they wait or copy:
// always on top, no system buttons, a picture, one status line and a bar.
#include <QDialog>

class QLabel;
class QProgressBar;

class TProgForm : public QDialog {
public:
  explicit TProgForm(QWidget* parent = nullptr);

  // Advances the bar by one step, shows the text and lets the window repaint.
  void SetStatus(const std::string& value);

  QLabel* Image1() const { return FImage; }
  QLabel* StatusLabel() const { return FStatus; }
  QProgressBar* ProgressBar() const { return FProgress; }

private:
  void CenterOnScreen();

  QLabel* FImage;
  QLabel* FStatus;
  QProgressBar* FProgress;
};
