/*
 * Builds and runs the shell's main window. Init reads the menu and panel records of the system
 * data module and turns them into menu actions and toolbar buttons. Each action or button is
 * tagged with an index into FClientObjectDefs, so that a later click can find the client object to
 * open through the local kernel. A shortcut key goes to the first enabled action that claims it,
 * and a toolbar key becomes a hidden action of the window. A non-spontaneous show restores the
 * saved geometry, pins the client height and creates the kernel's startup modules. A close runs
 * CloseQuery before closing the kernel, and shell messages arrive as custom events that go to
 * HandleShellMessage.
 */
#include "MainForm.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSessionManager>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>

#include "AppUIUtils.h"
#include "Application.h"
#include "BudgetCodes.h"
#include "ClientObject.h"
#include "ClientParams.h"
#include "ComErrorInfo.h"
#include "DataStore.h"
#include "EventCallback.h"
#include "Kelda2DataModules.h"
#include "KsBase64.h"
#include "KsMessageBoxFlags.h"
#include "LocalKernelRef.h"
#include "NError.h"
#include "NServer.h"
#include "NStringUtils.h"
#include "PanelPicture.h"
#include "QtExceptionDisplay.h"
#include "QtFormGeometry.h"
#include "ScopeGuard.h"
#include "ShellMessages.h"
#include "SysDM.h"
#include "UserInteraction.h"
#include "Utils.h"
#include "XMLUtils.h"

namespace {

// Windows message-box flags the shell's own questions use.
constexpr int MB_TASKMODAL = 0x2000, MB_TOPMOST = 0x40000, MB_SERVICE_NOTIFICATION = 0x200000;

// The dynamic property under which Tag stores a def's index in FClientObjectDefs; DefOf reads it
// back from the sender.
constexpr const char* kDefProperty = "ClientObjectDef";
// The request sent through ExecXML; its reply's "invisible" attribute lists the names and captions
// that must be hidden.
constexpr const char* kInvisibleTask = "<MENUITEM action=\"get_invisible\"/>";
constexpr const char* SObjectNotLoaded = "Объект не загружен";
constexpr const char* SPanelNotLoaded = "Объект 'PANEL' не загружен";
constexpr const char* SExitQuestion = "Завершить работу с системой?";
constexpr const char* SExitCaption = "Информация";

// fromStdString reads the bytes as UTF-8, which is what the Cyrillic literals of this file are.
QString Q(const std::string& AText) { return QString::fromStdString(AText); }

// The hourglass for the scope of a command.
class TWaitCursor {
public:
  // Qt keeps a stack of override cursors, so nested waits work: each destructor pops exactly the
  // level its constructor pushed.
  TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;
};

// The rows of a menu level in the menu's order: PARENT_ID, SHOW_ORDER, ID.
// Parent 0 is the top level, whose PARENT_ID is null.
std::vector<size_t> MenuRows(const TDataStore& AMenu, int64_t AParentID) {
  std::vector<size_t> rows;
  for (size_t r = 0; r < AMenu.RowCount(); ++r) {
    const bool topLevel = AMenu.IsNull(r, "PARENT_ID");
    // With AParentID 0 only rows whose PARENT_ID is null qualify; otherwise only rows with a
    // non-null PARENT_ID equal to AParentID.
    if (AParentID == 0 ? topLevel : !topLevel && AMenu.Int(r, "PARENT_ID") == AParentID) rows.push_back(r);
  }
  // Sorts by the pair (SHOW_ORDER, ID); rows (2,5), (1,9), (1,3) come out as (1,3), (1,9), (2,5).
  std::stable_sort(rows.begin(), rows.end(), [&](size_t a, size_t b) {
    return std::pair(AMenu.Int(a, "SHOW_ORDER"), AMenu.Int(a, "ID")) <
           std::pair(AMenu.Int(b, "SHOW_ORDER"), AMenu.Int(b, "ID"));
  });
  return rows;
}

// The panel's order: SHOW_ORDER descending, then ID.
std::vector<size_t> PanelRows(const TDataStore& APanel) {
  std::vector<size_t> rows(APanel.RowCount());
  for (size_t r = 0; r < rows.size(); ++r) rows[r] = r;
  // SHOW_ORDER descending, ties by ID ascending. Because AddPanelButton puts each new button in
  // front of the others, the bar reads the reverse: rows (1,3), (5,7), (5,2) are built in the
  // order (5,2), (5,7), (1,3) and shown left to right as (1,3), (5,7), (5,2).
  std::stable_sort(rows.begin(), rows.end(), [&](size_t a, size_t b) {
    const int64_t orderA = APanel.Int(a, "SHOW_ORDER"), orderB = APanel.Int(b, "SHOW_ORDER");
    return orderA != orderB ? orderA > orderB : APanel.Int(a, "ID") < APanel.Int(b, "ID");
  });
  return rows;
}

// The client object's row when it exists and the user has access to it; -1 otherwise.
int64_t UsableObjectRow(int64_t AObjectID) {
  const TDataStore& objects = SysDM()->ClientObject;
  const int64_t row = objects.FindInt("ID", AObjectID);
  // A negative row means FindInt found no record; an ACCESS_COUNT of 0 means the user may not use
  // it.
  if (row < 0 || objects.Int(static_cast<size_t>(row), "ACCESS_COUNT") == 0) return -1;
  return row;
}

QKeySequence ShortcutOf(const std::string& AText) { return TMainForm::TextToShortCut(AText); }

// Text that is no Base64 holds no picture either.
std::string DecodePicture(const std::string& ABase64) {
  try {
    // A Base64 error becomes the same ENError that ReadPanelPicture raises, so a bad text and a
    // bad image look alike to the caller.
    return Base64Decode(ABase64);
  } catch (const EConvertError&) {
    throw ENError(SInvalidPictureFormat, -1);
  }
}

std::string BudgetName() {
  // Only a TKelda2SysDM has a budget; with another data module the name is empty, and
  // UpdateCaption then leaves out the budget part.
  auto* product = dynamic_cast<TKelda2SysDM*>(SysDM());
  return product ? product->BudgetName() : std::string();
}

}  // namespace

