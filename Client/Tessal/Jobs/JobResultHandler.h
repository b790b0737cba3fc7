#pragma once
// Every XML task the client sends goes through a TJobResultHandler: the task is
// stamped with its integrity code, executed (and executed again after a
// reconnection), and its answer dispatched: an immediate result or an error to
// the caller's callback, a started background job to the job manager. An
// ignorable server error is offered to the user; on consent the task is run
// again with ignore_exception elements.
#include <memory>
#include <string>

#include "ExecXMLResult.h"
#include "KsExceptions.h"
#include "XMLUtils.h"

class QWidget;

class KS_EXPORT TJobResultHandler {
public:
  // The handler enters the live-handler list, which owns it until its finish
  // step. zip_result is stamped from NServer's ServerCompression.
  static TJobResultHandler* Create(const TXmlNode& ATask, QWidget* ParentForm, bool UseProcessForm,
                                   bool ShowLocalProgress);
  static TJobResultHandler* Create(const TXmlNode& ATask, TJobFinishedEvent OnJobFinished,
                                   QWidget* ParentForm, bool UseProcessForm, bool ShowLocalProgress);
  static TJobResultHandler* Create(const TXmlNode& ATask, TJobFinishedEventEx OnJobFinished,
                                   QWidget* ParentForm, bool UseProcessForm, bool ShowLocalProgress);
  ~TJobResultHandler();
  TJobResultHandler(const TJobResultHandler&) = delete;
  TJobResultHandler& operator=(const TJobResultHandler&) = delete;

  // TRUST_CODE := MD5 (UTF-16LE, upper-case hex) of the tag name and the
  // attributes action, ID, VERSION, DOCUMENT_ID, DOCUMENTCLASS_ID, ref_name.
  static void AppendTrustedCode(TXmlNode ATask);
  // One execution of a task text; every failure except the session check
  // comes back in E as an ENError. ResultData is the answer as received.
  static void ExecTaskOnce(const std::string& TaskText, std::string& ResultData,
                           std::unique_ptr<Exception>& E);
  // Stamps and executes the task, repeating while CanRetryAfterError agrees;
  // the final error comes back in Ex.
  static void ExecJob(const TXmlNode& ATask, std::string& ResultData, std::unique_ptr<Exception>& Ex);
  // The same, raising the final error.
  static std::string ExecJob(const TXmlNode& ATask);

  // Executes and dispatches. Returns the job number while a started job is
  // followed in the background, -1 otherwise. After an immediate answer the
  // handler no longer exists when Run returns.
  int Run();
  // Runs the (changed) task again with the same callback through a new handler.
  void ReExecute();

  bool ShowWarningsAndHints() const { return FShowWarningsAndHints; }
  void SetShowWarningsAndHints(bool value) { FShowWarningsAndHints = value; }
  const TXmlNode& Task() const { return FTask; }

private:
  TJobResultHandler(const TXmlNode& ATask, QWidget* ParentForm, bool UseProcessForm, bool ShowLocalProgress);
  static TJobResultHandler* Register(std::unique_ptr<TJobResultHandler> AHandler);

  // Hands a started job to the job manager (AHandedOver set once it holds the
  // finish step) and follows it in the progress window when asked.
  int FollowStartedJob(const std::string& ResultData, bool& AHandedOver);
  // The finish step: multi-task pairing, the ignore dialog, then the caller's callback.
  void JobFinished(IExecXMLResult& resultEx, std::unique_ptr<Exception>& E);
  void PairSubTasks(IExecXMLResult& resultEx, std::unique_ptr<Exception>& E);
  // The ignore dialog; true when the user agreed and the task got its ignore_exception elements.
  bool OfferIgnore(std::unique_ptr<Exception>& E);
  void AddIgnoreException(const std::string& ACode, const std::string& AParam);
  void AddIgnoreCode(const std::string& ACode);

  TXmlNode FTask;
  TJobFinishedEvent FJobFinishedEvent;
  TJobFinishedEventEx FJobFinishedEventEx;
  QWidget* FParentForm = nullptr;
  bool FUseProcessForm = false;
  bool FShowLocalProgress = false;
  bool FShowWarningsAndHints = true;
};

// Starts a task with a plain callback (required); warnings and hints are shown
// and local progress follows the task's show_local_progress="1".
KS_EXPORT int RunServerTask(const TXmlNode& ATask, QWidget* ParentForm, bool UseProcessForm,
                            TJobFinishedEvent OnJobFinished);
// Starts a task with a result-object callback and the caller's choice for
// warnings and hints.
KS_EXPORT int RunServerTask(const TXmlNode& ATask, QWidget* ParentForm, bool UseProcessForm,
                            bool ShowWarningsAndHints, TJobFinishedEventEx OnJobFinished);

// The server's "job started:N" answer: whether the answer is one, and its job
// number. The number is a decimal integer of at least 0; anything else raises
// EConvertError, since -1 would read as "result delivered" to the callers.
KS_EXPORT bool IsJobStartedAnswer(const std::string& AAnswer);
KS_EXPORT int ReadJobStartedAnswer(const std::string& AAnswer);

// The live-handler list: handlers between their creation and their finish step.
KS_EXPORT size_t LiveJobResultHandlerCount();
// Module start and end; the end destroys handlers still alive.
KS_EXPORT void StartJobResultHandler();
KS_EXPORT void StopJobResultHandler();
