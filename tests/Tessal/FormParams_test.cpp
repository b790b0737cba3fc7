// Window geometry saved to the registry and restored, through a window stand-in.
#include <gtest/gtest.h>

#include "Registry.h"
#include "TempDir.h"
#include "Utils.h"

namespace {

// Holds the window geometry in State: GetFormState hands it out, and SetFormState replaces it and
// counts the call in Applied, so a test can tell whether loading touched the window at all.
class FakeForm : public IFormGeometry {
public:
  explicit FakeForm(TFormState state) : State(std::move(state)) {}
  TFormState GetFormState() const override { return State; }
  void SetFormState(const TFormState& state) override {
    State = state;
    ++Applied;
  }
  TFormState State;
  int Applied = 0;
};

TControlParams Control(const char* name, int left, int top, int width, int height) {
  TControlParams c;
  c.Name = name;
  c.Left = left;
  c.Top = top;
  c.Width = width;
  c.Height = height;
  return c;
}

TFormState Geometry(int left, int top, int width, int height, TWindowState windowState,
                    std::vector<TControlParams> controls) {
  TFormState s;
  s.Left = left;
  s.Top = top;
  s.Width = width;
  s.Height = height;
  s.WindowState = windowState;
  s.Controls = std::move(controls);
  return s;
}

// Compares every field, and controls by position, so the same controls in a different order count
// as different geometry.
bool SameGeometry(const TFormState& a, const TFormState& b) {
  if (a.Left != b.Left || a.Top != b.Top || a.Width != b.Width || a.Height != b.Height ||
      a.WindowState != b.WindowState || a.Controls.size() != b.Controls.size())
    return false;
  for (size_t i = 0; i < a.Controls.size(); ++i) {
    const auto &x = a.Controls[i], &y = b.Controls[i];
    if (x.Name != y.Name || x.Left != y.Left || x.Top != y.Top || x.Width != y.Width || x.Height != y.Height)
      return false;
  }
  return true;
}

class FormParams : public ::testing::Test {
protected:
  // Registry storage goes to the temporary folder and the FormStates cache is emptied, so no saved
  // geometry reaches the next test.
  void SetUp() override {
    SetRegistryStorageRoot(store.Str());
    FormStates().clear();
  }
  void TearDown() override {
    SetRegistryStorageRoot("");
    FormStates().clear();
  }
  const std::string path = "\\Software\\Ormit\\KELDA2\\Forms\\";
  kstest::TempDir store;
  // saved and fresh differ in every field, so any value that loading copies shows up in fresh.
  FakeForm saved{Geometry(120, 80, 900, 640, TWindowState::wsMaximized,
                          {Control("pnlTree", 0, 0, 250, 600), Control("grdData", 250, 0, 650, 600)})};
  FakeForm fresh{Geometry(0, 0, 400, 300, TWindowState::wsNormal,
                          {Control("pnlTree", 0, 0, 100, 100), Control("grdData", 100, 0, 300, 100)})};
};

TEST_F(FormParams, SavedGeometryComesBackInAFreshWindow) {
  SaveFormParamsEx(saved, path, "MainForm", 0);
  ASSERT_TRUE(LoadFormParamsEx(fresh, path, "MainForm", 0, false));
  EXPECT_TRUE(SameGeometry(fresh.State, saved.State));
  // The cache entry is keyed by the path and the form name, both in lower case.
  EXPECT_EQ(FormStates().count("\\software\\ormit\\kelda2\\forms\\mainform"), 1u);
}

TEST_F(FormParams, NothingSavedLeavesTheWindowAlone) {
  // With nothing stored, loading returns false and never calls SetFormState.
  EXPECT_FALSE(LoadFormParamsEx(fresh, path, "MainForm", 0, false));
  EXPECT_EQ(fresh.Applied, 0);
}

TEST_F(FormParams, OptionsLeaveOutPositionSizeOrControls) {
  SaveFormParamsEx(saved, path, "MainForm", 0);
  FakeForm a = fresh, b = fresh;
  LoadFormParamsEx(a, path, "MainForm", fpSkipPosition | fpSkipControls, false);
  // Skipping position and controls keeps fresh's 0,0 and its controls but takes the saved 900x640
  // and the maximized state.
  EXPECT_TRUE(SameGeometry(a.State, Geometry(0, 0, 900, 640, TWindowState::wsMaximized, fresh.State.Controls)));
  LoadFormParamsEx(b, path, "MainForm", fpSkipSize, false);
  // Skipping size keeps 400x300 and also the normal window state, while the saved position and
  // controls are taken.
  EXPECT_TRUE(SameGeometry(b.State, Geometry(120, 80, 400, 300, TWindowState::wsNormal, saved.State.Controls)));
}

TEST_F(FormParams, MinimizedComesBackOnlyWhenAsked) {
  saved.State.WindowState = TWindowState::wsMinimized;
  SaveFormParamsEx(saved, path, "Dlg", 0);
  FakeForm normal = fresh, minimized = fresh;
  // A saved minimized state is loaded as normal unless the last argument is true.
  LoadFormParamsEx(normal, path, "Dlg", 0, false);
  EXPECT_EQ(normal.State.WindowState, TWindowState::wsNormal);
  LoadFormParamsEx(minimized, path, "Dlg", 0, true);
  EXPECT_EQ(minimized.State.WindowState, TWindowState::wsMinimized);
}

TEST_F(FormParams, BrokenStoredValuesKeepTheWindowsOwn) {
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(path + "Broken", true));
    reg.WriteInteger("Width", 0);
    reg.WriteInteger("Height", -5);
    reg.WriteString("Left", "not a number");
    reg.WriteInteger("WindowState", 9);
    reg.WriteInteger("Top", 33);
  }
  // Width 0, Height -5, a text Left and WindowState 9 are each ignored, leaving 400, 300, 0 and
  // normal; the valid Top of 33 is still applied, and the load reports success.
  ASSERT_TRUE(LoadFormParamsEx(fresh, path, "Broken", 0, false));
  EXPECT_EQ(fresh.State.Width, 400);
  EXPECT_EQ(fresh.State.Height, 300);
  EXPECT_EQ(fresh.State.Left, 0);
  EXPECT_EQ(fresh.State.Top, 33);
  EXPECT_EQ(fresh.State.WindowState, TWindowState::wsNormal);
}

TEST_F(FormParams, ControlsAreMatchedByNameAndStaleOnesDropped) {
  SaveFormParamsEx(saved, path, "MainForm", 0);
  // The next version of the window lost "grdData" and gained "memLog".
  FakeForm changed{Geometry(0, 0, 400, 300, TWindowState::wsNormal,
                            {Control("memLog", 1, 2, 3, 4), Control("pnlTree", 0, 0, 100, 100)})};
  // Controls are matched by name, not position: memLog, never saved, keeps its width of 3, pnlTree
  // gets the saved 250, and grdData, absent from the window, is dropped.
  LoadFormParamsEx(changed, path, "MainForm", 0, false);
  ASSERT_EQ(changed.State.Controls.size(), 2u);
  EXPECT_EQ(changed.State.Controls[0].Width, 3);
  EXPECT_EQ(changed.State.Controls[1].Width, 250);

  // Saving the changed window removes grdData's stored key and writes one for memLog.
  SaveFormParamsEx(changed, path, "MainForm", 0);
  TRegistry reg;
  EXPECT_FALSE(reg.KeyExists(path + "MainForm\\Controls\\grdData"));
  EXPECT_TRUE(reg.KeyExists(path + "MainForm\\Controls\\memLog"));
}

}  // namespace