TMainForm::TMainForm(QWidget* AParent) : QMainWindow(AParent) {
  setObjectName("MainForm");
  menuBar()->setObjectName("MainMenu");
  FToolBar = new QToolBar(this);
  FToolBar->setObjectName("ToolBar");
  FToolBar->setMovable(false);
  FToolBar->setFloatable(false);
  // The toolbar's icon size matches the size PanelImage scales every picture to.
  FToolBar->setIconSize(QSize(kPanelImageSize, kPanelImageSize));
  FToolBar->setContentsMargins(0, 0, 0, 0);
  addToolBar(Qt::TopToolBarArea, FToolBar);
  CreatePanelPopup();
  // Registers this window as the shell's main window; the destructor unregisters it only while it
  // is still the registered one.
  SetShellMainWindow(this);
  // The session manager's question whether the session may end.
  connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& AManager) {
    // Without interaction there is no answer and the session may end. Otherwise release() gives
    // interaction back after the close query, and cancel() vetoes the end when the query refused
    // it.
    if (!AManager.allowsInteraction()) return;
    const bool mayEnd = QueryEndSession();
    AManager.release();
    if (!mayEnd) AManager.cancel();
  });
}

TMainForm::~TMainForm() {
  if (ShellMainWindow() == this) SetShellMainWindow(nullptr);
  FClientObjectDefs.clear();
  // A window that was never shown has no layout of the user's: saving it
  // would overwrite the one kept from the last session.
  if (!FShown) return;
  try {
    TQtFormGeometry geometry(this);
    SaveFormParamsEx(geometry, RegFormsPath, "MainForm");
  } catch (const Exception& e) {
    // A destructor cannot raise; the user still learns why the layout was not kept.
    HandleApplicationException(e);
  }
}

void TMainForm::HandleException(const Exception& E) { ShowExceptionToUser(E); }

// --- toolbar popup ---

