#pragma once
// Runs one task text: parses it, checks its integrity code, finds its handler
// in the task table and turns every failure into the server's error answer.
#include <string>

#include "TaskRegistry.h"

struct TTaskOutcome {
  std::string Text;        // the result, or "error: " + the error document
  bool IsError = false;
  bool ZipResult = false;  // the task asked for a compressed answer (zip_result="1")
  bool Background = false; // the task asked to run as a job (attribute timeout)
  std::string Name;        // element and action, for the log
};

// "error: " followed by an ERROR document with the code and the texts in CDATA.
std::string ErrorAnswer(int ACode, const std::string& AMessage, const std::string& AAlterMsg = {});

// Reads the task's name and flags without running it; IsError set when the text is not a task.
TTaskOutcome InspectTask(const std::string& ATaskText);

TTaskOutcome RunTask(const std::string& ATaskText, const TSessionInfo& ASession, TServerData& AData,
                     TJobControl& AJob, const TRequestInfo& ARequest);
