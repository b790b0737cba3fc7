#include "ProcessJob_Form.h"

#include <QEventLoop>
#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <algorithm>

#include "AppExceptionHandler.h"
#include "Application.h"
#include "ExecXMLResult.h"
#include "JobProgressText.h"
#include "KsMessageBoxFlags.h"
#include "NServer.h"
#include "QtDialogMetrics.h"
#include "UserInteraction.h"
#include "Utils.h"
#include "WrapCaption.h"

const char* const SJobAlreadyFinished = "Не удалось отменить задание, так как оно уже завершилось.";

namespace {

// Design sizes at 120 dots per inch.
constexpr int ClientWidth = 427;
constexpr int TopPanelHeight = 29;
constexpr int ExtendedInfoHeight = 58;
constexpr int ProgressPanelHeight = 29;
constexpr int LocalPanelHeight = 59;
constexpr int ButtonPanelHeight = 40;
constexpr int LabelLeft = 8;
constexpr int AllLabelTop = 13;
constexpr int BarWidth = 413;
constexpr int BarHeight = 20;
constexpr int ButtonWidth = 97;
constexpr int ButtonHeight = 25;
constexpr int ButtonGap = 8;
constexpr int JobFinishedGraceMs = 50;

QString Q(const std::string& AText) { return QString::fromStdString(AText); }

// A bar shows an empty track for a job that reports no amount yet (Qt would
// animate a range of 0..0) and never more than its maximum.
void SetBar(QProgressBar& ABar, int AMax, int APosition) {
  ABar.setRange(0, std::max(AMax, 1));
  ABar.setValue(std::clamp(APosition, 0, std::max(AMax, 1)));
}

TJobManager& Jobs() {
  if (!GlobalJobManager) throw EAssertionFailed("GlobalJobManager is not created");
  return *GlobalJobManager;
}

// Lets pending window messages run for a while without spinning.
void ProcessMessagesFor(int AMilliseconds) {
  QEventLoop loop;
  QTimer::singleShot(AMilliseconds, &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace

// What the finish callback of StartXMLJob leaves; shared so that a job that
// ends after its window has gone writes into no freed memory.
struct Tfrm_ProcessAction::TXMLJobOutcome {
  TXmlNode Result;
  std::string Warnings;
  std::string Hints;
};

Tfrm_ProcessAction::Tfrm_ProcessAction(QWidget* Owner, bool ShowLocalProgress, bool aAsyncJob, bool aCancellable)
    : QDialog(Owner), FAssMode(aAsyncJob), FCancelable(aCancellable), FLocalTaskProgress(ShowLocalProgress) {
  setObjectName("frm_ProcessAction");
  setWindowTitle(QStringLiteral("Выполняется задание ..."));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setModal(true);
  BuildPanels();
  DoLayout();
}

Tfrm_ProcessAction::~Tfrm_ProcessAction() { Unsubscribe(); }

int Tfrm_ProcessAction::Scaled(int ADesignPixels) const { return ScaleFromDesign(ADesignPixels, DesignDpi); }

void Tfrm_ProcessAction::BuildPanels() {
  PanelTop = new QWidget(this);
  PanelTop->setObjectName("PanelTop");
  lbl_all = new QLabel(QStringLiteral("Общее выполнение"), PanelTop);
  lbl_all->setObjectName("lbl_all");
  FitToFont();
  lbl_all->setGeometry(Scaled(LabelLeft), Scaled(AllLabelTop), FClientWidth - 2 * Scaled(LabelLeft),
                       QFontMetrics(font()).height());
  // The design height holds one line at the design font; a larger font grows it.
  PanelTop->resize(FClientWidth, std::max(Scaled(TopPanelHeight), lbl_all->y() + lbl_all->height()));

  pnlExtendedProgressInfo = new QWidget(this);
  pnlExtendedProgressInfo->setObjectName("pnlExtendedProgressInfo");
  lblExtProgInfo = new QLabel(pnlExtendedProgressInfo);
  lblExtProgInfo->setObjectName("lblExtProgInfo");
  lblExtProgInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  panelProgress = new QWidget(this);
  panelProgress->setObjectName("panelProgress");
  bar_All = new QProgressBar(panelProgress);
  bar_All->setObjectName("bar_All");

  panelLocal = new QWidget(this);
  panelLocal->setObjectName("panelLocal");
  lbl_local = new QLabel(QStringLiteral("Подзадача"), panelLocal);
  lbl_local->setObjectName("lbl_local");
  bar_Local = new QProgressBar(panelLocal);
  bar_Local->setObjectName("bar_Local");
  for (QProgressBar* bar : {bar_All, bar_Local}) {
    bar->setTextVisible(false);
    SetBar(*bar, 0, 0);
  }

  panelCancelable = new QWidget(this);
  panelCancelable->setObjectName("panelCancelable");
  btn_Background = new QPushButton(QStringLiteral("Скрыть"), panelCancelable);
  btn_Background->setObjectName("btn_Background");
  btn_Cancel = new QPushButton(QStringLiteral("Отмена"), panelCancelable);
  btn_Cancel->setObjectName("btn_Cancel");
  connect(btn_Background, &QPushButton::clicked, this, [this] { done(mrOk); });
  connect(btn_Cancel, &QPushButton::clicked, this, [this] { reject(); });
}

// The design sizes suit the design font; a larger one widens the window to
// the longest line of the extended text and heightens the panels with text.
void Tfrm_ProcessAction::FitToFont() {
  const QFontMetrics metrics(font());
  const QString widest = Q(ExtendedProgressText(99999, 99999, 1, 1));
  int textWidth = 0;
  for (const QString& line : widest.split(QStringLiteral("\r\n")))
    textWidth = std::max(textWidth, metrics.horizontalAdvance(line));
  FClientWidth = std::max(Scaled(ClientWidth), textWidth + Scaled(18) + metrics.horizontalAdvance(u'0'));
  FExtendedInfoHeight = std::max(Scaled(ExtendedInfoHeight), 3 * metrics.height() + Scaled(6));
  FLocalBarTop = std::max(Scaled(28), Scaled(6) + metrics.height() + Scaled(4));
  FLocalPanelHeight = std::max(Scaled(LocalPanelHeight), FLocalBarTop + Scaled(BarHeight) + Scaled(11));
}

// Panels stack from the top; the client area is exactly as high as the
// visible ones together.
void Tfrm_ProcessAction::DoLayout() {
  const int width = FClientWidth;
  const int barWidth = width - Scaled(ClientWidth - BarWidth);
  const int lineHeight = QFontMetrics(font()).height();
  lblExtProgInfo->setGeometry(Scaled(9), Scaled(4), width - Scaled(18), FExtendedInfoHeight - Scaled(6));
  bar_All->setGeometry(Scaled(LabelLeft), Scaled(4), barWidth, Scaled(BarHeight));
  lbl_local->setGeometry(Scaled(LabelLeft), Scaled(6), width - 2 * Scaled(LabelLeft), lineHeight);
  bar_Local->setGeometry(Scaled(LabelLeft), FLocalBarTop, barWidth, Scaled(BarHeight));

  pnlExtendedProgressInfo->setVisible(FShowExtendedProgressInfo);
  panelLocal->setVisible(FLocalTaskProgress);
  lbl_local->setVisible(FLocalTaskProgress);
  bar_Local->setVisible(FLocalTaskProgress);
  btn_Cancel->setVisible(FCancelable);
  btn_Cancel->setEnabled(FCancelable && !FCancelling);
  btn_Background->setVisible(FAssMode);

  int right = width - Scaled(ButtonGap);
  for (QPushButton* button : {btn_Cancel, btn_Background}) {
    if (button->isHidden()) continue;
    right -= Scaled(ButtonWidth);
    button->setGeometry(right, (Scaled(ButtonPanelHeight) - Scaled(ButtonHeight)) / 2, Scaled(ButtonWidth),
                        Scaled(ButtonHeight));
    right -= Scaled(ButtonGap);
  }

  const struct {
    QWidget* Panel;
    int Height;
  } panels[] = {{PanelTop, PanelTop->height()},
                {pnlExtendedProgressInfo, FExtendedInfoHeight},
                {panelProgress, Scaled(ProgressPanelHeight)},
                {panelLocal, FLocalPanelHeight},
                {panelCancelable, Scaled(ButtonPanelHeight)}};
  int top = 0;
  for (const auto& [panel, height] : panels) {
    if (panel->isHidden()) continue;
    panel->setGeometry(0, top, width, height);
    top += height;
  }
  setFixedSize(width, top);
}

void Tfrm_ProcessAction::showEvent(QShowEvent* event) {
  DoLayout();
  QDialog::showEvent(event);
  if (FProcPending) QTimer::singleShot(0, this, [this] { RunProcedure(); });
}

QString Tfrm_ProcessAction::AllCaptionText() const { return lbl_all->text(); }

void Tfrm_ProcessAction::Subscribe() {
  if (HandleEvent) return;
  HandleEvent = Jobs().AddEvent([this](TJobEventCode evCode, TJobInfo* job) { OnJobManagerEvent(evCode, job); });
}

void Tfrm_ProcessAction::Unsubscribe() {
  if (HandleEvent && GlobalJobManager) GlobalJobManager->DeleteEvent(HandleEvent);
  HandleEvent = nullptr;
}

void Tfrm_ProcessAction::OnJobManagerEvent(TJobEventCode evCode, TJobInfo* job) {
  switch (evCode) {
    case evJobsRefreshed:
      if (TJobInfo* own = Jobs().GetJobByJobID(FJobID)) ShowJobState(*own);
      break;
    case evJobFinished:
      OnJobFinishedEvent(job);
      break;
    case evDestroyed:
      Unsubscribe();
      done(mrCancel);
      break;
    case evJobAdded:
      break;
  }
}

// Only the followed job closes the window: another job ending says nothing
// about this one, which keeps running on the server.
void Tfrm_ProcessAction::OnJobFinishedEvent(TJobInfo* job) {
  if (job && job->JobID() != FJobID) return;
  setResult(mrOk);
  Unsubscribe();
  ProcessMessagesFor(JobFinishedGraceMs);
  done(mrOk);
}

void Tfrm_ProcessAction::SetAllCaption(const std::string& ACaption) {
  const QFontMetrics metrics(lbl_all->font());
  const QStringList lines = WrapCaption(Q(ACaption), lbl_all->width(),
                                        [&metrics](const QString& text) { return metrics.horizontalAdvance(text); });
  lbl_all->setText(lines.join(u'\n'));
  lbl_all->resize(lbl_all->width(), static_cast<int>(lines.size()) * metrics.height());
  PanelTop->resize(PanelTop->width(), lbl_all->y() + lbl_all->height() + Scaled(10));
}

void Tfrm_ProcessAction::ShowJobState(const TJobInfo& job) {
  SetAllCaption(job.AllCaption());
  lbl_local->setText(Q(job.LocalCaption()));
  SetBar(*bar_All, job.AllMax(), job.AllPosition());
  SetBar(*bar_Local, job.LocalMax(), job.LocalPosition());
  UpdateExtendedProgressInfo(&job);
  DoLayout();
}

void Tfrm_ProcessAction::UpdateExtendedProgressInfo(const TJobInfo* job) {
  if (!job) return;
  FExtendedProgressInfo =
      ExtendedProgressText(bar_All->value(), bar_All->maximum(), job->CreateTime(), Jobs().Clock()());
  lblExtProgInfo->setText(Q(FExtendedProgressInfo).remove(u'\r'));
}

bool Tfrm_ProcessAction::ShowJobProgress(int32_t jobid) {
  FJobID = jobid;
  TJobInfo* job = Jobs().GetJobByJobID(jobid);
  // A job the manager no longer follows has already been finished.
  if (!job) return true;
  Subscribe();
  ShowJobState(*job);
  return exec() == mrOk;
}

TXmlNode Tfrm_ProcessAction::StartXMLJob(const std::string& XML, std::string& warnings, std::string& hints) {
  if (!NServer) throw Exception("Server connection is not initialized");
  NServer->CheckActive();
  FJobID = NServer->StartJob(XML);
  auto outcome = std::make_shared<TXMLJobOutcome>();
  Jobs().AddJob(FJobID, TJobFinishedEvent([outcome](const std::string& Result, std::unique_ptr<Exception>& ex) {
    // An error stays set: the job manager raises it.
    if (ex) return;
    TLoadedResult loaded = LoadResultText(Result, false);
    outcome->Result = FirstChildElement(loaded.Document);
    outcome->Warnings = loaded.Warnings;
    outcome->Hints = loaded.Hints;
  }));
  Subscribe();
  if (exec() != mrOk) throw EAbort();
  ProcessMessages();
  warnings = outcome->Warnings;
  hints = outcome->Hints;
  return outcome->Result;
}

int Tfrm_ProcessAction::DoJobModal(TProcFunc AProc, TProcParams AProcParams, bool LocalTaskProgress, int TaskAmount) {
  SetBar(*bar_All, TaskAmount, 0);
  FLocalTaskProgress = LocalTaskProgress;
  FProc = std::move(AProc);
  FProcParams = std::move(AProcParams);
  FProcPending = true;
  FProcFailure = nullptr;
  const int result = exec();
  FProc = nullptr;
  FProcParams.clear();
  FProcPending = false;
  if (std::exception_ptr failure = std::exchange(FProcFailure, nullptr)) std::rethrow_exception(failure);
  return result;
}

// Runs once per DoJobModal: activations while the procedure runs (after a
// message box it opened, say) must not start it again.
void Tfrm_ProcessAction::RunProcedure() {
  if (!FProcPending || !FProc) return;
  FProcPending = false;
  try {
    done(FProc(*this, FProcParams));
  } catch (...) {
    // Raised again by DoJobModal once the modal loop has ended.
    FProcFailure = std::current_exception();
    done(mrCancel);
  }
}

void Tfrm_ProcessAction::incAll(int d) {
  bar_All->setValue(std::min(bar_All->value() + d, bar_All->maximum()));
  ProcessMessages();
}

void Tfrm_ProcessAction::incLocal(int d) {
  bar_Local->setValue(std::min(bar_Local->value() + d, bar_Local->maximum()));
  ProcessMessages();
}

void Tfrm_ProcessAction::reject() {
  if (!FAssMode) {
    done(mrCancel);
    return;
  }
  // The job has ended and the window is about to go: nothing is left to cancel.
  if (result() == mrOk) return;
  try {
    RequestCancel();
  } catch (...) {
    std::unique_ptr<Exception> error = CaptureCurrentException();
    try {
      ShowMessage(GetErrorMsg(*error), MB_ICONERROR);
    } catch (...) {
      HandleApplicationException();
    }
    done(mrCancel);
  }
}

// A cancellable job is asked to stop and the window waits for its end; a job
// that is not cancellable keeps the window open.
void Tfrm_ProcessAction::RequestCancel() {
  if (!btn_Cancel->isEnabled() && !FCancelling) return;
  FCancelling = true;
  if (Jobs().CancelJob(FJobID)) {
    btn_Cancel->setEnabled(false);
    return;
  }
  ShowMessage(SJobAlreadyFinished, MB_ICONINFORMATION);
  done(mrOk);
}
