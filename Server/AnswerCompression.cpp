#include "AnswerCompression.h"

#include <string_view>

#include "CompressionUtils.h"

namespace {

// A sample this long tells texts with repeats (XML of records) from those
// without (Base64 of packed bytes) for a fraction of the whole work.
constexpr size_t SAMPLE_BYTES = 4096;
// Base64 of bytes without repeats shrinks to about 3/4 whatever the method.
constexpr double FEW_REPEATS_RATIO = 0.7;

TGzipMethod MethodFor(std::string_view AText) {
  const std::string_view sample = AText.substr(0, SAMPLE_BYTES);
  const double ratio = static_cast<double>(GzipCompress(sample).size()) / static_cast<double>(sample.size());
  return ratio > FEW_REPEATS_RATIO ? TGzipMethod::BytesOnly : TGzipMethod::Repeats;
}

}  // namespace

void CompressAnswer(std::string& AText) {
  if (AText.size() <= GZIPV2_THRESHOLD) return;
  AText = CompressedPayload(AText, MethodFor(AText));
}
