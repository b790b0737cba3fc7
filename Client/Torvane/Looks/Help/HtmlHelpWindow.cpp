/*
 * Registers a help file into a Qt Help engine whose collection sits in a temporary folder, then
 * shows the file's contents tree beside a browser that reads pages out of the engine, and keeps
 * the tree's selection on the page shown. A topic is resolved first as a path inside the file
 * (case ignored, with an optional "#" fragment) and then as an index keyword. Context numbers go
 * through context.map, read once in the constructor. HtmlHelp keeps one window in a static
 * QPointer, reusing it for the same file and deleting it for any other.
 */
#include "HtmlHelpWindow.h"

#include <QFileInfo>
#include <QHelpContentWidget>
#include <QHelpEngine>
#include <QHelpLink>
#include <QPointer>
#include <QSplitter>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "HelpAddress.h"
#include "Utils.h"

namespace {

constexpr const char* SContextMap = "context.map";

// A QPointer clears itself when its window is deleted, for example when it is closed under
// WA_DeleteOnClose, so a closed window is never handed out again.
QPointer<THelpWindow>& OpenWindow() {
  static QPointer<THelpWindow> window;
  return window;
}

// Pages and their pictures come out of the help file.
class THelpBrowser final : public QTextBrowser {
public:
  THelpBrowser(QHelpEngine* AEngine, QWidget* AParent) : QTextBrowser(AParent), FEngine(AEngine) {
    setObjectName("HelpBrowser");
    setOpenExternalLinks(true);
  }

  QVariant loadResource(int AType, const QUrl& AName) override {
    // "qthelp" URLs name pages and pictures inside the registered file and are read from the
    // engine; any other scheme is loaded the default way.
    if (AName.scheme() == "qthelp") return FEngine->fileData(AName);
    return QTextBrowser::loadResource(AType, AName);
  }

private:
  QHelpEngine* FEngine;
};

THelpWindow* WindowFor(QWidget* AOwner, const QString& AFile) {
  THelpWindow* window = OpenWindow();
  // QFileInfo equality compares the files rather than the raw strings, so another spelling of the
  // same path still reuses the window.
  if (window && QFileInfo(window->HelpFile()) == QFileInfo(AFile)) return window;
  // Deleting null does nothing. If the constructor below throws, the slot stays null because the
  // QPointer cleared itself on this delete.
  delete window;
  window = new THelpWindow(AOwner, AFile);
  OpenWindow() = window;
  return window;
}

}  // namespace

THelpWindow::THelpWindow(QWidget* AOwner, const QString& AHelpFile)
    : QWidget(AOwner, Qt::Window), FHelpFile(AHelpFile) {
  setObjectName("HelpWindow");
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QString::fromStdString(ApplicationName) + " — Справка");
  // Checked before the engine exists, so a missing file gets its own message rather than a
  // registration error.
  if (!QFileInfo(AHelpFile).isFile()) throw Exception("Файл справки \"" + AHelpFile.toStdString() + "\" не найден.");
  // FCollectionDir is a member built before this body runs, so the collection file lives in a
  // folder that is removed together with the window.
  FEngine = new QHelpEngine(FCollectionDir.filePath("help.qhc"), this);
  // The collection is our own scratch file: the help file is registered into it.
  FEngine->setReadOnly(false);
  FEngine->setUsesFilterEngine(true);
  FNamespace = QHelpEngineCore::namespaceName(AHelpFile);
  if (!FEngine->setupData() || FNamespace.isEmpty() || !FEngine->registerDocumentation(AHelpFile))
    throw Exception("Файл \"" + AHelpFile.toStdString() + "\" не является файлом справки. " +
                    FEngine->error().toStdString());
  // The folder is taken from the first file's path: "/doc/page.htm" cut at "/" gives "doc" as
  // section 1. FileUrl puts it back in front of every path it builds.
  FFolder = FEngine->files(FNamespace, QString()).value(0).path().section('/', 1, 1);
  FBrowser = new THelpBrowser(FEngine, this);
  FSplitter = new QSplitter(this);
  FSplitter->addWidget(FEngine->contentWidget());
  FSplitter->addWidget(FBrowser);
  FSplitter->setSizes({220, 560});
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(FSplitter);
  resize(800, 560);
  // The tree can be expanded and searched only once the model signals that it is filled; at that
  // point the page already shown is selected in it.
  connect(FEngine->contentModel(), &QHelpContentModel::contentsCreated, this, [this] {
    Contents()->expandAll();
    SelectInContents(CurrentUrl());
  });
  connect(FBrowser, &QTextBrowser::sourceChanged, this, [this](const QUrl& AUrl) { SelectInContents(AUrl); });
  connect(FEngine->contentWidget(), &QHelpContentWidget::linkActivated, FBrowser,
          [this](const QUrl& ALink) { FBrowser->setSource(ALink); });
  ReadContextMap();
}

// The engine goes before the scratch folder that holds its collection.
THelpWindow::~THelpWindow() { delete FEngine; }

QHelpContentWidget* THelpWindow::Contents() const { return FEngine->contentWidget(); }