void TMainForm::CreatePanelPopup() {
  FPanelPopup = new QMenu(this);
  FPanelPopup->setObjectName("pmPanel");
  FSetupPanel = FPanelPopup->addAction("Настроить...");
  FSetupPanel->setObjectName("miSetupPanel");
  // Every command of this window runs through RunEventCallback, like the panel setup here.
  connect(FSetupPanel, &QAction::triggered, this, [this] { RunEventCallback([this] { SetupPanel(); }); });
  FThemesSep = FPanelPopup->addSeparator();
  FThemesSep->setObjectName("mniThemesSep");
  FThemes = FPanelPopup->addMenu(SThemeMenuCaption);
  FThemes->setObjectName("mniThemes");
  // Rebuilt each time the popup opens, so the themes submenu lists the styles as they are at that
  // moment.
  connect(FPanelPopup, &QMenu::aboutToShow, this, [this] { RunEventCallback([this] { RebuildThemes(); }); });
  // The bar's own popup only: the window's default one would let the user hide the bar.
  setContextMenuPolicy(Qt::NoContextMenu);
  // The bar emits the position in its own coordinates; mapToGlobal turns it into the screen
  // position that popup() needs.
  FToolBar->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(FToolBar, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& APos) { FPanelPopup->popup(FToolBar->mapToGlobal(APos)); });
}

// Styles may have been loaded or chosen since the popup was last open.
void TMainForm::RebuildThemes() { RebuildThemeMenu(FThemes); }

// --- menu and toolbar ---

void TMainForm::Init() {
  try {
    // Without a system data module there is nothing to build, and no message is shown.
    if (!SysDM()) return;
    LoadInvisibleList();
    // Clears the hidden list even when BuildMenu throws; the explicit clear below frees it before
    // the toolbar, which never consults it.
    TScopeExit release([this] { FInvisible.clear(); });
    BuildMenu(menuBar(), 0);
    FInvisible.clear();
    BuildToolBar();
  } catch (const Exception& e) {
    // The first failure stops the rest of the build; the items and buttons made so far stay in
    // place.
    UserInteraction().MessageBox(GetErrorMsg(e), ApplicationName, MB_ICONERROR | MB_SERVICE_NOTIFICATION);
  }
}

void TMainForm::LoadInvisibleList() {
  FInvisible.clear();
  const TXmlNode root = LoadFromXML(ExecXML(kInvisibleTask), false);
  // No reply root means nothing is hidden.
  if (!root) return;
  for (std::string entry : SplitCommaText(root.GetAttribute("invisible"))) {
    // A '#' in an entry stands for a space; "Main#Report" is matched as "Main Report".
    std::replace(entry.begin(), entry.end(), '#', ' ');
    FInvisible.push_back(std::move(entry));
  }
}

bool TMainForm::IsInvisible(const std::string& AText) const {
  // Case-insensitive; BuildMenu checks both object names and item captions against the list.
  return std::any_of(FInvisible.begin(), FInvisible.end(),
                     [&](const std::string& AEntry) { return SameText(AEntry, AText); });
}

TClientObjectDef* TMainForm::NewDef(int64_t AID) {
  // Each def is held by a unique_ptr, so its address stays fixed while the vector grows; the
  // pointers stay valid until the destructor clears the list.
  auto def = std::make_unique<TClientObjectDef>();
  def->ID = AID;
  FClientObjectDefs.push_back(std::move(def));
  return FClientObjectDefs.back().get();
}

void TMainForm::Tag(QObject* AObject, const TClientObjectDef* ADef) {
  // Stores the def's position, not its pointer. A def that is not in the list gives an index equal
  // to the size, which DefOf maps to null.
  const auto index = static_cast<qulonglong>(std::find_if(FClientObjectDefs.begin(), FClientObjectDefs.end(),
                                                          [&](const auto& d) { return d.get() == ADef; }) -
                                             FClientObjectDefs.begin());
  AObject->setProperty(kDefProperty, index);
}

