// TextToArray over arbitrary texts and announced sizes: it must read or raise
// its own errors, never crash or allocate without bound.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "NServerCalls.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 9) return 0;
  int32_t size1 = 0, size2 = 0;
  std::memcpy(&size1, data, 4);
  std::memcpy(&size2, data + 4, 4);
  const bool oneDimensional = data[8] & 1;
  const std::string text(reinterpret_cast<const char*>(data + 9), size - 9);
  try {
    TVariant result = TextToArray(text, size1, size2, oneDimensional);
    (void)ArrayToText(oneDimensional ? result : TVariant());
  } catch (const Exception&) {
  }
  return 0;
}
