// The reference server's request envelope over arbitrary bytes: the form body
// (items, percent-decoding, the session id) and the binary form (session id
// header, "gzipv2" payload under a small inflation limit). A request that is
// not an envelope raises TEnvelopeError; anything else escaping is a fault.
// Input: first byte even = a form body; odd = a binary body, whose session id
// header is the text up to the first newline.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Envelope.h"

namespace {

constexpr size_t MAX_INFLATED = 1 << 20;

void ReadBinary(const std::string& AInput) {
  size_t line = AInput.find('\n');
  std::string session = AInput.substr(0, line);
  std::string body = line == std::string::npos ? std::string() : AInput.substr(line + 1);
  TEnvelope envelope = ReadBinaryEnvelope("job_process", session, std::move(body), MAX_INFLATED);
  if (envelope.Payload.size() > MAX_INFLATED) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  try {
    if (data[0] % 2 == 0) {
      TEnvelope envelope = ReadFormEnvelope(input);
      (void)envelope.Param("task");
    } else {
      ReadBinary(input);
    }
  } catch (const TEnvelopeError&) {
  }
  return 0;
}
