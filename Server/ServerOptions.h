#pragma once
// Command line of the reference server:
//   appserver [--port N] [--listen ADDRESS] [--db FILE] [--data-dir DIR]
//             [--log FILE|-] [--log-max-bytes N] [--quiet]
//             [--tls-cert FILE --tls-key FILE]
//             [--threads N] [--request-timeout-seconds N] [--keep-alive-seconds N]
//             [--max-connections N] [--max-request-bytes N] [--max-inflated-bytes N]
//             [--max-jobs N] [--jobs-per-session N] [--anonymous-jobs N]
//             [--job-expiry-seconds N] [--max-kept-jobs N] [--corba-port N]
//             [--corba-ssl-port N]
// Port 0 lets the system choose; the chosen port is printed as "PORT <n>".
// With --corba-port the CORBA objects are served as well, on a port of their
// own (0: a free one), printed as "CORBA <n>" on the line after; with
// --corba-ssl-port also over TLS (certificate and key of --tls-cert and
// --tls-key), printed as "CORBASSL <n>" after that.
// The server listens on loopback unless told otherwise; in front of a wider
// network it belongs behind a reverse proxy that terminates TLS.
// A finished job whose result is not fetched within the expiry is dropped.
// --release DIR names the client release folder the server publishes and
// --update-settings FILE the update settings it sends (UpdateSettings.h).
#include <string>
#include <vector>

struct TServerOptions {
  int Port = 8080;
  int CorbaPort = -1;     // -1: no CORBA side
  int CorbaSslPort = -1;  // -1: no CORBA objects over TLS
  std::string Listen = "127.0.0.1";
  std::string Database = "appserver.db";
  std::string DataDir = ".";
  std::string LogFile;  // empty: <data-dir>/appserver.log; "-": standard error only
  int LogMaxBytes = 10 << 20;  // the log is rotated (3 old files kept) when it grows past this
  bool Quiet = false;          // no request lines on standard error
  std::string TlsCert;
  std::string TlsKey;
  int Threads = 16;                 // workers answering requests
  int RequestTimeoutSeconds = 30;   // to receive one request's head and body, from its first byte
  int KeepAliveSeconds = 5;         // an idle kept-alive connection is closed after this
  int MaxConnections = 1000;
  int MaxRequestBytes = 256 << 20;  // a request body, as sent
  int MaxInflatedBytes = 64 << 20;  // a "gzipv2" request body, un-gzipped
  int MaxJobs = 16;                 // jobs running at once
  int JobsPerSession = 4;           // of them, started from one session
  int AnonymousJobs = 4;            // of them, started by the anonymous user (or with no session)
  int JobExpirySeconds = 600;
  int MaxKeptJobs = 1000;
  int FetchDelayMs = 0;             // each data fetch waits this long (a slow network, for demos)
  // The published client release; empty: <data-dir>/release, created when missing.
  std::string ReleaseDir;
  // The update settings (UpdateSettings.h); empty: <data-dir>/update-settings.ini when it exists.
  std::string UpdateSettingsFile;
};

// Raises std::invalid_argument with a readable text for a bad command line.
TServerOptions ParseServerOptions(const std::vector<std::string>& AArgs);
