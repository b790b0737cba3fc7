/*
 * Routes help requests through one process-wide manager to its registered viewers, and the first
 * viewer that accepts a request handles it, leaving the rest unasked. The HTML viewer accepts
 * every kind of request while the manager's current help file ends in ".chm", and hands each
 * request to HtmlHelp as an address and a command. RegisterHelpViewer creates that viewer, a
 * WinHelp tester for ".hlp" files and an application-wide F1 filter, and UnregisterHelpViewer
 * tears them down again. A second call to either one adds nothing.
 */
#include "KeldaHTMLHelpViewer.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <algorithm>
#include <filesystem>

#include "AppExceptionHandler.h"
#include "HelpAddress.h"
#include "HtmlHelpWindow.h"
#include "KsFolders.h"
#include "Utils.h"

namespace {

std::shared_ptr<THTMLHelpViewer>& RegisteredViewer() {
  static std::shared_ptr<THTMLHelpViewer> viewer;
  return viewer;
}

// F1 anywhere: the first widget the key reaches asks for its help.
class THelpKey final : public QObject {
protected:
  // Only an unmodified F1 on a widget is handled. The key is consumed even when showing help
  // fails, and the failure goes to the application's handler instead of escaping the event loop.
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override {
    if (AEvent->type() != QEvent::KeyPress || !AWatched->isWidgetType()) return false;
    const auto* key = static_cast<QKeyEvent*>(AEvent);
    if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier) return false;
    try {
      ShowHelpFor(static_cast<QWidget*>(AWatched));
    } catch (...) {
      HandleApplicationException();
    }
    return true;
  }
};

std::unique_ptr<THelpKey>& HelpKey() {
  static std::unique_ptr<THelpKey> key;
  return key;
}

}  // namespace

std::string THelpManager::CurrentHelpFile() const {
  // An explicit FHelpFile wins. Without one, and with no HelpFileName, the result is empty.
  // HelpPath is joined as text to a folder that has no trailing separator, so HelpPath must supply
  // its own.
  if (!FHelpFile.empty() || HelpFileName.empty()) return FHelpFile;
  return std::filesystem::path(ExeFileName()).parent_path().string() + HelpPath + HelpFileName;
}

void THelpManager::RegisterViewer(std::shared_ptr<IHelpViewer> AViewer) { FViewers.push_back(std::move(AViewer)); }

void THelpManager::UnregisterViewer(const IHelpViewer* AViewer) {
  // Every registration of that viewer is removed, duplicates included.
  std::erase_if(FViewers, [AViewer](const auto& viewer) { return viewer.get() == AViewer; });
}

bool THelpManager::HelpKeyword(const std::string& AKeyword) {
  // The loop runs over a copy so that a viewer registering or unregistering during the call does
  // not disturb it. A viewer must score above zero to win.
  for (const auto& viewer : std::vector(FViewers))
    if (viewer->UnderstandsKeyword(AKeyword) > 0) {
      viewer->ShowHelp(AKeyword);
      return true;
    }
  return false;
}

bool THelpManager::HelpJump(const std::string& ATopic) {
  for (const auto& viewer : std::vector(FViewers))
    if (viewer->UnderstandsTopic(ATopic)) {
      viewer->DisplayTopic(ATopic);
      return true;
    }
  return false;
}

bool THelpManager::HelpContext(int AContextID) {
  // The file is worked out once and the same value goes to both the test and the display.
  const std::string file = CurrentHelpFile();
  for (const auto& viewer : std::vector(FViewers))
    if (viewer->UnderstandsContext(AContextID, file)) {
      viewer->DisplayHelpByContext(AContextID, file);
      return true;
    }
  return false;
}

bool THelpManager::ShowTableOfContents() {
  for (const auto& viewer : std::vector(FViewers))
    if (viewer->CanShowTableOfContents()) {
      viewer->ShowTableOfContents();
      return true;
    }
  return false;
}

void THelpManager::SoftShutDown() {
  // Unlike the other requests, this one goes to every viewer.
  for (const auto& viewer : std::vector(FViewers)) viewer->SoftShutDown();
}

THelpManager& HelpManager() {
  static THelpManager manager;
  return manager;
}

// Without a manager the file is empty, so ShowsHelpFile is false and the viewer declines every
// request.
std::string THTMLHelpViewer::HelpFile() const { return FManager ? FManager->CurrentHelpFile() : std::string(); }
bool THTMLHelpViewer::ShowsHelpFile() const { return IsHtmlHelpFile(HelpFile()); }
QWidget* THTMLHelpViewer::Owner() const { return FManager ? FManager->WindowHandle() : nullptr; }

