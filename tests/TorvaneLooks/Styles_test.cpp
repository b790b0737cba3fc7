// Theme files, their registration and the remembered style.
#include <gtest/gtest.h>

#include <QApplication>

#include "AppUIUtils.h"
#include "LooksFixture.h"
#include "NStringUtils.h"
#include "Registry.h"
#include "ScopeGuard.h"
#include "StyleEngine.h"
#include "Utils.h"
#include "VisualStyle.h"

namespace {

// Joins the registered names with commas so that one search can check whether a name was
// registered.
std::string RegisteredNames() {
  std::string names;
  for (const std::string& name : StyleEngine().StyleNames()) names += (names.empty() ? "" : ",") + name;
  return names;
}

}  // namespace

// The file mixes CRLF line ends, a comment line and spaces around '='. Window is given without a
// group and shows in both Active and Inactive. Text.Disabled sets only the Disabled group. Edit
// colours the file leaves out are taken from the palette.
TEST_F(LooksTest, StyleFileIsReadWithItsPaletteEditColoursAndStyleSheet) {
  const std::string file = WriteRaw("full.vsf",
                                    "\xEF\xBB\xBFKSVSF 1\r\n; comment\r\n[Style]\r\nName = Полная\r\nBase=Windows\r\n"
                                    "[Palette]\r\nWindow=#123456\r\nText.Disabled=#654321\r\n"
                                    "[Edit]\r\nDisabledBackground=#abcdef\r\n"
                                    "[StyleSheet]\r\nQLabel { color: red; }\r\n[NotASection]\r\n");
  const TVisualStyle style = ReadStyleFile(file);
  EXPECT_EQ(style.Name, "Полная");
  EXPECT_EQ(style.BaseStyle, "Windows");
  EXPECT_EQ(style.Palette.color(QPalette::Active, QPalette::Window), QColor("#123456"));
  EXPECT_EQ(style.Palette.color(QPalette::Inactive, QPalette::Window), QColor("#123456"));
  EXPECT_EQ(style.Palette.color(QPalette::Disabled, QPalette::Text), QColor("#654321"));
  EXPECT_EQ(style.EditColors.DisabledBackground, QColor("#abcdef"));
  // Colours the file leaves out come from its palette.
  EXPECT_EQ(style.EditColors.Background, style.Palette.color(QPalette::Active, QPalette::Base));
  EXPECT_EQ(style.EditColors.DisabledText, QColor("#654321"));
  // Everything after [StyleSheet] is the sheet, section-like lines included.
  EXPECT_EQ(style.StyleSheet, "QLabel { color: red; }\n[NotASection]\n");
  EXPECT_EQ(style.FileName, file);
}

// Every broken text raises EStyleFormatError when the second argument is true and passes silently
// when it is false. Neither call registers the style, and a missing file behaves the same way.
TEST_F(LooksTest, InvalidStyleFilesRaiseTheFormatErrorOnlyWhenAsked) {
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"empty file", ""},
      {"no signature", "[Style]\nName=X\n"},
      {"other signature", "KSVSF 2\n[Style]\nName=X\n"},
      {"no name", "KSVSF 1\n[Style]\nBase=Fusion\n"},
      {"empty name", "KSVSF 1\n[Style]\nName=\n"},
      {"unknown base style", "KSVSF 1\n[Style]\nName=X\nBase=NoSuchStyle\n"},
      {"bad colour", "KSVSF 1\n[Style]\nName=X\n[Palette]\nWindow=#12345z\n"},
      {"unknown palette role", "KSVSF 1\n[Style]\nName=X\n[Palette]\nWindowish=#123456\n"},
      {"unknown colour group", "KSVSF 1\n[Style]\nName=X\n[Palette]\nWindow.Sometimes=#123456\n"},
      {"bad edit colour", "KSVSF 1\n[Style]\nName=X\n[Edit]\nText=blue-ish\n"},
      {"unknown section", "KSVSF 1\n[Style]\nName=X\n[Colours]\nA=#000000\n"},
      {"line without a value", "KSVSF 1\n[Style]\nName=X\nBase\n"},
      {"value before any section", "KSVSF 1\nName=X\n"},
      {"binary bytes", std::string("KSVSF 1\n\0\0\0", 11)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = WriteRaw("broken.vsf", c.text);
    EXPECT_THROW(LoadStyleFile(file, true), EStyleFormatError);
    EXPECT_NO_THROW(LoadStyleFile(file, false));
    // No registered name may contain 'X', the name every broken case uses.
    EXPECT_EQ(RegisteredNames().find('X'), std::string::npos);
  }
  EXPECT_THROW(LoadStyleFile(ThemesFolder() + "/missing.vsf", true), EStyleFormatError);
  EXPECT_NO_THROW(LoadStyleFile(ThemesFolder() + "/missing.vsf", false));
}

