/*
 * Draws error items through a private delegate as an icon beside text wrapped to the viewport
 * width. The view keeps its own copy of the items, which the delegate reads by row, and it relays
 * out rows when resized. Sizes are design pixels at 96 dots per inch.
 */
#include "QtErrorListView.h"

#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>

#include "QtDialogIcons.h"
#include "QtDialogMetrics.h"
#include "QtDialogTexts.h"
#include "QtTextMeasure.h"

namespace {

constexpr int kDesignDpi = 96;
constexpr int kIconSize = 24;
constexpr int kItemPadding = 6;
constexpr int kTextGap = 6;

int S(int pixels) { return ScaleFromDesign(pixels, kDesignDpi); }

// Words wrap; a word longer than the line (a path, a key) breaks anywhere
// instead of running out of sight.
QTextOption ItemTextOption() {
  QTextOption option(Qt::AlignLeft | Qt::AlignVCenter);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  return option;
}

// Draws an entry as its icon beside the wrapped text; heights follow the
// list's width.
class TErrorItemDelegate : public QStyledItemDelegate {
public:
  explicit TErrorItemDelegate(TErrorListView* view) : QStyledItemDelegate(view), FView(view) {}

  // The style option is ignored: the width is the viewport's and the height comes from ItemHeight,
  // which indexes the view's item copy by row.
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
    return {FView->viewport()->width(), FView->ItemHeight(index.row())};
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    // Text and icon are cleared so that the style draws only the background and the selection; the
    // delegate paints both itself below.
    background.text.clear();
    background.icon = QIcon();
    FView->style()->drawControl(QStyle::CE_ItemViewItem, &background, painter, FView);
    const TNodeData& item = FView->Items()[index.row()];
    int icon = FView->IconSize();
    int padding = S(kItemPadding) / 2;
    // Half the padding goes above and half below, and half the gap goes to the left. The text then
    // loses the icon plus a gap on the left and a gap on the right, the same width ItemHeight
    // measures.
    QRect rect = option.rect.adjusted(S(kTextGap) / 2, padding, 0, -padding);
    ErrorListItemIcon(item.IsIgnorable()).paint(painter, QRect(rect.topLeft(), QSize(icon, icon)));
    QRect text = rect.adjusted(icon + S(kTextGap), 0, -S(kTextGap), 0);
    bool selected = option.state & QStyle::State_Selected;
    painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    painter->drawText(QRectF(text), ToDisplayText(item.Msg), ItemTextOption());
  }

private:
  TErrorListView* FView;
};

}  // namespace

TErrorListView::TErrorListView(QWidget* parent) : QListWidget(parent) {
  setItemDelegate(new TErrorItemDelegate(this));
  setResizeMode(QListView::Adjust);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setSelectionMode(QAbstractItemView::SingleSelection);
}

void TErrorListView::SetItems(const std::vector<TNodeData>& items) {
  clear();
  FItems = items;
  for (const TNodeData& item : FItems) addItem(ToDisplayText(item.Msg));
}

int TErrorListView::IconSize() const { return S(kIconSize); }

int TErrorListView::ItemHeight(int row) const {
  // Clamped to 1 so that a viewport narrower than the icon and gaps still measures. At 96 dpi, a
  // 16-pixel line plus 6 padding gives 22, raised to the icon's 24.
  int textWidth = std::max(1, viewport()->width() - IconSize() - 2 * S(kTextGap) - S(kTextGap) / 2);
  QSize text = MeasurePlainText(ToDisplayText(FItems[row].Msg), font(), textWidth);
  return std::max(text.height() + S(kItemPadding), IconSize());
}

void TErrorListView::resizeEvent(QResizeEvent* event) {
  QListWidget::resizeEvent(event);
  // Wrapped heights change with the width.
  scheduleDelayedItemsLayout();
}
