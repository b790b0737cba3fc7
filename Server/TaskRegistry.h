#pragma once
// The task table: every task type the server understands is one handler,
// registered for an element name and an action. A handler reads its task
// element and returns the result text, or throws TTaskError. Register from a
// file in tasks/ with a file-level TTaskRegistration:
//
//   static std::string Echo(TTaskContext& c) { ... }
//   static TTaskRegistration reg("DIAG", "echo", Echo, {.NeedsSession = false});
#include <pugixml.hpp>

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "ServerData.h"

// A server error as the client receives it ("error: " + the error document).
class TTaskError : public std::runtime_error {
public:
  TTaskError(int ACode, const std::string& AMessage, std::string AAlterMsg = {})
      : std::runtime_error(AMessage), Code(ACode), AlterMsg(std::move(AAlterMsg)) {}
  int Code;
  std::string AlterMsg;
};

// Progress and cancellation of the running task (a no-op outside background jobs).
class TJobControl {
public:
  virtual ~TJobControl() = default;
  virtual void SetGlobal(int AWorkAmount, int ACompleted, const std::string& ATaskName) {}
  virtual void SetLocal(int AWorkAmount, int ACompleted, const std::string& ATaskName) {}
  virtual bool Cancelled() const { return false; }
  // The server forgets the job: its status reads fail from now on (lost-connection tests).
  virtual void LoseStatus() {}
};

// How the request carrying the task arrived (for diagnostics).
struct TRequestInfo {
  std::string Method;
  bool Binary = false;
  bool Compressed = false;
  size_t WireBytes = 0;
  size_t TaskBytes = 0;
};

struct TTaskContext {
  pugi::xml_node Task;
  const TSessionInfo& Session;
  TServerData& Data;
  TJobControl& Job;
  const TRequestInfo& Request;
  // Set by a handler whose answer would not shrink enough to repay the
  // compression on both sides: it then goes as it is even when asked.
  bool PlainAnswer = false;
};

using TTaskHandler = std::string (*)(TTaskContext&);

struct TTaskOptions {
  // Without an open session the task fails with code 8 (session closed).
  bool NeedsSession = true;
};

struct TTaskEntry {
  TTaskHandler Handler;
  TTaskOptions Options;
};

// Action "*" answers every action of the element not registered on its own.
void RegisterTask(const std::string& AElement, const std::string& AAction, TTaskHandler AHandler,
                  TTaskOptions AOptions = {});
const TTaskEntry* FindTask(const std::string& AElement, const std::string& AAction);

struct TTaskRegistration {
  TTaskRegistration(const char* AElement, const char* AAction, TTaskHandler AHandler, TTaskOptions AOptions = {}) {
    RegisterTask(AElement, AAction, AHandler, AOptions);
  }
};

// Error codes the server uses.
constexpr int ERR_SESSION_CLOSED = 8;
constexpr int ERR_BAD_TASK = 1001;
constexpr int ERR_UNKNOWN_TASK = 1002;
constexpr int ERR_TRUST_CODE = 1003;
