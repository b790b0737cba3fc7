#include "WrapCaption.h"

namespace {

bool IsLineBreak(QChar c) { return c == u'\r' || c == u'\n'; }

// Walks the text once; Line* mark the current line, Space* the last run of
// spaces inside it (the place to break at).
class TCaptionWrapper {
public:
  TCaptionWrapper(const QString& AText, int ALimit, const TTextWidthFunc& AMeasure)
      : FText(AText), FLimit(ALimit), FMeasure(AMeasure) {}

  QStringList Run() {
    qsizetype i = 0;
    while (i < FText.size()) i = Step(i);
    FLines << FText.mid(FLineStart);
    return FLines;
  }

private:
  // Handles the character at AIndex; returns the next index to look at.
  qsizetype Step(qsizetype AIndex) {
    const QChar c = FText[AIndex];
    if (IsLineBreak(c)) return SkipLineBreaks(AIndex);
    if (c == u' ') return SkipSpaces(AIndex);
    if (!TooWideBefore(AIndex)) return AIndex + 1;
    BreakBefore(AIndex);
    // The new line may already be too wide when it starts after a space run.
    return FLineStart == AIndex ? AIndex + 1 : AIndex;
  }

  qsizetype SkipLineBreaks(qsizetype AIndex) {
    FLines << FText.mid(FLineStart, AIndex - FLineStart);
    while (AIndex < FText.size() && IsLineBreak(FText[AIndex])) ++AIndex;
    StartLine(AIndex);
    return AIndex;
  }

  qsizetype SkipSpaces(qsizetype AIndex) {
    const qsizetype start = AIndex;
    while (AIndex < FText.size() && FText[AIndex] == u' ') ++AIndex;
    if (start > FLineStart) {
      FSpaceStart = start;
      FSpaceEnd = AIndex;
    }
    return AIndex;
  }

  bool TooWideBefore(qsizetype AIndex) const {
    // A line keeps at least one character, and a surrogate pair stays whole.
    if (AIndex <= FLineStart || FText[AIndex].isLowSurrogate()) return false;
    return FMeasure(FText.mid(FLineStart, AIndex - FLineStart)) >= FLimit;
  }

  void BreakBefore(qsizetype AIndex) {
    if (FSpaceEnd > 0) {
      FLines << FText.mid(FLineStart, FSpaceStart - FLineStart);
      StartLine(FSpaceEnd);
    } else {
      FLines << FText.mid(FLineStart, AIndex - FLineStart);
      StartLine(AIndex);
    }
  }

  void StartLine(qsizetype AIndex) {
    FLineStart = AIndex;
    FSpaceStart = FSpaceEnd = 0;
  }

  const QString& FText;
  const int FLimit;
  const TTextWidthFunc& FMeasure;
  QStringList FLines;
  qsizetype FLineStart = 0;
  qsizetype FSpaceStart = 0;
  qsizetype FSpaceEnd = 0;
};

}  // namespace

QStringList WrapCaption(const QString& AText, int AWidth, const TTextWidthFunc& AMeasure) {
  return TCaptionWrapper(AText, AWidth - AMeasure(QStringLiteral("X")), AMeasure).Run();
}
