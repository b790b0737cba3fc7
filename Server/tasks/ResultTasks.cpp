// Result forms the client must understand:
//   TASK (any action)                      → runs its sub-tasks in order; each sub-result gets
//                                            completed="true", the first failing one
//                                            completed="false" with its error document in errStr,
//                                            and the rest are not run
//   RESULTDEMO notes warnings=N hints=M    → a result with N warning and M hint lines
//   RESULTDEMO check checks="C:P,..."      → fails with one ignorable error for every check C
//                                            on parameter P that the request does not ignore
//   RESULTDEMO fail_detailed code=N        → an error with ALTERMSG and PARAMS
#include <algorithm>
#include <string>

#include "NStringUtils.h"
#include "TaskGuards.h"
#include "TaskRegistry.h"
#include "XmlAnswer.h"

namespace {

constexpr int ERR_CHECKS_FAILED = 2001;
const TTaskOptions NO_SESSION{.NeedsSession = false};

std::string Lines(const char* AElement, const char* ALine, const std::string& AText, int ACount) {
  std::string lines = std::string("<") + AElement + ">";
  for (int i = 1; i <= ACount; ++i)
    lines += std::string("<") + ALine + "><![CDATA[" + AText + " " + std::to_string(i) + "]]></" + ALine + ">";
  return lines + "</" + AElement + ">";
}

std::string Notes(TTaskContext& AContext) {
  const int warnings = std::clamp(AContext.Task.attribute("warnings").as_int(0), 0, 100);
  const int hints = std::clamp(AContext.Task.attribute("hints").as_int(0), 0, 100);
  std::string result = "<RESULT kind=\"notes\">";
  if (warnings > 0) result += Lines("WARNINGS", "W", "Предупреждение", warnings);
  if (hints > 0) result += Lines("HINTS", "H", "Подсказка", hints);
  return result + "</RESULT>";
}

std::string Check(TTaskContext& AContext) {
  TTaskChecks checks(AContext.Task);
  for (const std::string& entry : SplitString(AContext.Task.attribute("checks").value(), ",")) {
    const size_t colon = entry.find(':');
    const std::string code = entry.substr(0, colon);
    const std::string param = colon == std::string::npos ? std::string() : entry.substr(colon + 1);
    checks.Require(false, code, param, "Не пройдена проверка " + code + " для " + param);
  }
  checks.ThrowIfFailed(ERR_CHECKS_FAILED, "Документ не прошёл проверки");
  pugi::xml_document answer;
  pugi::xml_node result = answer.append_child("RESULT");
  result.append_attribute("passed") = "1";
  result.append_attribute("name") = AContext.Task.attribute("name").value();
  return XmlText(answer);
}

std::string FailDetailed(TTaskContext& AContext) {
  throw TCheckedTaskError(AContext.Task.attribute("code").as_int(-1), "Ошибка с подробностями", {},
                          "Подробное описание ошибки", "Дополнительные сведения");
}

// The sub-result element for a handler's answer; a text that is no element is wrapped.
void AppendSubResult(pugi::xml_node AResults, const std::string& AAnswer) {
  pugi::xml_document answer;
  if (answer.load_buffer(AAnswer.data(), AAnswer.size()) && answer.document_element()) {
    pugi::xml_node copy = AResults.append_copy(answer.document_element());
    copy.remove_attribute("completed");
    copy.append_attribute("completed") = "true";
    return;
  }
  pugi::xml_node wrapped = AResults.append_child("RESULT");
  wrapped.append_attribute("completed") = "true";
  wrapped.append_child(pugi::node_cdata).set_value(AAnswer.c_str());
}

std::string RunSubTask(TTaskContext& AContext, const pugi::xml_node& ASubTask) {
  const TTaskEntry* entry = FindTask(ASubTask.name(), ASubTask.attribute("action").value());
  if (!entry || std::string(ASubTask.name()) == "TASK")
    throw TTaskError(ERR_UNKNOWN_TASK, "Неизвестное задание: " + std::string(ASubTask.name()) + " action='" +
                                           ASubTask.attribute("action").value() + "'");
  if (entry->Options.NeedsSession && AContext.Session.Id == 0)
    throw TTaskError(ERR_SESSION_CLOSED, "Сессия закрыта. Необходимо повторно войти в систему.");
  TTaskContext sub{ASubTask, AContext.Session, AContext.Data, AContext.Job, AContext.Request};
  return entry->Handler(sub);
}

std::string MultiTask(TTaskContext& AContext) {
  pugi::xml_document out;
  pugi::xml_node results = out.append_child("TASK");
  for (pugi::xml_node sub : AContext.Task.children()) {
    if (sub.type() != pugi::node_element || std::string(sub.name()) == "ignore_exception") continue;
    try {
      AppendSubResult(results, RunSubTask(AContext, sub));
    } catch (const TTaskError& e) {
      pugi::xml_node failed = results.append_child("RESULT");
      failed.append_attribute("completed") = "false";
      failed.append_attribute("errStr") = ErrorDocument(e).c_str();
      break;
    }
  }
  return XmlText(results);
}

TTaskRegistration gNotes("RESULTDEMO", "notes", Notes, NO_SESSION);
TTaskRegistration gCheck("RESULTDEMO", "check", Check, NO_SESSION);
TTaskRegistration gFailDetailed("RESULTDEMO", "fail_detailed", FailDetailed, NO_SESSION);
TTaskRegistration gMultiTask("TASK", "*", MultiTask, NO_SESSION);

}  // namespace
