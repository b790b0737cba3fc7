#pragma once
// The certificate grid of the login window: one row per valid certificate,
// its subject, serial number and validity (shown in local time), sortable by
// any column; each row knows its certificate by the row's random key.
#include <QStringList>
#include <QTableWidget>
#include <vector>

#include "LoginCertificates.h"
#include "LoginSettings.h"

// Grid columns.
constexpr int kCertSubjectColumn = 0, kCertSerialColumn = 1, kCertValidFromColumn = 2, kCertValidByColumn = 3;
constexpr int kCertColumnCount = 4;

QStringList CertColumnCaptions();
// Refills the grid, sorted as it was.
void FillCertGrid(QTableWidget* AGrid, const std::vector<TCertRow>& ARows);
// The certificate shown in the grid row; null for none.
const TCertRow* CertRowAt(const QTableWidget* AGrid, const std::vector<TCertRow>& ARows, int ARow);
// The designed column widths.
void FitCertColumns(QTableWidget* AGrid);
// A certificate time as the grid shows it: local time, short date, long time.
QString CertTimeText(TDateTime AUtc);

// The grid's part of the layout values, and putting it back.
TLoginLayout CertGridLayout(const QTableWidget* AGrid);
void ApplyCertGridLayout(QTableWidget* AGrid, const TLoginLayout& ALayout);