int THTMLHelpViewer::UnderstandsKeyword(const std::string&) { return ShowsHelpFile() ? 1 : 0; }

std::vector<std::string> THTMLHelpViewer::GetHelpStrings(const std::string& AHelpString) {
  if (!ShowsHelpFile()) return {};
  return {AHelpString};
}

void THTMLHelpViewer::ShowHelp(const std::string& AHelpString) {
  // Only keyword requests pass the file through CheckHelpNetwork; the others use it as it stands.
  HtmlHelp(Owner(), KeywordAddress(CheckHelpNetwork(HelpFile()), AHelpString), HH_DISPLAY_TOPIC, 0);
}

bool THTMLHelpViewer::CanShowTableOfContents() { return ShowsHelpFile(); }
void THTMLHelpViewer::ShowTableOfContents() { HtmlHelp(Owner(), HelpFile(), HH_DISPLAY_TOC, 0); }
bool THTMLHelpViewer::UnderstandsTopic(const std::string&) { return ShowsHelpFile(); }
void THTMLHelpViewer::DisplayTopic(const std::string& ATopic) {
  HtmlHelp(Owner(), TopicAddress(HelpFile(), ATopic), HH_DISPLAY_TOPIC, 0);
}
bool THTMLHelpViewer::UnderstandsContext(int, const std::string&) { return ShowsHelpFile(); }
void THTMLHelpViewer::DisplayHelpByContext(int AContextID, const std::string& AHelpFileName) {
  // The number travels in AData, and HtmlHelp casts it back to int.
  HtmlHelp(Owner(), AHelpFileName, HH_HELP_CONTEXT, static_cast<uintptr_t>(AContextID));
}

// Dropping the manager makes the viewer decline everything afterwards, whereas SoftShutDown below
// only closes the window.
void THTMLHelpViewer::ShutDown() {
  HtmlHelp(nullptr, {}, HH_CLOSE_ALL, 0);
  FManager = nullptr;
}

void THTMLHelpViewer::SoftShutDown() { HtmlHelp(nullptr, {}, HH_CLOSE_ALL, 0); }

// This tester accepts only ".hlp" files and never offers help strings.
bool TWinHelpMakeBehave::CanShowALink(const std::string&, const std::string& AFileName) {
  return IsWinHelpFile(AFileName);
}
bool TWinHelpMakeBehave::CanShowTopic(const std::string&, const std::string& AFileName) {
  return IsWinHelpFile(AFileName);
}
bool TWinHelpMakeBehave::CanShowContext(int, const std::string& AFileName) { return IsWinHelpFile(AFileName); }
std::vector<std::string> TWinHelpMakeBehave::GetHelpStrings(const std::string&) { return {}; }

std::shared_ptr<IWinHelpTester>& WinHelpTester() {
  static std::shared_ptr<IWinHelpTester> tester;
  return tester;
}

// The search climbs from the widget through its parents. On each widget a non-zero HelpContext
// comes first, then HelpKeyword, then HelpTopic, and a context of 0 counts as unset. When no
// widget has any of them, an empty topic is jumped to, which the HTML viewer shows as the file's
// start page.
bool ShowHelpFor(const QWidget* AWidget) {
  for (const QWidget* widget = AWidget; widget; widget = widget->parentWidget()) {
    if (const int context = widget->property("HelpContext").toInt()) return HelpManager().HelpContext(context);
    const QString keyword = widget->property("HelpKeyword").toString();
    if (!keyword.isEmpty()) return HelpManager().HelpKeyword(keyword.toStdString());
    const QString topic = widget->property("HelpTopic").toString();
    if (!topic.isEmpty()) return HelpManager().HelpJump(topic.toStdString());
  }
  return HelpManager().HelpJump({});
}

void RegisterHelpViewer() {
  if (RegisteredViewer()) return;
  RegisteredViewer() = std::make_shared<THTMLHelpViewer>(&HelpManager());
  HelpManager().RegisterViewer(RegisteredViewer());
  WinHelpTester() = std::make_shared<TWinHelpMakeBehave>();
  HelpKey() = std::make_unique<THelpKey>();
  // The filter is installed only if the application object already exists when registration runs.
  if (qApp) qApp->installEventFilter(HelpKey().get());
}

void UnregisterHelpViewer() {
  // Destroying the filter object removes it from the application, which ends the F1 handling even
  // when no viewer is registered.
  HelpKey().reset();
  if (!RegisteredViewer()) return;
  RegisteredViewer()->ShutDown();
  HelpManager().UnregisterViewer(RegisteredViewer().get());
  RegisteredViewer().reset();
  WinHelpTester().reset();
}