const TClientObjectDef* TMainForm::DefOf(const QObject* ASender) const {
  if (!ASender) return nullptr;
  const QVariant tag = ASender->property(kDefProperty);
  if (!tag.isValid()) return nullptr;
  const qulonglong index = tag.toULongLong();
  // An index past the end gives null rather than a def.
  return index < FClientObjectDefs.size() ? FClientObjectDefs[index].get() : nullptr;
}

void TMainForm::ConnectOpen(QObject* AObject) {
  // Captures the sender itself, so the def is looked up at click time through its tag.
  auto open = [this, AObject] { RunEventCallback([this, AObject] { OpenClientObject(AObject); }); };
  if (auto* action = qobject_cast<QAction*>(AObject)) connect(action, &QAction::triggered, this, open);
  if (auto* button = qobject_cast<QToolButton*>(AObject)) connect(button, &QToolButton::clicked, this, open);
}

void TMainForm::BuildMenu(QWidget* AParent, int64_t AParentID) {
  // Two passes: the whole level is added in menu order first, then each item gets its own level
  // built recursively under it.
  std::vector<std::pair<QAction*, int64_t>> shown;
  const TDataStore& menu = SysDM()->MenuItem;
  for (size_t row : MenuRows(menu, AParentID))
    if (QAction* item = NewMenuItem(row)) {
      AParent->addAction(item);
      shown.emplace_back(item, menu.Int(row, "ID"));
    }
  for (auto [item, id] : shown) {
    auto* submenu = new QMenu(item->text(), this);
    BuildMenu(submenu, id);
    // An empty level is deleted, and its item stays a plain command with no submenu arrow.
    if (submenu->actions().isEmpty()) {
      delete submenu;
      continue;
    }
    // A submenu is named after its item, for example "mi12Menu".
    submenu->setObjectName(item->objectName() + "Menu");
    item->setMenu(submenu);
  }
}

// The item of one menu record; null when it must never be shown.
QAction* TMainForm::NewMenuItem(size_t ARow) {
  const TDataStore& menu = SysDM()->MenuItem;
  auto* item = new QAction(Q(menu.Text(ARow, "CAPTION")), this);
  item->setObjectName("mi" + QString::number(menu.Int(ARow, "ID")));
  item->setStatusTip(Q(menu.Text(ARow, "HINT_MESSAGE")));
  item->setToolTip(item->statusTip());
  // The def is made before visibility is known, so a hidden item still leaves its def in the list.
  TClientObjectDef* def = NewDef(menu.Int(ARow, "ID"));
  bool visible = true;
  // CLIENTOBJECT_ID 0 gives an item that opens nothing. An object that is missing or that the user
  // may not use gives a disabled item that is still shown.
  if (const int64_t objectID = menu.Int(ARow, "CLIENTOBJECT_ID"); objectID != 0) {
    if (const int64_t objectRow = UsableObjectRow(objectID); objectRow >= 0) {
      def->ObjName = SysDM()->ClientObject.Text(static_cast<size_t>(objectRow), "NAME");
      visible = !IsInvisible(def->ObjName);
      const auto& codes = CodesName();
      // For a budget code object, a non-empty code caption replaces the menu caption, and that new
      // caption is what the hidden list is then checked against.
      if (std::find(codes.begin(), codes.end(), def->ObjName) != codes.end())
        if (const std::string caption = GetCodeCaption(def->ObjName); !caption.empty()) item->setText(Q(caption));
      def->Params = menu.Text(ARow, "OBJECT_PARAMS");
      ConnectOpen(item);
    } else {
      item->setEnabled(false);
    }
  }
  Tag(item, def);
  if (!visible || IsInvisible(item->text().toStdString())) {
    delete item;
    return nullptr;
  }
  const QKeySequence keys = ShortcutOf(menu.Text(ARow, "SHORTCUT_KEY"));
  // A disabled item always keeps its key. An enabled one gets it only when no enabled action holds
  // it already, and since disabled actions are not counted, they never block a later item.
  if (!item->isEnabled() || !KeyTaken(keys)) item->setShortcut(keys);
  return item;
}

void TMainForm::BuildToolBar() {
  // Rows in PanelRows order, each one prepended by AddPanelButton.
  for (size_t row : PanelRows(SysDM()->PanelItem)) AddPanelButton(row);
}

