#pragma once
// The reference window: any data provider of the server as a grid. Its
// parameters name the provider ("PROVIDER=") and the document class that a
// row opens ("DOCUMENT=", created through the kernel with the row's ID);
// "CAPTION=" titles the window (the provider's name otherwise).
#include <QPointer>

#include "ClientObject.h"
#include "DataStore.h"

class QTableWidget;
class QWidget;

class TReferenceGrid final : public TClientObject {
public:
  TReferenceGrid();
  ~TReferenceGrid() override;

  // Opens the document of the row (its ID field); EArgumentError for a row that does not exist.
  void OpenRow(int ARow);
  const TDataStore& Data() const { return FData; }

protected:
  void DoInit() override;
  void DoShow() override;
  bool DoVisible() override;
  void DoClose() override;

private:
  void Load();
  void BuildForm();
  void FillGrid();

  std::string FProvider, FDocument;
  TDataStore FData{""};
  QPointer<QWidget> FForm;
  QTableWidget* FGrid = nullptr;
};
