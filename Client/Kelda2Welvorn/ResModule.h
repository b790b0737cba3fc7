#pragma once
// The resource module: the pictures the client's windows use, read from a
// folder ("images" below the program's folder by default) as name → picture.
#include <QPixmap>
#include <map>
#include <string>

#include "KsExceptions.h"
#include "KsText.h"

class KS_EXPORT TResModule final {
public:
  // Reads every *.png, *.bmp and *.ico of the folder (empty: the default one);
  // a file that is no picture is skipped. Replaces what was loaded.
  void ReloadImages(const std::string& AFolder);
  // The picture of that file name without extension (any case); a null picture when there is none.
  QPixmap Image(const std::string& AName) const;
  size_t Count() const { return FImages.size(); }
  const std::string& Folder() const { return FFolder; }

private:
  std::map<std::string, QPixmap, TextLess> FImages;
  std::string FFolder;
};

KS_EXPORT TResModule*& ResModule();
