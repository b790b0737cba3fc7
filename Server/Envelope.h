#pragma once
// The request envelope: a form body ("method=...&sessionid=...&name=value...")
// or a binary body with the method and session in the headers "method" and
// "sessionid" (its payload possibly in the "gzipv2" form).
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

namespace httplib {
struct Request;
}

// A request that is not an envelope; answered with HTTP 400.
class TEnvelopeError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

struct TEnvelope {
  std::string Method;
  int64_t SessionID = 0;
  std::map<std::string, std::string> Params;
  std::string Payload;  // the binary body, un-gzipped
  bool Binary = false;
  bool Compressed = false;
  size_t WireBytes = 0;

  // A form parameter, "" when absent.
  std::string Param(const std::string& AName) const;
};

// ABody: the request body (read by the caller, so that no form size limit of
// the listener applies), taken over so that it is not copied. A "gzipv2" body
// may inflate to AMaxInflated bytes at most. TEnvelopeError when it is not an envelope.
TEnvelope ReadEnvelope(const httplib::Request& ARequest, std::string ABody, size_t AMaxInflated);
// The two forms, without the listener's request.
TEnvelope ReadFormEnvelope(std::string ABody);
TEnvelope ReadBinaryEnvelope(const std::string& AMethod, const std::string& ASessionID, std::string ABody,
                             size_t AMaxInflated);
// Percent-decoding of one form item ("+" is a blank); TEnvelopeError on a bad escape.
std::string FormDecode(std::string_view AText);
