// The help viewer: the address forms and the real help file the build makes.
#include <gtest/gtest.h>

#include <QHelpContentWidget>
#include <QLineEdit>
#include <QHelpEngine>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>
#include <filesystem>

#include "HelpAddress.h"
#include "HtmlHelpWindow.h"
#include "KeldaHTMLHelpViewer.h"
#include "LocalKernelRef.h"
#include "LooksFixture.h"
#include "Utils.h"

// TopicAddress joins the file and topic with "::/" whether or not the topic starts with a slash;
// an empty topic yields the file alone. ParseHelpAddress reverses this and returns the topic
// without its leading slash. For example, "/login.htm" becomes file + "::/login.htm", which parses
// back to "login.htm".
TEST(HelpAddress, TopicsWithAndWithoutSlashLeadToTheSameAddress) {
  const std::string file = "/opt/kelda/Help/Help.chm";
  const struct {
    std::string topic, address, parsedTopic;
  } cases[] = {
      {"", file, ""},
      {"login.htm", file + "::/login.htm", "login.htm"},
      {"/login.htm", file + "::/login.htm", "login.htm"},
      {"/sub/page.htm#part", file + "::/sub/page.htm#part", "sub/page.htm#part"},
      {"sub/page.htm#part", file + "::/sub/page.htm#part", "sub/page.htm#part"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.topic);
    EXPECT_EQ(TopicAddress(file, c.topic), c.address);
    const THelpAddress parsed = ParseHelpAddress(c.address);
    EXPECT_EQ(parsed.File, file);
    EXPECT_EQ(parsed.Topic, c.parsedTopic);
  }
  // Keywords use the same "::/" form, and a non-ASCII keyword survives the round trip unchanged.
  EXPECT_EQ(KeywordAddress(file, "вход"), file + "::/вход");
  EXPECT_EQ(ParseHelpAddress(KeywordAddress(file, "вход")).Topic, "вход");
}