void TMainForm::AddPanelButton(size_t ARow) {
  const TDataStore& panel = SysDM()->PanelItem;
  // The picture first: one that cannot be read stops the toolbar before a half-made button exists.
  const bool hasImage = !panel.IsNull(ARow, "IMAGE");
  if (hasImage) AddPanelImage(DecodePicture(panel.Text(ARow, "IMAGE")));
  auto* button = new QToolButton(FToolBar);
  button->setObjectName("tb" + QString::number(panel.Int(ARow, "ID")));
  button->setAutoRaise(true);
  button->setFixedSize(kButtonWidth, kButtonHeight);
  button->setIconSize(QSize(kPanelImageSize, kPanelImageSize));
  TClientObjectDef* def = NewDef(panel.Int(ARow, "ID"));
  def->Show_Hint = panel.Text(ARow, "HINT_MESSAGE");
  bool opensObject = false;
  if (const int64_t objectID = panel.Int(ARow, "CLIENTOBJECT_ID"); objectID == 0) {
    // A separator shows no picture, whether the record has one or not.
    button->setFixedSize(kSeparatorWidth, kButtonHeight);
    // A dynamic property that Qt style sheet selectors can match.
    button->setProperty("separator", true);
    button->setFocusPolicy(Qt::NoFocus);
  } else {
    // back() is this row's picture, because AddPanelImage ran for this same row just above.
    if (hasImage) button->setIcon(QIcon(FPanelImages.back()));
    if (const int64_t objectRow = UsableObjectRow(objectID); objectRow >= 0) {
      def->ObjName = SysDM()->ClientObject.Text(static_cast<size_t>(objectRow), "NAME");
      def->Params = panel.Text(ARow, "OBJECT_PARAMS");
      ConnectOpen(button);
      opensObject = true;
    } else {
      // An object that cannot be used leaves a disabled button with its picture and hint but no
      // command.
      button->setEnabled(false);
    }
  }
  Tag(button, def);
  button->setToolTip(Q(def->Show_Hint));
  // Inserting before the first action puts each new button at the left end of the bar.
  const QList<QAction*> actions = FToolBar->actions();
  if (actions.isEmpty())
    FToolBar->addWidget(button);
  else
    FToolBar->insertWidget(actions.first(), button);
  // A disabled button or a separator must not be reachable through a key either.
  if (opensObject) AddShortcutAction(def, panel.Text(ARow, "SHORTCUT_KEY"));
}

// The button's key as an action of the window itself: it works wherever the
// window has the focus, with no menu item to hang it on.
void TMainForm::AddShortcutAction(const TClientObjectDef* ADef, const std::string& AShortcut) {
  const QKeySequence keys = ShortcutOf(AShortcut);
  // An empty or unreadable key, or one that an enabled action already holds, adds nothing.
  if (keys.isEmpty() || KeyTaken(keys)) return;
  auto* action = new QAction(this);
  action->setObjectName("sc" + QString::number(ADef->ID));
  action->setShortcut(keys);
  action->setShortcutContext(Qt::WindowShortcut);
  Tag(action, ADef);
  ConnectOpen(action);
  addAction(action);
  // Kept so that ShortcutActions() can list them; the window owns the action.
  FShortcutActions.push_back(action);
}

// Two actions of one window with the same key would both stay silent; the
// first one (a menu item, or an earlier button) keeps it.
bool TMainForm::KeyTaken(const QKeySequence& AKeys) const {
  // findChildren searches recursively, so menu items, submenu items and earlier shortcut actions
  // all count, but only the enabled ones.
  const QList<QAction*> actions = findChildren<QAction*>();
  return std::any_of(actions.begin(), actions.end(),
                     [&](const QAction* AAction) { return AAction->isEnabled() && AAction->shortcut() == AKeys; });
}

void TMainForm::AddPanelImage(const std::string& ABytes) {
  // ReadPanelPicture raises on bytes it cannot read; PanelImage scales the picture and makes its
  // bottom-left colour transparent.
  FPanelImages.push_back(PanelImage(ReadPanelPicture(ABytes)));
}

