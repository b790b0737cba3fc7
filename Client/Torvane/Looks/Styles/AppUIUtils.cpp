/*
 * Loads theme files into the style engine, applies the chosen style and remembers it in the
 * registry, and fills the theme submenu. Loading runs LoadThemes → LoadThemeReporting →
 * LoadStyleFile → ReadStyleFile and StyleEngine().Register. An invalid file stops at
 * LoadStyleFile; any other failure is reported for that file alone. A menu item calls ChooseTheme,
 * which either reloads everything (for the active style) or goes through ApplyStyle. Any failure
 * there goes to the application's exception handling instead of leaving the menu's signal.
 */
#include "AppUIUtils.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QMenu>

#include "AppExceptionHandler.h"
#include "KsFolders.h"
#include "NStringUtils.h"
#include "Registry.h"
#include "ResModule.h"
#include "ScopeGuard.h"
#include "StyleEngine.h"
#include "Utils.h"

namespace {

constexpr const char* SCurrentStyleValue = "CurrentStyle";
constexpr const char* SThemeLoadError = "Ошибка загрузки файла с темой приложения:\r%s\r\r%s";
constexpr int SThemeGroupIndex = 99;

// A given folder is used as it stands. Otherwise FindFileNoCase looks for a "themes" entry in the
// program's folder, with programFolder + "/themes" when it finds none.
QString ThemesFolder(const std::string& AFolder) {
  if (!AFolder.empty()) return QString::fromStdString(AFolder);
  const std::string programFolder = QCoreApplication::applicationDirPath().toStdString();
  const std::string found = FindFileNoCase(programFolder, "themes");
  return QString::fromStdString(found.empty() ? programFolder + "/themes" : found);
}

// A store that cannot be opened at all counts as a key that cannot be opened.
bool OpenKeyForWriting(TRegistry& AReg, const std::string& AKey) {
  try {
    return AReg.OpenKey(AKey, true);
  } catch (const Exception&) {
    return false;
  }
}

bool OpenKeyForReading(TRegistry& AReg, const std::string& AKey) {
  try {
    return AReg.OpenKeyReadOnly(AKey);
  } catch (const Exception&) {
    return false;
  }
}

// Only failures other than an invalid style file arrive here, because LoadStyleFile is called
// without ARaise. Catching them here lets the loop in LoadThemes go on to the next file.
void LoadThemeReporting(const std::string& AFile) {
  try {
    LoadStyleFile(AFile, false);
  } catch (const Exception& E) {
    // Same class, so the handler shows it as it would the original.
    std::unique_ptr<Exception> shown = E.Clone();
    shown->SetMessage(Format(SThemeLoadError, {AFile, E.Message()}));
    HandleApplicationException(*shown);
  }
}

void ReloadThemesAndImages() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The guard restores the cursor even when LoadThemes or the image reload throws.
  TScopeExit restore([] { QApplication::restoreOverrideCursor(); });
  LoadThemes("");
  if (ResModule()) ResModule()->ReloadImages("");
}

void ChooseTheme(const std::string& AName) {
  try {
    if (AName == ActiveStyleName()) ReloadThemesAndImages();
    else ApplyStyle(AName);
  } catch (...) {
    HandleApplicationException();
  }
}

}  // namespace

void LoadThemes(const std::string& AFolder) {
  const QDir folder(ThemesFolder(AFolder));
  if (!folder.exists()) return;
  const QStringList files = folder.entryList({"*.vsf"}, QDir::Files, QDir::Name | QDir::IgnoreCase);
  for (const QString& file : files) LoadThemeReporting(folder.filePath(file).toStdString());
}

void LoadStyleFile(const std::string& AFile, bool ARaise) {
  TVisualStyle style;
  try {
    style = ReadStyleFile(AFile);
  } catch (const EStyleFormatError&) {
    if (ARaise) throw;
    return;
  }
  StyleEngine().Register(std::move(style));
}

std::string ReadCurrentStyle() {
  TRegistry reg(HKEY_CURRENT_USER);
  if (!OpenKeyForReading(reg, RegRootKeyPath) || !reg.ValueExists(SCurrentStyleValue)) return {};
  return reg.ReadString(SCurrentStyleValue);
}

void SaveCurrentStyle(const std::string& AName) {
  TRegistry reg(HKEY_CURRENT_USER);
  if (!OpenKeyForWriting(reg, RegRootKeyPath)) throw Exception("Ошщибка сохранения данных в реестр!");
  reg.WriteString(SCurrentStyleValue, AName);
}

void ApplyStyle(const std::string& AName) {
  const std::string name = AName.empty() ? ReadCurrentStyle() : AName;
  if (name.empty()) return;
  // Taken before TrySetStyle changes the active name, so applying the style that is already active
  // does not write the registry again.
  const std::string previous = ActiveStyleName();
  if (StyleEngine().TrySetStyle(name) && name != previous) SaveCurrentStyle(name);
}

std::string ActiveStyleName() { return StyleEngine().ActiveStyleName(); }

void RebuildThemeMenu(QMenu* AThemes) {
  if (AThemes->title().isEmpty()) AThemes->setTitle(SThemeMenuCaption);
  // clear() removes the old actions but leaves their action groups behind. Those are deleted too,
  // or each rebuild would add one more group.
  AThemes->clear();
  qDeleteAll(AThemes->findChildren<QActionGroup*>(QString(), Qt::FindDirectChildrenOnly));
  auto* group = new QActionGroup(AThemes);
  group->setExclusive(true);
  group->setProperty("GroupIndex", SThemeGroupIndex);
  const std::string active = ActiveStyleName();
  for (const std::string& name : StyleEngine().StyleNames()) {
    const QString caption = QString::fromStdString(name);
    // "&&" shows a literal ampersand instead of making a mnemonic of it.
    QAction* item = AThemes->addAction(QString(caption).replace("&", "&&"));
    item->setData(caption);
    item->setCheckable(true);
    item->setChecked(name == active);
    group->addAction(item);
    // The name is captured by value because StyleNames() returned a temporary. The action is the
    // connection's context, so the connection ends when clear() deletes the action.
    QObject::connect(item, &QAction::triggered, item, [name] { ChooseTheme(name); });
  }
}
