// appserver: the reference application server. Answers the client's HTTP
// envelope on a loopback port, keeps its data in SQLite and logs every request.
#include <httplib.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <thread>

#include "Envelope.h"
#include "ServerData.h"
#include "ServerJobs.h"
#include "ServerLog.h"
#include "ServerMethods.h"
#include "ServerOptions.h"
#include "UpdateSettings.h"

namespace {

constexpr size_t MAX_RUNNING_JOBS = 16;
constexpr size_t MAX_REQUEST_BYTES = 256u << 20;
constexpr size_t WORKER_THREADS = 32;

std::unique_ptr<httplib::Server> CreateListener(const TServerOptions& AOptions) {
  if (AOptions.TlsCert.empty()) return std::make_unique<httplib::Server>();
  auto server = std::make_unique<httplib::SSLServer>(AOptions.TlsCert.c_str(), AOptions.TlsKey.c_str());
  if (!server->is_valid()) throw std::runtime_error("cannot load the TLS certificate or key");
  return server;
}

void Configure(httplib::Server& AServer) {
  AServer.set_tcp_nodelay(true);
  AServer.set_keep_alive_max_count(1u << 30);
  AServer.set_payload_max_length(MAX_REQUEST_BYTES);
  AServer.new_task_queue = [] { return new httplib::ThreadPool(WORKER_THREADS); };
}

void Answer(httplib::Response& AResponse, const TMethodAnswer& AAnswer) {
  AResponse.status = AAnswer.Status;
  if (!AAnswer.Reason.empty()) AResponse.reason = AAnswer.Reason;
  AResponse.set_content(AAnswer.Body, AAnswer.Binary ? "application/octet-stream" : "text/plain; charset=utf-8");
}

// The body is read here: the listener's own reading caps form bodies at 8 KB.
std::string ReadBody(const httplib::ContentReader& AReader) {
  std::string body;
  AReader([&body](const char* data, size_t length) {
    body.append(data, length);
    return true;
  });
  return body;
}

void HandlePost(const httplib::Request& ARequest, httplib::Response& AResponse, const httplib::ContentReader& AReader,
                TServerContext& AContext) {
  auto started = std::chrono::steady_clock::now();
  TMethodAnswer answer;
  std::string method = "?", session = "?";
  std::string body = ReadBody(AReader);
  try {
    TEnvelope envelope = ReadEnvelope(ARequest, body);
    method = envelope.Method;
    session = std::to_string(envelope.SessionID);
    answer = HandleEnvelope(envelope, AContext);
  } catch (const TEnvelopeError& e) {
    answer = {400, e.what(), e.what(), false, e.what()};
  } catch (const std::exception& e) {
    answer = {500, "Internal server error", e.what(), false, e.what()};
  }
  Answer(AResponse, answer);
  auto micros = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
  ServerLog(ARequest.remote_addr + ":" + std::to_string(ARequest.remote_port) + " " + method + " session=" + session +
            " in=" + std::to_string(body.size()) + " out=" + std::to_string(answer.Body.size()) +
            (answer.Binary ? " gz" : "") + " status=" + std::to_string(answer.Status) + " " + answer.LogNote + " " +
            std::to_string(micros.count()) + "us");
}

// Stops the listener on SIGTERM or SIGINT (blocked in every thread, taken here).
std::thread StartSignalWatcher(httplib::Server& AServer, sigset_t ASignals) {
  return std::thread([&AServer, ASignals] {
    int signal = 0;
    sigwait(&ASignals, &signal);
    if (signal != SIGUSR1) ServerLog("signal " + std::to_string(signal) + ", stopping");
    AServer.stop();
  });
}

int Serve(const TServerOptions& AOptions) {
  OpenReleasePublication(AOptions);
  std::filesystem::create_directories(AOptions.DataDir);
  OpenServerLog(AOptions.LogFile, AOptions.Quiet);
  TServerData data(AOptions.Database);
  TServerJobs jobs(data, {MAX_RUNNING_JOBS, std::chrono::seconds(AOptions.JobExpirySeconds),
                          static_cast<size_t>(AOptions.MaxKeptJobs)});
  TServerContext context{data, jobs};
  auto server = CreateListener(AOptions);
  Configure(*server);
  server->Post(".*", [&context](const httplib::Request& req, httplib::Response& res,
                                const httplib::ContentReader& reader) { HandlePost(req, res, reader, context); });
  server->Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("appserver\n", "text/plain"); });

  int port = AOptions.Port == 0 ? server->bind_to_any_port("127.0.0.1") : AOptions.Port;
  if (AOptions.Port != 0 && !server->bind_to_port("127.0.0.1", port)) port = -1;
  if (port < 0) throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(AOptions.Port));
  std::printf("PORT %d\n", port);
  std::fflush(stdout);
  ServerLog("listening on 127.0.0.1:" + std::to_string(port) + " database " + AOptions.Database);

  sigset_t signals;
  sigemptyset(&signals);
  for (int s : {SIGTERM, SIGINT, SIGUSR1}) sigaddset(&signals, s);
  std::thread watcher = StartSignalWatcher(*server, signals);
  server->listen_after_bind();
  pthread_kill(watcher.native_handle(), SIGUSR1);
  watcher.join();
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
  std::signal(SIGPIPE, SIG_IGN);
  try {
    return Serve(ParseServerOptions(std::vector<std::string>(argv + 1, argv + argc)));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "appserver: %s\n", e.what());
    return 1;
  }
}