QKeySequence TMainForm::TextToShortCut(const std::string& AText) {
  // The server's key names where they differ from the portable ones.
  static const std::pair<const char*, const char*> kNames[] = {{"BkSp", "Backspace"}, {"PgDn", "PgDown"}};
  // "Alt+BkSp" becomes "Alt+Backspace" before Qt parses it; the name match ignores case.
  QStringList parts = Q(AText).split('+');
  for (QString& part : parts)
    for (const auto& [server, portable] : kNames)
      if (part.compare(server, Qt::CaseInsensitive) == 0) part = portable;
  const QKeySequence keys = QKeySequence::fromString(parts.join('+'), QKeySequence::PortableText);
  // One key combination only; a name no keyboard has gives none.
  if (keys.count() != 1 || keys[0].key() == Qt::Key_unknown) return {};
  return keys;
}

// --- commands ---

void TMainForm::OpenClientObject(QObject* ASender) {
  // The cursor stays for the whole command and is restored on a throw as well.
  TWaitCursor wait;
  const TClientObjectDef* def = DefOf(ASender);
  // A sender without a tag opens nothing.
  if (!def) return;
  ComPtr<IClientObject> object;
  // With no local kernel, object stays null and the "not loaded" error follows.
  if (LocalKernel()) CheckCall(LocalKernel()->CreateModule(def->ObjName, def->Params, object.Put()));
  if (!object) throw ENError(SObjectNotLoaded, -1);
  CheckCall(object->Show());
}

void TMainForm::SetupPanel() {
  TWaitCursor wait;
  ComPtr<IClientObject> panel;
  if (LocalKernel()) CheckCall(LocalKernel()->get_Children("PANEL", panel.Put()));
  if (!panel) throw ENError(SPanelNotLoaded, -1);
  CheckCall(panel->Show());
}

void TMainForm::DeleteChildrenWalk(IClientObject* AObject) {
  // The child names come back as one comma-separated text.
  std::string names;
  CheckCall(AObject->GetChildNames(&names));
  for (const std::string& name : SplitCommaText(names)) {
    ComPtr<IClientObject> child;
    CheckCall(AObject->get_Children(name, child.Put()));
    // Depth first: a child's whole subtree is handled before the next child, and the parent comes
    // last.
    if (child) DeleteChildrenWalk(child.Get());
  }
  if (ComPtr<IFormHolder> holder = ComPtr<IClientObject>(AObject).TryAs<IFormHolder>())
    CheckCall(holder->ReleaseClosedForm());
}

// --- caption, size, show and close ---

void TMainForm::UpdateCaption() {
  // The caption is "<date> <budget> <year> - <application> (<user>)"; without a budget it is
  // "<date> <application> (<user>)".
  std::string text = SysDM() ? DisplayText(TVariant(SysDM()->CurDate()), dtDateTime) : std::string();
  text += " ";
  if (const std::string budget = BudgetName(); !budget.empty())
    text += budget + " " + std::to_string(SysDM()->FinYear()) + " - ";
  text += ApplicationName + " (" + (NServer ? NServer->UserName() : std::string()) + ")";
  setWindowTitle(Q(text));
  SetApplicationTitle(text);
}

int TMainForm::ClientHeight() const {
  // With a hidden menu bar the whole height is client area.
  if (!menuBar()->isVisibleTo(this)) return height();
  // The menu bar wraps its items when the window is narrow.
  const int wrapped = menuBar()->heightForWidth(width());
  // heightForWidth gives -1 when the bar does not wrap, so the size hint is used instead.
  const int menuHeight = wrapped > 0 ? wrapped : menuBar()->sizeHint().height();
  return height() - menuHeight;
}

void TMainForm::KeepClientHeight() {
  // The window keeps its menu height and gets exactly kClientHeight below it. At height 80 with a
  // wrapped menu of 50 the client is 30, so the target is 80 - 30 + 43 = 93.
  const int target = height() - ClientHeight() + kClientHeight;
  // setFixedHeight causes another resize; the check makes that nested call end without a change.
  if (minimumHeight() != target || maximumHeight() != target) setFixedHeight(target);
}

