#pragma once
// Talking to the reference server as a peer would: envelope requests over
// cpp-httplib, raw sockets for peers that misbehave, and the server's memory
// as the kernel reports it.
#include <httplib.h>
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>

namespace servertest {

struct TAnswer {
  int Status = 0;  // 0: no answer (connection failed or timed out)
  std::string Body;
};

// "method=...&sessionid=...&name=value..." with every value percent-encoded.
std::string FormBody(const std::string& AMethod, int64_t ASession, const std::map<std::string, std::string>& AParams);

class TServerClient {
public:
  // AKeepAlive: one connection for every request (otherwise one each).
  explicit TServerClient(int APort, bool AKeepAlive = false);
  TAnswer PostForm(const std::string& ABody);
  TAnswer PostBinary(const std::string& AMethod, int64_t ASession, const std::string& ABody);
  TAnswer Call(const std::string& AMethod, int64_t ASession, const std::map<std::string, std::string>& AParams = {});
  // job_process of ATask in ASession; the answer's body.
  std::string Task(int64_t ASession, const std::string& ATask);
  // The new session's id; throws std::runtime_error when the login fails.
  int64_t Login(const std::string& ALogin, const std::string& APassword);
  // job_start of ATask; the job's id, or -1 with the error text in AError.
  int32_t StartJob(int64_t ASession, const std::string& ATask, std::string* AError = nullptr);

private:
  httplib::Client FClient;
};

// A connected loopback socket to APort; -1 when the connection fails.
int ConnectTo(int APort);
// True when the peer closed AFd (or it failed) within ATimeoutMs; data it sends meanwhile is read and dropped.
bool ClosedWithin(int AFd, int ATimeoutMs);
// The process's peak resident memory (VmHWM) in bytes.
size_t PeakResidentBytes(pid_t APid);

}  // namespace servertest
