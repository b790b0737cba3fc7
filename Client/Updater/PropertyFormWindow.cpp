// The update settings window of TPropertyForm (its main sequence is in Property_Form.cpp).
#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "AppExceptionHandler.h"
#include "KsMessageBoxFlags.h"
#include "KsText.h"
#include "NError.h"
#include "NServer.h"
#include "Property_Form.h"
#include "UpdaterRun.h"
#include "Updater_Params.h"
#include "Utils.h"

namespace {

constexpr int ClientWidth = 634;
constexpr int ClientHeight = 258;
// Per-line data holding the check state already counted in FCountChecked, so that an itemChanged
// that does not flip the check leaves the count alone.
constexpr int PreviousCheckRole = Qt::UserRole + 1;

constexpr const char* SConnectFailed = "Не удалось подключиться к серверу приложения. ";

QString Text(const std::string& text) { return QString::fromStdString(text); }

// Matches names with SameText rather than ==; an empty list gives false.
bool ContainsNoCase(const std::vector<std::string>& names, const std::string& name) {
  for (const std::string& item : names)
    if (SameText(item, name)) return true;
  return false;
}

// A label that names its edit: the edit is indented under its radio button.
QHBoxLayout* LabelledEdit(QLabel* label, QLineEdit* edit) {
  auto* row = new QHBoxLayout;
  row->addSpacing(18);
  row->addWidget(label);
  row->addWidget(edit, 1);
  label->setBuddy(edit);
  return row;
}

// Restores the cursor and the OK button however the step ends.
class TBusyWindow {
public:
  // Each setOverrideCursor needs its own restoreOverrideCursor. Because copying is deleted,
  // exactly one destructor pairs with this constructor, even when the step throws or returns
  // early.
  explicit TBusyWindow(QPushButton* button) : FButton(button) {
    FButton->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
  }
  ~TBusyWindow() {
    QApplication::restoreOverrideCursor();
    FButton->setEnabled(true);
  }
  TBusyWindow(const TBusyWindow&) = delete;
  TBusyWindow& operator=(const TBusyWindow&) = delete;

private:
  QPushButton* FButton;
};

}  // namespace

// Every widget is parented to the dialog or a group box, so Qt deletes them with it. LoadSettings
// comes last because it reads all the controls, and its ENError leaves the constructor.
TPropertyForm::TPropertyForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("PropertyForm"));
  setWindowTitle(QStringLiteral("Обновление клиентской части"));
  auto* groups = new QHBoxLayout;
  groups->addWidget(CreateTypeGroup(), 1);
  groups->addWidget(CreateListGroup(), 1);
  CreateButtons();
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(FOk);
  buttons->addWidget(FCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(groups, 1);
  layout->addLayout(buttons);
  SetTabOrder();
  setFixedSize(ClientWidth, ClientHeight);
  LoadSettings();
}

QGroupBox* TPropertyForm::CreateTypeGroup() {
  auto* group = new QGroupBox(QStringLiteral("Тип обновления"), this);
  group->setObjectName(QStringLiteral("grpType"));
  FShare = new QRadioButton(QStringLiteral("Общая папка"), group);
  FShare->setObjectName(QStringLiteral("cmbShare"));
  FPathLabel = new QLabel(QStringLiteral("Полный путь"), group);
  FPathLabel->setObjectName(QStringLiteral("lblPath"));
  FPath = new QLineEdit(group);
  FPath->setObjectName(QStringLiteral("edtPath"));
  FCorba = new QRadioButton(QStringLiteral("Удаленное соединение"), group);
  FCorba->setObjectName(QStringLiteral("cmbCORBA"));
  FExPathes = new QRadioButton(QStringLiteral("Расширенный список"), group);
  FExPathes->setObjectName(QStringLiteral("cmbExPathes"));
  FExPathesLabel = new QLabel(QStringLiteral("Список путей"), group);
  FExPathesLabel->setObjectName(QStringLiteral("lblExPathes"));
  FExPathesEdit = new QLineEdit(group);
  FExPathesEdit->setObjectName(QStringLiteral("edtExPathes"));
  auto* layout = new QVBoxLayout(group);
  layout->addWidget(FShare);
  layout->addLayout(LabelledEdit(FPathLabel, FPath));
  layout->addWidget(FCorba);
  layout->addWidget(FExPathes);
  layout->addLayout(LabelledEdit(FExPathesLabel, FExPathesEdit));
  layout->addStretch(1);
  // A switch of kind emits toggled for both the old and the new button, so aclPropertyUpdate runs
  // twice; each run recomputes everything from the current state.
  for (QRadioButton* kind : {FShare, FCorba, FExPathes})
    connect(kind, &QRadioButton::toggled, this, [this] { aclPropertyUpdate(); });
  for (QLineEdit* edit : {FPath, FExPathesEdit})
    connect(edit, &QLineEdit::textChanged, this, [this] { aclPropertyUpdate(); });
  return group;
}

