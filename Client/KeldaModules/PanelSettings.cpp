/*
 * Shows the toolbar buttons from the system data module's PanelItem store as a checkable list in a
 * dialog, and stores the unchecked ones as the hidden set. The dialog is built on the first DoShow
 * or DoShowModal, and the saved hidden IDs set each check box. Accepting the dialog runs Apply,
 * which collects the IDs of the unchecked rows and writes them back through SaveHiddenItems.
 * ReadHiddenItems and SaveHiddenItems are static, so they work without a dialog; the registry
 * value is all they share. FDialog is a QPointer, so deleting the dialog leaves it null and the
 * next show builds a fresh one.
 */
#include "PanelSettings.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QVBoxLayout>

#include "AppExceptionHandler.h"
#include "NError.h"
#include "NStringUtils.h"
#include "Registry.h"
#include "SysDM.h"
#include "Utils.h"

namespace {

constexpr const char* kPanelKey = "Panel";
constexpr const char* kHiddenValue = "HiddenItems";
// Item data role under which each list row carries its button's ID; Apply reads the ID back from
// this same role.
constexpr int kIdRole = Qt::UserRole + 1;

}  // namespace

TPanelSettings::TPanelSettings() : TClientObject("KeldaModules.PanelSettings") { FCore.SetCaption("Настройка панели"); }

// When the dialog is already gone, data() yields null and deleting null does nothing.
TPanelSettings::~TPanelSettings() { delete FDialog.data(); }

std::set<int64_t> TPanelSettings::ReadHiddenItems() {
  std::set<int64_t> ids;
  TRegistry registry(HKEY_CURRENT_USER);
  // A missing key or value gives an empty set, so every button counts as shown.
  if (!registry.OpenKeyReadOnly(RegRootKeyPath + kPanelKey) || !registry.ValueExists(kHiddenValue)) return ids;
  for (const std::string& id : SplitCommaText(registry.ReadString(kHiddenValue))) {
    try {
      // An entry that stoll cannot read as a number, or one out of range, throws and is dropped;
      // "12abc" still yields 12 because stoll stops at the first non-digit.
      ids.insert(std::stoll(id));
    } catch (const std::exception&) {
      // an entry that is no number is no button: skipped
    }
  }
  return ids;
}

void TPanelSettings::SaveHiddenItems(const std::set<int64_t>& AIds) {
  std::string text;
  // Joins the IDs in ascending set order, e.g. {3, 7, 12} gives "3,7,12"; an empty set writes an
  // empty value, which reads back as no hidden IDs.
  for (int64_t id : AIds) text += (text.empty() ? "" : ",") + std::to_string(id);
  TRegistry registry(HKEY_CURRENT_USER);
  registry.OpenKey(RegRootKeyPath + kPanelKey, true);
  registry.WriteString(kHiddenValue, text);
}

void TPanelSettings::BuildDialog() {
  // The panel rows come from the system data module, so without it there is nothing to list and a
  // coded error is raised instead.
  if (!SysDM()) throw ENError("Системный модуль данных не создан", -1);
  const TDataStore& panel = SysDM()->PanelItem;
  const std::set<int64_t> hidden = ReadHiddenItems();
  FDialog = new QDialog();
  FDialog->setWindowTitle(QString::fromStdString(FCore.Caption()));
  auto* layout = new QVBoxLayout(FDialog);
  auto* list = new QListWidget(FDialog);
  list->setObjectName("Buttons");
  for (size_t row = 0; row < panel.RowCount(); ++row) {
    if (panel.Int(row, "CLIENTOBJECT_ID") == 0) continue;  // a separator
    const int64_t id = panel.Int(row, "ID");
    std::string text = panel.Text(row, "HINT_MESSAGE");
    // A shortcut, when present, is appended in parentheses, e.g. hint "Print" and key "Ctrl+P"
    // give "Print (Ctrl+P)".
    if (!panel.Text(row, "SHORTCUT_KEY").empty()) text += " (" + panel.Text(row, "SHORTCUT_KEY") + ")";
    auto* item = new QListWidgetItem(QString::fromStdString(text), list);
    item->setData(kIdRole, QVariant::fromValue<qlonglong>(id));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // Checked means shown: an ID found in the saved hidden set starts unchecked.
    item->setCheckState(hidden.count(id) ? Qt::Unchecked : Qt::Checked);
  }
  layout->addWidget(list);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, FDialog);
  layout->addWidget(buttons);
  QObject::connect(buttons, &QDialogButtonBox::accepted, FDialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, FDialog, &QDialog::reject);
  // Apply runs only on acceptance, so Cancel leaves the stored set as it was; its errors go to the
  // application handler instead of escaping the slot.
  QObject::connect(FDialog, &QDialog::accepted, FDialog, [this] {
    try {
      Apply();
    } catch (...) {
      HandleApplicationException();
    }
  });
}

void TPanelSettings::Apply() {
  // Finds the list by the object name given in BuildDialog and builds the hidden set anew, so a
  // button the user checks again drops out of it.
  auto* list = FDialog->findChild<QListWidget*>("Buttons");
  std::set<int64_t> hidden;
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->checkState() == Qt::Unchecked) hidden.insert(list->item(i)->data(kIdRole).toLongLong());
  SaveHiddenItems(hidden);
}

void TPanelSettings::DoShow() {
  if (!FDialog) BuildDialog();
  FDialog->show();
  FDialog->raise();
}

Currency TPanelSettings::DoShowModal() {
  if (!FDialog) BuildDialog();
  // exec returns the dialog code (1 accepted, 0 rejected), scaled by 10000 into Currency's
  // fixed-point form, so accepting gives 1.0000.
  return Currency{static_cast<int64_t>(FDialog->exec()) * 10000};
}

bool TPanelSettings::DoVisible() { return FDialog && FDialog->isVisible(); }

// QPointer clears FDialog once the dialog is deleted, so a later show rebuilds it and reads the
// hidden set again.
void TPanelSettings::DoClose() { delete FDialog.data(); }
