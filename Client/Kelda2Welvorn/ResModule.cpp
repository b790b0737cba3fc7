/*
 * Loads the client's pictures from one folder into a name map whose keys compare through TextLess,
 * and serves them by name. ResModule holds the shared instance pointer.
 */
#include "ResModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

void TResModule::ReloadImages(const std::string& AFolder) {
  const QString folder = AFolder.empty() ? QCoreApplication::applicationDirPath() + "/images"
                                         : QString::fromStdString(AFolder);
  // The map is filled locally and moved in at the end. A missing or empty folder leaves an empty
  // set, and the old pictures are dropped.
  std::map<std::string, QPixmap, TextLess> images;
  const QFileInfoList files =
      QDir(folder).entryInfoList({"*.png", "*.bmp", "*.ico"}, QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase);
  for (const QFileInfo& file : files) {
    QPixmap picture;
    // The key is the name without its last extension: "a.b.png" gives "a.b". Files sharing a key
    // overwrite in name order, so with a.bmp and a.png, a.png is kept.
    if (picture.load(file.absoluteFilePath())) images[file.completeBaseName().toStdString()] = picture;
  }
  FImages = std::move(images);
  FFolder = folder.toStdString();
}

QPixmap TResModule::Image(const std::string& AName) const {
  auto it = FImages.find(AName);
  return it == FImages.end() ? QPixmap() : it->second;
}

TResModule*& ResModule() {
  static TResModule* module = nullptr;
  return module;
}
