#pragma once
// Command line of the reference server:
//   appserver [--port N] [--db FILE] [--data-dir DIR] [--log FILE] [--quiet]
//             [--tls-cert FILE --tls-key FILE]
// Port 0 lets the system choose; the chosen port is printed as "PORT <n>".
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
};

// Raises std::invalid_argument with a readable text for a bad command line.
TServerOptions ParseServerOptions(const std::vector<std::string>& AArgs);
