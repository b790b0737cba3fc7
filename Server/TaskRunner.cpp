/*
 * Turns a task text into a TTaskOutcome. The text is parsed into a document owned by TParsedTask
 * and the flags are read from its root. Execute then checks the trust code, finds the handler,
 * enforces its session need and calls it. In RunTask each TTaskError becomes "error: " plus its
 * document, and any other std::exception becomes code -1. InspectTask performs only the parse and
 * flag steps.
 */
#include "TaskRunner.h"

#include "NSysUtils.h"
#include "TaskGuards.h"
#include "XmlAnswer.h"

namespace {

// Root points into Doc, so the node is usable only while this struct lives; that is why the two
// are kept together.
struct TParsedTask {
  pugi::xml_document Doc;
  pugi::xml_node Root;
};

// Throws TTaskError when the text is not one well-formed task element.
void ParseTask(const std::string& ATaskText, TParsedTask& AParsed) {
  pugi::xml_parse_result parsed = AParsed.Doc.load_buffer(ATaskText.data(), ATaskText.size());
  AParsed.Root = AParsed.Doc.document_element();
  // A failed parse reports the parser's description as the alternative message. A parse that
  // succeeds without an element reports "no task element".
  if (!parsed || !AParsed.Root)
    throw TTaskError(ERR_BAD_TASK, "Неверное XML задание", parsed ? "no task element" : parsed.description());
}

void FillFlags(const pugi::xml_node& ARoot, TTaskOutcome& AOutcome) {
  // For <DIAG action="echo"/> the name is "DIAG/echo"; a task without action gives "DIAG/".
  AOutcome.Name = std::string(ARoot.name()) + "/" + ARoot.attribute("action").value();
  AOutcome.ZipResult = std::string(ARoot.attribute("zip_result").value()) == "1";
  // A task asks for the background with a timeout; background="1" stands for
  // a task the server itself always runs in the background.
  AOutcome.Background = static_cast<bool>(ARoot.attribute("timeout")) ||
                        std::string(ARoot.attribute("background").value()) == "1";
}

// The trust code is checked before the lookup, so a changed task fails with ERR_TRUST_CODE even
// when its action is unknown. The session test comes after the lookup because it depends on the
// handler's options.
std::string Execute(const pugi::xml_node& ARoot, const TSessionInfo& ASession, TServerData& AData, TJobControl& AJob,
                    const TRequestInfo& ARequest, TTaskOutcome& AOutcome) {
  CheckTrustCode(ARoot);
  const TTaskEntry* entry = FindTask(ARoot.name(), ARoot.attribute("action").value());
  if (!entry)
    throw TTaskError(ERR_UNKNOWN_TASK, "Неизвестное задание: " + std::string(ARoot.name()) + " action='" +
                                           ARoot.attribute("action").value() + "'");
  // A session id of 0 is taken as no open session.
  if (entry->Options.NeedsSession && ASession.Id == 0)
    throw TTaskError(ERR_SESSION_CLOSED, "Сессия закрыта. Необходимо повторно войти в систему.");
  TTaskContext context{ARoot, ASession, AData, AJob, ARequest, false};
  std::string answer = entry->Handler(context);
  // A handler can only turn compression off here, never on.
  if (context.PlainAnswer) AOutcome.ZipResult = false;
  return answer;
}

}  // namespace

std::string ErrorAnswer(int ACode, const std::string& AMessage, const std::string& AAlterMsg) {
  pugi::xml_document doc;
  pugi::xml_node error = doc.append_child("ERROR");
  error.append_attribute("code") = ACode;
  AppendCData(error, "MESSAGE", AMessage);
  if (!AAlterMsg.empty()) AppendCData(error, "ALTERMSG", AAlterMsg);
  return "error: " + XmlText(doc);
}

TTaskOutcome InspectTask(const std::string& ATaskText) {
  TTaskOutcome outcome;
  TParsedTask parsed;
  try {
    ParseTask(ATaskText, parsed);
    FillFlags(parsed.Root, outcome);
  } catch (const TTaskError& e) {
    outcome.IsError = true;
    // Only TTaskError is caught here, and it gets the plain code/MESSAGE/ALTERMSG form. Any other
    // exception leaves InspectTask to its caller.
    outcome.Text = ErrorAnswer(e.Code, e.what(), e.AlterMsg);
  }
  return outcome;
}

TTaskOutcome RunTask(const std::string& ATaskText, const TSessionInfo& ASession, TServerData& AData,
                     TJobControl& AJob, const TRequestInfo& ARequest) {
  TTaskOutcome outcome;
  try {
    TParsedTask parsed;
    ParseTask(ATaskText, parsed);
    FillFlags(parsed.Root, outcome);
    // The outcome is passed in so that a handler's PlainAnswer can clear the ZipResult flag that
    // FillFlags set.
    outcome.Text = Execute(parsed.Root, ASession, AData, AJob, ARequest, outcome);
  } catch (const TTaskError& e) {
    outcome.IsError = true;
    // ErrorDocument is used instead of ErrorAnswer so that checked errors keep their PARAMS and
    // check list.
    outcome.Text = "error: " + ErrorDocument(e);
  } catch (const std::exception& e) {
    outcome.IsError = true;
    // The exception text goes only into ALTERMSG; MESSAGE is the fixed internal-error text.
    outcome.Text = ErrorAnswer(-1, "Внутренняя ошибка сервера", e.what());
  }
  return outcome;
}
