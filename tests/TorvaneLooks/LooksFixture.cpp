#include "LooksFixture.h"

#include <QApplication>
#include <QPalette>

#include "AppExceptionHandler.h"
#include "StyleEngine.h"
#include "VisualStyle.h"

std::string ThemeText(const TThemeSpec& ASpec) {
  return "KSVSF 1\n[Style]\nName=" + ASpec.Name + "\nBase=Fusion\n[Palette]\nWindow=" + ASpec.Window +
         "\n[Edit]\nBackground=" + ASpec.EditBackground + "\nDisabledBackground=" + ASpec.EditDisabledBackground +
         "\nText=" + ASpec.EditText + "\nDisabledText=" + ASpec.EditDisabledText + "\n[StyleSheet]\n";
}

LooksTest::LooksTest() {
  SetApplicationExceptionHandler([this](const Exception& E) { FShown.push_back(E.Message()); });
  StyleEngine().TrySetStyle(SBuiltInStyleName);
}

LooksTest::~LooksTest() {
  StyleEngine().TrySetStyle(SBuiltInStyleName);
  SetApplicationExceptionHandler(nullptr);
}

std::string LooksTest::WriteTheme(const std::string& AFileName, const TThemeSpec& ASpec) const {
  return WriteRaw(AFileName, ThemeText(ASpec));
}

std::string LooksTest::WriteRaw(const std::string& AFileName, const std::string& AText) const {
  return FThemes.WriteFile(AFileName, AText).string();
}

QColor LooksTest::AppWindowColor() { return QApplication::palette().color(QPalette::Active, QPalette::Window); }
