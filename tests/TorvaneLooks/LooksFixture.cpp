/*
 * Implements the fixture shared by the looks suites. ThemeText builds a valid theme file from
 * TThemeFields, and WriteTheme and WriteRaw store files in the temporary themes folder. The
 * constructor installs an application exception handler that records each message and class name,
 * then activates the built-in style. The destructor restores the built-in style and removes the
 * handler.
 */
#include "LooksFixture.h"

#include <QApplication>
#include <QPalette>

#include "AppExceptionHandler.h"
#include "StyleEngine.h"
#include "VisualStyle.h"

// The text starts with the "KSVSF 1" signature, names Fusion as the base style, and fills the
// [Style], [Palette] and [Edit] sections from the fields.
std::string ThemeText(const TThemeFields& AFields) {
  return "KSVSF 1\n[Style]\nName=" + AFields.Name + "\nBase=Fusion\n[Palette]\nWindow=" + AFields.Window +
         "\n[Edit]\nBackground=" + AFields.EditBackground + "\nDisabledBackground=" + AFields.EditDisabledBackground +
         "\nText=" + AFields.EditText + "\nDisabledText=" + AFields.EditDisabledText +
         // A sheet that leaves edit fields alone: they are painted from their palette under it too.
         "\n[StyleSheet]\nQToolTip { border: 1px solid #000000; }\n";
}

LooksTest::LooksTest() {
  // The handler captures this, so it must be removed in the destructor before the fixture goes
  // away.
  SetApplicationExceptionHandler([this](const Exception& E) {
    FShown.push_back(E.Message());
    FShownClasses.push_back(E.ClassName());
  });
  StyleEngine().TrySetStyle(SBuiltInStyleName);
}

LooksTest::~LooksTest() {
  StyleEngine().TrySetStyle(SBuiltInStyleName);
  SetApplicationExceptionHandler(nullptr);
}

std::string LooksTest::WriteTheme(const std::string& AFileName, const TThemeFields& AFields) const {
  return WriteRaw(AFileName, ThemeText(AFields));
}

std::string LooksTest::WriteRaw(const std::string& AFileName, const std::string& AText) const {
  return FThemes.WriteFile(AFileName, AText).string();
}

// Reads the application-wide palette, not a widget's: the Window role in the Active group.
QColor LooksTest::AppWindowColor() { return QApplication::palette().color(QPalette::Active, QPalette::Window); }
