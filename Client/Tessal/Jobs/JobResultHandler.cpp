/*
 * Runs XML tasks on the server and routes their outcome, keeping each handler alive in a static
 * owning list from Create until its finish step. Run stamps and executes the task with retries,
 * then either hands a "job started:" answer to GlobalJobManager with JobFinished as the later
 * finish step, or delivers the immediate answer to JobFinished at once. JobFinished pairs
 * sub-results of a TASK batch, may offer to ignore the error and re-run through a new handler,
 * then removes this handler from the list (destroying it) before calling the caller's callback.
 * Members must not be touched after that removal.
 */
#include "JobResultHandler.h"

#include <algorithm>
#include <vector>

#include "JobManager.h"
#include "NError.h"
#include "NErrorHandler.h"
#include "NServer.h"
#include "NStringUtils.h"
#include "NSysUtils.h"
#include "UserInteraction.h"
#include "ScopeGuard.h"

namespace {

// Prefix of the answer that announces a background job; ReadJobStartedAnswer parses the number
// that follows it.
const char* const SJobStartedAnswer = "job started:";
// The values are concatenated in this order after the tag name, so reordering or extending the
// list changes every TRUST_CODE.
const char* const STrustAttributes[] = {"action", "ID", "VERSION", "DOCUMENT_ID", "DOCUMENTCLASS_ID", "ref_name"};

// A function-local static, so the list exists from its first use; the vector moves only
// unique_ptrs on growth, so raw handler pointers stay valid.
std::vector<std::unique_ptr<TJobResultHandler>>& LiveHandlers() {
  static std::vector<std::unique_ptr<TJobResultHandler>> handlers;
  return handlers;
}

// Removes the handler from the live list, which destroys it.
void ReleaseHandler(const TJobResultHandler* AHandler) {
  auto& handlers = LiveHandlers();
  auto it = std::find_if(handlers.begin(), handlers.end(),
                         [AHandler](const auto& handler) { return handler.get() == AHandler; });
  // An unknown pointer is ignored, so a second release of the same handler does nothing.
  if (it == handlers.end()) return;
  // Ownership moves to a local so the handler dies only when this function returns, after the
  // erase; a member calling this must not touch its fields afterwards.
  std::unique_ptr<TJobResultHandler> released = std::move(*it);
  handlers.erase(it);
}

// A transport or server failure in the one error type the callers expect.
std::unique_ptr<Exception> TranslateError(const Exception& X) {
  // Checked first: a message with the server error prefix is parsed as a server result whatever
  // its exception type.
  if (StartsStr(SServerErrorTextPrefix, X.Message()))
    return std::make_unique<ENError>(ENError::CreateFromServerResult(X.Message()));
  if (auto* server = dynamic_cast<const ENError*>(&X)) return std::make_unique<ENError>(X.Message(), server->Code());
  if (auto* ole = dynamic_cast<const EOleSysError*>(&X)) return std::make_unique<ENError>(X.Message(), ole->ErrorCode());
  // Anything without a code of its own gets -1.
  return std::make_unique<ENError>(X.Message(), -1);
}

// Line breaks of an errStr CDATA text as CR LF.
std::string WithCRLF(const std::string& AText) {
  std::string text;
  for (size_t i = 0; i < AText.size(); ++i) {
    // A bare LF gets a CR in front and an existing CR LF is kept, e.g. "a\nb\r\nc" becomes
    // "a\r\nb\r\nc".
    if (AText[i] == '\n' && (i == 0 || AText[i - 1] != '\r')) text += '\r';
    text += AText[i];
  }
  return text;
}

// The error of a sub-result: its errStr attribute, else the errStr element's CDATA.
std::string SubResultError(const TXmlNode& ASubResult) {
  // The attribute wins when both are present; only the CDATA form gets its line breaks converted.
  if (auto attribute = ASubResult.TryGetAttribute("errStr")) return XMLStrToStr(*attribute, true);
  return WithCRLF(GetChildCDATA(ASubResult, "errStr"));
}

// Text and other non-element children are kept, so callers indexing the result must step over them
// with SkipNonElements.
std::vector<TXmlNode> ChildNodes(const TXmlNode& AParent) {
  std::vector<TXmlNode> nodes;
  for (TXmlNode child = AParent.FirstChild(); child; child = child.NextSibling()) nodes.push_back(child);
  return nodes;
}

void SkipNonElements(const std::vector<TXmlNode>& ANodes, size_t& AIndex) {
  while (AIndex < ANodes.size() && !ANodes[AIndex].IsElement()) ++AIndex;
}

}  // namespace

