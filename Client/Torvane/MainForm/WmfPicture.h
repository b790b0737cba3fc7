#pragma once
// Windows metafiles (WMF) drawn through libwmf. Enhanced metafiles have no
// reader here and are not recognised.
#include <QImage>
#include <string>

// True when the bytes begin with a metafile header: the placeable header's
// key, or a plain header (memory or disk kind, nine words, version 1 or 3).
bool LooksLikeWmf(const std::string& ABytes);
// The metafile drawn on a transparent picture of its own size (96 dots per
// inch). A null image when libwmf cannot read it or its size is not within
// 1..AMaxSide pixels each way (checked before anything is drawn).
QImage RenderWmf(const std::string& ABytes, int AMaxSide);
