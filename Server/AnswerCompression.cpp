#include "AnswerCompression.h"

#include <string_view>

#include "CompressionUtils.h"

namespace {

// A sample this long tells texts with repeats (XML of records) from those
// without (Base64 of packed bytes) for a fraction of the whole work.
constexpr size_t SAMPLE_BYTES = 4096;
// Base64 of bytes without repeats shrinks to about 3/4 whatever the method.
constexpr double FEW_REPEATS_RATIO = 0.7;
// Packed bytes (archives, images, compressed sections) shrink by a few percent at most.
constexpr double PACKED_RATIO = 0.9;

double SampleRatio(std::string_view AText) {
  const std::string_view sample = AText.substr(0, SAMPLE_BYTES);
  if (sample.empty()) return 1.0;
  return static_cast<double>(GzipCompress(sample).size()) / static_cast<double>(sample.size());
}

TGzipMethod MethodFor(std::string_view AText) {
  return SampleRatio(AText) > FEW_REPEATS_RATIO ? TGzipMethod::BytesOnly : TGzipMethod::Repeats;
}

}  // namespace

void CompressAnswer(std::string& AText) {
  if (AText.size() <= GZIPV2_THRESHOLD) return;
  AText = CompressedPayload(AText, MethodFor(AText));
}

bool WorthCompressing(std::string_view ABytes) { return SampleRatio(ABytes) < PACKED_RATIO; }
