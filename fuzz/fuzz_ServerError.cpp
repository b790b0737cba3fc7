// ENError.CreateFromServerResult over arbitrary texts: it reads a server error
// document or falls back to the plain-text form, and never fails.
#include <cstddef>
#include <cstdint>
#include <string>

#include "NError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  ENError error = ENError::CreateFromServerResult(text);
  (void)error.Msg();
  (void)error.IgnoreParams().size();
  return 0;
}