void THelpWindow::SelectInContents(const QUrl& AUrl) {
  const QModelIndex item = Contents()->indexOf(AUrl);
  if (item.isValid()) Contents()->setCurrentIndex(item);
}

QUrl THelpWindow::FileUrl(const QString& APath) const {
  QUrl url;
  url.setScheme("qthelp");
  url.setHost(FNamespace);
  url.setPath("/" + FFolder + "/" + APath);
  return url;
}

// The exact path is tried first. Failing that, every file's path is compared without regard to
// case, so "Login.HTM" still finds "login.htm". The result is an empty URL when nothing matches.
QUrl THelpWindow::FindFile(const QString& APath) const {
  const QUrl exact = FileUrl(APath);
  if (!FEngine->fileData(exact).isEmpty()) return exact;
  for (const QUrl& file : FEngine->files(FNamespace, QString()))
    if (file.path().compare(exact.path(), Qt::CaseInsensitive) == 0) return file;
  return {};
}

// Lines are trimmed, and empty lines, ";" lines and lines without "=" are skipped. "12=login.htm"
// maps 12 to login.htm, and a later line for the same number overrides an earlier one. "Start" in
// any case sets the start topic, and other keys are ignored. When the map yields no text, the
// table stays empty and the start topic keeps its default.
void THelpWindow::ReadContextMap() {
  const QString text = QString::fromUtf8(FEngine->fileData(FileUrl(SContextMap)));
  for (const QString& raw : text.split('\n')) {
    const QString line = raw.trimmed();
    const qsizetype eq = line.indexOf('=');
    if (line.isEmpty() || line.startsWith(';') || eq < 0) continue;
    const QString key = line.left(eq).trimmed(), topic = line.mid(eq + 1).trimmed();
    bool number = false;
    const int context = key.toInt(&number);
    if (number) FContextTopics[context] = topic;
    else if (key.compare("Start", Qt::CaseInsensitive) == 0) FStartTopic = topic;
  }
}

// An empty topic means the start topic. "mainwindow.htm#themes" looks up "mainwindow.htm" and sets
// fragment "themes". When no file matches, the whole text, fragment included, is tried as an index
// keyword, and the first link found wins.
QUrl THelpWindow::ResolveTopic(const QString& ATopic) const {
  const QString topic = ATopic.isEmpty() ? FStartTopic : ATopic;
  const qsizetype hash = topic.indexOf('#');
  QUrl url = FindFile(hash < 0 ? topic : topic.left(hash));
  if (!url.isEmpty() && hash >= 0) url.setFragment(topic.mid(hash + 1));
  if (!url.isEmpty()) return url;
  const QList<QHelpLink> links = FEngine->documentsForKeyword(topic);
  return links.isEmpty() ? QUrl() : links.first().url;
}

void THelpWindow::Present() {
  show();
  raise();
  activateWindow();
}

void THelpWindow::ShowNotFound(const QString& AWhat) {
  // The text is escaped so that a topic name containing markup shows literally.
  FBrowser->setHtml("<h3>Раздел справки не найден</h3><p>" + AWhat.toHtmlEscaped() + "</p>");
  Present();
}

bool THelpWindow::ShowTopic(const QString& ATopic) {
  const QUrl url = ResolveTopic(ATopic);
  if (url.isEmpty()) {
    ShowNotFound("В файле справки нет раздела «" + ATopic + "».");
    return false;
  }
  FBrowser->setSource(url);
  Present();
  return true;
}

// A number without a map line shows the note instead of falling back to the start page.
bool THelpWindow::ShowContext(int AContext) {
  const auto topic = FContextTopics.find(AContext);
  if (topic == FContextTopics.end()) {
    ShowNotFound("Для номера " + QString::number(AContext) + " раздел справки не задан.");
    return false;
  }
  return ShowTopic(topic->second);
}

void THelpWindow::ShowContents() {
  // With no page loaded yet, the start page is shown first. Splitter pane 0 is the contents tree,
  // which is brought back into view here.
  if (FBrowser->source().isEmpty()) ShowTopic(QString());
  FSplitter->widget(0)->show();
  Contents()->setFocus();
  Present();
}

QUrl THelpWindow::CurrentUrl() const { return FBrowser->source(); }

THelpWindow* HelpWindow() { return OpenWindow(); }

QWidget* HtmlHelp(QWidget* AOwner, const std::string& AAddress, unsigned ACommand, uintptr_t AData) {
  // The address is not parsed for this command; the open window, if there is one, is deleted.
  if (ACommand == HH_CLOSE_ALL) {
    delete OpenWindow().data();
    return nullptr;
  }
  const THelpAddress address = ParseHelpAddress(AAddress);
  THelpWindow* window = WindowFor(AOwner, QString::fromStdString(address.File));
  switch (ACommand) {
    case HH_DISPLAY_TOC: window->ShowContents(); break;
    case HH_HELP_CONTEXT: window->ShowContext(static_cast<int>(AData)); break;
    // Any other command, HH_DISPLAY_TOPIC included, shows the parsed topic, so a bare file name
    // opens its start page.
    default: window->ShowTopic(QString::fromStdString(address.Topic)); break;
  }
  return window;
}
