/*
 * Implements the task guards. The trust code is recomputed from the task element and compared with
 * its TRUST_CODE stamp. TTaskChecks collects the skippable checks and drops any that an
 * ignore_exception element skips, looking on the task and on its enclosing TASK request. The
 * remaining failures are thrown together as one TCheckedTaskError. ErrorDocument later turns that
 * error into an ERROR document that lists each failure with the code/param pair the client may
 * send back to skip it.
 */
#include "TaskGuards.h"

#include "NSysUtils.h"
#include "XmlAnswer.h"

namespace {

// These attributes are folded into the trust code in this order. An attribute the task lacks adds
// an empty string, so the code of <X action="a"/> is the MD5 of "Xa".
const char* const STrustAttributes[] = {"action", "ID", "VERSION", "DOCUMENT_ID", "DOCUMENTCLASS_ID", "ref_name"};

// An ignore_exception with the matching id and no param attribute skips every parameter. One with
// a param skips only that exact value.
bool IgnoredBy(const pugi::xml_node& AOwner, const std::string& ACode, const std::string& AParam) {
  for (pugi::xml_node ignore : AOwner.children("ignore_exception")) {
    if (ACode != ignore.attribute("id").value()) continue;
    pugi::xml_attribute param = ignore.attribute("param");
    if (!param || AParam == param.value()) return true;
  }
  return false;
}

// Each failed check gives an ITEM in ERROR-LIST and a matching IGNORE_PARAMS entry, both in the
// order of the failures.
void AppendCheckList(pugi::xml_node AError, const std::vector<TFailedCheck>& AFailed) {
  pugi::xml_node list = AError.append_child("ERROR-LIST");
  pugi::xml_node ignorable = AError.append_child("IGNORE_PARAMS");
  for (const TFailedCheck& check : AFailed) {
    pugi::xml_node item = list.append_child("ITEM");
    item.append_attribute("flags") = 1;
    AppendCData(item, "MESSAGE", check.Message);
    pugi::xml_node entry = ignorable.append_child("IGNORE_PARAMS");
    entry.append_attribute("CODE") = check.Code.c_str();
    entry.append_attribute("PARAM") = check.Param.c_str();
  }
}

}  // namespace

std::string ExpectedTrustCode(const pugi::xml_node& ATask) {
  std::string text = ATask.name();
  for (const char* name : STrustAttributes) text += ATask.attribute(name).value();
  return MD5Hex(text);
}

void CheckTrustCode(const pugi::xml_node& ATask) {
  // A task started with job_start is sent as the caller wrote it, without a stamp.
  pugi::xml_attribute trust = ATask.attribute("TRUST_CODE");
  // A task without TRUST_CODE passes; only a present but different value fails.
  if (trust && trust.value() != ExpectedTrustCode(ATask))
    throw TTaskError(ERR_TRUST_CODE, "Нарушена целостность задания", "TRUST_CODE does not match the task");
}

bool IsCheckIgnored(const pugi::xml_node& ATask, const std::string& ACode, const std::string& AParam) {
  if (IgnoredBy(ATask, ACode, AParam)) return true;
  // A top-level task's parent is the document node, not an element, so the type test limits the
  // second lookup to tasks nested in a TASK element.
  pugi::xml_node request = ATask.parent();
  return request.type() == pugi::node_element && std::string(request.name()) == "TASK" &&
         IgnoredBy(request, ACode, AParam);
}

void TTaskChecks::Require(bool APassed, const std::string& ACode, const std::string& AParam,
                          const std::string& AMessage) {
  // A skipped check is dropped here, so ThrowIfFailed never sees it.
  if (APassed || IsCheckIgnored(FTask, ACode, AParam)) return;
  FFailed.push_back({ACode, AParam, AMessage});
}

void TTaskChecks::ThrowIfFailed(int AErrorCode, const std::string& AMessage) const {
  if (FFailed.empty()) return;
  std::string details;
  // The details text holds one message per line, each ending in a newline, and is passed as the
  // error's alternative message.
  for (const TFailedCheck& check : FFailed) details += check.Message + "\n";
  throw TCheckedTaskError(AErrorCode, AMessage, FFailed, details);
}

std::string ErrorDocument(const TTaskError& AError) {
  pugi::xml_document doc;
  pugi::xml_node error = doc.append_child("ERROR");
  error.append_attribute("code") = AError.Code;
  AppendCData(error, "MESSAGE", AError.what());
  if (!AError.AlterMsg.empty()) AppendCData(error, "ALTERMSG", AError.AlterMsg);
  // Only checked errors carry PARAMS and the check list. A plain TTaskError gives just code,
  // MESSAGE and an optional ALTERMSG.
  if (auto* checked = dynamic_cast<const TCheckedTaskError*>(&AError)) {
    if (!checked->Params.empty()) AppendCData(error, "PARAMS", checked->Params);
    if (!checked->Failed.empty()) AppendCheckList(error, checked->Failed);
  }
  return XmlText(doc);
}
