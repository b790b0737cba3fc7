// The text of a server answer over arbitrary bytes: the byte-order mark reader
// of the HTTP bodies and the payload text reader (un-gzipped, UTF-8 checked).
// Each gives text or raises its own error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "CompressionUtils.h"
#include "HTTPClient.h"
#include "KsText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  try {
    (void)ReadStreamText(bytes);
  } catch (const EConvertError&) {
  }
  try {
    const std::string text = DecodePayloadText(bytes);
    if (!IsValidUtf8(text)) std::abort();
  } catch (const EPayloadError&) {
  }
  return 0;
}
