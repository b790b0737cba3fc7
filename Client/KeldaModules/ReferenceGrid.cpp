/*
 * Shows the rows of a server data provider in a read-only table window and opens a document for a
 * row when it is activated. DoInit reads PROVIDER, DOCUMENT and CAPTION from the object's
 * parameters and loads the provider's rows into FData. The window is built on the first DoShow and
 * filled from FData, and later shows reuse it. The late-bound members RowCount and OpenRow,
 * registered in the constructor, read the same FData. OpenRow reuses a child document already made
 * for the row's ID, or creates one through the kernel, and then shows it.
 */
#include "ReferenceGrid.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWidget>

#include "AppExceptionHandler.h"
#include "KeldaModules.h"
#include "NError.h"
#include "StrUtil.h"
#include "SysDM.h"

TReferenceGrid::TReferenceGrid() : TClientObject("KeldaModules.ReferenceGrid") {
  // A property get that answers the row count as a 64-bit integer variant.
  FMembers.Add(DISPID_RowCount, "RowCount", TInvokeKind::ikPropertyGet,
               [this](std::vector<TVariant>&) { return TVariant(static_cast<int64_t>(FData.RowCount())); });
  // DispArgInt rejects a missing argument, or one that is not an integer, with a dispatch error
  // before OpenRow runs; the call returns an empty variant.
  FMembers.Add(DISPID_OpenRow, "OpenRow", TInvokeKind::ikMethod, [this](std::vector<TVariant>& A) {
    OpenRow(DispArgInt(A, 0));
    return TVariant();
  });
}

TReferenceGrid::~TReferenceGrid() { delete FForm.data(); }

void TReferenceGrid::DoInit() {
  FProvider = StrUtil::ParamValue(FCore.Params(), "PROVIDER");
  FDocument = StrUtil::ParamValue(FCore.Params(), "DOCUMENT");
  // PROVIDER is required; DOCUMENT may be empty, in which case rows open nothing.
  if (FProvider.empty()) throw ENError("Справочник " + FCore.Name() + ": в параметрах не указан PROVIDER", -1);
  const std::string caption = StrUtil::ParamValue(FCore.Params(), "CAPTION");
  // Without CAPTION the provider name becomes the window title.
  FCore.SetCaption(caption.empty() ? FProvider : caption);
  // Rows are fetched here, before any window exists, so RowCount works for an object that is never
  // shown.
  Load();
}

void TReferenceGrid::Load() { FetchProvider(FData, FProvider); }

void TReferenceGrid::DoShow() {
  if (!FForm) BuildForm();
  FForm->show();
  FForm->raise();
  FForm->activateWindow();
}

bool TReferenceGrid::DoVisible() { return FForm && FForm->isVisible(); }

void TReferenceGrid::DoClose() {
  delete FForm.data();
  // FForm clears itself when deleted, but FGrid is a plain pointer to a child of the form, so it
  // is reset by hand and nothing keeps the deleted table.
  FGrid = nullptr;
}

void TReferenceGrid::BuildForm() {
  FForm = new QWidget();
  // Closing the window only hides it, so FForm and FGrid stay valid for the next DoShow.
  FForm->setAttribute(Qt::WA_DeleteOnClose, false);
  FForm->setWindowTitle(QString::fromStdString(FCore.Caption()));
  auto* layout = new QVBoxLayout(FForm);
  // The count in the title is the one at build time.
  auto* title = new QLabel(QString::fromStdString(FCore.Caption() + " — записей: " + std::to_string(FData.RowCount())));
  title->setObjectName("lblTitle");
  layout->addWidget(title);
  FGrid = new QTableWidget(FForm);
  FGrid->setObjectName("Grid");
  FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  FGrid->setAlternatingRowColors(true);
  layout->addWidget(FGrid);
  FillGrid();
  // A row opens its document; failures go to the application's handler, never out of the slot.
  QObject::connect(FGrid, &QTableWidget::cellActivated, FForm, [this](int row, int) {
    try {
      OpenRow(row);
    } catch (const Exception& e) {
      HandleApplicationException(e);
    }
  });
  FForm->resize(760, 420);
}

void TReferenceGrid::FillGrid() {
  const auto& fields = FData.Fields();
  FGrid->setColumnCount(static_cast<int>(fields.size()));
  FGrid->setRowCount(static_cast<int>(FData.RowCount()));
  for (size_t f = 0; f < fields.size(); ++f) {
    FGrid->setHorizontalHeaderItem(static_cast<int>(f), new QTableWidgetItem(QString::fromStdString(fields[f].Name)));
    // Long, currency and BCD columns count as numeric and are right-aligned.
    const bool number = fields[f].DataType == dtLong || fields[f].DataType == dtCurrency || fields[f].DataType == dtBCD;
    for (size_t r = 0; r < FData.RowCount(); ++r) {
      auto* item = new QTableWidgetItem(
          QString::fromStdString(DisplayText(FData.Value(r, fields[f].Name), fields[f].DataType)));
      if (number) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      FGrid->setItem(static_cast<int>(r), static_cast<int>(f), item);
    }
  }
  // Columns first fit their content; then the last one stretches to the window's width.
  FGrid->resizeColumnsToContents();
  FGrid->horizontalHeader()->setStretchLastSection(true);
}

void TReferenceGrid::OpenRow(int ARow) {
  // The range is checked before DOCUMENT, so a bad row raises even for a plain list.
  if (ARow < 0 || static_cast<size_t>(ARow) >= FData.RowCount())
    throw EArgumentError("Строка " + std::to_string(ARow) + " не существует");
  if (FDocument.empty()) return;  // a plain list: nothing to open
  const int64_t id = FData.Int(static_cast<size_t>(ARow), "ID");
  // The child's name joins the document class and the ID, e.g. "Contract" and 42 give
  // "Contract:42", so a second activation of the same row finds that child instead of creating
  // another.
  const std::string childName = FDocument + ":" + std::to_string(id);
  ComPtr<IClientObject> existing = FCore.Child(childName);
  ComPtr<IDocument> document;
  if (existing) {
    document = existing.As<IDocument>();
  } else {
    const ComPtr<ILocalKernel>& kernel = FCore.Application();
    if (!kernel) throw ENError("Справочник не подключен к ядру", -1);
    // CheckCall raises the error the kernel kept, so creation failures arrive as exceptions.
    CheckCall(kernel->CreateDocument(FDocument, Self(), childName, "", document.Put()));
    Currency loaded;
    // The ID travels as Currency in units of 1/10000, so ID 42 is passed as scaled 420000; the
    // loaded output is not used afterwards.
    CheckCall(document->Load(Currency{id * 10000}, Currency{}, &loaded));
  }
  // Both paths end here, so activating a row whose document already exists shows it again.
  CheckCall(document->Show());
}
