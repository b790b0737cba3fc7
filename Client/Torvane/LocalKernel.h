#pragma once
// The local kernel: the root of the client objects and the naming service
// through which client libraries find and create one another's objects by
// name. It reads the naming table of the system data module once, when it is
// made, checks the user's access, creates objects through the private class
// registry, initialises them and tells its listeners.
#include <QPointer>
#include <QWidget>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "ClientObject.h"
#include "KsText.h"
#include "Torvane_TLB.h"

class TDataStore;

struct TObjectDef {
  std::string GuidStr;  // "{...}" or "Library.Class"
  std::string Params;   // the class's default parameters
  std::string Caption;
  bool Visible = true;  // the user may use the object
};

// name (any case) -> definition; the first definition of a name is kept
using TObjectDefs = std::map<std::string, std::unique_ptr<TObjectDef>, TextLess>;

class KS_EXPORT TLocalKernel final : public TClientObjectOf<ILocalKernel, IFormHolder> {
public:
  // Loads the naming table given, or the system data module's when null.
  explicit TLocalKernel(const TDataStore* ANamingTable = nullptr);
  ~TLocalKernel() override;

  // ILocalKernel
  HRESULT get_SysUser_ID(Currency* Value) override;
  HRESULT CreateDocument(const std::string& Name, IClientObject* Parent, const std::string& ChildName,
                         const std::string& Params, IDocument** Result) override;
  HRESULT CreateReference(const std::string& Name, IClientObject* Parent, const std::string& ChildName,
                          const std::string& Params, IReference** Result) override;
  HRESULT CreateProcessor(const std::string& Name, IClientObject* Parent, const std::string& ChildName,
                          const std::string& Params, IProcessor** Result) override;
  HRESULT CreateObject(const std::string& Name, IClientObject* Parent, const std::string& ChildName,
                       const std::string& Params, IClientObject** Result) override;
  HRESULT get_SessionProvider(ISessionProvider** Value) override;
  HRESULT get_DataSetProvider(IDataSetProvider** Value) override;
  HRESULT get_TransactEngine(ITransactEngine** Value) override;
  HRESULT get_Budget_ID(Currency* Value) override;
  HRESULT get_CurDate(TDateTime* Value) override;
  HRESULT get_Objects(const std::string& NamePath, IClientObject** Value) override;
  HRESULT put_Objects(const std::string& NamePath, IClientObject* Value) override;
  HRESULT CreateModule(const std::string& AName, const std::string& AParams, IClientObject** Result) override;
  // IClientObject: the kernel is the root of the tree
  HRESULT get_Application(ILocalKernel** Value) override;

  // IFormHolder: the kernel's form is the main window, which it never frees
  HRESULT HasForm(bool* Value) override;
  HRESULT FormClosed(bool* Value) override;
  HRESULT ReleaseClosedForm() override;

  // The kernel's form: the shell's main window (a plain window until that exists).
  void SetForm(QWidget* AForm) { FForm = AForm; }
  QWidget* Form() const { return FForm; }

  const TObjectDefs& Documents() const { return FDocuments; }
  const TObjectDefs& References() const { return FReferences; }
  const TObjectDefs& Processors() const { return FProcessors; }
  const TObjectDefs& Objects() const { return FObjects; }
  const TObjectDefs& Modules() const { return FModules; }

protected:
  ComPtr<IClientObject> GetChild(const std::string& AName) override;
  void DoShow() override;
  bool DoVisible() override;

private:
  void LoadNamingTable(const TDataStore& ATable);
  void LoadRow(const TDataStore& ATable, size_t ARow);
  TObjectDefs& ListOfType(int64_t AObjType);

  ComPtr<IClientObject> DoCreateModule(const std::string& AName, const std::string& AParams);
  ComPtr<IClientObject> CreateRegisteredModule(const std::string& AName);
  // The object of a typed creation, as its IClientObject.
  ComPtr<IUnknown> CreateTyped(const TObjectDefs& AList, const char* ANotRegisteredMsg, const TGUID& AIid,
                               const std::string& AName, IClientObject* AParent, const std::string& AChildName,
                               const std::string& AParams, int AHelpKind);
  ComPtr<IClientObject> ObjectAtPath(const std::string& ANamePath);
  void ReplaceAtPath(const std::string& ANamePath, IClientObject* AValue);

  TObjectDefs FDocuments, FReferences, FProcessors, FObjects, FModules;
  std::set<std::string, TextLess> FCreating;
  QPointer<QWidget> FForm;  // names whose module is being created and initialised
};

// The session facts as currency values: the integer scaled by 10000; a value
// that does not fit raises EConvertError.
KS_EXPORT Currency IdToCurrency(int64_t AId);

// The kernel's class factory of this process (the class _LocalKernel): each
// instance made becomes the process-wide kernel (LocalKernel()).
KS_EXPORT ComPtr<IClassFactory> LocalKernelClassFactory();
// Creates the process-wide kernel through that factory (once per process:
// while a kernel exists it is returned).
KS_EXPORT ComPtr<ILocalKernel> CreateLocalKernel();
