#pragma once
// Word wrapping of a task name to the width of the label that shows it, with
// the width of a text measured by the caller (the label's font).
#include <QString>
#include <QStringList>
#include <functional>

#include "KsExceptions.h"

using TTextWidthFunc = std::function<int(const QString& AText)>;

// Splits AText into lines no wider than AWidth minus the width of "X": line
// breaks end a line (several in a row count as one), a line is broken before
// its last run of spaces or, inside a long word, before the character that
// would not fit. Every character except the spaces at a break is kept; a
// line holds at least one character, however narrow the width.
KS_EXPORT QStringList WrapCaption(const QString& AText, int AWidth, const TTextWidthFunc& AMeasure);
