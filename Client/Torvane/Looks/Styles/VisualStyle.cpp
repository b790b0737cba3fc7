/*
 * Reads a style file into a TVisualStyle. The text must open with the signature line, followed by
 * [Style], [Palette] and [Edit] sections of key=value lines. After a [StyleSheet] line, the rest
 * of the file is the style sheet, taken as it stands. SplitStyleText sorts the lines into those
 * parts. ParseStyleText starts the palette from the base Qt style's standard palette, applies the
 * [Palette] entries, and derives the edit colours from the result, with [Edit] overriding them.
 * Every problem is raised as EStyleFormatError naming the file.
 */
#include "VisualStyle.h"

#include <QMetaEnum>
#include <QStyle>
#include <QStyleFactory>
#include <map>
#include <memory>
#include <optional>

#include "KsText.h"
#include "KsTextFile.h"
#include "NStringUtils.h"

namespace {

constexpr const char* SSignature = "KSVSF 1";

[[noreturn]] void FormatError(const std::string& AFileName, const std::string& AWhat) {
  throw EStyleFormatError("Неверный файл стиля \"" + AFileName + "\": " + AWhat);
}

struct TStyleFileParts {
  // Keys are ordered by TextLess; a key given twice keeps its last value.
  std::map<std::string, std::string, TextLess> Style, Palette, Edit;
  std::string StyleSheet;
};

std::map<std::string, std::string, TextLess>* SectionOf(TStyleFileParts& AParts, const std::string& ASection) {
  if (SameText(ASection, "Style")) return &AParts.Style;
  if (SameText(ASection, "Palette")) return &AParts.Palette;
  if (SameText(ASection, "Edit")) return &AParts.Edit;
  return nullptr;
}

// Empty lines count as comments, so every line that gets past this test has a first and a last
// character.
bool IsComment(const std::string& ALine) { return ALine.empty() || ALine[0] == ';' || ALine[0] == '#'; }

TStyleFileParts SplitStyleText(const std::string& AText, const std::string& AFileName) {
  const std::vector<std::string> lines = SplitTextLines(AText);
  if (lines.empty() || Trim(lines[0]) != SSignature) FormatError(AFileName, "нет подписи " + std::string(SSignature));
  TStyleFileParts parts;
  std::map<std::string, std::string, TextLess>* section = nullptr;
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string line = Trim(lines[i]);
    if (SameText(line, "[StyleSheet]")) {
      // The style sheet lines are kept untrimmed, each with a newline, and no section after them
      // is read.
      for (size_t j = i + 1; j < lines.size(); ++j) parts.StyleSheet += lines[j] + "\n";
      break;
    }
    if (IsComment(line)) continue;
    if (line.front() == '[' && line.back() == ']') {
      section = SectionOf(parts, line.substr(1, line.size() - 2));
      if (!section) FormatError(AFileName, "неизвестный раздел " + line);
      continue;
    }
    const size_t eq = line.find('=');
    // A key=value line before any section is an error too. The reported number is 1-based, so i =
    // 2 reports 3. Only the first '=' splits, so a value may itself contain '='.
    if (!section || eq == std::string::npos) FormatError(AFileName, "строка " + std::to_string(i + 1) + " не понята");
    (*section)[Trim(line.substr(0, eq))] = Trim(line.substr(eq + 1));
  }
  return parts;
}

QColor ParseColor(const std::string& AValue, const std::string& AKey, const std::string& AFileName) {
  // Accepts whatever QColor::fromString parses; an invalid value is an error, never a default.
  const QColor color = QColor::fromString(QString::fromStdString(AValue));
  if (!color.isValid()) FormatError(AFileName, "неверный цвет " + AKey + "=" + AValue);
  return color;
}

std::optional<QPalette::ColorRole> RoleByName(const std::string& AName) {
  // Names are matched without regard to case against the enum's own keys. Values at or past
  // NColorRoles are refused, so they never index the palette.
  const QMetaEnum roles = QMetaEnum::fromType<QPalette::ColorRole>();
  for (int i = 0; i < roles.keyCount(); ++i)
    if (SameText(roles.key(i), AName) && roles.value(i) < QPalette::NColorRoles)
      return static_cast<QPalette::ColorRole>(roles.value(i));
  return std::nullopt;
}