TJobResultHandler::TJobResultHandler(const TXmlNode& ATask, QWidget* ParentForm, bool UseProcessForm,
                                     bool ShowLocalProgress)
    : FTask(ATask), FParentForm(ParentForm), FUseProcessForm(UseProcessForm), FShowLocalProgress(ShowLocalProgress) {
  // An absent server session stamps "0".
  FTask.SetAttribute("zip_result", NServer && NServer->ServerCompression() ? "1" : "0");
}

TJobResultHandler::~TJobResultHandler() = default;

TJobResultHandler* TJobResultHandler::Register(std::unique_ptr<TJobResultHandler> AHandler) {
  LiveHandlers().push_back(std::move(AHandler));
  // The returned pointer stays valid until ReleaseHandler or a clear of the list.
  return LiveHandlers().back().get();
}

TJobResultHandler* TJobResultHandler::Create(const TXmlNode& ATask, QWidget* ParentForm, bool UseProcessForm,
                                             bool ShowLocalProgress) {
  return Register(std::unique_ptr<TJobResultHandler>(
      new TJobResultHandler(ATask, ParentForm, UseProcessForm, ShowLocalProgress)));
}

TJobResultHandler* TJobResultHandler::Create(const TXmlNode& ATask, TJobFinishedEvent OnJobFinished,
                                             QWidget* ParentForm, bool UseProcessForm, bool ShowLocalProgress) {
  TJobResultHandler* handler = Create(ATask, ParentForm, UseProcessForm, ShowLocalProgress);
  // Only one of the two callback fields is set per handler, by the overload the caller picked.
  handler->FJobFinishedEvent = std::move(OnJobFinished);
  return handler;
}

TJobResultHandler* TJobResultHandler::Create(const TXmlNode& ATask, TJobFinishedEventEx OnJobFinished,
                                             QWidget* ParentForm, bool UseProcessForm, bool ShowLocalProgress) {
  TJobResultHandler* handler = Create(ATask, ParentForm, UseProcessForm, ShowLocalProgress);
  handler->FJobFinishedEventEx = std::move(OnJobFinished);
  return handler;
}

void TJobResultHandler::AppendTrustedCode(TXmlNode ATask) {
  std::string text = ATask.Name();
  // No separator is placed between the values; TRUST_CODE itself is not an input, so stamping
  // again on every ExecJob gives the same code.
  for (const char* name : STrustAttributes) text += ATask.GetAttribute(name);
  ATask.SetAttribute("TRUST_CODE", MD5Hex(text));
}

void TJobResultHandler::ExecTaskOnce(const std::string& TaskText, std::string& ResultData,
                                     std::unique_ptr<Exception>& E) {
  // No session object at all (before the kernel starts or after it ends): the same refusal, not a crash.
  if (!NServer) throw Exception("Server connection is not initialized");
  // Called outside the try, so its exception reaches the caller instead of coming back in E.
  NServer->CheckInit();
  // Cleared so a successful attempt after a failed one leaves no stale error.
  E.reset();
  try {
    NServer->ProcessJob(TaskText, ResultData);
    // An error answer arrives as ordinary data; it becomes E while ResultData keeps the raw
    // answer.
    if (StartsStr(SServerErrorAnswerPrefix, ResultData))
      E = std::make_unique<ENError>(ENError::CreateFromServerResult(ServerErrorAnswerDocument(ResultData)));
  } catch (const Exception& X) {
    E = TranslateError(X);
  } catch (const std::exception& X) {
    E = std::make_unique<ENError>(std::string(X.what()), -1);
  }
}

void TJobResultHandler::ExecJob(const TXmlNode& ATask, std::string& ResultData, std::unique_ptr<Exception>& Ex) {
  AppendTrustedCode(ATask);
  // There is no attempt limit: the loop ends only on success or when CanRetryAfterError declines,
  // each attempt sending the same stamped XML.
  for (;;) {
    ExecTaskOnce(ATask.Xml(), ResultData, Ex);
    if (!Ex) return;
    TScopeFail dropHandledError([&Ex] { Ex.reset(); });
    if (!CanRetryAfterError(*Ex)) return;
  }
}

std::string TJobResultHandler::ExecJob(const TXmlNode& ATask) {
  std::string resultData;
  std::unique_ptr<Exception> ex;
  ExecJob(ATask, resultData, ex);
  if (ex) ex->Raise();
  return resultData;
}

