#pragma once
// "PANEL": the toolbar settings. Lists the toolbar's buttons (the system data
// module's PanelItem store, separators left out) with a check box each; the
// buttons the user unchecks are remembered as "HiddenItems" (comma text of
// IDs) under the program's registry root + "Panel".
#include <QPointer>
#include <set>

#include "ClientObject.h"

class QDialog;

class TPanelSettings final : public TClientObject {
public:
  TPanelSettings();
  ~TPanelSettings() override;

  static std::set<int64_t> ReadHiddenItems();
  static void SaveHiddenItems(const std::set<int64_t>& AIds);

protected:
  void DoShow() override;
  Currency DoShowModal() override;
  bool DoVisible() override;
  void DoClose() override;

private:
  void BuildDialog();
  void Apply();

  QPointer<QDialog> FDialog;
};
