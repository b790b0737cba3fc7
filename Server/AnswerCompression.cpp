#include "AnswerCompression.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "CompressionUtils.h"

namespace {

// A sample this long tells texts with repeats (XML of records) from those
// without (Base64 of packed bytes) for a fraction of the whole work.
constexpr size_t SAMPLE_BYTES = 4096;
// Base64 of bytes without repeats shrinks to about 3/4 whatever the method.
constexpr double FEW_REPEATS_RATIO = 0.7;
// Packed bytes (archives, images, compressed sections) use nearly all 8 bits
// of every byte; code and text use well under 7.
constexpr double PACKED_BITS_PER_BYTE = 7.5;

TGzipMethod MethodFor(std::string_view AText) {
  const std::string_view sample = AText.substr(0, SAMPLE_BYTES);
  const double ratio = static_cast<double>(GzipCompress(sample).size()) / static_cast<double>(sample.size());
  return ratio > FEW_REPEATS_RATIO ? TGzipMethod::BytesOnly : TGzipMethod::Repeats;
}

// Bits per byte of the sample's byte frequencies: far cheaper than a trial
// compression, which for a file part costs about as much as its Base64 coding.
double SampleEntropy(std::string_view ABytes) {
  const std::string_view sample = ABytes.substr(0, SAMPLE_BYTES);
  std::array<uint32_t, 256> counts{};
  for (const char c : sample) ++counts[static_cast<unsigned char>(c)];
  double bits = 0;
  for (const uint32_t n : counts) {
    if (n == 0) continue;
    const double p = static_cast<double>(n) / static_cast<double>(sample.size());
    bits -= p * std::log2(p);
  }
  return bits;
}

}  // namespace

void CompressAnswer(std::string& AText) {
  if (AText.size() <= GZIPV2_THRESHOLD) return;
  AText = CompressedPayload(AText, MethodFor(AText));
}

bool WorthCompressing(std::string_view ABytes) { return SampleEntropy(ABytes) < PACKED_BITS_PER_BYTE; }
