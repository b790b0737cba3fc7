#pragma once
// The document viewer: one record of a data provider ("PROVIDER=" in its
// parameters), loaded by its ID and shown as labelled fields.
#include <QPointer>

#include "ClientObject.h"
#include "DataStore.h"

class QWidget;

class TDocumentViewer final : public TClientObjectOf<IDocument> {
public:
  TDocumentViewer();
  ~TDocumentViewer() override;

  // IDocument
  HRESULT Load(Currency ID, Currency Version, Currency* LoadedVersion) override;
  HRESULT Update() override;
  HRESULT Insert() override;
  HRESULT Delete() override;
  HRESULT get_XMLData(std::string* Value) override;
  HRESULT put_XMLData(const std::string& Value) override;
  HRESULT get_ID(Currency* Value) override;

protected:
  void DoInit() override;
  void DoShow() override;
  bool DoVisible() override;
  void DoClose() override;

private:
  void LoadRecord(int64_t AId);
  std::string RecordXML() const;
  void BuildForm();

  std::string FProvider;
  TDataStore FData{""};
  Currency FId;
  QPointer<QWidget> FForm;
};
