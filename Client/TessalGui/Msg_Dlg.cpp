/*
 * Builds, sizes and runs a modal message window whose layout depends on its type, its text and its
 * details. The constructor first builds the panels (icon, message memo and an OK/">>" column on
 * top, a row of buttons, a details panel), then names them, adds the copy shortcut and the caret
 * timer, and only then computes sizes in PrepareWindow. FClientWidth, FTopHeight and FInfoHeight
 * are set by the Prepare and Fit methods and applied by UpdateHeight. Error windows stay resizable
 * and use the OK/">>" column instead of the button row, while other types get a fixed size. After
 * the first show, AfterShown runs from the event loop to reapply the height and record the width
 * limit.
 */
#include "Msg_Dlg.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTextEdit>
#include <QTextFrame>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "Application.h"
#include "MsgDlgButtons.h"
#include "NStringUtils.h"
#include "QtDialogIcons.h"
#include "QtDialogMetrics.h"
#include "QtDialogTexts.h"
#include "QtTextMeasure.h"

namespace {

// The window was drawn at 120 dots per inch; every length below is scaled.
constexpr int kDesignDpi = 120;
constexpr int kClientWidth = 536;
constexpr int kTopHeight = 75;
constexpr int kIconPanelWidth = 42;
constexpr int kInfoButtonsWidth = 94;
constexpr int kInfoButtonWidth = 80;
constexpr int kInfoButtonHeight = 25;
constexpr int kButtonsHeight = 34;
constexpr int kInfoHeight = 127;
constexpr int kMessageMargin = 5;
// A little more room between the icon and the text than the memo's own margin.
constexpr int kMessageLeftMargin = 10;
constexpr int kInfoMargin = 8;
constexpr int kButtonInset = 8;
constexpr int kButtonPadding = 10;
constexpr int kButtonMinWidth = 70;
constexpr int kButtonGap = 10;
constexpr int kIconShift = 5;
// System icons are 32 pixels at 96 dots per inch.
constexpr int kIconSize = 32;
// Milliseconds between the timer's calls to HideCarets.
constexpr int kCaretInterval = 500;
// Used without S, so this value is already in screen pixels.
constexpr int kDetailsMinHeight = 100;

// Every layout length passes through here; only the icon size is scaled from 96 dots per inch
// instead.
int S(int pixels) { return ScaleFromDesign(pixels, kDesignDpi); }

// Plain text that can be selected by mouse and keyboard, so it can be copied. The 1x1 minimum lets
// the layout shrink the memo to the width the dialog computes, below its own size hint.
QTextEdit* NewReadOnlyMemo(QWidget* parent) {
  auto* memo = new QTextEdit(parent);
  memo->setReadOnly(true);
  memo->setAcceptRichText(false);
  memo->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  memo->setMinimumSize(1, 1);
  return memo;
}

// Zero minimum size, so the fixed sizes set later decide the layout.
QWidget* NewPanel(QWidget* parent) {
  auto* panel = new QWidget(parent);
  panel->setMinimumSize(0, 0);
  return panel;
}

// Inner margins of a memo's text (its document's root frame).
void SetTextMargins(QTextEdit* memo, int left, int top, int right) {
  // The bottom margin is zeroed, and a top margin is how FitSingleLine and FitWrapped centre the
  // text vertically.
  QTextFrame* root = memo->document()->rootFrame();
  QTextFrameFormat format = root->frameFormat();
  format.setLeftMargin(left);
  format.setTopMargin(top);
  format.setRightMargin(right);
  format.setBottomMargin(0);
  root->setFrameFormat(format);
}

// The width of a scroll bar in the current style, added to or subtracted from measured text widths
// wherever a memo shows a vertical scroll bar.
int ScrollBarWidth() { return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent); }

}  // namespace

// Parented to the active window so that it is modal over it. exec returns whatever code the
// buttons pass to done, for example mrOk.
int TMsgDlg::ShowDlg(TMsgDlgType ADlgType, QObject*, const std::string& AMsg,
                     const std::string& AInfo, TMsgDlgButtons AButtons) {
  TMsgDlg dialog(ADlgType, AMsg, AInfo, AButtons, QApplication::activeWindow());
  return dialog.exec();
}

int TMsgDlg::ShowConfirmation(QObject* Sender, const std::string& Msg, TMsgDlgButtons Buttons) {
  return ShowDlg(TMsgDlgType::mtConfirmation, Sender, Msg, {}, Buttons);
}

