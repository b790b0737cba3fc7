#pragma once
// The pictures of the shell's toolbar buttons: the server sends each as a
// bitmap, an icon or a metafile; the toolbar shows it stretched to its
// image size with one colour transparent.
#include <QImage>
#include <QPixmap>
#include <cstddef>
#include <string>

#include "KsExceptions.h"

inline constexpr int kPanelImageSize = 32;
// Larger pictures are refused as if their format were wrong: a toolbar
// picture has no use for them, and decoding one would cost memory for nothing.
inline constexpr int kMaxPanelPictureSide = 1024;
inline constexpr size_t kMaxPanelPictureBytes = size_t{1} << 20;

inline constexpr const char* SInvalidPictureFormat = "Неверный формат графического файла";

// Read as a bitmap (BMP), failing that as an icon (ICO, CUR), failing that
// as a metafile (WMF). Anything else, and a picture beyond the limits above,
// raises ENError SInvalidPictureFormat (code -1).
KS_EXPORT QImage ReadPanelPicture(const std::string& ABytes);
// The picture drawn on a white bitmap of its own size, stretched to the
// image size, with the colour of that bitmap's bottom-left pixel transparent.
KS_EXPORT QPixmap PanelImage(const QImage& APicture);