// "Role" sets every colour group; "Role.Disabled" (or .Active, .Inactive) one group.
void ApplyPaletteEntry(QPalette& APalette, const std::string& AKey, const QColor& AColor, const std::string& AFileName) {
  const size_t dot = AKey.find('.');
  const auto role = RoleByName(AKey.substr(0, dot));
  if (!role) FormatError(AFileName, "неизвестный цвет палитры " + AKey);
  // Without a group suffix, substr(0, npos) was the whole key, and setColor without a group sets
  // every group.
  if (dot == std::string::npos) {
    APalette.setColor(*role, AColor);
    return;
  }
  const std::string group = AKey.substr(dot + 1);
  if (SameText(group, "Disabled")) APalette.setColor(QPalette::Disabled, *role, AColor);
  else if (SameText(group, "Active")) APalette.setColor(QPalette::Active, *role, AColor);
  else if (SameText(group, "Inactive")) APalette.setColor(QPalette::Inactive, *role, AColor);
  else FormatError(AFileName, "неизвестная группа цветов " + AKey);
}

QPalette BasePalette(const QString& ABaseStyle, const std::string& AFileName) {
  std::unique_ptr<QStyle> style(QStyleFactory::create(ABaseStyle));
  if (!style) FormatError(AFileName, "неизвестный базовый стиль " + ABaseStyle.toStdString());
  return style->standardPalette();
}

QColor EditColor(const TStyleFileParts& AParts, const char* AKey, const QColor& ADefault, const std::string& AFileName) {
  const auto it = AParts.Edit.find(AKey);
  return it == AParts.Edit.end() ? ADefault : ParseColor(it->second, AKey, AFileName);
}

}  // namespace

// The disabled-field background is taken from the Active Window colour and the disabled text from
// the Disabled Text colour.
TEditColors EditColorsFromPalette(const QPalette& APalette) {
  return {APalette.color(QPalette::Active, QPalette::Base), APalette.color(QPalette::Active, QPalette::Window),
          APalette.color(QPalette::Active, QPalette::Text), APalette.color(QPalette::Disabled, QPalette::Text)};
}

TVisualStyle ParseStyleText(const std::string& AText, const std::string& AFileName) {
  const TStyleFileParts parts = SplitStyleText(AText, AFileName);
  TVisualStyle style;
  const auto name = parts.Style.find("Name");
  if (name == parts.Style.end() || name->second.empty()) FormatError(AFileName, "не задано имя стиля (Name)");
  style.Name = name->second;
  const auto base = parts.Style.find("Base");
  style.BaseStyle = QString::fromStdString(base == parts.Style.end() ? "Fusion" : base->second);
  // The map is sorted, so "Base" comes before "Base.Disabled": the all-groups entry is applied
  // first and the one-group entry then overrides it.
  style.Palette = BasePalette(style.BaseStyle, AFileName);
  for (const auto& [key, value] : parts.Palette)
    ApplyPaletteEntry(style.Palette, key, ParseColor(value, key, AFileName), AFileName);
  // Derived after the [Palette] entries, so the edit defaults follow the file's own palette;
  // [Edit] keys then override them one by one.
  const TEditColors defaults = EditColorsFromPalette(style.Palette);
  style.EditColors = {EditColor(parts, "Background", defaults.Background, AFileName),
                      EditColor(parts, "DisabledBackground", defaults.DisabledBackground, AFileName),
                      EditColor(parts, "Text", defaults.Text, AFileName),
                      EditColor(parts, "DisabledText", defaults.DisabledText, AFileName)};
  style.StyleSheet = QString::fromStdString(parts.StyleSheet);
  style.FileName = AFileName;
  return style;
}

TVisualStyle ReadStyleFile(const std::string& AFileName) {
  std::string text;
  try {
    text = DecodeTextFileBytes(ReadFileBytes(AFileName), AFileName);
  } catch (const Exception& E) {
    // Reading or decoding failures also become EStyleFormatError, so LoadStyleFile without ARaise
    // skips an unreadable file just like an invalid one.
    FormatError(AFileName, E.Message());
  }
  return ParseStyleText(text, AFileName);
}

TVisualStyle BuiltInStyle() {
  TVisualStyle style;
  style.Name = SBuiltInStyleName;
  style.BaseStyle = "Fusion";
  std::unique_ptr<QStyle> fusion(QStyleFactory::create(style.BaseStyle));
  // Without a Fusion style this falls back to a default QPalette. The built-in style has no style
  // sheet and no file name.
  style.Palette = fusion ? fusion->standardPalette() : QPalette();
  style.EditColors = EditColorsFromPalette(style.Palette);
  return style;
}