int TMsgDlg::ShowInformation(QObject* Sender, const std::string& Msg, TMsgDlgButtons Buttons) {
  return ShowDlg(TMsgDlgType::mtInformation, Sender, Msg, {}, Buttons);
}

int TMsgDlg::ShowWarning(QObject* Sender, const std::string& Msg, TMsgDlgButtons Buttons) {
  return ShowDlg(TMsgDlgType::mtWarning, Sender, Msg, {}, Buttons);
}

// Passes 0 buttons because error windows use the OK/">>" column instead; the modal result is
// dropped.
void TMsgDlg::ShowException(QObject* Sender, const Exception& E) {
  TExceptionTexts texts = ExceptionDialogTexts(E);
  ShowDlg(TMsgDlgType::mtError, Sender, texts.Msg, texts.Info, 0);
}

// The order matters: NameParts and AddActions use widgets that BuildPanels creates, and
// PrepareWindow needs every panel and memo.
TMsgDlg::TMsgDlg(TMsgDlgType ADlgType, const std::string& AMsg, const std::string& AInfo,
                 TMsgDlgButtons AButtons, QWidget* parent)
    : QDialog(parent), FMsg(AMsg), FInfo(AInfo), FDlgType(ADlgType), FBtns(AButtons) {
  BuildPanels();
  NameParts();
  AddActions();
  PrepareWindow();
}

// ---- Building the window ----

void TMsgDlg::BuildPanels() {
  // With no size constraint the layout does not force the window to its size hint, so UpdateHeight
  // alone sets the size. The details panel gets stretch 1 and so takes any extra height.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->setSizeConstraint(QLayout::SetNoConstraint);
  layout->addWidget(BuildTopPanel());
  layout->addWidget(BuildButtonsPanel());
  layout->addWidget(BuildInfoPanel(), 1);
}

QWidget* TMsgDlg::BuildTopPanel() {
  // Assigned before BuildIconPanel and BuildInfoButtonsPanel, which parent their panels to pnlTop.
  pnlTop = NewPanel(this);
  auto* row = new QHBoxLayout(pnlTop);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addWidget(BuildIconPanel());
  memMsg = NewReadOnlyMemo(pnlTop);
  memMsg->setFrameShape(QFrame::NoFrame);
  // Click focus only, so Tab never stops on the message.
  memMsg->setFocusPolicy(Qt::ClickFocus);
  // Both scroll bars start hidden; FitWrapped turns the vertical one on when the text is too tall.
  memMsg->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  memMsg->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // A zero document margin lets SetTextMargins alone decide the inset.
  memMsg->document()->setDocumentMargin(0);
  // The window-face colour, so the text reads as part of the window.
  QPalette palette = memMsg->palette();
  palette.setColor(QPalette::Base, palette.color(QPalette::Window));
  memMsg->setPalette(palette);
  row->addWidget(memMsg, 1);
  row->addWidget(BuildInfoButtonsPanel());
  return pnlTop;
}

QWidget* TMsgDlg::BuildIconPanel() {
  pnlIcon = NewPanel(pnlTop);
  pnlIcon->setFixedWidth(S(kIconPanelWidth));
  // Scaled from 96 because system icons are designed at that resolution.
  int iconSize = ScaleFromDesign(kIconSize, 96);
  // Placed in pnlIcon without a layout; PlaceIcon moves it by hand.
  imgIcon = new QLabel(pnlIcon);
  imgIcon->setFixedSize(iconSize, iconSize);
  return pnlIcon;
}

QWidget* TMsgDlg::BuildInfoButtonsPanel() {
  pnlInfoBtns = NewPanel(pnlTop);
  pnlInfoBtns->setFixedWidth(S(kInfoButtonsWidth));
  auto* column = new QVBoxLayout(pnlInfoBtns);
  column->setContentsMargins(0, S(kInfoMargin), 0, 0);
  column->setSpacing(S(kInfoMargin) / 2);
  column->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
  btnOk = new QPushButton("OK", pnlInfoBtns);
  btnInfo = new QPushButton(">>", pnlInfoBtns);
  for (QPushButton* button : {btnOk, btnInfo}) {
    button->setFixedSize(S(kInfoButtonWidth), S(kInfoButtonHeight));
    column->addWidget(button, 0, Qt::AlignHCenter);
  }
  // OK ends the dialog with mrOk, and ">>" toggles the details.
  connect(btnOk, &QPushButton::clicked, this, [this] { done(mrOk); });
  connect(btnInfo, &QPushButton::clicked, this, [this] { InfoShown() ? HideInfo() : ShowInfo(); });
  return pnlInfoBtns;
}

