#pragma once
// Tfrm_ProcessAction: the modal window that follows a server job while it
// runs (overall and sub-task names and bars, elapsed and remaining time, a
// button to cancel the job and one to let it go on in the background). It
// follows a job the result handler started (ShowJobProgress), starts an XML
// job and waits for its result (StartXMLJob), or shows the progress of a
// local procedure (DoJobModal). Its information comes from the job
// manager's notifications.
#include <QDialog>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "JobManager.h"
#include "KsTypes.h"
#include "XMLUtils.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

class Tfrm_ProcessAction;
using TProcParams = std::vector<TVariant>;
// A local procedure shown by DoJobModal; returns the modal result to end with.
using TProcFunc = std::function<int(Tfrm_ProcessAction& frm, const TProcParams& params)>;

// "Не удалось отменить задание, так как оно уже завершилось."
extern const char* const SJobAlreadyFinished;

class Tfrm_ProcessAction : public QDialog {
public:
  // Sizes are drawn at 120 dots per inch and scaled to the screen.
  static constexpr int DesignDpi = 120;

  Tfrm_ProcessAction(QWidget* Owner, bool ShowLocalProgress, bool aAsyncJob, bool aCancellable);
  ~Tfrm_ProcessAction() override;

  // Follows a job of GlobalJobManager; true when the window closed with mrOk.
  bool ShowJobProgress(int32_t jobid);
  // Starts XML as a server job, follows it and returns its result's document
  // element (null when the job failed: the job manager reports that error).
  // Any close other than mrOk raises EAbort.
  TXmlNode StartXMLJob(const std::string& XML, std::string& warnings, std::string& hints);
  // Shows the window while AProc runs; returns its result (mrCancel and the
  // procedure's exception raised again when it fails).
  int DoJobModal(TProcFunc AProc, TProcParams AProcParams, bool LocalTaskProgress, int TaskAmount);

  // Advance a bar and let the window repaint.
  void incAll(int d);
  void incLocal(int d);

  int32_t JobID() const { return FJobID; }
  bool Cancelling() const { return FCancelling; }
  bool Subscribed() const { return HandleEvent != nullptr; }
  // The texts shown (for tests and screenshots).
  QString AllCaptionText() const;
  std::string ExtendedProgressInfo() const { return FExtendedProgressInfo; }

  QLabel* lbl_all = nullptr;
  QLabel* lblExtProgInfo = nullptr;
  QProgressBar* bar_All = nullptr;
  QLabel* lbl_local = nullptr;
  QProgressBar* bar_Local = nullptr;
  QPushButton* btn_Background = nullptr;
  QPushButton* btn_Cancel = nullptr;

  // Esc, the title-bar button and "Отмена" end up here.
  void reject() override;

protected:
  void showEvent(QShowEvent* event) override;

private:
  struct TXMLJobOutcome;

  void FitToFont();
  void BuildPanels();
  void DoLayout();
  int Scaled(int ADesignPixels) const;

  void Subscribe();
  void Unsubscribe();
  void OnJobManagerEvent(TJobEventCode evCode, TJobInfo* job);
  void OnJobFinishedEvent(TJobInfo* job);
  void ShowJobState(const TJobInfo& job);
  void SetAllCaption(const std::string& ACaption);
  void UpdateExtendedProgressInfo(const TJobInfo* job);

  void RequestCancel();
  void RunProcedure();

  QWidget* PanelTop = nullptr;
  QWidget* pnlExtendedProgressInfo = nullptr;
  QWidget* panelProgress = nullptr;
  QWidget* panelLocal = nullptr;
  QWidget* panelCancelable = nullptr;

  int FClientWidth = 0;
  int FExtendedInfoHeight = 0;
  int FLocalBarTop = 0;
  int FLocalPanelHeight = 0;
  int32_t FJobID = 0;
  TJobEventHandle HandleEvent = nullptr;
  bool FAssMode;
  bool FCancelable;
  bool FLocalTaskProgress;
  bool FShowExtendedProgressInfo = true;
  bool FCancelling = false;
  std::string FExtendedProgressInfo;
  TProcFunc FProc;
  TProcParams FProcParams;
  bool FProcPending = false;
  std::exception_ptr FProcFailure;
};
