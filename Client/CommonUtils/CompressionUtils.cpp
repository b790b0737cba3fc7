/*
 * Wraps zlib to write and read gzip streams, and the marker-prefixed payload form built on them.
 * RAII structs own each z_stream, so it is ended on every path, exceptions included. Compression
 * sizes one buffer with deflateBound and finishes in a single deflate call. Decompression grows
 * its output in chunks and stops at the caller's limit.
 */
#include "CompressionUtils.h"

#include <zlib.h>

#include <algorithm>

#include "KsText.h"
#include "NStringUtils.h"

namespace {

// zlib's gzip wrapper (window bits + 16) writes modification time 0 and no name.
constexpr int GZIP_WINDOW_BITS = 15 + 16;
// Decompression grows its output by at most this many bytes per inflate call.
constexpr size_t CHUNK = 64 * 1024;

struct DeflateStream {
  z_stream z{};
  explicit DeflateStream(TGzipMethod AMethod) {
    const int strategy = AMethod == TGzipMethod::BytesOnly ? Z_HUFFMAN_ONLY : Z_DEFAULT_STRATEGY;
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, GZIP_WINDOW_BITS, 8, strategy) != Z_OK)
      throw EPayloadError("gzip: compressor initialisation failed");
  }
  ~DeflateStream() { deflateEnd(&z); }
};

struct InflateStream {
  z_stream z{};
  InflateStream() {
    if (inflateInit2(&z, GZIP_WINDOW_BITS) != Z_OK)
      throw EPayloadError("gzip: decompressor initialisation failed");
  }
  ~InflateStream() { inflateEnd(&z); }
};

bool HasMarker(std::string_view AData) { return AData.substr(0, GZIPV2_MARKER.size()) == GZIPV2_MARKER; }

}  // namespace

namespace {

// APrefix followed by the gzip stream of AData, built in one buffer.
std::string PrefixedGzip(std::string_view APrefix, std::string_view AData,
                         TGzipMethod AMethod = TGzipMethod::Repeats) {
  DeflateStream s(AMethod);
  std::string out;
  // deflateBound gives the worst case for this stream's settings, so a single Z_FINISH call fits;
  // the 32 extra bytes are headroom beyond it.
  out.resize(APrefix.size() + deflateBound(&s.z, AData.size()) + 32);
  APrefix.copy(out.data(), APrefix.size());
  s.z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(AData.data()));
  s.z.avail_in = static_cast<uInt>(AData.size());
  s.z.next_out = reinterpret_cast<Bytef*>(out.data() + APrefix.size());
  s.z.avail_out = static_cast<uInt>(out.size() - APrefix.size());
  if (deflate(&s.z, Z_FINISH) != Z_STREAM_END) throw EPayloadError("gzip: compression failed");
  // total_out counts only what deflate wrote, so the buffer is cut back to the prefix plus the
  // stream.
  out.resize(APrefix.size() + s.z.total_out);
  return out;
}

}  // namespace

std::string GzipCompress(std::string_view AData) { return PrefixedGzip({}, AData); }

std::string GzipDecompress(std::string_view AStream, size_t AMaxSize) {
  InflateStream s;
  s.z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(AStream.data()));
  s.z.avail_in = static_cast<uInt>(AStream.size());
  std::string out;
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    size_t used = out.size();
    // One byte past the limit tells a stream that ends exactly there from one that goes on.
    size_t left = AMaxSize - std::min(AMaxSize, used);
    // For example, with AMaxSize 100 and 100 bytes already out: left is 0 and room is 1. A stream
    // that has ended writes nothing into that byte; any further byte makes the size 101 and raises
    // EPayloadTooLarge.
    size_t room = left >= CHUNK ? CHUNK : left + 1;
    out.resize(used + room);
    s.z.next_out = reinterpret_cast<Bytef*>(out.data() + used);
    s.z.avail_out = static_cast<uInt>(room);
    rc = inflate(&s.z, Z_NO_FLUSH);
    // The unused tail is cut after each call, so out holds only inflated bytes.
    out.resize(used + room - s.z.avail_out);
    if (out.size() > AMaxSize)
      throw EPayloadTooLarge("Сжатые данные превышают допустимый размер " + std::to_string(AMaxSize) + " байт");
    // Z_BUF_ERROR with input still left only means the output was full, and the loop goes on; with
    // no input left, the stream ended early.
    if (rc == Z_BUF_ERROR && s.z.avail_in == 0)
      throw EPayloadError("Сжатые данные повреждены: поток gzip оборван");
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
      throw EPayloadError(std::string("Сжатые данные повреждены: ") + (s.z.msg ? s.z.msg : "gzip"));
  }
  return out;
}

std::string CompressedPayload(std::string_view AData) {
  // Payloads up to the threshold pass unchanged: 8192 bytes stay as they are, while 8193 bytes
  // gain the marker and a gzip stream.
  return AData.size() <= GZIPV2_THRESHOLD ? std::string(AData) : PrefixedGzip(GZIPV2_MARKER, AData);
}

std::string CompressedPayload(std::string_view AData, TGzipMethod AMethod) {
  return AData.size() <= GZIPV2_THRESHOLD ? std::string(AData) : PrefixedGzip(GZIPV2_MARKER, AData, AMethod);
}

void CompressPayload(std::string& AData) {
  if (AData.size() > GZIPV2_THRESHOLD) AData = CompressedPayload(AData);
}

std::string DecompressPayload(std::string_view AStream, size_t AMaxSize) {
  if (!HasMarker(AStream)) return std::string(AStream);
  // Answers may end in blanks, line ends and zero bytes (all below 33).
  return TrimRight(GzipDecompress(AStream.substr(GZIPV2_MARKER.size()), AMaxSize));
}

std::string DecodePayloadText(std::string_view ABuffer, size_t AMaxSize) {
  std::string text = DecompressPayload(ABuffer, AMaxSize);
  if (!IsValidUtf8(text)) throw EPayloadError("Ответ сервера не в кодировке UTF-8");
  return text;
}
