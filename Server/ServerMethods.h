#pragma once
// The envelope methods: job_process, job_start, job_get_status, job_fetch,
// job_cancel and get_metadata, one function each, found by name.
#include <string>

#include "Envelope.h"
#include "ServerCalls.h"

struct TMethodAnswer {
  int Status = 200;
  std::string Reason;  // status text for answers other than 200
  std::string Body;
  bool Binary = false;  // the body is in the "gzipv2" form
  std::string LogNote;
};

// The envelope is taken over, so that a large task text is not copied.
TMethodAnswer HandleEnvelope(TEnvelope&& AEnvelope, TServerContext& AServer);
