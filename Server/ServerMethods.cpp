/*
 * Dispatches a parsed envelope by its method name to one handler, which resolves the caller's
 * session, calls the job manager or the task calls, and builds an answer of status, body and log
 * note. Handlers throw TEnvelopeError for a malformed request and TTaskError for a failed task;
 * HandleEnvelope turns the first into a 400 answer and the second into an error body with status
 * 200. TextAnswer compresses a result only when the task asked for it and the text is large
 * enough.
 */
#include "ServerMethods.h"

#include <pugixml.hpp>

#include <map>

#include "AnswerCompression.h"
#include "CompressionUtils.h"
#include "TaskRunner.h"
#include "XmlAnswer.h"

namespace {

using TMethod = TMethodAnswer (*)(TEnvelope&, TServerContext&);

// The reason serves as status text, body and log note alike.
TMethodAnswer Failure(int AStatus, const std::string& AReason) { return {AStatus, AReason, AReason, false, AReason}; }

// Large answers go in the "gzipv2" form when the task asked for it.
TMethodAnswer TextAnswer(std::string AText, bool AZip, std::string ANote) {
  // A text of exactly the threshold size or less stays plain even when zipping was asked for.
  bool binary = AZip && AText.size() > GZIPV2_THRESHOLD;
  if (binary) CompressAnswer(AText);
  return {200, "", std::move(AText), binary, std::move(ANote)};
}

// An unknown or closed session leaves the request without one (id 0).
TSessionInfo ResolveSession(const TEnvelope& AEnvelope, TServerContext& AServer) {
  if (AEnvelope.SessionID == 0) return {};
  return AServer.Data.FindSession(AEnvelope.SessionID).value_or(TSessionInfo{});
}

TRequestInfo RequestInfo(const TEnvelope& AEnvelope, const std::string& ATask) {
  return {AEnvelope.Method, AEnvelope.Binary, AEnvelope.Compressed, AEnvelope.WireBytes, ATask.size()};
}

// The whole text must be the number: "12x" leaves used at 2 and is refused, and an empty,
// non-numeric or out-of-range value makes stoi throw; both end in TEnvelopeError, a 400 answer.
int32_t JobIdParam(const TEnvelope& AEnvelope) {
  std::string text = AEnvelope.Param("job_id");
  size_t used = 0;
  try {
    int32_t id = std::stoi(text, &used);
    if (used == text.size()) return id;
  } catch (const std::exception&) {
  }
  throw TEnvelopeError("bad job_id \"" + text + "\"");
}

TMethodAnswer CallAnswer(TCallAnswer AAnswer) {
  return TextAnswer(std::move(AAnswer.Text), AAnswer.Zip, std::move(AAnswer.Note));
}

// The task text is taken out of the envelope: it may be large.
std::string TakeTask(TEnvelope& AEnvelope) {
  // Moving out leaves the envelope's payload or task parameter empty, so callers read the task
  // size from the returned string.
  if (AEnvelope.Binary) return std::move(AEnvelope.Payload);
  auto it = AEnvelope.Params.find("task");
  return it == AEnvelope.Params.end() ? std::string() : std::move(it->second);
}

TMethodAnswer JobProcess(TEnvelope& AEnvelope, TServerContext& AServer) {
  std::string task = TakeTask(AEnvelope);
  return CallAnswer(ProcessTaskCall(task, ResolveSession(AEnvelope, AServer), AServer, RequestInfo(AEnvelope, task)));
}

TMethodAnswer JobStart(TEnvelope& AEnvelope, TServerContext& AServer) {
  std::string task = TakeTask(AEnvelope);
  // When no slot is free Start throws TTaskError, which HandleEnvelope turns into an error answer.
  int32_t id = AServer.Jobs.Start(task, ResolveSession(AEnvelope, AServer), RequestInfo(AEnvelope, task));
  return TextAnswer("<job job_id=\"" + std::to_string(id) + "\"/>", false, "job " + std::to_string(id));
}

TMethodAnswer JobGetStatus(TEnvelope& AEnvelope, TServerContext& AServer) {
  int32_t id = JobIdParam(AEnvelope);
  auto status = AServer.Jobs.Status(id, ResolveSession(AEnvelope, AServer));
  // Unknown, expired and foreign jobs all answer 404 alike.
  if (!status) return Failure(404, "Job not found");
  pugi::xml_document doc;
  pugi::xml_node node = doc.append_child("job");
  node.append_attribute("job_id") = id;
  pugi::xml_node s = node.append_child("status");
  s.append_attribute("global_work_amount") = status->GlobalWorkAmount;
  s.append_attribute("global_completion_status") = status->GlobalCompleted;
  s.append_attribute("global_task_name") = status->GlobalTaskName.c_str();
  s.append_attribute("local_work_amount") = status->LocalWorkAmount;
  s.append_attribute("local_completion_status") = status->LocalCompleted;
  s.append_attribute("local_task_name") = status->LocalTaskName.c_str();
  return TextAnswer(XmlText(doc), false, "job " + std::to_string(id));
}

TMethodAnswer JobFetch(TEnvelope& AEnvelope, TServerContext& AServer) {
  return CallAnswer(FetchJobCall(JobIdParam(AEnvelope), ResolveSession(AEnvelope, AServer), AServer));
}

TMethodAnswer JobCancel(TEnvelope& AEnvelope, TServerContext& AServer) {
  int32_t id = JobIdParam(AEnvelope);
  bool ok = AServer.Jobs.Cancel(id, ResolveSession(AEnvelope, AServer));
  // ok is 0 whenever Cancel reports false, including for a job that was not the caller's.
  return TextAnswer(std::string("<job ok=\"") + (ok ? "1" : "0") + "\"/>", false, "job " + std::to_string(id));
}

void AppendFields(pugi::xml_node AParent, const char* ASection, const std::vector<TFieldDef>& AFields) {
  pugi::xml_node section = AParent.append_child(ASection);
  for (const auto& field : AFields) {
    pugi::xml_node f = section.append_child("field");
    f.append_attribute("type") = field.Type;
    f.append_attribute("name") = field.Name.c_str();
    f.append_attribute("len") = field.Length;
    f.append_attribute("scale") = field.Scale;
  }
}

TMethodAnswer GetMetadata(TEnvelope& AEnvelope, TServerContext& AServer) {
  std::string provider = AEnvelope.Param("provider_name");
  std::optional<TProviderMetadata> metadata = MetadataCall(provider, AServer);
  // An unknown provider is not an error status: the body comes from UnknownProviderAnswer with
  // status 200.
  if (!metadata) return TextAnswer(UnknownProviderAnswer(provider), false, provider + " unknown");
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("metadata");
  root.append_attribute("provider_name") = provider.c_str();
  AppendFields(root, "fields", metadata->Fields);
  AppendFields(root, "header", metadata->Header);
  AppendFields(root, "params", metadata->Params);
  return TextAnswer(XmlText(doc), false, provider);
}

const std::map<std::string, TMethod>& MethodTable() {
  // Built once on first use; a function-local static is initialised only once even with concurrent
  // callers.
  static const std::map<std::string, TMethod> table = {
      {"job_process", JobProcess}, {"job_start", JobStart},   {"job_get_status", JobGetStatus},
      {"job_fetch", JobFetch},     {"job_cancel", JobCancel}, {"get_metadata", GetMetadata},
  };
  return table;
}

}  // namespace

TMethodAnswer HandleEnvelope(TEnvelope&& AEnvelope, TServerContext& AServer) {
  auto it = MethodTable().find(AEnvelope.Method);
  // Checked before the try, so an unknown method never reaches a handler.
  if (it == MethodTable().end()) return Failure(400, "Unknown method " + AEnvelope.Method);
  try {
    return it->second(AEnvelope, AServer);
  } catch (const TEnvelopeError& e) {
    return Failure(400, e.what());
  } catch (const TTaskError& e) {
    // Exceptions of other types are not caught here and leave to the caller.
    return TextAnswer(ErrorAnswer(e.Code, e.what(), e.AlterMsg), false, "error");
  }
}
