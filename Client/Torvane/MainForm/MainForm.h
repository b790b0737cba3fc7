#pragma once
// The shell's main window: a narrow strip across the top of the screen with
// a menu and a toolbar, both built from the server's data in the system data
// module ("MenuItem", "ClientObject", "PanelItem"), whose commands open
// client objects through the process-wide local kernel.
#include <QKeySequence>
#include <QMainWindow>
#include <QPixmap>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "KsExceptions.h"
#include "Torvane_TLB.h"

class QAction;
class QMenu;
class QToolBar;
class QToolButton;

// What one menu item or toolbar button opens.
struct TClientObjectDef {
  int64_t ID = 0;       // of the menu or panel record
  std::string ObjName;  // the client object's NAME; empty when the command opens nothing
  std::string Params;   // OBJECT_PARAMS of the record
  std::string Show_Hint;
};

class KS_EXPORT TMainForm : public QMainWindow {
public:
  // The client area's fixed height; only the width can be changed.
  static constexpr int kClientHeight = 43;
  static constexpr int kButtonWidth = 39;
  static constexpr int kButtonHeight = 38;
  static constexpr int kSeparatorWidth = 8;

  explicit TMainForm(QWidget* AParent = nullptr);
  ~TMainForm() override;

  // Shows an exception to the user; also the handler of every exception
  // that reaches the event loop.
  static void HandleException(const Exception& E);

  // Builds the menu and the toolbar. A failure is shown in one message box;
  // the window keeps what was built.
  void Init();
  void UpdateCaption();
  // The close question (when the client parameters ask for it), then the
  // kernel's close query with its children.
  bool CloseQuery();
  // The answer to the system's query whether the session may end: the close
  // query. Only asks; nothing is closed until the session really ends.
  bool QueryEndSession();

  // Opens the object of the sender's menu item or button through the kernel.
  void OpenClientObject(QObject* ASender);
  // The toolbar settings: the kernel's child "PANEL".
  void SetupPanel();
  // Children before their parents, each child before the next: every object
  // that holds a window releases a window that was closed.
  static void DeleteChildrenWalk(IClientObject* AObject);

  // Key names joined by plus signs ("Ctrl+F5", "Shift+Ins", "Alt+BkSp"); an
  // empty text or one that names no key gives no shortcut.
  static QKeySequence TextToShortCut(const std::string& AText);

  QToolBar* ToolBar() const { return FToolBar; }
  QMenu* PanelPopup() const { return FPanelPopup; }
  QMenu* ThemesMenu() const { return FThemes; }
  const std::vector<std::unique_ptr<TClientObjectDef>>& ClientObjectDefs() const { return FClientObjectDefs; }
  // The record a menu item, action or button refers to; null when none.
  const TClientObjectDef* DefOf(const QObject* ASender) const;
  const std::vector<QPixmap>& PanelImages() const { return FPanelImages; }
  // The hidden actions that carry the toolbar buttons' shortcuts.
  const std::vector<QAction*>& ShortcutActions() const { return FShortcutActions; }
  // The window's height below its menu bar.
  int ClientHeight() const;

protected:
  bool event(QEvent* AEvent) override;
  void showEvent(QShowEvent* AEvent) override;
  void closeEvent(QCloseEvent* AEvent) override;
  void resizeEvent(QResizeEvent* AEvent) override;

private:
  void CreatePanelPopup();
  void RebuildThemes();
  void LoadInvisibleList();
  bool IsInvisible(const std::string& AText) const;
  void BuildMenu(QWidget* AParent, int64_t AParentID);
  QAction* NewMenuItem(size_t ARow);
  void BuildToolBar();
  void AddPanelButton(size_t ARow);
  void AddShortcutAction(const TClientObjectDef* ADef, const std::string& AShortcut);
  bool KeyTaken(const QKeySequence& AKeys) const;
  void AddPanelImage(const std::string& ABytes);
  TClientObjectDef* NewDef(int64_t AID);
  void Tag(QObject* AObject, const TClientObjectDef* ADef);
  void ConnectOpen(QObject* AObject);
  void FormShow();
  void KeepClientHeight();
  void HandleShellMessage(int AMessage);

  QToolBar* FToolBar = nullptr;
  QMenu* FPanelPopup = nullptr;
  QAction* FSetupPanel = nullptr;
  QAction* FThemesSep = nullptr;
  QMenu* FThemes = nullptr;
  std::vector<std::unique_ptr<TClientObjectDef>> FClientObjectDefs;
  std::vector<QPixmap> FPanelImages;
  std::vector<QAction*> FShortcutActions;
  std::vector<std::string> FInvisible;  // only while the menu is built
  bool FShown = false;
};
