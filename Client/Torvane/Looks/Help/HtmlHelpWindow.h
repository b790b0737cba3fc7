#pragma once
// The HTML help function of this platform: a viewer window over Qt Help
// that opens a compressed help file (whatever its name, "Help.chm" included)
// at a topic, a keyword, a context number or its table of contents.
// Context numbers come from the file "context.map" inside the help file:
// "number=topic" lines, and "Start=topic" for the file's start page.
#include <QString>
#include <QTemporaryDir>
#include <QUrl>
#include <QWidget>
#include <cstdint>
#include <map>
#include <string>

#include "KsExceptions.h"

class QHelpEngine;
class QTextBrowser;
class QHelpContentWidget;
class QSplitter;

enum THtmlHelpCommand : unsigned {
  HH_DISPLAY_TOPIC = 0x0000,
  HH_DISPLAY_TOC = 0x0001,
  HH_HELP_CONTEXT = 0x000F,
  HH_CLOSE_ALL = 0x0012,
};

// AAddress: "file" or "file::/topic" (HH_DISPLAY_TOPIC), the file
// (HH_DISPLAY_TOC, HH_HELP_CONTEXT with the number in AData); ignored by
// HH_CLOSE_ALL. Returns the viewer window (null after HH_CLOSE_ALL). A file
// that is no help file raises Exception; an unknown topic or number shows a
// note in the window.
KS_EXPORT QWidget* HtmlHelp(QWidget* AOwner, const std::string& AAddress, unsigned ACommand, uintptr_t AData);

class KS_EXPORT THelpWindow final : public QWidget {
public:
  // Opens the help file; raises Exception when it cannot.
  THelpWindow(QWidget* AOwner, const QString& AHelpFile);
  ~THelpWindow() override;

  const QString& HelpFile() const { return FHelpFile; }
  // A path inside the file ("login.htm", "mainwindow.htm#themes", without
  // regard to case) or an index keyword; empty = the start page.
  bool ShowTopic(const QString& ATopic);
  bool ShowContext(int AContext);
  void ShowContents();

  QUrl CurrentUrl() const;
  QTextBrowser* Browser() const { return FBrowser; }
  QHelpContentWidget* Contents() const;
  // Where a topic leads; empty when the file has no such topic or keyword.
  QUrl ResolveTopic(const QString& ATopic) const;

private:
  QUrl FileUrl(const QString& APath) const;
  QUrl FindFile(const QString& APath) const;
  void ReadContextMap();
  void ShowNotFound(const QString& AWhat);
  void SelectInContents(const QUrl& AUrl);
  void Present();

  QString FHelpFile;
  QString FNamespace;
  QString FFolder;
  QTemporaryDir FCollectionDir;
  QHelpEngine* FEngine = nullptr;
  QTextBrowser* FBrowser = nullptr;
  QSplitter* FSplitter = nullptr;
  std::map<int, QString> FContextTopics;
  QString FStartTopic = "index.htm";
};

// The open viewer window, or null.
KS_EXPORT THelpWindow* HelpWindow();