QWidget* TMsgDlg::BuildButtonsPanel() {
  pnlButtons = NewPanel(this);
  pnlButtons->setFixedHeight(S(kButtonsHeight));
  auto* row = new QHBoxLayout(pnlButtons);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(S(kButtonGap));
  // The two stretches keep the buttons centred: PrepareButtons inserts each button before the last
  // stretch. Starting from stretch, stretch, the first button goes in at index 1, the second at
  // index 2, which gives stretch, b1, b2, stretch.
  row->addStretch(1);
  row->addStretch(1);
  return pnlButtons;
}

QWidget* TMsgDlg::BuildInfoPanel() {
  pnlInfo = NewPanel(this);
  auto* box = new QVBoxLayout(pnlInfo);
  int margin = S(kInfoMargin);
  box->setContentsMargins(margin, margin, margin, margin);
  memInfo = NewReadOnlyMemo(pnlInfo);
  // The scroll bar is always on, so the text width does not change as the text grows;
  // PrepareDetails measures with that width already subtracted.
  memInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  box->addWidget(memInfo);
  return pnlInfo;
}

// Names let tests and style sheets find the parts.
void TMsgDlg::NameParts() {
  for (auto [widget, name] : {std::pair<QWidget*, const char*>{pnlTop, "pnlTop"}, {pnlIcon, "pnlIcon"},
                              {imgIcon, "imgIcon"}, {memMsg, "memMsg"}, {pnlInfoBtns, "pnlInfoBtns"},
                              {btnOk, "btnOk"}, {btnInfo, "btnInfo"}, {pnlButtons, "pnlButtons"},
                              {pnlInfo, "pnlInfo"}, {memInfo, "memInfo"}})
    widget->setObjectName(name);
}

void TMsgDlg::AddActions() {
  auto* actCopyInfo = new QAction(this);
  actCopyInfo->setShortcut(QKeySequence::Copy);
  actCopyInfo->setShortcutContext(Qt::WindowShortcut);
  connect(actCopyInfo, &QAction::triggered, this, &TMsgDlg::CopyInfo);
  addAction(actCopyInfo);
  tmr = new QTimer(this);
  tmr->setInterval(kCaretInterval);
  connect(tmr, &QTimer::timeout, this, &TMsgDlg::HideCarets);
  tmr->start();
}

// ---- Preparing the window ----

void TMsgDlg::PrepareWindow() {
  bool isError = FDlgType == TMsgDlgType::mtError;
  // Details start folded; the ">>" column and the default OK button exist only for errors.
  pnlInfo->setVisible(false);
  pnlInfoBtns->setVisible(isError);
  btnOk->setDefault(isError);
  // The button row is shown only when buttons were asked for and the window is not an error
  // window.
  pnlButtons->setVisible(FBtns != 0 && !isError);
  // These are starting values that the Prepare methods may grow or replace.
  FClientWidth = S(kClientWidth);
  FTopHeight = S(kTopHeight);
  FInfoHeight = S(kInfoHeight);
  // PrepareMessage sets the width that PrepareDetails measures against, PrepareButtons may then
  // widen it, and UpdateHeight and PlaceIcon read the final FTopHeight.
  PrepareMessage();
  if (!FInfo.empty()) PrepareDetails();
  if (pnlButtons->isVisibleTo(this)) PrepareButtons();
  // ShowInfo also ignores empty details, so the button cannot open an empty panel.
  btnInfo->setEnabled(!FInfo.empty());
  UpdateHeight();
  PlaceIcon();
  setWindowTitle(QString::fromStdString(ApplicationTitle()));
  CentreOnScreen(*this);
}

int TMsgDlg::ClientWidthBesideMemo() const {
  // isVisibleTo is used because the window is not shown yet, and plain isVisible would be false.
  return S(kIconPanelWidth) + (pnlInfoBtns->isVisibleTo(this) ? S(kInfoButtonsWidth) : 0);
}

int TMsgDlg::ButtonsPanelHeight() const {
  return pnlButtons->isVisibleTo(this) ? S(kButtonsHeight) : 0;
}

