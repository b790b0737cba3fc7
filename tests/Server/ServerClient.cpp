/*
 * Test-side clients of the reference server. FormBody builds a url-encoded envelope, and
 * TServerClient posts it to /kelda. Call, Task, Login and StartJob are built on PostForm: each
 * adds the method, wraps the task parameter, or reads an id out of the answer's text. PostBinary
 * sends the same envelope but carries method and session as headers. The free functions work below
 * HTTP: ConnectTo and ClosedWithin use raw loopback sockets for peers that misbehave, and
 * PeakResidentBytes reads /proc.
 */
#include "ServerClient.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <stdexcept>

#include "PasswordHash.h"

namespace servertest {

namespace {

// Keeps letters, digits, '-', '_' and '.', and turns every other byte into %XX in upper-case hex.
// For example, '<' (0x3C) gives "%3C". Each byte of a UTF-8 character is encoded on its own.
std::string PercentEncoded(const std::string& AText) {
  static const char DIGITS[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : AText) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += DIGITS[c >> 4];
      out += DIGITS[c & 15];
    }
  }
  return out;
}

// A missing result (failed connection or timeout) maps to Status 0 with an empty body.
TAnswer AnswerOf(const httplib::Result& AResult) {
  if (!AResult) return {};
  return {AResult->status, AResult->body};
}

}  // namespace

// Parameters follow in the map's key order, and the session is written as a plain number. For
// example, FormBody("job_get_status", 0, {{"job_id", "1"}}) gives
// "method=job_get_status&sessionid=0&job_id=1".
std::string FormBody(const std::string& AMethod, int64_t ASession, const std::map<std::string, std::string>& AParams) {
  std::string body = "method=" + PercentEncoded(AMethod) + "&sessionid=" + std::to_string(ASession);
  for (const auto& [name, value] : AParams) body += "&" + PercentEncoded(name) + "=" + PercentEncoded(value);
  return body;
}

TServerClient::TServerClient(int APort, bool AKeepAlive) : FClient("127.0.0.1", APort) {
  FClient.set_keep_alive(AKeepAlive);
  // Sixty-second read and write timeouts give slow server tasks time to finish before Status 0 is
  // reported.
  FClient.set_read_timeout(60);
  FClient.set_write_timeout(60);
}

TAnswer TServerClient::PostForm(const std::string& ABody) {
  return AnswerOf(FClient.Post("/kelda", ABody, "application/x-www-form-urlencoded"));
}

TAnswer TServerClient::PostBinary(const std::string& AMethod, int64_t ASession, const std::string& ABody) {
  httplib::Headers headers = {{"method", AMethod}, {"sessionid", std::to_string(ASession)}};
  return AnswerOf(FClient.Post("/kelda", headers, ABody, "application/octet-stream"));
}

TAnswer TServerClient::Call(const std::string& AMethod, int64_t ASession,
                            const std::map<std::string, std::string>& AParams) {
  return PostForm(FormBody(AMethod, ASession, AParams));
}

std::string TServerClient::Task(int64_t ASession, const std::string& ATask) {
  return Call("job_process", ASession, {{"task", ATask}}).Body;
}

int64_t TServerClient::Login(const std::string& ALogin, const std::string& APassword) {
  // The password travels as its HashPasswordVer3 digest, not as typed.
  std::string answer = Task(0, "<SESSIONPROVIDER action=\"login\" LOGIN=\"" + ALogin + "\" PASSWORD=\"" +
                                   HashPasswordVer3(APassword) + "\" BUDGET_ID=\"1\" CURDATE=\"45000\"/>");
  std::smatch match;
  // Any answer without SESSION_ID="digits" throws, including the empty body of a failed
  // connection.
  if (!std::regex_search(answer, match, std::regex("SESSION_ID=\"(\\d+)\"")))
    throw std::runtime_error("login of " + ALogin + " failed: " + answer);
  return std::stoll(match[1].str());
}

int32_t TServerClient::StartJob(int64_t ASession, const std::string& ATask, std::string* AError) {
  TAnswer answer = Call("job_start", ASession, {{"task", ATask}});
  std::smatch match;
  // The HTTP status is not looked at. Only a job_id="digits" in the body counts; otherwise the
  // result is -1.
  if (std::regex_search(answer.Body, match, std::regex("job_id=\"(\\d+)\""))) return std::stoi(match[1].str());
  if (AError) *AError = answer.Body;
  return -1;
}

int ConnectTo(int APort) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(APort));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The connect blocks. If the socket or the connect fails, whatever was opened is closed and -1
  // is returned.
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
  if (fd >= 0) ::close(fd);
  return -1;
}

bool ClosedWithin(int AFd, int ATimeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ATimeoutMs);
  for (;;) {
    // Each round polls only for the time left before the deadline.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{AFd, POLLIN, 0};
    // A poll timeout or error loops back to the deadline check.
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[4096];
    // A recv of 0 is the peer's close and a negative value is a failure; both return true.
    // Received data is dropped and the wait goes on.
    if (::recv(AFd, buffer, sizeof buffer, 0) <= 0) return true;
  }
}

size_t PeakResidentBytes(pid_t APid) {
  std::ifstream status("/proc/" + std::to_string(APid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
  throw std::runtime_error("no VmHWM for process " + std::to_string(APid));
}

}  // namespace servertest