// Only a real ".chm" or ".hlp" ending counts, compared without regard to case. "chm" with no dot,
// "Help.chm.txt", an empty name and "a.chm/" are neither kind.
TEST(HelpAddress, FileKindsGoByExtensionWithoutRegardToCase) {
  const struct {
    const char* file;
    bool html, win;
  } cases[] = {{"Help.chm", true, false}, {"HELP.CHM", true, false}, {"a/b.Chm", true, false},
               {"old.hlp", false, true},  {"OLD.HLP", false, true},  {"chm", false, false},
               {"Help.chm.txt", false, false}, {"", false, false}, {"a.chm/", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(IsHtmlHelpFile(c.file), c.html);
    EXPECT_EQ(IsWinHelpFile(c.file), c.win);
  }
}

// The WinHelp tester accepts link, context and topic requests only for .hlp files in any case. It
// rejects .chm, empty names and "hlp" with no dot. It offers no help strings, path or default
// file.
TEST(WinHelpTester, ShowsOnlyHlpFilesAndOffersNoStrings) {
  TWinHelpMakeBehave tester;
  for (const char* file : {"x.hlp", "X.HLP"}) {
    EXPECT_TRUE(tester.CanShowALink("a", file));
    EXPECT_TRUE(tester.CanShowContext(5, file));
    EXPECT_TRUE(tester.CanShowTopic("t", file));
  }
  for (const char* file : {"x.chm", "", "hlp"}) {
    EXPECT_FALSE(tester.CanShowALink("a", file));
    EXPECT_FALSE(tester.CanShowContext(5, file));
    EXPECT_FALSE(tester.CanShowTopic("t", file));
  }
  EXPECT_TRUE(tester.GetHelpStrings("a").empty());
  EXPECT_EQ(tester.GetHelpPath(), "");
  EXPECT_EQ(tester.GetDefaultHelpFile(), "");
}

namespace {

// The constructor points HelpManager at the help file the build makes, then registers the viewer.
// The destructor unregisters the viewer before clearing the file, so the next case starts with
// neither.
class HelpViewerTest : public LooksTest {
protected:
  HelpViewerTest() {
    HelpManager().SetHelpFile(KS_HELP_FILE);
    RegisterHelpViewer();
  }
  ~HelpViewerTest() override {
    UnregisterHelpViewer();
    HelpManager().SetHelpFile({});
  }

  // Returns the shown page as its file name plus "#fragment", for example "mainwindow.htm#themes".
  // Folders are dropped, so "modules/reference.htm" compares as "reference.htm". "<no window>"
  // makes a missing window readable in failure output instead of dereferencing null.
  static std::string ShownPage() {
    if (!HelpWindow()) return "<no window>";
    const QUrl url = HelpWindow()->CurrentUrl();
    return (url.fileName() + (url.hasFragment() ? "#" + url.fragment() : QString())).toStdString();
  }
  // Returns an empty string when no window exists, so contains() checks simply fail.
  static QString ShownText() { return HelpWindow() ? HelpWindow()->Browser()->toPlainText() : QString(); }
};

}  // namespace

// With the viewer registered, the installed WinHelp tester refuses the .chm file. After ShutDown
// the viewer has no manager and reports 0 for a keyword it answered 1 for before.
TEST_F(HelpViewerTest, TheViewerIsRegisteredWithTheTesterInstalled) {
  ASSERT_NE(WinHelpTester(), nullptr);
  EXPECT_FALSE(WinHelpTester()->CanShowTopic("t", KS_HELP_FILE));
  THTMLHelpViewer viewer(&HelpManager());
  EXPECT_EQ(viewer.GetViewerName(), "HTMLHelp Viewer");
  EXPECT_EQ(viewer.UnderstandsKeyword("вход"), 1);
  EXPECT_EQ(viewer.GetHelpStrings("вход"), std::vector<std::string>{"вход"});
  EXPECT_TRUE(viewer.CanShowTableOfContents());
  EXPECT_TRUE(viewer.UnderstandsTopic("x"));
  EXPECT_TRUE(viewer.UnderstandsContext(1, KS_HELP_FILE));
  viewer.ShutDown();
  EXPECT_EQ(viewer.Manager(), nullptr);
  EXPECT_EQ(viewer.UnderstandsKeyword("вход"), 0);
}

// Each row asks HelpManager in a different form and names the page that must be shown. The forms
// are a topic with or without a slash, a topic in another case, an anchor, an empty topic (which
// leads to index.htm), a keyword, and context numbers that map to pages.
TEST_F(HelpViewerTest, EveryAddressFormOfATopicOpensThatTopic) {
  const struct {
    const char* what;
    std::function<bool()> ask;
    const char* page;
  } cases[] = {
      {"topic", [] { return HelpManager().HelpJump("login.htm"); }, "login.htm"},
      {"topic with slash", [] { return HelpManager().HelpJump("/login.htm"); }, "login.htm"},
      {"topic in another case", [] { return HelpManager().HelpJump("LOGIN.HTM"); }, "login.htm"},
      {"topic with an anchor", [] { return HelpManager().HelpJump("/mainwindow.htm#themes"); }, "mainwindow.htm#themes"},
      {"empty topic: the start", [] { return HelpManager().HelpJump(""); }, "index.htm"},
      {"keyword naming a page", [] { return HelpManager().HelpKeyword("modules/reference.htm"); }, "reference.htm"},
      {"topic of a created module", [] { return HelpManager().HelpJump(HelpTopic("REFERENCE", okModule)); },
       "reference.htm"},
      {"keyword of the index", [] { return HelpManager().HelpKeyword("сертификат"); }, "login.htm"},
      {"context number", [] { return HelpManager().HelpContext(4000); }, "updatesettings.htm"},
      {"context number with an anchor", [] { return HelpManager().HelpContext(2001); }, "mainwindow.htm#themes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(c.ask());
    EXPECT_EQ(ShownPage(), c.page);
    // ASSERT ends the loop on a missing window, because the next row would read from the same null
    // window.
    ASSERT_NE(HelpWindow(), nullptr);
    EXPECT_TRUE(HelpWindow()->isVisible());
  }
  // The last check reads the page body, which proves the content loaded and not only the address.
  HelpManager().HelpJump("/login.htm");
  EXPECT_TRUE(ShownText().contains("Вход по сертификату")) << ShownText().toStdString();
}

TEST_F(HelpViewerTest, PagesComeWithTheirLinksAndTheSameWindowServesEveryRequest) {
  HelpManager().HelpJump("");
  THelpWindow* window = HelpWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(ShownText().contains("Справка клиента бюджетной системы"));
  // A link inside a page leads to another page of the file.
  window->Browser()->setSource(window->CurrentUrl().resolved(QUrl("updatesettings.htm")));
  EXPECT_TRUE(ShownText().contains("Общая папка"));
  HelpManager().HelpContext(1000);
  EXPECT_EQ(HelpWindow(), window);
}

// An unknown topic or context number shows a note naming it in the window. ShowContext reports
// false for an unknown number and true for a known one.
TEST_F(HelpViewerTest, UnknownTopicsAndNumbersShowANoteInTheWindow) {
  HelpManager().HelpJump("no-such-page.htm");
  EXPECT_TRUE(ShownText().contains("no-such-page.htm"));
  EXPECT_TRUE(ShownText().contains("не найден"));
  HelpManager().HelpContext(987654);
  EXPECT_TRUE(ShownText().contains("987654"));
  EXPECT_FALSE(HelpWindow()->ShowContext(987654));
  EXPECT_TRUE(HelpWindow()->ShowContext(3000));
}

// The contents model may fill after the window opens, so the test waits up to five seconds for
// rows. The root entry has four children, and opening the contents shows index.htm.
TEST_F(HelpViewerTest, TheTableOfContentsListsTheTopics) {
  EXPECT_TRUE(HelpManager().ShowTableOfContents());
  ASSERT_NE(HelpWindow(), nullptr);
  QHelpContentWidget* contents = HelpWindow()->Contents();
  EXPECT_TRUE(contents->isVisible());
  EXPECT_TRUE(QTest::qWaitFor([&] { return contents->model()->rowCount() > 0; }, 5000));
  const QModelIndex root = contents->model()->index(0, 0);
  EXPECT_EQ(root.data().toString(), "Справка клиента");
  EXPECT_EQ(contents->model()->rowCount(root), 4);
  EXPECT_EQ(ShownPage(), "index.htm");
}

// SoftShutDown closes the window, and a later jump opens a new one. Unregistering the viewer
// closes that window, and from then on jumps return false.
TEST_F(HelpViewerTest, ShuttingDownClosesTheWindow) {
  HelpManager().HelpJump("login.htm");
  ASSERT_NE(HelpWindow(), nullptr);
  HelpManager().SoftShutDown();
  EXPECT_EQ(HelpWindow(), nullptr);
  HelpManager().HelpJump("login.htm");
  UnregisterHelpViewer();
  EXPECT_EQ(HelpWindow(), nullptr);
  EXPECT_FALSE(HelpManager().HelpJump("login.htm"));
}

// A .hlp file is left to other viewers: every request returns false and no window opens. A missing
// .chm, or a .chm that is not a help file, raises Exception and leaves no window.
TEST_F(HelpViewerTest, OtherHelpFilesAreNotTheViewersAndBrokenOnesRaise) {
  HelpManager().SetHelpFile("/opt/old/Help/help.hlp");
  EXPECT_FALSE(HelpManager().HelpJump("login.htm"));
  EXPECT_FALSE(HelpManager().HelpKeyword("вход"));
  EXPECT_FALSE(HelpManager().HelpContext(1000));
  EXPECT_FALSE(HelpManager().ShowTableOfContents());
  EXPECT_EQ(HelpWindow(), nullptr);
  HelpManager().SetHelpFile(FThemes.Str() + "/missing.chm");
  EXPECT_THROW(HelpManager().HelpJump("login.htm"), Exception);
  HelpManager().SetHelpFile(WriteRaw("fake.chm", "not a help file"));
  EXPECT_THROW(HelpManager().HelpJump("login.htm"), Exception);
  EXPECT_EQ(HelpWindow(), nullptr);
}

// F1 uses the focused widget's HelpKeyword or HelpTopic property. Without one, it uses the nearest
// parent's HelpContext, so the plain field gets context 4000, which is updatesettings.htm. A
// widget with no help data at any level opens index.htm.
TEST_F(HelpViewerTest, F1AsksForTheHelpOfTheFocusedWidgetOrItsNearestParent) {
  QWidget window;
  window.setProperty("HelpContext", 4000);
  auto* plain = new QLineEdit(&window);
  auto* keyworded = new QLineEdit(&window);
  keyworded->setProperty("HelpKeyword", "сертификат");
  auto* topical = new QLineEdit(&window);
  topical->setProperty("HelpTopic", "/modules/reference.htm");
  window.show();
  const struct {
    QWidget* widget;
    const char* page;
  } cases[] = {{plain, "updatesettings.htm"}, {keyworded, "login.htm"}, {topical, "reference.htm"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    QTest::keyClick(c.widget, Qt::Key_F1);
    EXPECT_EQ(ShownPage(), c.page);
  }
  QWidget bare;
  bare.show();
  QTest::keyClick(&bare, Qt::Key_F1);
  EXPECT_EQ(ShownPage(), "index.htm");
  // Other keys and F1 with a modifier are left to the widget.
  HelpManager().SoftShutDown();
  QTest::keyClick(plain, Qt::Key_F1, Qt::ShiftModifier);
  QTest::keyClick(plain, Qt::Key_F2);
  EXPECT_EQ(HelpWindow(), nullptr);
  // Once the viewer is unregistered, F1 opens nothing.
  UnregisterHelpViewer();
  QTest::keyClick(plain, Qt::Key_F1);
  EXPECT_EQ(HelpWindow(), nullptr);
}

// When F1 hits a broken help file, the exception goes to the application handler. The fixture
// records it in FShown, and its message names the file.
TEST_F(HelpViewerTest, F1WithABrokenHelpFileGoesToTheApplicationsHandler) {
  HelpManager().SetHelpFile(FThemes.Str() + "/missing.chm");
  QLineEdit field;
  field.show();
  QTest::keyClick(&field, Qt::Key_F1);
  ASSERT_EQ(FShown.size(), 1u);
  EXPECT_NE(FShown[0].find("missing.chm"), std::string::npos);
}

// With no file set, CurrentHelpFile combines the global HelpFileName with the program's folder,
// and an empty HelpFileName gives an empty path. The global is saved here and restored at the end.
TEST_F(HelpViewerTest, WithoutAFileSetTheHelpFileIsTheOneBesideTheProgram) {
  const std::string savedName = HelpFileName;
  HelpManager().SetHelpFile({});
  HelpFileName = "";
  EXPECT_EQ(HelpManager().CurrentHelpFile(), "");
  HelpFileName = "Help.chm";
  // The values are compared as filesystem paths, so differences in spelling of the same path do
  // not fail the check.
  EXPECT_EQ(std::filesystem::path(HelpManager().CurrentHelpFile()), std::filesystem::path(KS_HELP_FILE));
  EXPECT_TRUE(HelpManager().HelpContext(1000));
  EXPECT_EQ(ShownPage(), "login.htm");
  HelpFileName = savedName;
}
