/*
 * Shows an operation-error window for an ENError and returns whether to ignore it. The window has
 * a title with an icon, a tab widget (the error list, an alternative message, the server response)
 * and a row of buttons. The constructor builds the widgets, and Init must run before exec to fill
 * them and pick the buttons from ACanIgnore. The details button shows or hides the tab bar and
 * swaps between two remembered heights in FDetails_H. On the first show the height shrinks to the
 * list and the focus goes to the answer button.
 */
#include "NErrorDlg_Form.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "Application.h"
#include "NError.h"
#include "NSysUtils.h"
#include "QtDialogIcons.h"
#include "QtDialogMetrics.h"
#include "QtDialogTexts.h"
#include "QtErrorDlgContent.h"
#include "QtErrorListView.h"
#include "UserInteraction.h"

namespace {

// The window was drawn at 96 dots per inch; every length below is scaled.
constexpr int kDesignDpi = 96;
constexpr int kTitleHeight = 44;
constexpr int kIconWidth = 40;
constexpr int kIconHeight = 36;
constexpr int kIconPixmap = 32;
constexpr int kTitleGap = 12;
constexpr int kPagesMargin = 4;
constexpr int kButtonPanelHeight = 35;
constexpr int kButtonHeight = 23;
constexpr int kButtonMargin = 6;
constexpr int kDetailsButtonWidth = 59;
constexpr int kAnswerButtonWidth = 90;
constexpr int kMinWidth = 400;
constexpr int kMinHeight = 240;
// Indexes into FDetails_H, the remembered heights of the two states.
constexpr int kCollapsed = 0, kExpanded = 1;
// Tab indexes; they follow the addTab order in BuildPages.
constexpr int kErrorPage = 0, kDetailsPage = 1, kResponsePage = 2;

int S(int pixels) { return ScaleFromDesign(pixels, kDesignDpi); }

const char* const kTitleText = "Ошибки при выполнении операции.";
const char* const kIgnoreQuestion = " Игнорировать?";

}  // namespace

// Init fills the window before exec. The result is mrYes, mrYesToAll or mrCancel.
int TNErrorDlg::ShowDlg(const ENError& E, bool ACanIgnore) {
  TNErrorDlg dialog(QApplication::activeWindow());
  dialog.Init(E, ACanIgnore);
  return dialog.exec();
}

