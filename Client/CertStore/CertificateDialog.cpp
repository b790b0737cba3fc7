/*
 * Builds the read-only certificate window. Fields gathers the rows: TX509File::Details, then the
 * issuer serial, both validity bounds in local time and the file name. The constructor puts those
 * pairs into a two-column table with a single Close button.
 */
#include "CertificateDialog.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLocale>
#include <QTableWidget>
#include <QVBoxLayout>

#include "KsDateTime.h"
#include "LocalDateTime.h"

namespace {

// The UTC value is shifted to local time before being split into parts. Milliseconds are dropped,
// and the text uses the default QLocale's long format.
QString LocalTimeText(TDateTime AUtc) {
  int year, month, day, hour, minute, second, ms;
  DecodeDateTime(DateTimeToLocalDateTime(AUtc), year, month, day, hour, minute, second, ms);
  return QLocale().toString(QDateTime(QDate(year, month, day), QTime(hour, minute, second)), QLocale::LongFormat);
}

std::vector<std::pair<std::string, QString>> Fields(const TX509File& ACertificate,
                                                    const std::string& AIssuerSerialNumber) {
  std::vector<std::pair<std::string, QString>> fields;
  for (const auto& [name, value] : ACertificate.Details()) fields.emplace_back(name, QString::fromStdString(value));
  // When the folder lacked the authority, this row is shown with an empty value.
  fields.emplace_back("Серийный номер издателя", QString::fromStdString(AIssuerSerialNumber));
  fields.emplace_back("Действителен с", LocalTimeText(ACertificate.ValidFrom()));
  fields.emplace_back("Действителен по", LocalTimeText(ACertificate.ValidTo()));
  fields.emplace_back("Файл", QString::fromStdString(ACertificate.FileName()));
  return fields;
}

}  // namespace

TCertificateDialog::TCertificateDialog(QWidget* AOwner, const TX509File& ACertificate,
                                       const std::string& AIssuerSerialNumber)
    : QDialog(AOwner) {
  setObjectName("CertificateDialog");
  setWindowTitle(QStringLiteral("Сертификат"));
  auto* layout = new QVBoxLayout(this);
  const auto fields = Fields(ACertificate, AIssuerSerialNumber);
  // The row count comes from the field list, so the loop below fills every row exactly once.
  auto* table = new QTableWidget(static_cast<int>(fields.size()), 2);
  table->setObjectName("CertificateFields");
  table->setHorizontalHeaderLabels({QStringLiteral("Поле"), QStringLiteral("Значение")});
  table->verticalHeader()->hide();
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  for (int row = 0; row < static_cast<int>(fields.size()); ++row) {
    table->setItem(row, 0, new QTableWidgetItem(QString::fromStdString(fields[row].first)));
    table->setItem(row, 1, new QTableWidgetItem(fields[row].second));
  }
  // The name column is sized to its longest name, and the value column takes the remaining width.
  table->resizeColumnToContents(0);
  table->horizontalHeader()->setStretchLastSection(true);
  layout->addWidget(table);
  auto* buttons = new QDialogButtonBox();
  // A button with RejectRole emits rejected, which is wired to reject. exec therefore returns
  // Rejected, the same as pressing Escape.
  buttons->addButton(QStringLiteral("Закрыть"), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  resize(560, 320);
}
