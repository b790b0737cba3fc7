#pragma once
// Measures plain text the way a text memo lays it out, so that a window sized
// from the measurement shows the text without unexpected wrapping.
#include <QFont>
#include <QSize>
#include <QString>

// The size of text in font: without wrapping when wrapWidth < 0 (one line per
// line break), else wrapped at wrapWidth. documentMargin is the memo's own.
QSize MeasurePlainText(const QString& text, const QFont& font, int wrapWidth,
                       qreal documentMargin = 0);