TNErrorDlg::TNErrorDlg(QWidget* parent) : QDialog(parent) {
  // The maximize button and the size grip make the window resizable.
  setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
  setSizeGripEnabled(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(BuildTitlePanel());
  layout->addWidget(BuildPages(), 1);
  layout->addWidget(BuildButtonPanel());
  NameParts();
  AddActions();
  setMinimumSize(S(kMinWidth), S(kMinHeight));
  QRect screen = DialogScreenRect();
  // A third of the screen, at least the minimum: a 1920x1080 screen gives 640x360.
  resize(std::max(screen.width() / 3, S(kMinWidth)), std::max(screen.height() / 3, S(kMinHeight)));
}

// ---- Building the window ----

QWidget* TNErrorDlg::BuildTitlePanel() {
  auto* panel = new QWidget(this);
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // Created without a parent and handed to the column by addLayout.
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(S(kTitleGap));
  imgIcon = new QLabel(panel);
  imgIcon->setFixedSize(S(kIconWidth), S(kIconHeight));
  imgIcon->setAlignment(Qt::AlignCenter);
  panTitleMsg = new QLabel(panel);
  panTitleMsg->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  row->addWidget(imgIcon);
  row->addWidget(panTitleMsg, 1);
  column->addLayout(row, 1);
  // The soft bevel that closes the title panel.
  auto* bevel = new QFrame(panel);
  bevel->setFrameShape(QFrame::HLine);
  bevel->setFrameShadow(QFrame::Sunken);
  column->addWidget(bevel);
  panel->setFixedHeight(S(kTitleHeight));
  return panel;
}

QWidget* TNErrorDlg::BuildPages() {
  auto* area = new QWidget(this);
  auto* box = new QVBoxLayout(area);
  // There is no bottom margin, so the button panel follows the pages directly.
  box->setContentsMargins(S(kPagesMargin), S(kPagesMargin), S(kPagesMargin), 0);
  pgsData = new QTabWidget(area);
  // Tab reaches the tab bar itself when it is shown; the page area would only
  // hand the focus on to it, and while the tabs are hidden the walk stopped there.
  pgsData->setFocusPolicy(Qt::NoFocus);
  // The pages start without a parent; addTab reparents them into pgsData.
  tabError = new QWidget;
  trvData = new TErrorListView(tabError);
  auto* errorBox = new QVBoxLayout(tabError);
  errorBox->setContentsMargins(0, 0, 0, 0);
  errorBox->addWidget(trvData);
  // With the focus proxy, focusing the page focuses the list, which ExpandDetails relies on.
  tabError->setFocusProxy(trvData);
  tabDetails = new QWidget;
  edtAltMsg = NewMemo(tabDetails);
  tabResponse = new QWidget;
  edtResponse = NewMemo(tabResponse);
  pgsData->addTab(tabError, "Ошибка");
  pgsData->addTab(tabDetails, "Подробно");
  pgsData->addTab(tabResponse, "Ответ сервера");
  box->addWidget(pgsData);
  return area;
}

// Also puts a layout on the page and sets the focus proxy, so it is called once per page. Lines do
// not wrap, so long lines scroll sideways.
QPlainTextEdit* TNErrorDlg::NewMemo(QWidget* page) {
  auto* memo = new QPlainTextEdit(page);
  memo->setReadOnly(true);
  memo->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  auto* box = new QVBoxLayout(page);
  box->setContentsMargins(0, 0, 0, 0);
  box->addWidget(memo);
  page->setFocusProxy(memo);
  return memo;
}

QPushButton* TNErrorDlg::NewButton(const QString& caption, int width, QWidget* parent) {
  auto* button = new QPushButton(caption, parent);
  // Callers pass design pixels; they are scaled here.
  button->setFixedSize(S(width), S(kButtonHeight));
  return button;
}

QWidget* TNErrorDlg::BuildButtonPanel() {
  auto* panel = new QWidget(this);
  panel->setFixedHeight(S(kButtonPanelHeight));
  auto* row = new QHBoxLayout(panel);
  int margin = S(kButtonMargin);
  row->setContentsMargins(margin, 0, margin, 0);
  row->setSpacing(margin);
  // The details button sits on the left and the answer buttons on the right, beyond the stretch.
  btnDetails = NewButton("<<", kDetailsButtonWidth, panel);
  btnYes = NewButton("Да", kAnswerButtonWidth, panel);
  btnYesToAll = NewButton("Да для всех", kAnswerButtonWidth, panel);
  // InitButtons changes this caption to OK when ignoring is not offered.
  btnCancel = NewButton("Нет", kAnswerButtonWidth, panel);
  row->addWidget(btnDetails);
  row->addStretch(1);
  for (QPushButton* button : {btnYes, btnYesToAll, btnCancel}) row->addWidget(button);
  connect(btnDetails, &QPushButton::clicked, this, &TNErrorDlg::ToggleDetails);
  connect(btnYes, &QPushButton::clicked, this, [this] { done(mrYes); });
  connect(btnYesToAll, &QPushButton::clicked, this, [this] { done(mrYesToAll); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
  return panel;
}

// Names let tests and style sheets find the parts.
void TNErrorDlg::NameParts() {
  for (auto [widget, name] : {std::pair<QWidget*, const char*>{imgIcon, "imgIcon"},
                              {panTitleMsg, "panTitleMsg"}, {pgsData, "pgsData"},
                              {tabError, "tabError"}, {tabDetails, "tabDetails"},
                              {tabResponse, "tabResponse"}, {trvData, "trvData"},
                              {edtAltMsg, "edtAltMsg"}, {edtResponse, "edtResponse"},
                              {btnDetails, "btnDetails"}, {btnYes, "btnYes"},
                              {btnYesToAll, "btnYesToAll"}, {btnCancel, "btnCancel"}})
    widget->setObjectName(name);
}

void TNErrorDlg::AddActions() {
  // The action serves both the window-wide copy shortcut and the list's context menu.
  auto* actCopyInfo = new QAction("Копировать в буфер обмена", this);
  actCopyInfo->setShortcut(QKeySequence::Copy);
  actCopyInfo->setShortcutContext(Qt::WindowShortcut);
  connect(actCopyInfo, &QAction::triggered, this, &TNErrorDlg::CopyInfo);
  addAction(actCopyInfo);
  trvData->addAction(actCopyInfo);
  trvData->setContextMenuPolicy(Qt::ActionsContextMenu);
}

// ---- Filling the window ----

void TNErrorDlg::Init(const ENError& E, bool ACanIgnore) {
  // Set first, because InitTitle and InitButtons read it.
  FCanIgnore = ACanIgnore;
  setWindowTitle(QString::fromStdString(ApplicationTitle()));
  InitTitle();
  InitButtons(E);
  TErrorDlgContent content = ReadErrorDlgContent(E);
  trvData->SetItems(content.Items);
  edtResponse->setPlainText(ToDisplayText(content.Response));
  FAlterMsg = E.AlterMsg();
  edtAltMsg->setPlainText(ToDisplayText(FAlterMsg));
  // Collapsing stores the current height as the expanded one. The next line replaces both values:
  // collapsed 0 means keep the height, and the expanded height starts at a third of the screen.
  CollapseDetails();
  FDetails_H = {0, DialogScreenRect().height() / 3};
}

void TNErrorDlg::InitTitle() {
  QString title = kTitleText;
  if (FCanIgnore) title += kIgnoreQuestion;
  panTitleMsg->setText(title);
  int size = S(kIconPixmap);
  imgIcon->setPixmap(ErrorDialogTitleIcon(FCanIgnore).pixmap(size, size));
}

void TNErrorDlg::InitButtons(const ENError& E) {
  btnYes->setVisible(FCanIgnore);
  // "Yes to all" appears only when the error has ignore parameters.
  btnYesToAll->setVisible(FCanIgnore && !E.IgnoreParams().empty());
  if (FCanIgnore) {
    btnYes->setDefault(true);
  } else {
    btnCancel->setText("OK");
    btnCancel->setDefault(true);
  }
}

// ---- Details ----

bool TNErrorDlg::DetailsShown() const { return pgsData->tabBar()->isVisibleTo(pgsData); }

// The tab bar's visibility is the details state.
void TNErrorDlg::ToggleDetails() { DetailsShown() ? CollapseDetails() : ExpandDetails(); }

// Only the list stays, without tabs.
void TNErrorDlg::CollapseDetails() {
  pgsData->tabBar()->setVisible(false);
  pgsData->setCurrentWidget(tabError);
  btnDetails->setText("<<");
  // Saves the current height for the next expand, then restores the collapsed height.
  FDetails_H[kExpanded] = height();
  ApplyRememberedHeight(FDetails_H[kCollapsed]);
}

void TNErrorDlg::ExpandDetails() {
  // The details tab appears only with an alternative message, and the response tab only in
  // developer mode with a response. The details page opens when it exists.
  bool hasDetails = !edtAltMsg->document()->isEmpty();
  pgsData->setTabVisible(kErrorPage, true);
  pgsData->setTabVisible(kDetailsPage, hasDetails);
  pgsData->setTabVisible(kResponsePage, IsDeveloperMode() && !edtResponse->document()->isEmpty());
  pgsData->tabBar()->setVisible(true);
  pgsData->setCurrentWidget(hasDetails ? tabDetails : tabError);
  btnDetails->setText(">>");
  FDetails_H[kCollapsed] = height();
  ApplyRememberedHeight(FDetails_H[kExpanded]);
  // Through the focus proxy, this reaches the memo or the list.
  pgsData->currentWidget()->setFocus();
}

void TNErrorDlg::ApplyRememberedHeight(int height) {
  // A height of 0 (not yet recorded) keeps the current height. The window is recentred either way.
  if (height > 0) resize(width(), height);
  CentreVertically(*this);
}

// ---- Showing ----

void TNErrorDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (FShownOnce) return;
  FShownOnce = true;
  // Fitted before centring, so the centring uses the final size.
  FitHeightToList();
  CentreOnScreen(*this);
  // The first control that takes focus would be the page area, whose tabs
  // are hidden: the keyboard would reach nothing until the list is clicked.
  (FCanIgnore ? btnYes : btnCancel)->setFocus(Qt::ActiveWindowFocusReason);
}

// A short list needs no more room than its entries (and three lines).
void TNErrorDlg::FitHeightToList() {
  // For example, two rows 20 high give 46. With a font 16 high, three lines need 48. A list 200
  // high then gives an excess of 152, and the window shrinks by that much, but never below its
  // minimum height.
  int total = 6;
  for (int row = 0; row < trvData->count(); ++row) total += trvData->ItemHeight(row);
  int needed = std::max(total, 3 * fontMetrics().height());
  int excess = trvData->height() - needed;
  if (excess > 0) resize(width(), std::max(minimumHeight(), height() - excess));
}

void TNErrorDlg::CopyInfo() {
  std::string text;
  // Non-empty messages are joined by CR CR, and then CR CR and the alternative message are always
  // added, even when it is empty.
  for (const TNodeData& item : trvData->Items()) {
    if (item.Msg.empty()) continue;
    if (!text.empty()) text += "\r\r";
    text += item.Msg;
  }
  text += "\r\r" + FAlterMsg;
  QApplication::clipboard()->setText(QString::fromStdString(text));
}

// Escape and the close button end the dialog with mrCancel.
void TNErrorDlg::reject() { done(mrCancel); }
