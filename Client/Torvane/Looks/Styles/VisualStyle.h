#pragma once
// A visual style ("theme"): what a "*.vsf" file describes. The file is a
// small text format of our own, UTF-8:
//
//   KSVSF 1                  first line, the signature
//   [Style]
//   Name=Тёмная              the name the theme menu shows (required)
//   Base=Fusion              the Qt style it builds on (a QStyleFactory key)
//   [Palette]
//   Window=#2b2b2b           any QPalette role by name, optionally Role.Disabled
//   [Edit]
//   Background=#..           enabled edit field
//   DisabledBackground=#..   disabled (and read-only) edit field
//   Text=#..                 text of an edit field
//   DisabledText=#..
//   [StyleSheet]
//   ...                      everything up to the end is a Qt style sheet
//
// Lines starting with ";" or "#" outside the style sheet are comments.
#include <QColor>
#include <QPalette>
#include <QString>
#include <string>

#include "KsExceptions.h"

// The style engine's format error: the file is no valid style file.
KS_DECLARE_EXCEPTION(EStyleFormatError, Exception);

// The colours edit fields take under a style.
struct TEditColors {
  QColor Background;
  QColor DisabledBackground;
  QColor Text;
  QColor DisabledText;
};

struct TVisualStyle {
  std::string Name;
  QString BaseStyle;    // QStyleFactory key
  QPalette Palette;     // complete palette (roles the file leaves out come from the base style)
  QString StyleSheet;
  TEditColors EditColors;
  std::string FileName;  // empty for the built-in style
};

// Reads and checks a style file; raises EStyleFormatError naming the file and
// the fault when it is not a valid one (unreadable files included).
TVisualStyle ReadStyleFile(const std::string& AFileName);
// Parses the text of a style file (AFileName only names it in errors).
TVisualStyle ParseStyleText(const std::string& AText, const std::string& AFileName);

// The style that is always there: the Fusion look with its own palette.
inline constexpr const char* SBuiltInStyleName = "Стандартная";
TVisualStyle BuiltInStyle();
// Edit colours taken from a palette (for a file that gives none).
TEditColors EditColorsFromPalette(const QPalette& APalette);
