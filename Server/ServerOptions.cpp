#include "ServerOptions.h"

#include <stdexcept>

namespace {

int ParsePort(const std::string& AText) {
  size_t used = 0;
  int port = -1;
  try {
    port = std::stoi(AText, &used);
  } catch (const std::exception&) {
  }
  if (used != AText.size() || port < 0 || port > 65535) throw std::invalid_argument("bad port: " + AText);
  return port;
}

}  // namespace

TServerOptions ParseServerOptions(const std::vector<std::string>& AArgs) {
  TServerOptions options;
  for (size_t i = 0; i < AArgs.size(); ++i) {
    const std::string& name = AArgs[i];
    if (name == "--quiet") {
      options.Quiet = true;
      continue;
    }
    if (i + 1 >= AArgs.size()) throw std::invalid_argument("missing value after " + name);
    const std::string& value = AArgs[++i];
    if (name == "--port") options.Port = ParsePort(value);
    else if (name == "--db") options.Database = value;
    else if (name == "--data-dir") options.DataDir = value;
    else if (name == "--log") options.LogFile = value;
    else if (name == "--tls-cert") options.TlsCert = value;
    else if (name == "--tls-key") options.TlsKey = value;
    else throw std::invalid_argument("unknown option " + name);
  }
  if (options.TlsCert.empty() != options.TlsKey.empty())
    throw std::invalid_argument("--tls-cert and --tls-key go together");
  if (options.LogFile.empty()) options.LogFile = options.DataDir + "/appserver.log";
  return options;
}
