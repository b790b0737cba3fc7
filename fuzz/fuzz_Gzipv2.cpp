// The "gzipv2" payload form over arbitrary bytes: reading must give the bytes
// or raise EPayloadError, and what is compressed must read back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "CompressionUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  try {
    (void)DecompressPayload(bytes);
  } catch (const EPayloadError&) {
  }
  try {
    (void)GzipDecompress(bytes);
  } catch (const EPayloadError&) {
  }
  // What is compressed reads back unchanged; the payload reader only drops
  // trailing control bytes and blanks.
  const std::string stream = GzipCompress(bytes);
  if (GzipDecompress(stream) != bytes) std::abort();
  std::string expected = bytes;
  while (!expected.empty() && static_cast<unsigned char>(expected.back()) < 33) expected.pop_back();
  if (DecompressPayload(std::string(GZIPV2_MARKER) + stream) != expected) std::abort();
  return 0;
}
