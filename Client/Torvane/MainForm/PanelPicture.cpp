#include "PanelPicture.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QPainter>

#include "NError.h"
#include "WmfPicture.h"

namespace {

bool WithinLimits(const QSize& ASize) {
  return ASize.width() > 0 && ASize.height() > 0 && ASize.width() <= kMaxPanelPictureSide &&
         ASize.height() <= kMaxPanelPictureSide;
}

// Only the named format: a picture in another format Qt happens to know
// (PNG, JPEG ...) must not pass as a bitmap or an icon.
QImage ReadAs(const QByteArray& ABytes, const char* AFormat) {
  QBuffer buffer;
  buffer.setData(ABytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, AFormat);
  reader.setAutoDetectImageFormat(false);
  if (!reader.canRead()) return {};
  // The declared size is checked before the pixels are decoded.
  if (reader.size().isValid() && !WithinLimits(reader.size())) return {};
  QImage picture = reader.read();
  return WithinLimits(picture.size()) ? picture : QImage();
}

}  // namespace

QImage ReadPanelPicture(const std::string& ABytes) {
  if (ABytes.empty() || ABytes.size() > kMaxPanelPictureBytes) throw ENError(SInvalidPictureFormat, -1);
  const QByteArray bytes = QByteArray::fromRawData(ABytes.data(), static_cast<qsizetype>(ABytes.size()));
  for (const char* format : {"BMP", "ICO", "CUR"})
    if (QImage picture = ReadAs(bytes, format); !picture.isNull()) return picture;
  if (QImage picture = RenderWmf(ABytes, kMaxPanelPictureSide); !picture.isNull()) return picture;
  throw ENError(SInvalidPictureFormat, -1);
}

QPixmap PanelImage(const QImage& APicture) {
  QImage own(APicture.size(), QImage::Format_RGB32);
  own.fill(Qt::white);
  {
    QPainter painter(&own);
    painter.drawImage(0, 0, APicture);
  }
  const QRgb transparent = own.pixel(0, own.height() - 1);
  // Nearest-neighbour stretching keeps the colours exact, so the
  // transparent colour still matches after scaling.
  QImage scaled = own.scaled(kPanelImageSize, kPanelImageSize, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                      .convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < scaled.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(scaled.scanLine(y));
    for (int x = 0; x < scaled.width(); ++x)
      if ((line[x] & 0xFFFFFF) == (transparent & 0xFFFFFF)) line[x] = 0;
  }
  return QPixmap::fromImage(scaled);
}