int TJobResultHandler::Run() {
  // Set once the finish step has taken over the handler's life.
  bool finished = false;
  // A handler that never reached its finish step would otherwise stay alive until the process ends.
  TScopeFail releaseUnfinished([this, &finished] {
    // When the finish step already ran, the handler is gone and must not be released again.
    if (!finished) ReleaseHandler(this);
  });
  std::string resultData;
  std::unique_ptr<Exception> ex;
  ExecJob(FTask, resultData, ex);
  // A started job leaves the handler alive in the list until the job manager calls its finish
  // step.
  if (!ex && IsJobStartedAnswer(resultData)) return FollowStartedJob(resultData, finished);
  DeliverResult(resultData, ex, FShowWarningsAndHints,
                [this, &finished](IExecXMLResult& resultEx, std::unique_ptr<Exception>& E) {
                  // Set before JobFinished, which destroys the handler, so the guard leaves it
                  // alone.
                  finished = true;
                  JobFinished(resultEx, E);
                });
  // The handler may no longer exist here, so only locals are used.
  return -1;
}

int TJobResultHandler::FollowStartedJob(const std::string& ResultData, bool& AHandedOver) {
  // A malformed number raises before AddJob; AHandedOver stays false and Run's guard releases the
  // handler.
  const int jobID = ReadJobStartedAnswer(ResultData);
  GlobalJobManager->AddJob(jobID, TJobFinishedEventEx([this](IExecXMLResult& resultEx, std::unique_ptr<Exception>& E) {
                             JobFinished(resultEx, E);
                           }));
  // Marked before the window opens, so a failure in ShowJobProgress cannot release a handler the
  // job manager still calls back.
  AHandedOver = true;
  if (!FUseProcessForm) return jobID;
  // The job may finish (and this handler go) while the window is open.
  const bool closedWithOK = UserInteraction().ShowJobProgress(FParentForm, jobID, FShowLocalProgress, true, true);
  // When the window was not closed with OK, the caller gets the job number of a job still running
  // in the background.
  return closedWithOK ? -1 : jobID;
}

void TJobResultHandler::JobFinished(IExecXMLResult& resultEx, std::unique_ptr<Exception>& E) {
  std::exception_ptr failure;
  try {
    // Only a TASK batch is paired with its sub-results, and only when no error is pending yet.
    if (!E && FTask.Name() == "TASK") PairSubTasks(resultEx, E);
    if (OfferIgnore(E)) ReExecute();
  } catch (...) {
    // Held so the handler is still released before the failure propagates; the caller's callback
    // is then never called.
    failure = std::current_exception();
  }
  // After a re-execution both are empty: the new handler reports instead.
  TJobFinishedEvent plain = std::move(FJobFinishedEvent);
  TJobFinishedEventEx withResult = std::move(FJobFinishedEventEx);
  FJobFinishedEvent = nullptr;
  FJobFinishedEventEx = nullptr;
  ReleaseHandler(this);
  if (failure) std::rethrow_exception(failure);
  // The plain callback receives only the result text; the other one gets the whole result object.
  if (plain)
    plain(resultEx.getResultText(), E);
  else if (withResult)
    withResult(resultEx, E);
}

