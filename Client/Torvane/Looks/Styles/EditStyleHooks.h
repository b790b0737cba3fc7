#pragma once
// The style hooks of edit fields: a read-only field looks like a disabled one
// (background in the style's disabled-field colour) while its text keeps the
// normal colour as long as the control is enabled. Colours follow the active
// style and are recomputed when the read-only or the enabled state changes.
#include <QColor>
#include <QObject>
#include <QPointer>

#include "VisualStyle.h"

class QWidget;

enum class TEditHookKind { Edit, Memo, ReferenceEdit };

// What a hook paints for a control in a given state.
struct THookColors {
  QColor Background;
  QColor Text;
};
// AStyleFont: the style governs the font colour (otherwise AOwnText stays).
THookColors ComputeHookColors(const TEditColors& AColors, bool AEnabled, bool AEditable, bool AStyleFont,
                              const QColor& AOwnText);

// One hook per control, a child of it. A control opts out of the style's text
// colour with the dynamic property "ksStyleFont" = false.
class KS_EXPORT TEditStyleExHook : public QObject {
public:
  TEditStyleExHook(QWidget* AControl, TEditHookKind AKind);
  void Recompute();
  TEditHookKind Kind() const { return FKind; }

protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
  QWidget* Painted() const;  // the field that gets the colours
  bool Editable() const;

  QWidget* FControl;
  TEditHookKind FKind;
  QColor FOwnText;
};

// The hook a control carries, or null.
KS_EXPORT TEditStyleExHook* EditStyleHookOf(QWidget* AControl);
