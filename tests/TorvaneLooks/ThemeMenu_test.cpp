// The theme submenu of the main window's toolbar popup.
#include <gtest/gtest.h>

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenu>
#include <memory>

#include "AppUIUtils.h"
#include "LooksFixture.h"
#include "ResModule.h"
#include "StyleEngine.h"
#include "VisualStyle.h"

namespace {

// Returns each item's text in menu order, as stored in the action, so an escaped "&" appears
// doubled in the result.
QStringList Captions(const QMenu& AMenu) {
  QStringList captions;
  for (QAction* item : AMenu.actions()) captions << item->text();
  return captions;
}

// Matches on the action's data rather than on its caption, because the caption carries the doubled
// "&". Returns null when no item has that name, so the tests pass only names the fixture
// registered.
QAction* ItemNamed(const QMenu& AMenu, const QString& AName) {
  for (QAction* item : AMenu.actions())
    if (item->data().toString() == AName) return item;
  return nullptr;
}

class ThemeMenuTest : public LooksTest {
protected:
  ThemeMenuTest() {
    LoadStyleFile(WriteTheme("g.vsf", {.Name = "Menu Gamma", .Window = "#303030"}), true);
    LoadStyleFile(WriteTheme("a.vsf", {.Name = "menu alpha", .Window = "#101010"}), true);
    LoadStyleFile(WriteTheme("b.vsf", {.Name = "Menu B&W", .Window = "#202020"}), true);
  }
  QMenu FMenu;
};

}  // namespace

// The fixture registers three themes whose names differ in case, and one name contains "&". Each
// has its own window colour, so a test can tell from the colour which theme was applied.
TEST_F(ThemeMenuTest, ItemsAreSortedRadioItemsWithTheActiveOneChecked) {
  ApplyStyle("Menu Gamma");
  RebuildThemeMenu(&FMenu);
  const QStringList captions = Captions(FMenu);
  // Sorted without regard to case; "&" shows as itself, not as a mnemonic.
  const qsizetype alpha = captions.indexOf("menu alpha"), bw = captions.indexOf("Menu B&&W"),
                  gamma = captions.indexOf("Menu Gamma");
  // Joining all the captions into the failure message shows the actual order when any of the three
  // names is missing.
  ASSERT_TRUE(alpha >= 0 && bw >= 0 && gamma >= 0) << captions.join("|").toStdString();
  EXPECT_TRUE(alpha < bw && bw < gamma);
  EXPECT_GT(captions.indexOf(QString::fromUtf8(SBuiltInStyleName)), gamma);  // Cyrillic after Latin
  // The item count equals the engine's style count, so the menu holds one item per registered
  // style and nothing else, such as separators.
  EXPECT_EQ(captions.size(), qsizetype(StyleEngine().StyleNames().size()));
  // The loop below checks that every item shares this one group. Being exclusive is what keeps
  // exactly one item checked.
  QActionGroup* group = FMenu.actions().first()->actionGroup();
  ASSERT_NE(group, nullptr);
  EXPECT_TRUE(group->isExclusive());
  EXPECT_EQ(group->property("GroupIndex").toInt(), 99);
  int checked = 0;
  for (QAction* item : FMenu.actions()) {
    EXPECT_EQ(item->actionGroup(), group);
    EXPECT_TRUE(item->isCheckable());
    checked += item->isChecked();
  }
  EXPECT_EQ(checked, 1);
  EXPECT_TRUE(ItemNamed(FMenu, "Menu Gamma")->isChecked());
  EXPECT_EQ(FMenu.title(), "Тема приложения");
}

TEST_F(ThemeMenuTest, RebuildingReplacesTheItemsInsteadOfAddingToThem) {
  RebuildThemeMenu(&FMenu);
  const QStringList first = Captions(FMenu);
  // The active style changes between the two builds. So the second build must move the check mark
  // while keeping the same captions and a single group directly under the menu.
  ApplyStyle("menu alpha");
  RebuildThemeMenu(&FMenu);
  EXPECT_EQ(Captions(FMenu), first);
  EXPECT_EQ(FMenu.findChildren<QActionGroup*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
  EXPECT_TRUE(ItemNamed(FMenu, "menu alpha")->isChecked());
}

TEST_F(ThemeMenuTest, ChoosingAnotherItemAppliesAndRemembersIt) {
  RebuildThemeMenu(&FMenu);
  // The item is found by style name, not caption. The window colour and the stored current style
  // must both follow the choice.
  ItemNamed(FMenu, "Menu B&W")->trigger();
  EXPECT_EQ(ActiveStyleName(), "Menu B&W");
  EXPECT_EQ(AppWindowColor(), QColor("#202020"));
  EXPECT_EQ(ReadCurrentStyle(), "Menu B&W");
  EXPECT_TRUE(FShown.empty());
}

TEST_F(ThemeMenuTest, ChoosingTheActiveItemReloadsTheThemeFilesAndImages) {
  // The shipped dark theme is active, but its registration no longer matches
  // the file in the program's themes folder: choosing it again reads the file.
  LoadThemes("");
  // The remembered style is set to something other than the active one, so the last checks can
  // show that reloading does not overwrite it.
  ApplyStyle("Тёмная");
  SaveCurrentStyle("remembered before");
  // Registering the same name again with a magenta window makes the stale registration visible
  // before the menu is used.
  LoadStyleFile(WriteTheme("stale.vsf", {.Name = "Тёмная", .Window = "#ff00ff"}), true);
  ASSERT_EQ(AppWindowColor(), QColor("#ff00ff"));
  auto images = std::make_unique<TResModule>();
  TResModule* saved = ResModule();
  // Assigning through ResModule() swaps in a module the test owns, so it can see which folder the
  // reload hands to the images. The old module is put back before the checks, while images is
  // still alive.
  ResModule() = images.get();
  RebuildThemeMenu(&FMenu);
  ItemNamed(FMenu, "Тёмная")->trigger();
  ResModule() = saved;
  // The expected colour comes from the shipped theme file in the themes folder, not from the
  // magenta registration.
  EXPECT_EQ(AppWindowColor(), QColor("#2d2f33"));
  EXPECT_EQ(ActiveStyleName(), "Тёмная");
  EXPECT_EQ(images->Folder(), (QCoreApplication::applicationDirPath() + "/images").toStdString());
  EXPECT_EQ(ReadCurrentStyle(), "remembered before");
  // A null override cursor means any cursor set during the reload was removed again.
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_TRUE(FShown.empty());
}
