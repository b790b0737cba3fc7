// DIAG: diagnostic tasks for tests and benchmarks. They need no session.
//   echo text=T              → <RESULT><![CDATA[T]]></RESULT>
//   generate size=N          → a text of exactly N characters
//   request_info             → how the request arrived (<REQUEST .../>)
//   fail code=N message=M    → the server error N with the text M
//   sleep ms=N steps=S       → works N ms in S steps, reporting progress; stops when cancelled
//   session                  → the login of the request's session (needs one)
#include <chrono>
#include <string>
#include <thread>

#include "TaskRegistry.h"
#include "XmlAnswer.h"

namespace {

std::string Attr(const pugi::xml_node& ATask, const char* AName) { return ATask.attribute(AName).value(); }

std::string Echo(TTaskContext& AContext) {
  std::string text = Attr(AContext.Task, "text");
  if (text.find("]]>") != std::string::npos) throw TTaskError(ERR_BAD_TASK, "echo: the text must not hold ]]>");
  return "<RESULT><![CDATA[" + text + "]]></RESULT>";
}

std::string Generate(TTaskContext& AContext) {
  long long size = AContext.Task.attribute("size").as_llong(-1);
  if (size < 0 || size > (64ll << 20)) throw TTaskError(ERR_BAD_TASK, "generate: size must be 0..64 MB");
  std::string text(static_cast<size_t>(size), 'x');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + (i * 7 + i / 13) % 26);
  return text;
}

std::string RequestInfo(TTaskContext& AContext) {
  const TRequestInfo& r = AContext.Request;
  return "<REQUEST method=\"" + r.Method + "\" binary=\"" + (r.Binary ? "1" : "0") + "\" compressed=\"" +
         (r.Compressed ? "1" : "0") + "\" wire_bytes=\"" + std::to_string(r.WireBytes) + "\" task_bytes=\"" +
         std::to_string(r.TaskBytes) + "\" session_id=\"" + std::to_string(AContext.Session.Id) + "\"/>";
}

std::string Fail(TTaskContext& AContext) {
  throw TTaskError(AContext.Task.attribute("code").as_int(-1), Attr(AContext.Task, "message"),
                   Attr(AContext.Task, "altermsg"));
}

std::string Sleep(TTaskContext& AContext) {
  int total = AContext.Task.attribute("ms").as_int(0);
  int steps = std::max(1, AContext.Task.attribute("steps").as_int(1));
  for (int step = 0; step < steps; ++step) {
    AContext.Job.SetGlobal(steps, step, "Ожидание");
    for (int slice = 0; slice < total / steps; slice += 10) {
      if (AContext.Job.Cancelled()) return "<RESULT cancelled=\"1\"/>";
      std::this_thread::sleep_for(std::chrono::milliseconds(std::min(10, total / steps - slice)));
    }
  }
  AContext.Job.SetGlobal(steps, steps, "Ожидание");
  return "<RESULT slept=\"" + std::to_string(total) + "\"/>";
}

std::string Session(TTaskContext& AContext) {
  pugi::xml_document answer;
  answer.append_child("RESULT").append_attribute("login") = AContext.Session.Login.c_str();
  return XmlText(answer);
}

const TTaskOptions NO_SESSION{.NeedsSession = false};
TTaskRegistration gEcho("DIAG", "echo", Echo, NO_SESSION);
TTaskRegistration gGenerate("DIAG", "generate", Generate, NO_SESSION);
TTaskRegistration gRequestInfo("DIAG", "request_info", RequestInfo, NO_SESSION);
TTaskRegistration gFail("DIAG", "fail", Fail, NO_SESSION);
TTaskRegistration gSleep("DIAG", "sleep", Sleep, NO_SESSION);
TTaskRegistration gSession("DIAG", "session", Session);

}  // namespace