QGroupBox* TPropertyForm::CreateListGroup() {
  auto* group = new QGroupBox(QStringLiteral("Компоненты"), this);
  group->setObjectName(QStringLiteral("grpList"));
  FList = new QListWidget(group);
  FList->setObjectName(QStringLiteral("lstList"));
  auto* layout = new QVBoxLayout(group);
  layout->addWidget(FList);
  connect(FList, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) { lstListClickCheck(item); });
  return group;
}

void TPropertyForm::CreateButtons() {
  FOkAction = new QAction(QStringLiteral("OK"), this);
  FOkAction->setObjectName(QStringLiteral("OkAction"));
  FOkAction->setToolTip(QStringLiteral("Принять изменения"));
  FCancelAction = new QAction(QStringLiteral("Отмена"), this);
  FCancelAction->setObjectName(QStringLiteral("CancelAction"));
  FOk = new QPushButton(FOkAction->text(), this);
  FOk->setObjectName(QStringLiteral("btnOK"));
  FOk->setToolTip(FOkAction->toolTip());
  FOk->setDefault(true);
  FCancel = new QPushButton(FCancelAction->text(), this);
  FCancel->setObjectName(QStringLiteral("btnCancel"));
  // The buttons show their actions: enabled with them, triggering them.
  connect(FOkAction, &QAction::changed, FOk, [this] { FOk->setEnabled(FOkAction->isEnabled()); });
  connect(FOk, &QPushButton::clicked, FOkAction, &QAction::trigger);
  connect(FCancel, &QPushButton::clicked, FCancelAction, &QAction::trigger);
  // No exception leaves the event loop's callback: the program's handler reports it.
  connect(FOkAction, &QAction::triggered, this, [this] {
    try {
      OkActionExecute();
    } catch (...) {
      HandleApplicationException();
    }
  });
  connect(FCancelAction, &QAction::triggered, this, [this] { CancelActionExecute(); });
}

void TPropertyForm::SetTabOrder() {
  QWidget* order[] = {FShare, FPath, FCorba, FExPathes, FExPathesEdit, FList, FOk, FCancel};
  // Chains neighbours pairwise, e.g. FShare→FPath, then FPath→FCorba, and so on down to
  // FOk→FCancel.
  for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
}

void TPropertyForm::aclPropertyUpdate() {
  FPath->setEnabled(FShare->isChecked());
  FPathLabel->setEnabled(FShare->isChecked());
  FExPathesEdit->setEnabled(FExPathes->isChecked());
  FExPathesLabel->setEnabled(FExPathes->isChecked());
  OkActionUpdate();
}

void TPropertyForm::OkActionUpdate() {
  // For example, Share checked with an empty path gives false, so OK stays disabled even with
  // resources checked; remote connection needs no text.
  const bool kindChosen = (FShare->isChecked() && !FPath->text().isEmpty()) || FCorba->isChecked() ||
                          (FExPathes->isChecked() && !FExPathesEdit->text().isEmpty());
  FOkAction->setEnabled(FCountChecked >= 1 && kindChosen);
  FOk->setEnabled(FOkAction->isEnabled());
}

void TPropertyForm::lstListClickCheck(QListWidgetItem* item) {
  const bool checked = item->checkState() == Qt::Checked;
  const bool before = item->data(PreviousCheckRole).toBool();
  // For example, a line that was checked and is now unchecked passes this test, stores false and
  // lowers the count by one.
  if (checked == before) return;  // another change of the line
  item->setData(PreviousCheckRole, checked);
  FCountChecked += checked ? 1 : -1;
  OkActionUpdate();
}

