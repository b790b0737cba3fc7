/*
 * Keeps the registered styles as shared, immutable TVisualStyle objects, the active one among
 * them. Register and TrySetStyle both end in Activate, which pushes the style sheet, Qt style and
 * palette into the application and then calls the change listeners.
 */
#include "StyleEngine.h"

#include <QApplication>
#include <QStyleFactory>
#include <algorithm>

#include "KsText.h"

TStyleEngine::TStyleEngine() {
  // The built-in style starts out both registered and active, so FActive is never null.
  FActive = std::make_shared<const TVisualStyle>(BuiltInStyle());
  FStyles.push_back(FActive);
}

std::shared_ptr<const TVisualStyle> TStyleEngine::Find(const std::string& AName) const {
  for (const auto& style : FStyles)
    if (SameText(style->Name, AName)) return style;
  return nullptr;
}

void TStyleEngine::Register(TVisualStyle AStyle) {
  if (SameText(AStyle.Name, SBuiltInStyleName))
    throw EStyleFormatError("Стиль \"" + AStyle.Name + "\" встроен в программу и не может быть заменён");
  auto fresh = std::make_shared<const TVisualStyle>(std::move(AStyle));
  // This is checked before the erase, while the old entry still stands. Names compare without
  // regard to case, so registering "dark" replaces an active "Dark" and shows the new one.
  const bool wasActive = SameText(FActive->Name, fresh->Name);
  auto same = [&](const auto& style) { return SameText(style->Name, fresh->Name); };
  std::erase_if(FStyles, same);
  FStyles.push_back(fresh);
  if (wasActive) Activate(fresh);
}

std::vector<std::string> TStyleEngine::StyleNames() const {
  std::vector<std::string> names;
  for (const auto& style : FStyles) names.push_back(style->Name);
  std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return CompareText(a, b) < 0; });
  return names;
}

bool TStyleEngine::TrySetStyle(const std::string& AName) {
  auto style = Find(AName);
  if (!style) return false;
  Activate(std::move(style));
  return true;
}

void TStyleEngine::Activate(std::shared_ptr<const TVisualStyle> AStyle) {
  FActive = std::move(AStyle);
  // The style sheet goes first so the new Qt style is polished once under it.
  qApp->setStyleSheet(FActive->StyleSheet);
  // An unknown base style name leaves the current Qt style in place.
  if (QStyle* style = QStyleFactory::create(FActive->BaseStyle)) QApplication::setStyle(style);
  QApplication::setPalette(FActive->Palette);
  // Listeners run over a copy, so a listener that adds or removes listeners does not disturb the
  // loop.
  for (const auto& [id, listener] : std::vector(FListeners)) listener();
}

int TStyleEngine::AddChangeListener(TStyleChanged AListener) {
  FListeners.emplace_back(FNextListener, std::move(AListener));
  // Ids start at 1 and only grow, so a removed id is never handed out again.
  return FNextListener++;
}

void TStyleEngine::RemoveChangeListener(int AId) {
  std::erase_if(FListeners, [AId](const auto& entry) { return entry.first == AId; });
}

TStyleEngine& StyleEngine() {
  static TStyleEngine engine;
  return engine;
}
