#pragma once
// Shared set-up of the looks suites: an isolated registry and data folder,
// a folder for theme files, the exceptions the application handler receives,
// and the built-in style active at the start of each case.
#include <gtest/gtest.h>

#include <QColor>
#include <string>
#include <vector>

#include "TempDir.h"

struct TThemeFields {
  std::string Name;
  std::string Window = "#404040";
  std::string EditBackground = "#101010";
  std::string EditDisabledBackground = "#202020";
  std::string EditText = "#e0e0e0";
  std::string EditDisabledText = "#808080";
};

// The text of a valid theme file.
std::string ThemeText(const TThemeFields& AFields);

class LooksTest : public ::testing::Test {
protected:
  LooksTest();
  ~LooksTest() override;

  // Writes a theme file into the themes folder and returns its full path.
  std::string WriteTheme(const std::string& AFileName, const TThemeFields& AFields) const;
  std::string WriteRaw(const std::string& AFileName, const std::string& AText) const;
  std::string ThemesFolder() const { return FThemes.Str(); }
  static QColor AppWindowColor();

  kstest::IsolatedEnvironment FEnv;
  kstest::TempDir FThemes;
  std::vector<std::string> FShown;  // messages that reached the application's handler
  std::vector<std::string> FShownClasses;
};
