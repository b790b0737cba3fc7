/*
 * Turns the command-line arguments into TServerOptions, starting from the defaults and overriding
 * one field per recognised option. Every option but --quiet takes the next argument as its value,
 * and numbers are range-checked. After the loop the TLS options are checked against each other and
 * the log file defaults into the data directory. Any problem raises std::invalid_argument with a
 * message naming the option.
 */
#include "ServerOptions.h"

#include <climits>
#include <stdexcept>

namespace {

// AText as a whole number in AMin..AMax; std::invalid_argument "bad <AWhat>: <AText>" otherwise.
int ParseNumber(const std::string& AText, int AMin, int AMax, const std::string& AWhat) {
  size_t used = 0;
  // Starting below AMin makes a failed stoll fail the range test too: for an empty text used and
  // size are both 0, and only this value gets it refused.
  long long value = AMin - 1ll;
  try {
    // Values too large for long long throw out_of_range, which is caught here as well and then
    // fails as above.
    value = std::stoll(AText, &used);
  } catch (const std::exception&) {
  }
  if (used != AText.size() || value < AMin || value > AMax) throw std::invalid_argument("bad " + AWhat + ": " + AText);
  return static_cast<int>(value);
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
    // An option at the very end with no value is refused rather than read past the list; a
    // repeated option overrides the earlier one.
    if (i + 1 >= AArgs.size()) throw std::invalid_argument("missing value after " + name);
    const std::string& value = AArgs[++i];
    if (name == "--port") options.Port = ParseNumber(value, 0, 65535, "port");
    else if (name == "--corba-port") options.CorbaPort = ParseNumber(value, 0, 65535, "CORBA port");
    else if (name == "--corba-ssl-port") options.CorbaSslPort = ParseNumber(value, 0, 65535, "CORBA TLS port");
    else if (name == "--listen") options.Listen = value;
    else if (name == "--db") options.Database = value;
    else if (name == "--data-dir") options.DataDir = value;
    else if (name == "--log") options.LogFile = value;
    else if (name == "--tls-cert") options.TlsCert = value;
    else if (name == "--tls-key") options.TlsKey = value;
    else if (name == "--log-max-bytes") options.LogMaxBytes = ParseNumber(value, 1024, INT_MAX, name);
    else if (name == "--threads") options.Threads = ParseNumber(value, 1, 1024, name);
    else if (name == "--request-timeout-seconds") options.RequestTimeoutSeconds = ParseNumber(value, 1, 3600, name);
    else if (name == "--keep-alive-seconds") options.KeepAliveSeconds = ParseNumber(value, 0, 3600, name);
    else if (name == "--max-connections") options.MaxConnections = ParseNumber(value, 1, 1000000, name);
    else if (name == "--max-request-bytes") options.MaxRequestBytes = ParseNumber(value, 1024, INT_MAX, name);
    else if (name == "--max-inflated-bytes") options.MaxInflatedBytes = ParseNumber(value, 1024, INT_MAX, name);
    else if (name == "--max-jobs") options.MaxJobs = ParseNumber(value, 1, 10000, name);
    else if (name == "--jobs-per-session") options.JobsPerSession = ParseNumber(value, 1, 10000, name);
    else if (name == "--anonymous-jobs") options.AnonymousJobs = ParseNumber(value, 0, 10000, name);
    else if (name == "--job-expiry-seconds") options.JobExpirySeconds = ParseNumber(value, 0, INT_MAX, name);
    else if (name == "--max-kept-jobs") options.MaxKeptJobs = ParseNumber(value, 1, INT_MAX, name);
    else if (name == "--fetch-delay-ms") options.FetchDelayMs = ParseNumber(value, 0, 60000, name);
    else if (name == "--release") options.ReleaseDir = value;
    else if (name == "--update-settings") options.UpdateSettingsFile = value;
    else throw std::invalid_argument("unknown option " + name);
  }
  // Either both TLS files are given or neither is.
  if (options.TlsCert.empty() != options.TlsKey.empty())
    throw std::invalid_argument("--tls-cert and --tls-key go together");
  // A CORBA TLS port needs the certificate; with the pair check above the key is then present too.
  if (options.CorbaSslPort >= 0 && options.TlsCert.empty())
    throw std::invalid_argument("--corba-ssl-port needs --tls-cert and --tls-key");
  // Only an empty name takes the default, so "-" stays and means standard error only.
  if (options.LogFile.empty()) options.LogFile = options.DataDir + "/appserver.log";
  return options;
}
