// The edit-field colour hooks on real widgets.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBrowser>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>

#include "AppUIUtils.h"
#include "DBReferenceEdit.h"
#include "EditStyleHooks.h"
#include "LooksFixture.h"
#include "StyleEngine.h"

namespace {

// These four colours are the edit defaults of TThemeFields, which the fixture writes into
// hooks.vsf. Every expectation below therefore compares against that theme and not against the
// built-in style.
const QColor SBackground("#101010"), SDisabledBackground("#202020"), SText("#e0e0e0"), SDisabledText("#808080");

// Describes one kind of edit control so that a single loop can check all of them. create builds
// the control under a parent. painted maps the control to the widget whose palette is read: the
// control itself, or the reference editor's inner Edit(). setReadOnly goes through the control's
// own setter.
struct TFieldKind {
  const char* name;
  std::function<QWidget*(QWidget*)> create;       // the control
  std::function<QWidget*(QWidget*)> painted;      // the widget that shows the colours
  std::function<void(QWidget*, bool)> setReadOnly;
};

// The order of the entries matters. Tests below take SKinds[0] as a QLineEdit and SKinds[3] as a
// TDBReferenceEdit through static_cast, so reordering makes those casts wrong.
const TFieldKind SKinds[] = {
    {"line edit", [](QWidget* p) -> QWidget* { return new QLineEdit(p); }, [](QWidget* w) { return w; },
     [](QWidget* w, bool v) { static_cast<QLineEdit*>(w)->setReadOnly(v); }},
    {"text edit", [](QWidget* p) -> QWidget* { return new QTextEdit(p); }, [](QWidget* w) { return w; },
     [](QWidget* w, bool v) { static_cast<QTextEdit*>(w)->setReadOnly(v); }},
    {"plain text edit", [](QWidget* p) -> QWidget* { return new QPlainTextEdit(p); }, [](QWidget* w) { return w; },
     [](QWidget* w, bool v) { static_cast<QPlainTextEdit*>(w)->setReadOnly(v); }},
    {"reference editor", [](QWidget* p) -> QWidget* { return new TDBReferenceEdit(p); },
     [](QWidget* w) -> QWidget* { return static_cast<TDBReferenceEdit*>(w)->Edit(); },
     [](QWidget* w, bool v) { static_cast<TDBReferenceEdit*>(w)->SetReadOnly(v); }},
};

// Reads the field background (the Base role) from the widget's own palette for one colour group,
// Active unless another group is given.
QColor Base(QWidget* AWidget, QPalette::ColorGroup AGroup = QPalette::Active) {
  return AWidget->palette().color(AGroup, QPalette::Base);
}
// Reads the Text role the same way as Base does.
QColor TextColor(QWidget* AWidget, QPalette::ColorGroup AGroup = QPalette::Active) {
  return AWidget->palette().color(AGroup, QPalette::Text);
}

class EditHooksTest : public LooksTest {
protected:
  // The theme is loaded and applied before the hooks are installed, so the hooks start under
  // "Hooks". The layout takes FWindow as its parent, which makes it the FWindow.layout() that
  // AddShown and the tests add controls to.
  EditHooksTest() {
    LoadStyleFile(WriteTheme("hooks.vsf", {.Name = "Hooks"}), true);
    ApplyStyle("Hooks");
    InstallEditStyleHooks();
    FWindow.resize(300, 200);
    new QVBoxLayout(&FWindow);
  }
  // The destructor body runs before FWindow is destroyed, so the hooks are removed while the
  // controls still exist. After that the base destructor restores the built-in style.
  ~EditHooksTest() override { RemoveEditStyleHooks(); }

  // The control is parented to FWindow, so the fixture deletes it. Both the window and the control
  // are shown because the expectations concern fields that are actually shown.
  QWidget* AddShown(const TFieldKind& AKind) {
    QWidget* control = AKind.create(&FWindow);
    FWindow.layout()->addWidget(control);
    FWindow.show();
    control->show();
    return control;
  }

  QWidget FWindow;
};

}  // namespace

// The kinds are added to the same window one after another. For each kind the test turns read-only
// on and off, then disables the control, then disables the parent. Read-only should change only
// the background. Disabling should change both the background and the text.
TEST_F(EditHooksTest, ReadOnlyFieldsLookDisabledWhileTheirTextKeepsTheNormalColour) {
  for (const TFieldKind& kind : SKinds) {
    SCOPED_TRACE(kind.name);
    QWidget* control = AddShown(kind);
    QWidget* field = kind.painted(control);
    EXPECT_EQ(Base(field), SBackground);
    EXPECT_EQ(TextColor(field), SText);
    kind.setReadOnly(control, true);
    EXPECT_EQ(Base(field), SDisabledBackground);
    EXPECT_EQ(TextColor(field), SText);
    // What shows when the window is not the active one is the same.
    EXPECT_EQ(Base(field, QPalette::Inactive), SDisabledBackground);
    // A read-only field that is also disabled should show both disabled colours in the Disabled
    // group.
    control->setEnabled(false);
    EXPECT_EQ(Base(field, QPalette::Disabled), SDisabledBackground);
    EXPECT_EQ(TextColor(field, QPalette::Disabled), SDisabledText);
    // Enabled is restored first and read-only second, so the field is back in its starting state
    // before the parent check and before the next kind is added.
    control->setEnabled(true);
    kind.setReadOnly(control, false);
    EXPECT_EQ(Base(field), SBackground);
    EXPECT_EQ(TextColor(field), SText);
    // Disabling the parent disables the field as well.
    FWindow.setEnabled(false);
    EXPECT_EQ(Base(field, QPalette::Disabled), SDisabledBackground);
    EXPECT_EQ(TextColor(field, QPalette::Disabled), SDisabledText);
    FWindow.setEnabled(true);
    // After the window is enabled again, the field's active text returns to the normal colour.
    EXPECT_EQ(TextColor(field), SText);
  }
}

