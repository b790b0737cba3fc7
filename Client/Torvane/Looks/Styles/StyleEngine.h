#pragma once
// The style engine: the registered visual styles by name (without regard to
// case) and the active one, which it shows by setting the application's Qt
// style, palette and style sheet. The built-in style is always registered
// and cannot be removed, so the program is never left without a style.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "VisualStyle.h"

class KS_EXPORT TStyleEngine {
public:
  TStyleEngine();

  // Registers a style, replacing one of the same name. The replaced style's
  // registration goes only once the new one stands; when it was active the
  // new one is shown at once. Raises EStyleFormatError for the built-in name.
  void Register(TVisualStyle AStyle);
  bool IsRegistered(const std::string& AName) const { return Find(AName) != nullptr; }
  std::vector<std::string> StyleNames() const;  // sorted without regard to case

  const TVisualStyle& ActiveStyle() const { return *FActive; }
  const std::string& ActiveStyleName() const { return FActive->Name; }
  // Activates the registered style of that name; false (and nothing changes)
  // when there is none. Never shows an error.
  bool TrySetStyle(const std::string& AName);

  // Called after the active style was shown (the edit hooks recolour).
  using TStyleChanged = std::function<void()>;
  int AddChangeListener(TStyleChanged AListener);
  void RemoveChangeListener(int AId);

private:
  std::shared_ptr<const TVisualStyle> Find(const std::string& AName) const;
  void Activate(std::shared_ptr<const TVisualStyle> AStyle);

  std::vector<std::shared_ptr<const TVisualStyle>> FStyles;
  std::shared_ptr<const TVisualStyle> FActive;
  std::vector<std::pair<int, TStyleChanged>> FListeners;
  int FNextListener = 1;
};

// The process's style engine (created on first use; needs the QApplication).
KS_EXPORT TStyleEngine& StyleEngine();