// Both .vsf and .VSF files are read. A .txt file is skipped even though it is valid. The invalid
// file is skipped without reaching the application handler.
TEST_F(LooksTest, LoadThemesRegistersEveryValidFileAndSkipsBrokenOnesSilently) {
  WriteTheme("one.vsf", {.Name = "Load One"});
  WriteRaw("two.VSF", ThemeText({.Name = "Load Two"}));
  WriteRaw("broken.vsf", "KSVSF 1\n[Style]\nName=Load Broken\n[Palette]\nWindow=nope\n");
  WriteRaw("notes.txt", ThemeText({.Name = "Load Text"}));
  LoadThemes(ThemesFolder());
  EXPECT_TRUE(StyleEngine().IsRegistered("Load One"));
  EXPECT_TRUE(StyleEngine().IsRegistered("Load Two"));
  EXPECT_FALSE(StyleEngine().IsRegistered("Load Broken"));
  EXPECT_FALSE(StyleEngine().IsRegistered("Load Text"));
  EXPECT_TRUE(FShown.empty());
}

// A missing folder leaves the registered list unchanged. ApplyStyle("") falls back to the
// remembered name; an unknown one leaves the built-in style active but stays remembered.
TEST_F(LooksTest, WithoutThemesFolderNothingChangesAndUnknownRememberedNameIsKept) {
  const std::string before = RegisteredNames();
  LoadThemes(ThemesFolder() + "/no-such-folder");
  EXPECT_EQ(RegisteredNames(), before);
  SaveCurrentStyle("Never Registered");
  ApplyStyle("");
  EXPECT_EQ(ActiveStyleName(), SBuiltInStyleName);
  EXPECT_EQ(ReadCurrentStyle(), "Never Registered");
  EXPECT_TRUE(FShown.empty());
}

// A theme named like the built-in style reaches the handler once, as EStyleFormatError. The
// message starts with a fixed text, the file path and "\r\r", and it names the style. Other files
// in the folder still register.
TEST_F(LooksTest, AFileThatFailsToLoadIsReportedWithItsNameAndTheRestStillLoad) {
  // A file may not replace the built-in style: that is a failure, not an invalid file.
  const std::string failing = WriteTheme("a-builtin.vsf", {.Name = SBuiltInStyleName});
  WriteTheme("b-after.vsf", {.Name = "After The Failure"});
  LoadThemes(ThemesFolder());
  ASSERT_EQ(FShown.size(), 1u);
  // rfind with position 0 can only match at the start, so comparing the result with 0 is a prefix
  // check.
  EXPECT_EQ(FShown[0].rfind("Ошибка загрузки файла с темой приложения:\r" + failing + "\r\r", 0), 0u) << FShown[0];
  EXPECT_NE(FShown[0].find(SBuiltInStyleName), std::string::npos);
  EXPECT_EQ(FShownClasses[0], "EStyleFormatError");
  EXPECT_TRUE(StyleEngine().IsRegistered("After The Failure"));
}

// Names match without regard to case: "REPLACED" replaces "Replaced" instead of being added, and
// because it was active the new colour applies at once.
TEST_F(LooksTest, AFileReplacingTheActiveStyleShowsItsLookAtOnce) {
  LoadStyleFile(WriteTheme("replace1.vsf", {.Name = "Replaced", .Window = "#111111"}), true);
  ApplyStyle("Replaced");
  ASSERT_EQ(AppWindowColor(), QColor("#111111"));
  LoadStyleFile(WriteTheme("replace2.vsf", {.Name = "REPLACED", .Window = "#222222"}), true);
  EXPECT_EQ(AppWindowColor(), QColor("#222222"));
  EXPECT_EQ(ActiveStyleName(), "REPLACED");
  int registered = 0;
  for (const std::string& name : StyleEngine().StyleNames()) registered += SameText(name, "replaced");
  EXPECT_EQ(registered, 1);
}

// Replacing a style that is not active leaves the current look alone. The replacement's colours
// show only when that style is applied.
TEST_F(LooksTest, AFileReplacingAnInactiveStyleLeavesTheLookAlone) {
  LoadStyleFile(WriteTheme("shown.vsf", {.Name = "Shown", .Window = "#111111"}), true);
  LoadStyleFile(WriteTheme("hidden1.vsf", {.Name = "Hidden", .Window = "#333333"}), true);
  ApplyStyle("Shown");
  LoadStyleFile(WriteTheme("hidden2.vsf", {.Name = "Hidden", .Window = "#444444"}), true);
  EXPECT_EQ(ActiveStyleName(), "Shown");
  EXPECT_EQ(AppWindowColor(), QColor("#111111"));
  ApplyStyle("Hidden");
  EXPECT_EQ(AppWindowColor(), QColor("#444444"));
}

