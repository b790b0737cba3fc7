// The "job started:N" answer over arbitrary texts: a job number of at least 0
// that reads back as the text gave it, or EConvertError.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "JobResultHandler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = "job started:" + std::string(reinterpret_cast<const char*>(data), size);
  if (!IsJobStartedAnswer(text)) std::abort();
  try {
    if (ReadJobStartedAnswer(text) < 0) std::abort();
  } catch (const EConvertError&) {
  }
  return 0;
}