// Walks sub-tasks and sub-results in parallel by element position. For tasks A, B, C answered with
// completed "true" and "false", A is removed, E comes from B's sub-result and B, C stay for a
// re-run; any other completed value keeps the sub-task and moves on.
void TJobResultHandler::PairSubTasks(IExecXMLResult& resultEx, std::unique_ptr<Exception>& E) {
  const TXmlNode results = FirstChildElement(resultEx.getResultDocument());
  // A result document without a root element cannot be paired at all.
  if (!results) throw ENError("Ошибка обработки задания", -1);
  std::vector<TXmlNode> subTasks = ChildNodes(FTask);
  const std::vector<TXmlNode> subResults = ChildNodes(results);
  size_t i = 0, j = 0;
  while (j < subResults.size() && i < subTasks.size()) {
    SkipNonElements(subResults, j);
    SkipNonElements(subTasks, i);
    // Skipping non-elements can exhaust either list.
    if (j >= subResults.size() || i >= subTasks.size()) break;
    const std::string completed = subResults[j].GetAttribute("completed");
    if (completed == "true") {
      // A sub-task done on the server is not sent again.
      FTask.RemoveChild(subTasks[i]);
      // The erase leaves i pointing at the following sub-task, so i is not advanced.
      subTasks.erase(subTasks.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
    if (completed == "false") {
      E = std::make_unique<ENError>(ENError::CreateFromServerResult(SubResultError(subResults[j])));
      return;
    }
    ++j;
  }
}

bool TJobResultHandler::OfferIgnore(std::unique_ptr<Exception>& E) {
  auto* error = dynamic_cast<ENError*>(E.get());
  if (!error || !error->Ignorable()) return false;
  // An error already handled elsewhere gets no dialog and stays as the default cancel, so nothing
  // is re-run.
  int answer = mrCancel;
  if (!IsErrorHandled(*error)) answer = UserInteraction().ErrorDialog(*error, error->Ignorable());
  // Only an explicit consent re-runs the task; a closed or unknown answer keeps the error.
  if (answer != mrYes && answer != mrYesToAll) return false;
  bool anyCode = false;
  for (const TIgnoreParams& ignore : error->IgnoreParams()) {
    if (ignore.Code.empty()) continue;
    anyCode = true;
    // Yes to all ignores the code for every parameter; a plain yes ignores it only for this
    // parameter.
    if (answer == mrYesToAll)
      AddIgnoreCode(ignore.Code);
    else
      AddIgnoreException(ignore.Code, ignore.Param);
  }
  // Without any coded ignore parameter, the error's own code is ignored.
  if (!anyCode) AddIgnoreCode(std::to_string(error->Code()));
  E.reset();
  return true;
}

void TJobResultHandler::AddIgnoreException(const std::string& ACode, const std::string& AParam) {
  // The elements accumulate on FTask, which the re-run receives, so every consent so far is sent
  // again.
  TXmlNode ignore = FTask.AppendElement("ignore_exception");
  ignore.SetAttribute("id", ACode);
  ignore.SetAttribute("param", AParam);
}

void TJobResultHandler::AddIgnoreCode(const std::string& ACode) {
  FTask.AppendElement("ignore_exception").SetAttribute("id", ACode);
}

void TJobResultHandler::ReExecute() {
  // The callback is moved out so this handler's JobFinished reports nothing and only the new
  // handler does.
  if (FJobFinishedEvent) {
    TJobFinishedEvent callback = std::move(FJobFinishedEvent);
    FJobFinishedEvent = nullptr;
    RunServerTask(FTask, FParentForm, FUseProcessForm, std::move(callback));
  } else {
    TJobFinishedEventEx callback = std::move(FJobFinishedEventEx);
    FJobFinishedEventEx = nullptr;
    // The re-run always shows warnings and hints, whatever this handler was set to.
    RunServerTask(FTask, FParentForm, FUseProcessForm, true, std::move(callback));
  }
}

int RunServerTask(const TXmlNode& ATask, QWidget* ParentForm, bool UseProcessForm, TJobFinishedEvent OnJobFinished) {
  Assert(static_cast<bool>(OnJobFinished), "RunServerTask: the finish callback is not assigned");
  // Only the exact value "1" enables local progress.
  const bool localProgress = ATask.GetAttribute("show_local_progress") == "1";
  return TJobResultHandler::Create(ATask, std::move(OnJobFinished), ParentForm, UseProcessForm, localProgress)->Run();
}

int RunServerTask(const TXmlNode& ATask, QWidget* ParentForm, bool UseProcessForm, bool ShowWarningsAndHints,
                  TJobFinishedEventEx OnJobFinished) {
  const bool localProgress = ATask.GetAttribute("show_local_progress") == "1";
  TJobResultHandler* handler =
      TJobResultHandler::Create(ATask, std::move(OnJobFinished), ParentForm, UseProcessForm, localProgress);
  // Set before Run, which reads it when delivering an immediate answer.
  handler->SetShowWarningsAndHints(ShowWarningsAndHints);
  return handler->Run();
}

bool IsJobStartedAnswer(const std::string& AAnswer) { return StartsStr(SJobStartedAnswer, AAnswer); }

int ReadJobStartedAnswer(const std::string& AAnswer) {
  // The min keeps an answer shorter than the prefix from going out of range, e.g. "job started:42"
  // yields "42", 42.
  const std::string number = AAnswer.substr(std::min(AAnswer.size(), std::char_traits<char>::length(SJobStartedAnswer)));
  const int jobID = StrToInt(number);
  if (jobID < 0) throw EConvertError("'" + number + "' is not a valid job number");
  return jobID;
}

size_t LiveJobResultHandlerCount() { return LiveHandlers().size(); }

// Clearing destroys every handler still in the list, at start as at stop.
void StartJobResultHandler() { LiveHandlers().clear(); }

void StopJobResultHandler() { LiveHandlers().clear(); }
