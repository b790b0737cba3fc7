#pragma once
// Command line of the reference server:
//   appserver [--port N] [--db FILE] [--data-dir DIR] [--log FILE] [--quiet]
//             [--tls-cert FILE --tls-key FILE]
//             [--job-expiry-seconds N] [--max-kept-jobs N]
// Port 0 lets the system choose; the chosen port is printed as "PORT <n>".
// A finished job whose result is not fetched within the expiry is dropped.
// --release DIR names the client release folder the server publishes and
// --update-settings FILE the update settings it sends (UpdateSettings.h).
#include <string>
#include <vector>

struct TServerOptions {
  int Port = 8080;
  std::string Database = "appserver.db";
  std::string DataDir = ".";
  std::string LogFile;  // empty: <data-dir>/appserver.log
  bool Quiet = false;   // no request lines on standard error
  std::string TlsCert;
  std::string TlsKey;
  int JobExpirySeconds = 600;
  int MaxKeptJobs = 1000;
  // The published client release; empty: <data-dir>/release, created when missing.
  std::string ReleaseDir;
  // The update settings (UpdateSettings.h); empty: <data-dir>/update-settings.ini when it exists.
  std::string UpdateSettingsFile;
};

// Raises std::invalid_argument with a readable text for a bad command line.
TServerOptions ParseServerOptions(const std::vector<std::string>& AArgs);