void TPropertyForm::AddResourceLine(const std::string& caption, bool required, bool selected) {
  auto* item = new QListWidgetItem(Text(caption));
  Qt::ItemFlags flags = Qt::ItemIsUserCheckable | Qt::ItemIsSelectable;
  // Without ItemIsEnabled the user cannot toggle the line, yet it is still checked and counted.
  if (!required) flags |= Qt::ItemIsEnabled;  // a required line cannot be unchecked
  item->setFlags(flags);
  const bool checked = required || selected;
  item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
  // Seeds the stored state so the first later itemChanged compares against the state that was
  // actually counted.
  item->setData(PreviousCheckRole, checked);
  FList->addItem(item);
  if (checked) ++FCountChecked;
}

void TPropertyForm::LoadSettings() {
  TUpdaterParams& params = UpdaterParams();
  // The count is rebuilt from zero by AddResourceLine; clearing the list alone does not reset it.
  FCountChecked = 0;
  const int32_t kind = params.GetUpdateKind();
  // Kinds other than 1, 2 and 4 leave every button unchecked, so OK stays disabled until the user
  // picks one.
  FShare->setChecked(kind == 1);
  FCorba->setChecked(kind == 2);
  FExPathes->setChecked(kind == 4);
  FPath->setText(Text(params.GetPath()));
  FExPathesEdit->setText(Text(params.GetExPathes()));
  // Blocks itemChanged during clear and the additions, so lstListClickCheck does not count the
  // lines a second time after AddResourceLine has counted them.
  const QSignalBlocker quiet(FList);
  FList->clear();
  const TXmlNode description = params.GetResDescElement();
  if (!description) {
    const ENError error("Ошибка в описании ресурсов", -1);
    LogRecord(error);
    throw error;
  }
  FResList.clear();
  const std::vector<std::string> selected = params.GetClientResource();
  for (const TXmlNode& resource : DescribedResources(description)) {
    const std::string name = resource.GetAttribute("NAME");
    // UPDATER gets no line and no FResList entry, so list line i and FResList[i] name the same
    // resource.
    if (name == "UPDATER") continue;
    AddResourceLine(resource.GetAttribute("CAPTION"), resource.GetAttribute("REQUIRED") == "1",
                    ContainsNoCase(selected, name));
    FResList.push_back(name);
  }
  aclPropertyUpdate();
}

void TPropertyForm::SaveSettings() {
  TUpdaterParams& params = UpdaterParams();
  // Gives 0 when no kind is checked; OkActionUpdate keeps OK disabled in that case.
  params.Set_UpdateKind(FShare->isChecked() ? 1 : FCorba->isChecked() ? 2 : FExPathes->isChecked() ? 4 : 0);
  params.SetPath(FPath->text().toStdString());
  params.SetExPathes(FExPathesEdit->text().toStdString());
  std::string list;
  for (int line = 0; line < FList->count(); ++line) {
    if (FList->item(line)->checkState() != Qt::Checked) continue;
    // For example, lines A checked, B unchecked and C checked give "A;C". Required lines are
    // always checked, so they are always included.
    list += (list.empty() ? "" : ";") + FResList[static_cast<size_t>(line)];
  }
  params.SetResList(list);
}

bool TPropertyForm::ConnectForServerKind() {
  // Only the remote-connection kind needs an open session; with no server object, or an already
  // active one, the step goes ahead.
  if (!FCorba->isChecked() || !NServer || NServer->Active()) return true;
  try {
    NServer->OpenNoBody();
    return true;
  } catch (const Exception& E) {
    LogRecord(E);
    ShowMessage(std::string(SConnectFailed) + "\r\r" + GetErrorMsg(E), MB_ICONERROR);
    return false;
  }
}

void TPropertyForm::OkActionExecute() {
  // A trigger while the conditions for OK are not met saves nothing.
  if (!FOkAction->isEnabled()) return;
  // The settings are saved before connecting, so they persist even when the connection fails and
  // the dialog stays open.
  SaveSettings();
  {
    TBusyWindow busy(FOk);
    if (!ConnectForServerKind()) return;
    // In settings mode ExecuteUpdate raises a failure again. It passes through TBusyWindow, skips
    // accept and reaches HandleApplicationException in the OK action's lambda.
    ExecuteUpdate(true);
  }
  // Runs after the busy scope, so the cursor and the button are restored before the dialog closes.
  accept();
}

// Closes without SaveSettings, so the stored parameters keep their earlier values.
void TPropertyForm::CancelActionExecute() { reject(); }