// Checks real painting rather than the palette. The sample point is six pixels in from the right
// edge at mid-height, where an empty field shows only its background.
TEST_F(EditHooksTest, AReadOnlyLineEditIsPaintedInTheDisabledFieldColour) {
  auto* edit = static_cast<QLineEdit*>(AddShown(SKinds[0]));
  edit->setReadOnly(true);
  const QImage picture = edit->grab().toImage();
  EXPECT_EQ(picture.pixelColor(picture.width() - 6, picture.height() / 2), SDisabledBackground);
  edit->setReadOnly(false);
  const QImage editable = edit->grab().toImage();
  EXPECT_EQ(editable.pixelColor(editable.width() - 6, editable.height() / 2), SBackground);
}

// A hook belongs to the outer control: the reference editor gets a ReferenceEdit hook, and its
// inner line edit gets none.
TEST_F(EditHooksTest, OnlyEditFieldsOfTheirOwnGetAHook) {
  auto* reference = static_cast<TDBReferenceEdit*>(AddShown(SKinds[3]));
  ASSERT_NE(EditStyleHookOf(reference), nullptr);
  EXPECT_EQ(EditStyleHookOf(reference)->Kind(), TEditHookKind::ReferenceEdit);
  // The reference editor's line edit belongs to the editor's hook.
  EXPECT_EQ(EditStyleHookOf(reference->Edit()), nullptr);
  // A page viewer is read-only but must not look disabled.
  auto* browser = new QTextBrowser(&FWindow);
  browser->show();
  EXPECT_EQ(EditStyleHookOf(browser), nullptr);
  auto* memo = new QTextEdit(&FWindow);
  memo->show();
  ASSERT_NE(EditStyleHookOf(memo), nullptr);
  EXPECT_EQ(EditStyleHookOf(memo)->Kind(), TEditHookKind::Memo);
}

// With ksStyleFont set to false, the control's own Text colour survives read-only. The hook still
// switches its background to the disabled colour.
TEST_F(EditHooksTest, AControlThatKeepsItsOwnFontColourKeepsIt) {
  // The control is created without a parent. addWidget reparents it into FWindow, so the fixture
  // still deletes it.
  auto* edit = new QLineEdit;
  edit->setProperty("ksStyleFont", false);
  QPalette own = edit->palette();
  own.setColor(QPalette::Text, QColor("#00aa00"));
  edit->setPalette(own);
  FWindow.layout()->addWidget(edit);
  FWindow.show();
  edit->setReadOnly(true);
  EXPECT_EQ(TextColor(edit), QColor("#00aa00"));
  EXPECT_EQ(Base(edit), SDisabledBackground);
}

// A second theme with different window and edit colours is loaded and applied while a line edit is
// already shown. That field should pick up the new edit colours without being recreated.
TEST_F(EditHooksTest, AnotherStyleRecoloursTheFieldsAlreadyShown) {
  QWidget* control = AddShown(SKinds[0]);
  LoadStyleFile(WriteTheme("hooks2.vsf", {.Name = "Hooks Two", .Window = "#123123", .EditBackground = "#0000ff",
                                         .EditDisabledBackground = "#00ffff", .EditText = "#ffff00"}),
                true);
  ApplyStyle("Hooks Two");
  EXPECT_EQ(Base(control), QColor("#0000ff"));
  EXPECT_EQ(TextColor(control), QColor("#ffff00"));
  // The roles the hook leaves alone follow the new style.
  EXPECT_EQ(control->palette().color(QPalette::Active, QPalette::Window), QColor("#123123"));
}

// Checks the hook lifecycle. Installing hooks attaches them to fields that already exist and gives
// those fields the theme background. Removing hooks detaches them, and fields created afterwards
// get no hook.
TEST_F(EditHooksTest, FieldsThatExistedBeforeTheHooksAndAfterTheirRemoval) {
  RemoveEditStyleHooks();
  QWidget* before = AddShown(SKinds[0]);
  EXPECT_EQ(EditStyleHookOf(before), nullptr);
  InstallEditStyleHooks();
  EXPECT_NE(EditStyleHookOf(before), nullptr);
  EXPECT_EQ(Base(before), SBackground);
  RemoveEditStyleHooks();
  EXPECT_EQ(EditStyleHookOf(before), nullptr);
  QWidget* after = AddShown(SKinds[0]);
  EXPECT_EQ(EditStyleHookOf(after), nullptr);
}
