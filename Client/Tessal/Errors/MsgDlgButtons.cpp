/*
 * Holds the fixed button table that the Qt dialog and the terminal share, and finds one row by its
 * button bit. Rows follow the enum's bit order, so walking MsgDlgButtonTable lays the buttons out
 * in dialog order.
 */
#include "MsgDlgButtons.h"

#include <algorithm>
#include <array>

namespace {

using M = TMsgDlgButtonMark;

// "Нет" answers mrCancel, not mrNo: callers test for mrCancel. "ОK" begins
// with the Cyrillic О.
constexpr std::array<TMsgDlgButtonDef, 12> kButtons{{
    {mbYes, "Да", mrYes, M::Default},
    {mbNo, "Нет", mrCancel, M::Cancel},
    {mbOK, "ОK", mrOk, M::Default},
    {mbCancel, "Нет", mrCancel, M::Cancel},
    {mbAbort, "Отмена", mrAbort, M::Default},
    {mbRetry, "Повторить", mrRetry, M::None},
    {mbIgnore, "Игнорировать", mrIgnore, M::None},
    {mbAll, "Все", mrAll, M::None},
    {mbNoToAll, "Нет для всех", mrNoToAll, M::None},
    {mbYesToAll, "Да для всех", mrYesToAll, M::None},
    {mbHelp, "", mrNone, M::None},
    {mbClose, "Закрыть", mrClose, M::None},
}};

}  // namespace

std::span<const TMsgDlgButtonDef> MsgDlgButtonTable() { return kButtons; }

const TMsgDlgButtonDef& MsgDlgButtonDef(TMsgDlgBtn AButton) {
  // Linear search over the twelve rows. AButton must be exactly one bit: a combined set such as
  // mbYes | mbNo matches no row and fails the Assert.
  auto row = std::find_if(kButtons.begin(), kButtons.end(), [AButton](const TMsgDlgButtonDef& def) {
    return def.Button == AButton;
  });
  Assert(row != kButtons.end(), "MsgDlgButtonDef: not a single button");
  return *row;
}
