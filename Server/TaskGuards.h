#pragma once
// Checks every task passes before and while it runs: the integrity code the
// client stamps on each task (TRUST_CODE), and the server checks a user may
// choose to skip (ignore_exception children of the request). A task whose
// skippable checks fail gets one ignorable error naming them all; the client
// offers it to the user and, on consent, sends the task again with the
// matching ignore_exception elements.
#include <pugixml.hpp>

#include <string>
#include <vector>

#include "TaskRegistry.h"

// MD5 (UTF-16LE, upper-case hex) of the tag name and the attributes action,
// ID, VERSION, DOCUMENT_ID, DOCUMENTCLASS_ID and ref_name.
std::string ExpectedTrustCode(const pugi::xml_node& ATask);
// TTaskError ERR_TRUST_CODE when the task's TRUST_CODE does not match it.
void CheckTrustCode(const pugi::xml_node& ATask);

// True when the request tells the server to skip check ACode for AParam: an
// ignore_exception child with id = ACode and param = AParam, or with id = ACode
// and no param (every parameter). Looked up on the task and, for a sub-task
// of a TASK request, on that request.
bool IsCheckIgnored(const pugi::xml_node& ATask, const std::string& ACode, const std::string& AParam);

struct TFailedCheck {
  std::string Code;
  std::string Param;
  std::string Message;
};

// A server error with the full document: alternative text, extra information,
// an error list, and the checks the user may ignore (IGNORE_PARAMS).
class TCheckedTaskError : public TTaskError {
public:
  TCheckedTaskError(int ACode, const std::string& AMessage, std::vector<TFailedCheck> AFailed,
                    std::string AAlterMsg = {}, std::string AParams = {})
      : TTaskError(ACode, AMessage, std::move(AAlterMsg)), Failed(std::move(AFailed)), Params(std::move(AParams)) {}
  std::vector<TFailedCheck> Failed;
  std::string Params;
};

// Collects the skippable checks of one task; ThrowIfFailed raises one
// TCheckedTaskError for all that failed and were not skipped.
class TTaskChecks {
public:
  explicit TTaskChecks(pugi::xml_node ATask) : FTask(ATask) {}
  void Require(bool APassed, const std::string& ACode, const std::string& AParam, const std::string& AMessage);
  void ThrowIfFailed(int AErrorCode, const std::string& AMessage) const;

private:
  pugi::xml_node FTask;
  std::vector<TFailedCheck> FFailed;
};

// The error document of a task error (root ERROR with code, MESSAGE, ALTERMSG,
// and for checked errors PARAMS, ERROR-LIST and IGNORE_PARAMS), without the
// "error: " prefix of the answer.
std::string ErrorDocument(const TTaskError& AError);
