#include "KsExecSteps.h"

#include <iostream>
#include <iterator>
#include <optional>

#include "JobResultHandler.h"
#include "KsParamStr.h"
#include "NError.h"
#include "NServer.h"
#include "NSysUtils.h"
#include "TerminalUserInteraction.h"
#include "TessalModules.h"
#include "Utils.h"

namespace {

constexpr const char* SApplicationID = "ClientExec";

std::string FirstNonSwitchArgument() {
  for (const std::string& argument : GetParamList())
    if (argument.empty() || argument[0] != '/') return argument;
  return {};
}

void PrintError(const Exception& E, std::ostream& AErr) {
  AErr << TerminalText(GetErrorMsg(E)) << "\n";
  if (const auto* error = dynamic_cast<const ENError*>(&E); error && !error->AlterMsg().empty())
    AErr << TerminalText(error->AlterMsg()) << "\n";
}

// Every job the server starts is followed on the terminal until its result
// or error arrives, whether the task asked for the background (a timeout) or
// the server chose it: an answer "job started:N" is never the result.
std::string ExecKsExecTask(const std::string& ATask) {
  const TXmlNode task = LoadFromXML(ATask, false);
  if (!task) return ExecXML(ATask);
  std::optional<std::string> result;
  std::unique_ptr<Exception> error;
  const int jobID = RunServerTask(task, nullptr, true, false, [&](IExecXMLResult& AResult, std::unique_ptr<Exception>& E) {
    result = AResult.getResultText();
    error = std::move(E);
  });
  if (error) error->Raise();
  if (!result) throw ENError("Задание #" + std::to_string(jobID) + " продолжает выполняться на сервере", -1);
  return *result;
}

}  // namespace

TKsExecOptions ReadKsExecOptions(const std::string& AProgramFolder) {
  return {GetParamValue("/INI", AProgramFolder + IniFileName), GetParamValue("/USER"), GetParamValue("/PASSWORD"),
          FirstNonSwitchArgument()};
}

std::string ReadTask(const TKsExecOptions& AOptions, std::istream& AInput) {
  if (!AOptions.Task.empty()) return AOptions.Task;
  return std::string(std::istreambuf_iterator<char>(AInput), std::istreambuf_iterator<char>());
}

void StartKsExec() {
  StartTessalModules();
  ApplicationID = SApplicationID;
  SetLogPath();
  SetUserInteraction(std::make_unique<TTerminalUserInteraction>());
}

void StopKsExec() { StopTessalModules(); }

void OpenKsExecSession(const TKsExecOptions& AOptions) {
  IniFileName = AOptions.IniFile;
  NServer->Init(static_cast<const TMemIniFile*>(nullptr));
  if (AOptions.UserName.empty()) NServer->OpenNoBody();
  else NServer->Open(AOptions.UserName, AOptions.Password, 0, Date());
}

int RunKsExec(const TKsExecOptions& AOptions, std::istream& AIn, std::ostream& AOut, std::ostream& AErr) {
  try {
    LogRecord("ksexec: settings " + AOptions.IniFile);
    const std::string task = ReadTask(AOptions, AIn);
    OpenKsExecSession(AOptions);
    AOut << ExecKsExecTask(task) << std::endl;
    NServer->Close(false);
    return KsExecOk;
  } catch (...) {
    // Not only the program's own errors: a std::bad_alloc or a library's
    // exception is reported the same way instead of ending the process.
    const std::unique_ptr<Exception> error = CaptureCurrentException();
    LogRecord(*error);
    PrintError(*error, AErr);
  }
  NServer->Close(false);
  return KsExecFailed;
}
