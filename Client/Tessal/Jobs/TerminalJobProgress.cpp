#include "TerminalJobProgress.h"

#include <unistd.h>

#include <QEventLoop>
#include <cmath>
#include <csignal>

#include "AppExceptionHandler.h"
#include "HttpAbort.h"
#include "JobManager.h"
#include "SignalWatcher.h"
#include "TerminalUserInteraction.h"

namespace {

std::string StepText(const std::string& AName, int32_t APosition, int32_t AMax) {
  const long percent = AMax > 0 ? std::lround(std::nearbyint(100.0 * APosition / AMax)) : 0;
  return AName + ": " + std::to_string(APosition) + "/" + std::to_string(AMax) + " (" + std::to_string(percent) + "%)";
}

// Prints status lines: on a terminal one line rewritten in place, otherwise one line per change.
class TStatusPrinter {
public:
  explicit TStatusPrinter(std::FILE* AOutput) : FOutput(AOutput), FInPlace(::isatty(::fileno(AOutput)) == 1) {}
  ~TStatusPrinter() { EndLine(); }

  void Status(const std::string& ALine) {
    if (ALine == FLast) return;
    FLast = ALine;
    if (FInPlace) {
      std::fprintf(FOutput, "\r%s\033[K", ALine.c_str());
      FOpenLine = true;
    } else {
      std::fprintf(FOutput, "%s\n", ALine.c_str());
    }
    std::fflush(FOutput);
  }
  void Note(const std::string& AText) {
    EndLine();
    std::fprintf(FOutput, "%s\n", TerminalText(AText).c_str());
    std::fflush(FOutput);
  }

private:
  void EndLine() {
    if (FOpenLine) std::fputc('\n', FOutput);
    FOpenLine = false;
  }

  std::FILE* FOutput;
  bool FInPlace;
  bool FOpenLine = false;
  std::string FLast;
};

class TTerminalJobFollower {
public:
  TTerminalJobFollower(std::FILE* AOutput, int32_t AJobID, bool ACancellable)
      : FPrinter(AOutput), FJobID(AJobID), FCancellable(ACancellable) {}
  ~TTerminalJobFollower() { Unsubscribe(); }

  bool Follow() {
    TJobInfo* job = GlobalJobManager->GetJobByJobID(FJobID);
    if (!job) return true;
    // Ctrl+C takes its meaning here before the first line tells the user the
    // job runs: a press right after that line must cancel the job.
    TSignalWatcher interrupts({SIGINT}, "Ctrl+C", [this](int count) { OnInterrupts(count); });
    // Once the program is ending every request fails at once: following the
    // job further would only repeat that failure.
    THttpAbortHook ending([this] { QMetaObject::invokeMethod(&FLoop, [this] { Stop(false); }, Qt::QueuedConnection); });
    if (HttpRequestsAborted()) return false;
    FPrinter.Status(JobProgressLine(*job));
    FHandle = GlobalJobManager->AddEvent([this](TJobEventCode code, TJobInfo* aJob) { OnEvent(code, aJob); });
    FLoop.exec();
    return FFinished;
  }

private:
  void OnEvent(TJobEventCode ACode, TJobInfo* AJob) {
    if (ACode == evJobsRefreshed) {
      if (TJobInfo* job = GlobalJobManager->GetJobByJobID(FJobID)) FPrinter.Status(JobProgressLine(*job));
    } else if (ACode == evJobFinished && AJob && AJob->JobID() == FJobID) {
      FPrinter.Status(JobProgressLine(*AJob));
      Stop(true);
    } else if (ACode == evDestroyed) {
      Stop(false);
    }
  }

  // Each press counts: two quick presses mean "cancel" and then "leave".
  void OnInterrupts(int ACount) {
    for (int i = 0; i < ACount; ++i) {
      try {
        OnInterrupt();
      } catch (...) {
        HandleApplicationException();
      }
    }
  }

  // The first Ctrl+C cancels the job, the next one leaves it running.
  void OnInterrupt() {
    if (!FCancellable || FCancelRequested) {
      FPrinter.Note("Задание #" + std::to_string(FJobID) + " продолжает выполняться на сервере.");
      Stop(false);
      return;
    }
    FCancelRequested = true;
    if (GlobalJobManager->CancelJob(FJobID))
      FPrinter.Note("Отмена задания #" + std::to_string(FJobID) + "...");
    else
      FPrinter.Note("Не удалось отменить задание, так как оно уже завершилось.");
  }

  void Stop(bool AFinished) {
    FFinished = AFinished;
    Unsubscribe();
    FLoop.quit();
  }

  void Unsubscribe() {
    if (FHandle && GlobalJobManager) GlobalJobManager->DeleteEvent(FHandle);
    FHandle = nullptr;
  }

  TStatusPrinter FPrinter;
  int32_t FJobID;
  bool FCancellable;
  bool FCancelRequested = false;
  bool FFinished = false;
  TJobEventHandle FHandle = nullptr;
  QEventLoop FLoop;
};

}  // namespace

std::string JobProgressLine(const TJobInfo& AJob) {
  std::string line = "Задание #" + std::to_string(AJob.JobID()) + ". " +
                     StepText(AJob.AllCaption(), AJob.AllPosition(), AJob.AllMax());
  if (AJob.LocalMax() > 0)
    line += "; " + StepText(AJob.LocalCaption(), AJob.LocalPosition(), AJob.LocalMax());
  return line;
}

bool FollowJobOnTerminal(std::FILE* AOutput, int32_t AJobID, bool ACancellable) {
  if (!GlobalJobManager) throw EAssertionFailed("GlobalJobManager is not created");
  return TTerminalJobFollower(AOutput, AJobID, ACancellable).Follow();
}
