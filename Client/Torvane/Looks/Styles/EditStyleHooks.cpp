/*
 * Gives each line edit, text edit and reference editor a TEditStyleExHook child, which sets the
 * painted field's Base and Text colours from the active style's edit colours. THookInstaller hooks
 * the widgets that already exist and then each new widget whose Polish event passes the
 * application-wide filter. It also recolours every hook through a style-engine listener. Each hook
 * recomputes when its control's read-only or enabled state changes. RemoveEditStyleHooks takes
 * things down in this order: the filter, then the installer with its listener, then every hook.
 */
#include "EditStyleHooks.h"

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBrowser>
#include <QTextEdit>
#include <optional>

#include "AppUIUtils.h"
#include "DBReferenceEdit.h"
#include "StyleEngine.h"

namespace {

constexpr const char* SHookName = "ksEditStyleHook";

bool IsReadOnly(QWidget* AControl) {
  if (auto* edit = qobject_cast<QLineEdit*>(AControl)) return edit->isReadOnly();
  if (auto* memo = qobject_cast<QTextEdit*>(AControl)) return memo->isReadOnly();
  if (auto* plain = qobject_cast<QPlainTextEdit*>(AControl)) return plain->isReadOnly();
  if (auto* reference = dynamic_cast<TDBReferenceEdit*>(AControl)) return reference->ReadOnly();
  return false;
}

// The line edit of a reference editor belongs to that editor's hook.
bool InsideReferenceEdit(QWidget* AControl) {
  return dynamic_cast<TDBReferenceEdit*>(AControl->parentWidget()) != nullptr;
}

std::optional<TEditHookKind> HookKindFor(QWidget* AControl) {
  if (dynamic_cast<TDBReferenceEdit*>(AControl)) return TEditHookKind::ReferenceEdit;
  if (qobject_cast<QLineEdit*>(AControl) && !InsideReferenceEdit(AControl)) return TEditHookKind::Edit;
  // A text browser shows pages (the help viewer); it is no edit field.
  if (qobject_cast<QTextBrowser*>(AControl)) return std::nullopt;
  // QTextBrowser derives from QTextEdit, so the browser test above has to come before this one.
  if (qobject_cast<QTextEdit*>(AControl) || qobject_cast<QPlainTextEdit*>(AControl)) return TEditHookKind::Memo;
  return std::nullopt;
}

void AttachHook(QWidget* AControl) {
  // Polish can reach a widget more than once, and existing widgets are walked at install. A
  // control that already carries a hook is left alone.
  if (EditStyleHookOf(AControl)) return;
  if (const auto kind = HookKindFor(AControl)) new TEditStyleExHook(AControl, *kind);
}

// Watches for new widgets (each gets a Polish event before it first shows).
class THookInstaller final : public QObject {
public:
  THookInstaller() {
    // Widgets created before the filter is installed are hooked here, since their Polish may
    // already be past.
    for (QWidget* widget : QApplication::allWidgets()) AttachHook(widget);
    FListener = StyleEngine().AddChangeListener([] { RecomputeAll(); });
  }
  ~THookInstaller() override { StyleEngine().RemoveChangeListener(FListener); }

  static void RecomputeAll() {
    for (QWidget* widget : QApplication::allWidgets())
      if (TEditStyleExHook* hook = EditStyleHookOf(widget)) hook->Recompute();
  }

protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override {
    if (AEvent->type() == QEvent::Polish && AWatched->isWidgetType()) AttachHook(static_cast<QWidget*>(AWatched));
    // Returning false passes every event on to its target; the filter only watches.
    return false;
  }

private:
  int FListener = 0;
};

THookInstaller*& Installer() {
  static THookInstaller* installer = nullptr;
  return installer;
}

}  // namespace

THookColors ComputeHookColors(const TEditColors& AColors, bool AEnabled, bool AEditable, bool AStyleFont,
                              const QColor& AOwnText) {
  THookColors colors;
  // Example: an enabled read-only field gets DisabledBackground with Text, and a disabled field
  // gets DisabledBackground with DisabledText. With AStyleFont false the text is AOwnText in every
  // state.
  colors.Background = AEnabled && AEditable ? AColors.Background : AColors.DisabledBackground;
  colors.Text = !AStyleFont ? AOwnText : AEnabled ? AColors.Text : AColors.DisabledText;
  return colors;
}

TEditStyleExHook::TEditStyleExHook(QWidget* AControl, TEditHookKind AKind)
    : QObject(AControl), FControl(AControl), FKind(AKind) {
  setObjectName(SHookName);
  // This is read before the hook sets any palette, so it keeps the field's own text colour for
  // controls that opt out of the style's.
  FOwnText = Painted()->palette().color(QPalette::Active, QPalette::Text);
  Painted()->installEventFilter(this);
  // For a reference editor, both the painted inner edit and the editor itself are watched, so a
  // state change on either one recomputes.
  if (Painted() != FControl) FControl->installEventFilter(this);
  Recompute();
}

QWidget* TEditStyleExHook::Painted() const {
  if (auto* reference = dynamic_cast<TDBReferenceEdit*>(FControl)) return reference->Edit();
  return FControl;
}

bool TEditStyleExHook::Editable() const {
  const bool editable = !IsReadOnly(FControl);
  return FKind == TEditHookKind::Memo ? editable && FControl->isEnabled() : editable;
}

void TEditStyleExHook::Recompute() {
  // A missing property means the style governs the text colour; only an explicit false opts out.
  const QVariant styleFont = FControl->property("ksStyleFont");
  const THookColors colors = ComputeHookColors(StyleEngine().ActiveStyle().EditColors, FControl->isEnabled(),
                                               Editable(), !styleFont.isValid() || styleFont.toBool(), FOwnText);
  // Only these two roles are the hook's: every other one keeps following the
  // style. Every group gets them, so what is computed here is what shows.
  QPalette palette;
  for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, QPalette::Base, colors.Background);
    palette.setColor(group, QPalette::Text, colors.Text);
  }
  Painted()->setPalette(palette);
}

bool TEditStyleExHook::eventFilter(QObject*, QEvent* AEvent) {
  if (AEvent->type() == QEvent::ReadOnlyChange || AEvent->type() == QEvent::EnabledChange) Recompute();
  return false;
}

TEditStyleExHook* EditStyleHookOf(QWidget* AControl) {
  return AControl->findChild<TEditStyleExHook*>(SHookName, Qt::FindDirectChildrenOnly);
}

void InstallEditStyleHooks() {
  if (Installer()) return;
  Installer() = new THookInstaller;
  qApp->installEventFilter(Installer());
}

void RemoveEditStyleHooks() {
  if (!Installer()) return;
  qApp->removeEventFilter(Installer());
  delete Installer();
  Installer() = nullptr;
  // Each hook is deleted, which also ends its event filters. The last palette a hook set stays on
  // its field.
  for (QWidget* widget : QApplication::allWidgets()) delete EditStyleHookOf(widget);
}