void TMsgDlg::PrepareMessage() {
  QString text = ToDisplayText(PrepareDialogMessage(FMsg, FDlgType));
  memMsg->setPlainText(text);
  if (text.isEmpty()) return;
  // The text may take at most half the screen width, less the side panels.
  int maxWidth = DialogScreenRect().width() / 2 - ClientWidthBesideMemo();
  // The first measurement passes -1 as the width. If the result is narrower than maxWidth and
  // lower than FTopHeight, the text fits beside the icon unchanged.
  QSize size = MeasurePlainText(text, memMsg->font(), -1);
  if (size.width() < maxWidth && size.height() < FTopHeight)
    FitSingleLine(size);
  else
    FitWrapped(maxWidth);
}

// A short text: the window narrows to it and the text sits in the middle.
void TMsgDlg::FitSingleLine(QSize text) {
  int left = S(kMessageLeftMargin), right = S(kMessageMargin);
  FClientWidth = text.width() + left + right + ClientWidthBesideMemo();
  // The top margin centres the text: with FTopHeight 75 and text 17 high, it is (75 - 17) / 2 =
  // 29.
  SetTextMargins(memMsg, left, (FTopHeight - text.height()) / 2, right);
  QTextOption option = memMsg->document()->defaultTextOption();
  option.setAlignment(Qt::AlignHCenter);
  memMsg->document()->setDefaultTextOption(option);
}

// A long text wraps at about half the screen and scrolls beyond a third of
// the work area.
void TMsgDlg::FitWrapped(int maxWidth) {
  QSize text = MeasurePlainText(memMsg->toPlainText(), memMsg->font(), maxWidth);
  int frameHeight = frameGeometry().height() - height();
  // For example, with a work area 1040 high, a frame of 30 and a 34-pixel button row, the limit is
  // 346 - 30 - 34 - 10 = 272.
  int limit = DialogWorkArea().height() / 3 - frameHeight - ButtonsPanelHeight() - 10;
  if (text.height() > limit) {
    text.setHeight(limit);
    memMsg->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The memo widens by the scroll bar, so the text area keeps the width it was measured at and
    // its wrapping does not change.
    text.setWidth(text.width() + ScrollBarWidth());
  }
  int left = S(kMessageLeftMargin), margin = S(kMessageMargin);
  FClientWidth = text.width() + ClientWidthBesideMemo() + left + margin;
  // The top panel only grows, never shrinks below its designed height.
  FTopHeight = std::max(FTopHeight, text.height() + 2 * margin);
  // Scrolled text starts at the top; a few wrapped lines sit in the middle.
  int top = memMsg->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn
                ? margin
                : std::max(margin, (FTopHeight - text.height()) / 2);
  SetTextMargins(memMsg, left, top, margin);
}

void TMsgDlg::PrepareDetails() {
  QString text = ToDisplayText(FInfo);
  memInfo->setPlainText(text);
  // The memo width is the window width less the panel's margins and the memo's frame on both
  // sides. It is measured without the always-shown scroll bar.
  int memoWidth = FClientWidth - 2 * S(kInfoMargin) - 2 * memInfo->frameWidth();
  QSize size = MeasurePlainText(text, memInfo->font(), memoWidth - ScrollBarWidth(),
                                memInfo->document()->documentMargin());
  int fitting = size.height() + 2 * S(kInfoMargin) + 2 * memInfo->frameWidth() + 10;
  // The panel fits its text but is capped at a third of the work area: with text 300 high, margin
  // 8 and frame 1, fitting is 328, and a work area 900 high caps it at 290.
  FInfoHeight = std::min(fitting, DialogWorkArea().height() / 3 - 10);
}

void TMsgDlg::PrepareButtons() {
  auto* row = static_cast<QHBoxLayout*>(pnlButtons->layout());
  int rowWidth = 0;
  bool hasDefault = false;
  // Buttons appear in table order, only those whose bit is set in FBtns. Only the first one marked
  // Default becomes the default, and buttons with mrNone do not close the window.
  for (const TMsgDlgButtonDef& def : MsgDlgButtonTable()) {
    if (!(FBtns & def.Button)) continue;
    auto* button = new QPushButton(QString::fromUtf8(def.Caption), pnlButtons);
    int width = std::max(button->fontMetrics().horizontalAdvance(button->text()) + S(kButtonPadding),
                         S(kButtonMinWidth));
    // The width is the caption plus padding, at least the minimum; the height is the row less the
    // inset.
    button->setFixedSize(width, S(kButtonsHeight) - S(kButtonInset));
    if (def.Mark == TMsgDlgButtonMark::Default && !hasDefault) {
      button->setDefault(true);
      hasDefault = true;
    }
    int result = def.Result;
    if (result != mrNone) connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
    row->insertWidget(row->count() - 1, button, 0, Qt::AlignVCenter);
    // A gap is counted only between buttons: widths 70 and 80 with a gap of 10 give 70, then 160.
    rowWidth += width + (rowWidth ? S(kButtonGap) : 0);
  }
  // Never narrower than the row of buttons, so that none is cut off.
  FClientWidth = std::max(FClientWidth, rowWidth + 2 * S(kButtonGap));
}

