/*
 * Lays the text out in a throwaway QTextDocument with the given font, margin and wrap width, and
 * returns its ideal width and height rounded up to whole pixels.
 */
#include "QtTextMeasure.h"

#include <QTextDocument>
#include <cmath>

QSize MeasurePlainText(const QString& text, const QFont& font, int wrapWidth,
                       qreal documentMargin) {
  QTextDocument document;
  document.setDefaultFont(font);
  document.setDocumentMargin(documentMargin);
  document.setPlainText(text);
  // A text width of -1 turns wrapping off.
  document.setTextWidth(wrapWidth < 0 ? -1 : wrapWidth);
  int width = static_cast<int>(std::ceil(document.idealWidth()));
  int height = static_cast<int>(std::ceil(document.size().height()));
  return {width, height};
}