// A broken file with the active style's name fails to replace it in every way it is read:
// silently, with an exception, and through LoadThemes over the whole folder. The style stays
// registered and active.
TEST_F(LooksTest, ABrokenFileNeverTakesAwayTheActiveStyle) {
  LoadStyleFile(WriteTheme("kept.vsf", {.Name = "Kept", .Window = "#151515"}), true);
  ApplyStyle("Kept");
  const std::string broken = WriteRaw("kept-broken.vsf", "KSVSF 1\n[Style]\nName=Kept\n[Palette]\nWindow=#zzzzzz\n");
  LoadStyleFile(broken, false);
  EXPECT_THROW(LoadStyleFile(broken, true), EStyleFormatError);
  LoadThemes(ThemesFolder());
  EXPECT_EQ(ActiveStyleName(), "Kept");
  EXPECT_EQ(AppWindowColor(), QColor("#151515"));
  EXPECT_TRUE(StyleEngine().IsRegistered("Kept"));
}

// Only a registered name is activated and remembered, and an unknown name changes nothing. An
// empty name applies the remembered style, which is what start-up relies on.
TEST_F(LooksTest, ApplyStyleActivatesAndRemembersOnlyARegisteredStyle) {
  LoadStyleFile(WriteTheme("apply.vsf", {.Name = "Applied", .Window = "#0a0b0c"}), true);
  EXPECT_EQ(ReadCurrentStyle(), "");
  ApplyStyle("");  // nothing remembered: nothing happens
  EXPECT_EQ(ActiveStyleName(), SBuiltInStyleName);
  ApplyStyle("Applied");
  EXPECT_EQ(ActiveStyleName(), "Applied");
  EXPECT_EQ(AppWindowColor(), QColor("#0a0b0c"));
  EXPECT_EQ(ReadCurrentStyle(), "Applied");
  ApplyStyle("Unknown Style");
  EXPECT_EQ(ActiveStyleName(), "Applied");
  EXPECT_EQ(ReadCurrentStyle(), "Applied");
  // Start-up: the remembered style comes back.
  StyleEngine().TrySetStyle(SBuiltInStyleName);
  ApplyStyle("");
  EXPECT_EQ(ActiveStyleName(), "Applied");
}

// The name is stored as the CurrentStyle value under RegRootKeyPath in HKEY_CURRENT_USER, and
// ReadCurrentStyle reads it back.
TEST_F(LooksTest, TheRememberedStyleLivesUnderTheProgramsRegistryRoot) {
  SaveCurrentStyle("Тёмная");
  TRegistry reg(HKEY_CURRENT_USER);
  ASSERT_TRUE(reg.OpenKeyReadOnly(RegRootKeyPath));
  EXPECT_EQ(reg.ReadString("CurrentStyle"), "Тёмная");
  EXPECT_EQ(ReadCurrentStyle(), "Тёмная");
}

// An empty folder argument makes LoadThemes read the program's folder. All three shipped themes
// must load without reaching the handler.
TEST_F(LooksTest, TheShippedThemesLoadFromTheProgramFolder) {
  LoadThemes("");
  EXPECT_TRUE(FShown.empty());
  for (const char* name : {"Тёмная", "Морская", "Песочная"}) EXPECT_TRUE(StyleEngine().IsRegistered(name)) << name;
  ApplyStyle("Тёмная");
  EXPECT_EQ(AppWindowColor(), QColor("#2d2f33"));
  EXPECT_EQ(StyleEngine().ActiveStyle().EditColors.DisabledBackground, QColor("#33363b"));
}

// The registry storage root points beneath a plain file, so no key can be created. TScopeExit
// restores the default root whether the case passes or not. ApplyStyle still activates the style,
// then raises the saving error, and nothing is remembered.
TEST_F(LooksTest, ARegistryThatCannotBeWrittenGivesTheSavingError) {
  // A plain file where the registry's folder should be: no key can be created, even by root.
  const std::string blocked = WriteRaw("not-a-folder", "x");
  SetRegistryStorageRoot(blocked + "/registry");
  TScopeExit unblock([] { SetRegistryStorageRoot(""); });
  LoadStyleFile(WriteTheme("unsaved.vsf", {.Name = "Unsaved", .Window = "#0c0c0c"}), true);
  try {
    ApplyStyle("Unsaved");
    ADD_FAILURE() << "no error";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), "Ошщибка сохранения данных в реестр!");
  }
  EXPECT_EQ(ReadCurrentStyle(), "");
  // The look changed although it could not be remembered.
  EXPECT_EQ(ActiveStyleName(), "Unsaved");
}
