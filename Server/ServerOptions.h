#pragma once
// Command line of the reference server:
//   appserver [--port N] [--db FILE] [--data-dir DIR] [--log FILE] [--quiet]
//             [--tls-cert FILE --tls-key FILE]
//             [--job-expiry-seconds N] [--max-kept-jobs N] [--corba-port N]
// Port 0 lets the system choose; the chosen port is printed as "PORT <n>".
// With --corba-port the CORBA objects are served as well, on a port of their
// own (0: a free one), printed as "CORBA <n>" on the line after.
// A finished job whose result is not fetched within the expiry is dropped.
#include <string>
#include <vector>

struct TServerOptions {
  int Port = 8080;
  int CorbaPort = -1;  // -1: no CORBA side
  std::string Database = "appserver.db";
  std::string DataDir = ".";
  std::string LogFile;  // empty: <data-dir>/appserver.log
  bool Quiet = false;   // no request lines on standard error
  std::string TlsCert;
  std::string TlsKey;
  int JobExpirySeconds = 600;
  int MaxKeptJobs = 1000;
};

// Raises std::invalid_argument with a readable text for a bad command line.
TServerOptions ParseServerOptions(const std::vector<std::string>& AArgs);
