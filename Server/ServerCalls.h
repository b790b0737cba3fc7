#pragma once
// The server's calls as both listeners serve them (the HTTP envelope and the
// CORBA objects): the answer texts, their compression flag and a log note.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ServerData.h"
#include "ServerJobs.h"

struct TRequestLimits {
  size_t MaxRequestBytes = 256u << 20;  // a request body as sent
  size_t MaxInflatedBytes = 64u << 20;  // a "gzipv2" body un-gzipped
};

struct TServerContext {
  TServerData& Data;
  TServerJobs& Jobs;
  TRequestLimits Limits;
};

struct TCallAnswer {
  std::string Text;
  bool Zip = false;  // the task asked for a compressed answer
  std::string Note;  // for the log
};

// Runs a task, or starts it as a job when it asks to run in the background
// ("job started:" + id).
TCallAnswer ProcessTaskCall(const std::string& ATask, const TSessionInfo& ASession, TServerContext& AServer,
                            const TRequestInfo& ARequest);
// The result of a finished job, or the error answer for an unknown or running one;
// a job of another caller reads as an unknown one.
TCallAnswer FetchJobCall(int32_t AId, const TSessionInfo& ACaller, TServerContext& AServer);

struct TProviderMetadata {
  std::vector<TFieldDef> Fields, Header, Params;
};
// nullopt for an unknown provider.
std::optional<TProviderMetadata> MetadataCall(const std::string& AProvider, TServerContext& AServer);
std::string UnknownProviderAnswer(const std::string& AProvider);
