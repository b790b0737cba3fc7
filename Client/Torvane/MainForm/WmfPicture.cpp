/*
 * Recognises a Windows metafile by its header and draws it through libwmf's GD back end.
 * LooksLikeWmf checks the header bytes alone. RenderWmf repeats that check and opens a TWmfSession
 * over the bytes. It then scans the picture's bounds and measures its size at 96 dots per inch,
 * refusing it before drawing when a side is 0 or over the limit. The GD device writes PNG bytes
 * through AppendToBuffer into a string, which Qt decodes; a decoded size that differs from the
 * measured one also gives a null image.
 */
#include "WmfPicture.h"

#include <libwmf/api.h>
#include <libwmf/gd.h>

#include <cstdint>
#include <cstring>

namespace {

constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr unsigned kDotsPerInch = 96;

// Reads a little-endian 16-bit word: bytes D7 CD at AOffset give 0xCDD7. Callers check the length
// first, since the byte at AOffset + 1 must exist.
uint16_t Word(const std::string& ABytes, size_t AOffset) {
  return static_cast<uint16_t>(static_cast<unsigned char>(ABytes[AOffset]) |
                               static_cast<unsigned char>(ABytes[AOffset + 1]) << 8);
}

bool PlainHeaderAt(const std::string& ABytes, size_t AOffset) {
  // The header needs 18 bytes from AOffset, and the three words read below lie within them.
  if (ABytes.size() < AOffset + 18) return false;
  const uint16_t kind = Word(ABytes, AOffset), words = Word(ABytes, AOffset + 2), version = Word(ABytes, AOffset + 4);
  return (kind == 1 || kind == 2) && words == 9 && (version == 0x0100 || version == 0x0300);
}

// One libwmf session over the bytes; destroyed with everything it allocated.
class TWmfSession {
public:
  explicit TWmfSession(const std::string& ABytes) {
    wmfAPI_Options options{};
    options.function = wmf_gd_function;
    const unsigned long flags = WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
    // On failure FApi is reset, so the destructor and Ready treat the session as never created.
    if (wmf_api_create(&FApi, flags, &options) != wmf_E_None) {
      FApi = nullptr;
      return;
    }
    // libwmf only reads the buffer; its signature lacks const.
    auto* data = reinterpret_cast<unsigned char*>(const_cast<char*>(ABytes.data()));
    FOpen = wmf_mem_open(FApi, data, static_cast<long>(ABytes.size())) == wmf_E_None;
  }
  ~TWmfSession() {
    if (!FApi) return;
    if (FOpen) wmf_mem_close(FApi);
    wmf_api_destroy(FApi);
  }
  // Copying would make two destructors close and destroy the same libwmf handle.
  TWmfSession(const TWmfSession&) = delete;
  TWmfSession& operator=(const TWmfSession&) = delete;

  bool Ready() const { return FApi && FOpen; }
  wmfAPI* Api() const { return FApi; }

private:
  wmfAPI* FApi = nullptr;
  bool FOpen = false;
};

int AppendToBuffer(void* AContext, char* ABuffer, int ALength) {
  static_cast<std::string*>(AContext)->append(ABuffer, static_cast<size_t>(ALength));
  return ALength;
}

}  // namespace

bool LooksLikeWmf(const std::string& ABytes) {
  // The key is compared as two words, the low half 0xCDD7 first and then 0x9AC6. With the key
  // present, the plain header must follow 22 bytes in; without it, the header must start at 0.
  if (ABytes.size() >= 22 + 18 && Word(ABytes, 0) == (kPlaceableKey & 0xFFFF) &&
      Word(ABytes, 2) == (kPlaceableKey >> 16))
    return PlainHeaderAt(ABytes, 22);
  return PlainHeaderAt(ABytes, 0);
}

QImage RenderWmf(const std::string& ABytes, int AMaxSide) {
  if (!LooksLikeWmf(ABytes)) return {};
  TWmfSession session(ABytes);
  if (!session.Ready()) return {};
  wmfD_Rect bbox{};
  if (wmf_scan(session.Api(), 0, &bbox) != wmf_E_None) return {};
  unsigned width = 0, height = 0;
  if (wmf_display_size(session.Api(), &width, &height, kDotsPerInch, kDotsPerInch) != wmf_E_None) return {};
  const auto limit = static_cast<unsigned>(AMaxSide);
  // This check comes before wmf_play, so an oversized picture costs no drawing: with AMaxSide
  // 1024, a 2000 by 10 metafile stops here.
  if (width == 0 || height == 0 || width > limit || height > limit) return {};

  // The GD back end draws without a display; it hands the picture over as
  // PNG through the sink, and frees its own image with the session.
  wmf_gd_t* device = WMF_GD_GetData(session.Api());
  std::string png;
  device->type = wmf_gd_png;
  device->flags |= WMF_GD_OUTPUT_MEMORY | WMF_GD_OWN_BUFFER;
  device->sink.context = &png;
  device->sink.function = AppendToBuffer;
  device->width = width;
  device->height = height;
  device->bbox = bbox;
  if (wmf_play(session.Api(), 0, &bbox) != wmf_E_None) return {};
  QImage picture = QImage::fromData(reinterpret_cast<const uchar*>(png.data()), static_cast<int>(png.size()), "PNG");
  if (picture.width() != static_cast<int>(width) || picture.height() != static_cast<int>(height)) return {};
  return picture;
}
