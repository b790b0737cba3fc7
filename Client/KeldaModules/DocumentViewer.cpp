/*
 * A read-only IDocument over one provider record. DoInit reads PROVIDER and an optional ID; DoInit
 * and Load both go through LoadRecord, which fills FData, sets the ID and caption, and drops any
 * built form. DoShow builds the form lazily from FData, and get_XMLData writes FData out as FIELD
 * elements. Every changing call fails with ENError.
 */
#include "DocumentViewer.h"

#include <QFormLayout>
#include <QLabel>
#include <QWidget>

#include "NError.h"
#include "StrUtil.h"
#include "SysDM.h"
#include "XMLUtils.h"

namespace {

// The one refusal shared by Update, Insert, Delete and put_XMLData, always raised inside
// GuardCall.
[[noreturn]] void ReadOnlyDocument() { throw ENError("Документ открыт только для просмотра", -1); }

}  // namespace

TDocumentViewer::TDocumentViewer() : TClientObjectOf("KeldaModules.DocumentViewer") {}

// FForm is a QPointer, so data() is null once the widget is gone and delete does nothing.
TDocumentViewer::~TDocumentViewer() { delete FForm.data(); }

void TDocumentViewer::DoInit() {
  FProvider = StrUtil::ParamValue(FCore.Params(), "PROVIDER");
  if (FProvider.empty()) throw ENError("Документ " + FCore.Name() + ": в параметрах не указан PROVIDER", -1);
  const std::string id = StrUtil::ParamValue(FCore.Params(), "ID");
  // Without an ID nothing is loaded until Load is called. A non-numeric ID makes std::stoll throw.
  if (!id.empty()) LoadRecord(std::stoll(id));
}

HRESULT TDocumentViewer::Load(Currency ID, Currency, Currency* LoadedVersion) {
  return GuardCall([&] {
    // Currency holds the value times 10000: ID 42 arrives as 420000, while 42.5 (425000) is
    // refused.
    if (ID.scaled % 10000 != 0) throw ENError("Идентификатор документа должен быть целым", -1);
    LoadRecord(ID.scaled / 10000);
    if (LoadedVersion) *LoadedVersion = Currency{10000};  // the demo records have one version
  });
}

void TDocumentViewer::LoadRecord(int64_t AId) {
  TDataStore data("");
  FetchProvider(data, FProvider, {{"ID", std::to_string(AId)}});
  // Zero rows and several rows both fail. FData then keeps the previous record, because the new
  // data are moved in only after this check.
  if (data.RowCount() != 1)
    throw ENError("Документ " + std::to_string(AId) + " не найден в наборе данных " + FProvider, -1);
  FData = std::move(data);
  FId = Currency{AId * 10000};
  const bool numbered = FData.FieldIndex("DOC_NUMBER") >= 0;
  // With a DOC_NUMBER field the caption shows its text after the provider name; otherwise it shows
  // the ID.
  FCore.SetCaption(FProvider + " № " + (numbered ? FData.Text(0, "DOC_NUMBER") : std::to_string(AId)));
  // Drops the form built for the previous record so the next DoShow rebuilds it from the new
  // FData.
  delete FForm.data();
}

HRESULT TDocumentViewer::Update() {
  return GuardCall([] { ReadOnlyDocument(); });
}
HRESULT TDocumentViewer::Insert() {
  return GuardCall([] { ReadOnlyDocument(); });
}
HRESULT TDocumentViewer::Delete() {
  return GuardCall([] { ReadOnlyDocument(); });
}
HRESULT TDocumentViewer::put_XMLData(const std::string&) {
  return GuardCall([] { ReadOnlyDocument(); });
}

HRESULT TDocumentViewer::get_XMLData(std::string* Value) {
  return GuardCall([&] { *Value = RecordXML(); });
}

HRESULT TDocumentViewer::get_ID(Currency* Value) {
  *Value = FId;
  return S_OK;
}

std::string TDocumentViewer::RecordXML() const {
  TXmlNode root = NewXmlDocumentWithRoot("DOCUMENT");
  root.SetAttribute("PROVIDER", FProvider);
  // Converts back from scaled units: 420000 gives "42".
  root.SetAttribute("ID", std::to_string(FId.scaled / 10000));
  // Without a loaded record, the DOCUMENT element carries only its two attributes.
  if (FData.RowCount() == 1)
    for (const auto& field : FData.Fields()) {
      TXmlNode node = root.AppendElement("FIELD");
      node.SetAttribute("NAME", field.Name);
      node.SetAttribute("VALUE", DisplayText(FData.Value(0, field.Name), field.DataType));
    }
  return XmlDocumentToString(root);
}

void TDocumentViewer::DoShow() {
  if (FData.RowCount() != 1) throw ENError("Документ не загружен", -1);
  // The form is built once per record and reused while it exists.
  if (!FForm) BuildForm();
  FForm->show();
  FForm->raise();
}

bool TDocumentViewer::DoVisible() { return FForm && FForm->isVisible(); }

// Closing destroys only the form; FData stays, so a later DoShow rebuilds it.
void TDocumentViewer::DoClose() { delete FForm.data(); }

void TDocumentViewer::BuildForm() {
  FForm = new QWidget();
  FForm->setWindowTitle(QString::fromStdString(FCore.Caption()));
  auto* layout = new QFormLayout(FForm);
  for (const auto& field : FData.Fields()) {
    auto* value = new QLabel(QString::fromStdString(DisplayText(FData.Value(0, field.Name), field.DataType)));
    value->setObjectName(QString::fromStdString(field.Name));
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addRow(QString::fromStdString(field.Name + ":"), value);
  }
  // Height grows with the field count: five fields give 60 + 5 × 26 = 190 pixels.
  FForm->resize(420, 60 + 26 * static_cast<int>(FData.Fields().size()));
}
