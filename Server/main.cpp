// appserver: the reference application server. Answers the client's HTTP
// envelope on a loopback port, keeps its data in SQLite and logs every request.
#include <httplib.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <thread>

#include "Application.h"
#include "CorbaServer.h"
#include "ConnectionGate.h"
#include "Envelope.h"
#include "ServerData.h"
#include "ServerJobs.h"
#include "ServerLog.h"
#include "ServerMethods.h"
#include "tasks/DataProviders.h"
#include "ServerOptions.h"
#include "UpdateSettings.h"

namespace {

// Maps the options to the gate limits in this order: worker threads, request timeout, keep-alive
// time and maximum connections.
TGateLimits GateLimits(const TServerOptions& AOptions) {
  return {static_cast<size_t>(AOptions.Threads), std::chrono::seconds(AOptions.RequestTimeoutSeconds),
          std::chrono::seconds(AOptions.KeepAliveSeconds), static_cast<size_t>(AOptions.MaxConnections)};
}

// Plain HTTP goes through the connection gate; direct TLS (for tests and small
// set-ups) uses the library's own thread pool with its per-read timeouts.
std::unique_ptr<httplib::Server> CreateListener(const TServerOptions& AOptions) {
  // An empty TlsCert selects the gated plain HTTP listener; TlsKey is used only together with a
  // certificate.
  if (AOptions.TlsCert.empty()) return std::make_unique<TGatedServer>(GateLimits(AOptions));
  auto server = std::make_unique<httplib::SSLServer>(AOptions.TlsCert.c_str(), AOptions.TlsKey.c_str());
  if (!server->is_valid()) throw std::runtime_error("cannot load the TLS certificate or key");
  const size_t threads = static_cast<size_t>(AOptions.Threads);
  // The pool gets the same thread count as the gate, so either listener runs that many handlers at
  // once.
  server->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  server->set_read_timeout(AOptions.RequestTimeoutSeconds);
  server->set_keep_alive_timeout(AOptions.KeepAliveSeconds);
  return server;
}

void Configure(httplib::Server& AServer, const TServerOptions& AOptions) {
  AServer.set_tcp_nodelay(true);
  // The very large count keeps a connection open for any practical number of requests, while the
  // keep-alive timeout still closes idle ones.
  AServer.set_keep_alive_max_count(1u << 30);
  AServer.set_write_timeout(AOptions.RequestTimeoutSeconds);
  AServer.set_payload_max_length(static_cast<size_t>(AOptions.MaxRequestBytes));
}

void Answer(httplib::Response& AResponse, const TMethodAnswer& AAnswer) {
  AResponse.status = AAnswer.Status;
  if (!AAnswer.Reason.empty()) AResponse.reason = AAnswer.Reason;
  // Binary answers go as octet-stream, all others as UTF-8 text.
  AResponse.set_content(AAnswer.Body, AAnswer.Binary ? "application/octet-stream" : "text/plain; charset=utf-8");
}

TMethodAnswer TooLarge(size_t ALimit) {
  std::string text = "Request body too large (limit " + std::to_string(ALimit) + " bytes)";
  // With a limit of 1000 the text reads "Request body too large (limit 1000 bytes)", and the
  // status is 413.
  return {413, text, text, false, "body too large"};
}

// The body is read here: the listener's own reading caps form bodies at 8 KB.
// Its declared length is reserved at once, so the buffer is not regrown (and
// copied) as it fills; nullopt when it is larger than ALimit.
std::optional<std::string> ReadBody(const httplib::Request& ARequest, const httplib::ContentReader& AReader,
                                    size_t ALimit) {
  std::string body;
  if (ARequest.has_header("Content-Length")) {
    // strtoull gives 0 for a non-numeric header, so such a body gets no reservation and is still
    // bounded by the check in the reader callback.
    unsigned long long declared = std::strtoull(ARequest.get_header_value("Content-Length").c_str(), nullptr, 10);
    if (declared > ALimit) return std::nullopt;
    body.reserve(static_cast<size_t>(declared));
  }
  bool overflow = false;
  bool complete = AReader([&body, &overflow, ALimit](const char* data, size_t length) {
    // The limit is checked per chunk. With a limit of 10 and chunks of 6 and 5 bytes, the second
    // chunk makes 11, so reading stops after the first 6 bytes.
    overflow = body.size() + length > ALimit;
    if (!overflow) body.append(data, length);
    return !overflow;
  });
  // Overflow is tested before completeness because returning false from the callback also ends the
  // read as incomplete.
  if (overflow) return std::nullopt;
  if (!complete) throw TEnvelopeError("the request body ended early");
  return body;
}

TMethodAnswer AnswerEnvelope(const httplib::Request& ARequest, std::string ABody, TServerContext& AContext,
                             std::string& AMethod, std::string& ASession) {
  try {
    // Method and session are set only after the envelope has been read, so a malformed envelope is
    // logged with "?" for both.
    TEnvelope envelope = ReadEnvelope(ARequest, std::move(ABody), AContext.Limits.MaxInflatedBytes);
    AMethod = envelope.Method;
    ASession = std::to_string(envelope.SessionID);
    return HandleEnvelope(std::move(envelope), AContext);
  } catch (const TEnvelopeError& e) {
    // Envelope errors map to 400. Any other exception maps to 500 with a fixed reason and the
    // exception text as the body.
    return {400, e.what(), e.what(), false, e.what()};
  } catch (const std::exception& e) {
    return {500, "Internal server error", e.what(), false, e.what()};
  }
}

void HandlePost(const httplib::Request& ARequest, httplib::Response& AResponse, const httplib::ContentReader& AReader,
                TServerContext& AContext) {
  auto started = std::chrono::steady_clock::now();
  TMethodAnswer answer;
  std::string method = "?", session = "?";
  size_t received = 0;
  try {
    std::optional<std::string> body = ReadBody(ARequest, AReader, AContext.Limits.MaxRequestBytes);
    if (body) {
      received = body->size();
      answer = AnswerEnvelope(ARequest, std::move(*body), AContext, method, session);
    } else {
      answer = TooLarge(AContext.Limits.MaxRequestBytes);
      // The rest of the body is never read, so the connection cannot carry another request.
      AResponse.set_header("Connection", "close");
      CloseConnectionAfterAnswer();
    }
  } catch (const TEnvelopeError& e) {
    // Catches the early-end error thrown by ReadBody; errors inside the envelope were already
    // turned into answers by AnswerEnvelope.
    answer = {400, e.what(), e.what(), false, e.what()};
  }
  Answer(AResponse, answer);
  // The measured time covers reading the body, handling it and filling the response, but not
  // sending it.
  auto micros = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
  // Writes one log line per request: peer, method, session, bytes in and out, "gz" for binary
  // answers, status, note and duration in microseconds.
  ServerLog(ARequest.remote_addr + ":" + std::to_string(ARequest.remote_port) + " " + method + " session=" + session +
            " in=" + std::to_string(received) + " out=" + std::to_string(answer.Body.size()) +
            (answer.Binary ? " gz" : "") + " status=" + std::to_string(answer.Status) + " " + answer.LogNote + " " +
            std::to_string(micros.count()) + "us");
}

// Stops the listener on SIGTERM or SIGINT (blocked in every thread, taken here).
std::thread StartSignalWatcher(httplib::Server& AServer, sigset_t ASignals) {
  return std::thread([&AServer, ASignals] {
    int signal = 0;
    sigwait(&ASignals, &signal);
    // SIGUSR1 comes from Serve after the listener has returned and only wakes this thread, so it
    // is not logged.
    if (signal != SIGUSR1) ServerLog("signal " + std::to_string(signal) + ", stopping");
    AServer.stop();
  });
}

TJobLimits JobLimits(const TServerOptions& AOptions) {
  TJobLimits limits;
  limits.MaxRunning = static_cast<size_t>(AOptions.MaxJobs);
  limits.PerSession = static_cast<size_t>(AOptions.JobsPerSession);
  limits.Anonymous = static_cast<size_t>(AOptions.AnonymousJobs);
  limits.Expiry = std::chrono::seconds(AOptions.JobExpirySeconds);
  limits.MaxKept = static_cast<size_t>(AOptions.MaxKeptJobs);
  return limits;
}

// The publication, data folder, log, database and jobs are set up before the listener, so a wrong
// setting fails before any port is opened. The PORT line is printed only after binding.
int Serve(const TServerOptions& AOptions) {
  SetFetchDelayMs(AOptions.FetchDelayMs);
  OpenReleasePublication(AOptions);
  std::filesystem::create_directories(AOptions.DataDir);
  OpenServerLog(AOptions.LogFile, AOptions.Quiet, static_cast<size_t>(AOptions.LogMaxBytes));
  TServerData data(AOptions.Database);
  TServerJobs jobs(data, JobLimits(AOptions));
  // The context is shared by every request handler and by the CORBA server, and lives until Serve
  // returns.
  TServerContext context{data, jobs,
                         {static_cast<size_t>(AOptions.MaxRequestBytes), static_cast<size_t>(AOptions.MaxInflatedBytes)}};
  auto server = CreateListener(AOptions);
  Configure(*server, AOptions);
  server->Post(".*", [&context](const httplib::Request& req, httplib::Response& res,
                                const httplib::ContentReader& reader) { HandlePost(req, res, reader, context); });
  server->Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("appserver\n", "text/plain"); });

  const std::string& address = AOptions.Listen;
  // Port 0 asks for any free port, and the chosen one is printed. A negative result from
  // bind_to_any_port and a failed fixed bind (set to -1) both end in the exception below.
  int port = AOptions.Port == 0 ? server->bind_to_any_port(address) : AOptions.Port;
  if (AOptions.Port != 0 && !server->bind_to_port(address, port)) port = -1;
  if (port < 0) throw std::runtime_error("cannot listen on " + address + ":" + std::to_string(AOptions.Port));
  auto* gated = dynamic_cast<TGatedServer*>(server.get());
  // Only the gated listener has a backlog to widen; the TLS listener keeps the library's.
  if (gated) gated->WidenBacklog();
  std::unique_ptr<TCorbaServer> corba;
  if (AOptions.CorbaPort >= 0 || AOptions.CorbaSslPort >= 0)
    corba = std::make_unique<TCorbaServer>(
        context, TCorbaEndpoints{AOptions.CorbaPort, AOptions.CorbaSslPort, AOptions.TlsCert, AOptions.TlsKey});
  // The PORT, CORBA and CORBASSL lines go to stdout and are flushed at once, so a process reading
  // the output learns the ports as soon as they are open.
  std::printf("PORT %d\n", port);
  if (corba && AOptions.CorbaPort >= 0) std::printf("CORBA %d\n", corba->Port());
  if (corba && AOptions.CorbaSslPort >= 0) std::printf("CORBASSL %d\n", corba->SslPort());
  std::fflush(stdout);
  ServerLog("listening on " + address + ":" + std::to_string(port) + " database " + AOptions.Database);
  if (corba && AOptions.CorbaPort >= 0) ServerLog("CORBA objects on 127.0.0.1:" + std::to_string(corba->Port()));
  if (corba && AOptions.CorbaSslPort >= 0)
    ServerLog("CORBA objects over TLS on 127.0.0.1:" + std::to_string(corba->SslPort()));

  // This is the same set main blocked; sigwait in the watcher relies on them being blocked in
  // every thread.
  sigset_t signals;
  sigemptyset(&signals);
  for (int s : {SIGTERM, SIGINT, SIGUSR1}) sigaddset(&signals, s);
  std::thread watcher = StartSignalWatcher(*server, signals);
  server->listen_after_bind();
  // listen_after_bind returns after stop() or a listening failure. SIGUSR1 then wakes the watcher
  // if it is still waiting, so join returns in both cases.
  pthread_kill(watcher.native_handle(), SIGUSR1);
  watcher.join();
  // CORBA is shut down before the gate and before the context it refers to is destroyed.
  corba.reset();
  if (gated) gated->StopGate();
  ServerLog("stopped");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Block the stop signals before any thread starts, so only the watcher takes them.
  sigset_t signals;
  sigemptyset(&signals);
  for (int s : {SIGTERM, SIGINT, SIGUSR1}) sigaddset(&signals, s);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  // Writes to a closed socket then fail with an error instead of ending the process.
  std::signal(SIGPIPE, SIG_IGN);
  KeepFreedMemoryForReuse();  // clients fetch their updates in parts of 100000 bytes
  try {
    // Options come from the arguments without the program name. Any exception from parsing or
    // serving ends with status 1 and the message on stderr.
    return Serve(ParseServerOptions(std::vector<std::string>(argv + 1, argv + argc)));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "appserver: %s\n", e.what());
    return 1;
  }
}
