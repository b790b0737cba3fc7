// The readers of the job status, metadata and data fetch answers over
// arbitrary texts. The first byte picks the reader; each reads or raises its
// own error, never crashes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "NError.h"
#include "NServerCalls.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  try {
    switch (data[0] % 3) {
      case 0:
        (void)ReadJobStatus(TVariant(text));
        break;
      case 1:
        (void)ReadMetadata(TVariant(text));
        break;
      default: {
        TNServerFetchAnswer answer = ReadFetchAnswer(text);
        // The blocks go on to the array reader with the counts the answer gave.
        (void)TextToArray(answer.Result, answer.FieldCount, answer.RowCount, false);
        (void)TextToArray(answer.Header, answer.HeaderCount, 0, true);
      }
    }
  } catch (const Exception&) {
  }
  return 0;
}
