/*
 * Fills and reads a four-column certificate table. Each row's subject cell carries its
 * certificate's pseudo-id, so a row maps back to its TCertRow even after the user sorts. Date
 * cells carry their UTC value, so sorting goes by time and not by text. The layout helpers save
 * and restore the visible columns and the sort column and direction as a TLoginLayout.
 */
#include "LoginCertGrid.h"

#include <QDateTime>
#include <QHeaderView>
#include <QLocale>

#include "KsDateTime.h"
#include "LocalDateTime.h"

namespace {

constexpr int kPseudoIdRole = Qt::UserRole + 1;
constexpr int kSortKeyRole = Qt::UserRole + 2;
constexpr int kSortMarkerDown = 1, kSortMarkerUp = 2;
const int kColumnWidths[kCertColumnCount] = {120, 120, 100, 100};

// Sorts dates by their value, not by their text.
class TCertItem final : public QTableWidgetItem {
public:
  using QTableWidgetItem::QTableWidgetItem;
  // If either item lacks a sort key, as text cells do, Qt's text comparison is used. Two date
  // cells compare by their stored TDateTime read as a double.
  bool operator<(const QTableWidgetItem& AOther) const override {
    const QVariant mine = data(kSortKeyRole), other = AOther.data(kSortKeyRole);
    if (mine.isValid() && other.isValid()) return mine.toDouble() < other.toDouble();
    return QTableWidgetItem::operator<(AOther);
  }
};

QTableWidgetItem* TextItem(const std::string& AText) { return new TCertItem(QString::fromStdString(AText)); }

QTableWidgetItem* TimeItem(TDateTime AUtc) {
  auto* item = new TCertItem(CertTimeText(AUtc));
  item->setData(kSortKeyRole, AUtc);
  return item;
}

}  // namespace

QStringList CertColumnCaptions() {
  return {QStringLiteral("Субъект"), QStringLiteral("Серийный номер"), QStringLiteral("Действителен с"),
          QStringLiteral("Действителен по")};
}

QString CertTimeText(TDateTime AUtc) {
  int year, month, day, hour, minute, second, ms;
  DecodeDateTime(DateTimeToLocalDateTime(AUtc), year, month, day, hour, minute, second, ms);
  const QLocale locale;
  // The long time format without the zone: the time is already the machine's.
  const QString timeFormat = locale.timeFormat(QLocale::LongFormat).remove('t').trimmed();
  return locale.toString(QDate(year, month, day), QLocale::ShortFormat) + " " +
         locale.toString(QTime(hour, minute, second), timeFormat);
}

void FillCertGrid(QTableWidget* AGrid, const std::vector<TCertRow>& ARows) {
  // Sorting is off while filling because Qt would otherwise re-sort after each setItem and move
  // rows under the index being written. Restoring the old setting at the end re-sorts once.
  const bool sorting = AGrid->isSortingEnabled();
  AGrid->setSortingEnabled(false);
  // Setting the count to 0 first discards the old items before the new row count is set.
  AGrid->setRowCount(0);
  AGrid->setRowCount(static_cast<int>(ARows.size()));
  for (int row = 0; row < static_cast<int>(ARows.size()); ++row) {
    const TCertRow& cert = ARows[row];
    QTableWidgetItem* subject = TextItem(cert.Subject);
    subject->setData(kPseudoIdRole, cert.PseudoId);
    AGrid->setItem(row, kCertSubjectColumn, subject);
    AGrid->setItem(row, kCertSerialColumn, TextItem(cert.SerialNumber));
    AGrid->setItem(row, kCertValidFromColumn, TimeItem(cert.ValidFrom));
    AGrid->setItem(row, kCertValidByColumn, TimeItem(cert.ValidBy));
  }
  AGrid->setSortingEnabled(sorting);
  if (!ARows.empty()) AGrid->setCurrentCell(0, kCertSubjectColumn);
}

const TCertRow* CertRowAt(const QTableWidget* AGrid, const std::vector<TCertRow>& ARows, int ARow) {
  if (ARow < 0 || ARow >= AGrid->rowCount()) return nullptr;
  const QTableWidgetItem* item = AGrid->item(ARow, kCertSubjectColumn);
  if (!item) return nullptr;
  // The lookup goes by pseudo-id, not by row index, because sorting reorders the grid but not
  // ARows. It returns null when no row carries that id.
  const int32_t pseudoId = item->data(kPseudoIdRole).toInt();
  for (const TCertRow& cert : ARows)
    if (cert.PseudoId == pseudoId) return &cert;
  return nullptr;
}

void FitCertColumns(QTableWidget* AGrid) {
  for (int column = 0; column < kCertColumnCount; ++column) AGrid->setColumnWidth(column, kColumnWidths[column]);
}

// Columns is a comma-separated list of visible indexes, for example "0,2,3" when column 1 is
// hidden. SortMarker is 1 for ascending and 2 for descending.
TLoginLayout CertGridLayout(const QTableWidget* AGrid) {
  TLoginLayout layout;
  for (int column = 0; column < AGrid->columnCount(); ++column) {
    if (AGrid->isColumnHidden(column)) continue;
    if (!layout.Columns.empty()) layout.Columns += ",";
    layout.Columns += std::to_string(column);
  }
  const QHeaderView* header = AGrid->horizontalHeader();
  layout.SortIndex = header->sortIndicatorSection();
  layout.SortMarker = header->sortIndicatorOrder() == Qt::AscendingOrder ? kSortMarkerDown : kSortMarkerUp;
  return layout;
}

// An empty Columns string leaves visibility as it is. Otherwise only the listed in-range indexes
// are shown, so " 0, 3" shows columns 0 and 3 and "x,9" hides every column. Sorting is applied
// only for an in-range index with a non-zero marker: marker 2 sorts descending and any other
// non-zero value sorts ascending.
void ApplyCertGridLayout(QTableWidget* AGrid, const TLoginLayout& ALayout) {
  if (!ALayout.Columns.empty()) {
    std::vector<bool> visible(kCertColumnCount, false);
    for (const QString& part : QString::fromStdString(ALayout.Columns).split(',')) {
      bool ok = false;
      const int column = part.trimmed().toInt(&ok);
      if (ok && column >= 0 && column < kCertColumnCount) visible[column] = true;
    }
    for (int column = 0; column < kCertColumnCount; ++column) AGrid->setColumnHidden(column, !visible[column]);
  }
  if (ALayout.SortIndex >= 0 && ALayout.SortIndex < kCertColumnCount && ALayout.SortMarker != 0)
    AGrid->sortItems(ALayout.SortIndex,
                     ALayout.SortMarker == kSortMarkerUp ? Qt::DescendingOrder : Qt::AscendingOrder);
}
