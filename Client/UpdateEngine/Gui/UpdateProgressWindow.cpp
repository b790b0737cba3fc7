/*
 * Wraps TProgForm as an IUpdateProgress and registers a factory that makes one per update run. The
 * constructor shows the form and writes the first status. Because SetStatus steps the bar, the bar
 * is set back to zero afterwards. Messages are then pumped so the window appears before the work
 * starts.
 */
#include "UpdateProgressWindow.h"

#include <QProgressBar>

#include "Application.h"
#include "ClientUpdateUtils.h"
#include "SkReg_Form.h"

namespace {

class TProgFormProgress : public IUpdateProgress {
public:
  TProgFormProgress(const std::string& ACaption, const std::string& AStatus) {
    FForm.setWindowTitle(QString::fromStdString(ACaption));
    FForm.ProgressBar()->setValue(0);
    FForm.show();
    FForm.SetStatus(AStatus);
    FForm.ProgressBar()->setValue(0);
    FForm.repaint();
    ProcessMessages();
  }
  void SetMaximum(int AMax) override { FForm.ProgressBar()->setMaximum(AMax); }
  void SetStatus(const std::string& AText) override { FForm.SetStatus(AText); }

private:
  TProgForm FForm;
};

}  // namespace

void UseProgFormForUpdates() {
  SetUpdateProgressFactory([](const std::string& ACaption, const std::string& AStatus) {
    return std::unique_ptr<IUpdateProgress>(new TProgFormProgress(ACaption, AStatus));
  });
}