void TMainForm::resizeEvent(QResizeEvent* AEvent) {
  QMainWindow::resizeEvent(AEvent);
  KeepClientHeight();
}

void TMainForm::showEvent(QShowEvent* AEvent) {
  QMainWindow::showEvent(AEvent);
  // A spontaneous show comes from the window system, such as a restore from minimized; only the
  // application's own show runs the setup.
  if (!AEvent->spontaneous()) RunEventCallback([this] { FormShow(); });
}

void TMainForm::FormShow() {
  FShown = true;
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    // The full available width at the top of the screen is the default; any saved geometry loaded
    // next takes its place.
    setGeometry(area.left(), area.top(), area.width(), height());
  }
  TQtFormGeometry geometry(this);
  LoadFormParamsEx(geometry, RegFormsPath, "MainForm", 0, false);
  // Runs after the saved geometry is loaded, so a stored height cannot change the client height.
  KeepClientHeight();
  UpdateCaption();
  if (!LocalKernel()) return;
  bool processed = false;
  CheckCall(LocalKernel()->DispatchEvent(coShow, TVariant(), &processed));
  // The title is handed to the application again after the kernel's show handlers have run.
  SetApplicationTitle(windowTitle().toStdString());
  // Created on each non-spontaneous show; the interface pointer is dropped at the end of each
  // pass.
  for (const char* module : {"MAIL_NOTIFICATION", "HEART_BEAT"}) {
    ComPtr<IClientObject> created;
    CheckCall(LocalKernel()->CreateModule(module, "", created.Put()));
  }
}

bool TMainForm::CloseQuery() {
  // The question is asked only when the client parameters ask for it; any answer but Yes keeps the
  // window open.
  if (ClientParams().ShowDialogueOnExit &&
      UserInteraction().MessageBox(SExitQuestion, SExitCaption,
                                   MB_YESNO | MB_ICONQUESTION | MB_TASKMODAL | MB_TOPMOST) != IDYES)
    return false;
  if (!LocalKernel()) return true;
  bool mayClose = false;
  CheckCall(LocalKernel()->CloseQuery(true, &mayClose));
  return mayClose;
}

bool TMainForm::QueryEndSession() {
  bool mayEnd = false;
  // mayEnd starts false, so it is true only when CloseQuery itself returned true.
  RunEventCallback([&] { mayEnd = CloseQuery(); });
  return mayEnd;
}

void TMainForm::closeEvent(QCloseEvent* AEvent) {
  bool mayClose = false;
  RunEventCallback([&] { mayClose = CloseQuery(); });
  if (!mayClose) {
    AEvent->ignore();
    return;
  }
  // The kernel is closed only after the query agreed, and the event is accepted whatever Close
  // reports.
  RunEventCallback([] {
    TWaitCursor wait;
    if (LocalKernel()) CheckCall(LocalKernel()->Close(true));
  });
  AEvent->accept();
}

// --- messages from the rest of the process ---

bool TMainForm::event(QEvent* AEvent) {
  // Any event other than a shell message goes to the base class; a shell message is consumed here.
  if (AEvent->type() != TShellMessageEvent::EventType()) return QMainWindow::event(AEvent);
  const int message = static_cast<TShellMessageEvent*>(AEvent)->Message();
  RunEventCallback([this, message] { HandleShellMessage(message); });
  return true;
}

void TMainForm::HandleShellMessage(int AMessage) {
  switch (AMessage) {
    case WM_REFRESH_CAPTION: UpdateCaption(); return;
    case CM_DELETE_CHILDREN:
      if (LocalKernel()) DeleteChildrenWalk(LocalKernel().Get());
      return;
    case CM_CREATE_MAIL_NOTIFICATION:
      if (LocalKernel()) {
        ComPtr<IClientObject> created;
        CheckCall(LocalKernel()->CreateModule("MAIL_NOTIFICATION", "", created.Put()));
      }
      return;
    default: return;  // a query of the session end needs an answer: QueryEndSession
  }
}
