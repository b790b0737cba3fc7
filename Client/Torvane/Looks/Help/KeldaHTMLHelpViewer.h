#pragma once
// The application's help system: a help manager that holds the help file
// (set by the start-up from ApplicationHelpFile()) and hands each request —
// a keyword, a topic, a context number, the table of contents — to the
// first registered viewer that understands it. The HTML help viewer serves
// ".chm" files through HtmlHelp (a viewer window over Qt Help).
#include <memory>
#include <string>
#include <vector>

#include "KsExceptions.h"

class QWidget;

class KS_EXPORT IHelpViewer {
public:
  virtual ~IHelpViewer() = default;
  virtual std::string GetViewerName() = 0;
  // How many topics the keyword gives (0: not understood).
  virtual int UnderstandsKeyword(const std::string& AHelpString) = 0;
  virtual std::vector<std::string> GetHelpStrings(const std::string& AHelpString) = 0;
  virtual void ShowHelp(const std::string& AHelpString) = 0;
  virtual bool CanShowTableOfContents() = 0;
  virtual void ShowTableOfContents() = 0;
  virtual bool UnderstandsTopic(const std::string& ATopic) = 0;
  virtual void DisplayTopic(const std::string& ATopic) = 0;
  virtual bool UnderstandsContext(int AContextID, const std::string& AHelpFileName) = 0;
  virtual void DisplayHelpByContext(int AContextID, const std::string& AHelpFileName) = 0;
  virtual void ShutDown() = 0;
  virtual void SoftShutDown() = 0;
};

class KS_EXPORT THelpManager {
public:
  // The file set by SetHelpFile; until one is set, the program's folder +
  // HelpPath + HelpFileName (empty when HelpFileName is), as the start-up
  // names the application's help file.
  std::string CurrentHelpFile() const;
  void SetHelpFile(std::string AHelpFile) { FHelpFile = std::move(AHelpFile); }
  // The window help windows belong to (the main window); may be null.
  QWidget* WindowHandle() const { return FOwner; }
  void SetWindowHandle(QWidget* AOwner) { FOwner = AOwner; }

  void RegisterViewer(std::shared_ptr<IHelpViewer> AViewer);
  void UnregisterViewer(const IHelpViewer* AViewer);

  // Each is true when a viewer took the request, false when none understood it.
  bool HelpKeyword(const std::string& AKeyword);
  bool HelpJump(const std::string& ATopic);
  bool HelpContext(int AContextID);
  bool ShowTableOfContents();
  // Closes the viewers' windows (they stay registered).
  void SoftShutDown();

private:
  std::vector<std::shared_ptr<IHelpViewer>> FViewers;
  std::string FHelpFile;
  QWidget* FOwner = nullptr;
};

KS_EXPORT THelpManager& HelpManager();

class KS_EXPORT THTMLHelpViewer final : public IHelpViewer {
public:
  explicit THTMLHelpViewer(THelpManager* AManager) : FManager(AManager) {}
  std::string GetViewerName() override { return "HTMLHelp Viewer"; }
  int UnderstandsKeyword(const std::string& AHelpString) override;
  std::vector<std::string> GetHelpStrings(const std::string& AHelpString) override;
  void ShowHelp(const std::string& AHelpString) override;
  bool CanShowTableOfContents() override;
  void ShowTableOfContents() override;
  bool UnderstandsTopic(const std::string& ATopic) override;
  void DisplayTopic(const std::string& ATopic) override;
  bool UnderstandsContext(int AContextID, const std::string& AHelpFileName) override;
  void DisplayHelpByContext(int AContextID, const std::string& AHelpFileName) override;
  // Closes every help window and lets go of the manager.
  void ShutDown() override;
  void SoftShutDown() override;

  THelpManager* Manager() const { return FManager; }

private:
  std::string HelpFile() const;
  bool ShowsHelpFile() const;
  QWidget* Owner() const;

  THelpManager* FManager;
};

// What the viewer of older ".hlp" help files may show. No such viewer runs on
// this platform; the tester is kept so that its rules hold for any that comes.
class KS_EXPORT IWinHelpTester {
public:
  virtual ~IWinHelpTester() = default;
  virtual bool CanShowALink(const std::string& AALink, const std::string& AFileName) = 0;
  virtual bool CanShowTopic(const std::string& ATopic, const std::string& AFileName) = 0;
  virtual bool CanShowContext(int AContext, const std::string& AFileName) = 0;
  virtual std::vector<std::string> GetHelpStrings(const std::string& AALink) = 0;
  virtual std::string GetHelpPath() = 0;
  virtual std::string GetDefaultHelpFile() = 0;
};

class KS_EXPORT TWinHelpMakeBehave final : public IWinHelpTester {
public:
  bool CanShowALink(const std::string& AALink, const std::string& AFileName) override;
  bool CanShowTopic(const std::string& ATopic, const std::string& AFileName) override;
  bool CanShowContext(int AContext, const std::string& AFileName) override;
  std::vector<std::string> GetHelpStrings(const std::string& AALink) override;
  std::string GetHelpPath() override { return {}; }
  std::string GetDefaultHelpFile() override { return {}; }
};

// The tester installed for the WinHelp viewer (null until RegisterHelpViewer).
KS_EXPORT std::shared_ptr<IWinHelpTester>& WinHelpTester();

// Help for a widget: the nearest of it and its parents with a dynamic
// property "HelpContext" (a number, not 0), "HelpKeyword" or "HelpTopic"
// decides what is asked for; without one, the help file's start page.
// False when no viewer took the request.
KS_EXPORT bool ShowHelpFor(const QWidget* AWidget);

// Unit start: registers the HTML help viewer with HelpManager(), installs
// the WinHelp tester, and makes F1 show the help for the focused widget
// (ShowHelpFor; a failure goes to the application's exception handling).
// Unit end: shuts the viewer down and unregisters it, and F1 goes back.
KS_EXPORT void RegisterHelpViewer();
KS_EXPORT void UnregisterHelpViewer();