void TMsgDlg::UpdateHeight() {
  // Before the first show the computed width is used; after it, the current width, so a user's
  // resize is kept. Error windows only resize so they stay resizable, and other types get a fixed
  // size.
  int height = FTopHeight + ButtonsPanelHeight() + (InfoShown() ? FInfoHeight : 0);
  int width = FShownOnce ? this->width() : FClientWidth;
  pnlTop->setFixedHeight(FTopHeight);
  if (FDlgType == TMsgDlgType::mtError)
    resize(width, height);
  else
    setFixedSize(width, height);
}

// In the middle of the icon panel, whose height follows the message, and a
// little to the right.
void TMsgDlg::PlaceIcon() {
  int size = imgIcon->width();
  // The icon is centred in the panel and shifted right: with panel 42 and icon 32 it sits at x = 5
  // + 5 = 10, and vertically at (FTopHeight - 32) / 2.
  imgIcon->move((S(kIconPanelWidth) - size) / 2 + S(kIconShift), (FTopHeight - size) / 2);
  imgIcon->setPixmap(MsgDlgTypeIcon(FDlgType).pixmap(size, size));
}

// ---- Showing ----

void TMsgDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Everything below runs on the first show only. AfterShown is posted with a zero timeout, so it
  // runs after the show has been processed.
  if (FShownOnce) return;
  FShownOnce = true;
  HideCarets();
  PlayMsgDlgSound(FDlgType);
  QTimer::singleShot(0, this, &TMsgDlg::AfterShown);
}

void TMsgDlg::AfterShown() {
  // FShownOnce is now set, so UpdateHeight keeps the current width, and that width becomes the
  // minimum.
  UpdateHeight();
  FInitWidth = width();
  ApplySizeLimits();
}

// Error windows: no narrower than at first; the height follows the details.
void TMsgDlg::ApplySizeLimits() {
  // With details shown, the minimum height is FTopHeight + min(FInfoHeight / 2, 100): 75 and 290
  // give 175. Without details the height is fixed, so only the width can change.
  if (FDlgType != TMsgDlgType::mtError) return;
  ClearSizeLimits();
  setMinimumWidth(FInitWidth);
  if (InfoShown())
    setMinimumHeight(FTopHeight + std::min(FInfoHeight / 2, kDetailsMinHeight));
  else
    setFixedHeight(height());
}

void TMsgDlg::ClearSizeLimits() {
  // Needed before UpdateHeight, or the fixed height from ApplySizeLimits would block the resize.
  setMinimumSize(0, 0);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

// Again isVisibleTo, so this answers correctly before the window is shown.
bool TMsgDlg::InfoShown() const { return pnlInfo->isVisibleTo(this); }

void TMsgDlg::ShowInfo() {
  if (!FInfo.empty()) SetInfoShown(true);
}

void TMsgDlg::HideInfo() { SetInfoShown(false); }

void TMsgDlg::SetInfoShown(bool shown) {
  pnlInfo->setVisible(shown);
  btnInfo->setText(shown ? "<<" : ">>");
  // The order matters: drop the limits, resize for the new state, then apply the limits that fit
  // that state.
  ClearSizeLimits();
  UpdateHeight();
  ApplySizeLimits();
}

void TMsgDlg::CopyInfo() {
  // Copies the message as prepared for display, not the memo's text.
  std::string message = PrepareDialogMessage(FMsg, FDlgType);
  QApplication::clipboard()->setText(QString::fromStdString(Trim(message + "\r\n" + FInfo)));
}

void TMsgDlg::HideCarets() {
  // A cursor width of 0 hides the caret. It is reapplied by the timer, on the first show and on
  // each activation change.
  memMsg->setCursorWidth(0);
  memInfo->setCursorWidth(0);
}

void TMsgDlg::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  if (event->type() == QEvent::ActivationChange) HideCarets();
}

// Escape and the close button end the dialog with mrCancel rather than QDialog's rejected code.
void TMsgDlg::reject() { done(mrCancel); }
