#pragma once
// IDurnex: the transport interface behind TNServer. Two transports implement
// it: HTTP (TfxHTTPConnection, module HTTPIntf) and CORBA (TCorbaIntf).
// Operations are listed in their slot order. Transports are shared by
// reference counting (IDurnexPtr); errors are exceptions.
#include <cstdint>
#include <memory>
#include <string>

#include "KsExceptions.h"
#include "KsTypes.h"

class KS_EXPORT IDurnex {
public:
  virtual ~IDurnex() = default;

  // "HTTP" or "CORBA".
  virtual std::string GetConnectionMode() = 0;
  // Called at the start of every login (ACertLogin: a certificate login).
  virtual void Connect(const std::string& AUserName, bool ACertLogin) = 0;
  // Called when a login fails or a session is closed.
  virtual void Disconnect() = 0;
  virtual void SetSessionID(int64_t ASessionID) = 0;
  virtual void BeforeClose() = 0;
  // Executes a task and waits for its answer text (UTF-8). ACompress allows the
  // "gzipv2" form for large task texts.
  virtual std::string ProcessJob(const std::string& ATask, bool ACompress) = 0;
  // Starts a server job; returns its id.
  virtual int32_t StartJob(const std::string& ATask) = 0;
  // Non-zero when the server cancelled the job.
  virtual int16_t CancelJob(int32_t AJobID) = 0;
  // The job status: a text (HTTP) or a six-element array (CORBA).
  virtual TVariant GetJobStatus(int32_t AJobID) = 0;
  // The result text of a finished job.
  virtual std::string FetchJob(int32_t AJobID) = 0;
  // Field descriptions of a data provider: a text (HTTP) or nested arrays (CORBA).
  virtual TVariant GetMetadata(const std::string& AProviderName) = 0;
};

using IDurnexPtr = std::shared_ptr<IDurnex>;
