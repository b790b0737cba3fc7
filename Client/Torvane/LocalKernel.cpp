/*
 * Builds the root client object. At construction it reads each naming-table row into one of five
 * name-keyed definition lists, and later creates objects from those definitions on request.
 * Modules become the kernel's own children: they are found again by name, or by name plus
 * parameters, and are created on first lookup. Documents, references, processors and other objects
 * are created under a parent the caller gives. Every creation checks the definition's visibility,
 * initialises the object with merged parameters and dispatches coCreateObject. The COM entry
 * points wrap their work in GuardCall and return its HRESULT.
 */
#include "LocalKernel.h"

#include "ComObject.h"
#include "DataStore.h"
#include "KsComObj.h"
#include "KsMessageBoxFlags.h"
#include "LocalKernelRef.h"
#include "NError.h"
#include "NStringUtils.h"
#include "ShellMessages.h"
#include "StrUtil.h"
#include "SysDM.h"
#include "UserInteraction.h"
#include "Utils.h"
#include "XMLUtils.h"

namespace {

constexpr const char* kKernelName = "LocalKernel";
constexpr const char* kAccessDenied = "Доступ к объекту %s (%s) запрещен";
constexpr const char* kRowLoadError = "Ошибка при загрузке объекта %s(%s) с сообщением: %s";
constexpr const char* kDocumentNotRegistered = "Класс для документа %s не подключен к рабочему месту";
constexpr const char* kReferenceNotRegistered = "Класс для справочника %s не подключен к рабочему месту";
constexpr const char* kProcessorNotRegistered = "Класс для обработчика %s не подключен к рабочему месту";
constexpr const char* kObjectNotRegistered = "Класс для объекта %s не подключен к рабочему месту";

// The raw pointer points into the list and stays valid while the definition is in the map. The
// lists only grow until the destructor clears them.
const TObjectDef* FindDef(const TObjectDefs& AList, const std::string& AName) {
  auto it = AList.find(AName);
  return it == AList.end() ? nullptr : it->second.get();
}

// An invisible definition, from a row whose ACCESS_COUNT is 0, stops every creation path before
// any object is made.
void CheckAccess(const TObjectDef& ADef, const std::string& AName) {
  if (!ADef.Visible) throw ENError(Format(kAccessDenied, {AName, ADef.Caption}), -1);
}

// The path's components: "\" separates, so do blanks outside quotes; empty ones dropped.
std::vector<std::string> PathComponents(const std::string& ANamePath) {
  return SplitDelimitedText(ANamePath, '\\');
}

// Callers test the result for null, so a child that is not there ends the walk instead of being
// dereferenced.
ComPtr<IClientObject> ChildOf(IClientObject* AObject, const std::string& AName) {
  ComPtr<IClientObject> child;
  CheckCall(AObject->get_Children(AName, child.Put()));
  return child;
}

// The reference the ComPtr held moves into the out-parameter, so the caller owns it. A null ComPtr
// gives a null out-value with S_OK.
template <class I>
HRESULT Hand(ComPtr<I> AObject, I** AResult) {
  *AResult = AObject.Detach();
  return S_OK;
}

}  // namespace

// Currency stores the value times 10000 in a 64-bit integer, so id 42 becomes 420000. Any id
// larger in magnitude than about 9.22e14 overflows the multiply and throws instead of wrapping.
Currency IdToCurrency(int64_t AId) {
  Currency value;
  if (__builtin_mul_overflow(AId, int64_t{10000}, &value.scaled))
    throw EConvertError(Format("Значение %s не помещается в денежный тип", {std::to_string(AId)}));
  return value;
}

TLocalKernel::TLocalKernel(const TDataStore* ANamingTable) : TClientObjectOf("Torvane._LocalKernel") {
  FCore.SetName(kKernelName);
  FCore.SetObjName(kKernelName);
  // The shell creates its main window before the kernel; that window is the kernel's form.
  SetForm(ShellMainWindow());
  // A given table takes priority. Without one the system data module's table is used, and without
  // that module the kernel starts with empty lists.
  const TDataStore* table = ANamingTable ? ANamingTable : (SysDM() ? &SysDM()->NamingTable() : nullptr);
  if (table) LoadNamingTable(*table);
}

TLocalKernel::~TLocalKernel() {
  // A child that is closed now may take and drop references to the kernel;
  // this one keeps those from freeing the kernel a second time.
  AddRef();
  // Children first: closing one may still ask the kernel for objects by name.
  try {
    FCore.CloseChildren();
  } catch (...) {
    // a destructor reports nothing; the children are gone either way
  }
  // The definitions are freed here, so any TObjectDef pointer taken through FindDef is invalid
  // after this.
  for (TObjectDefs* list : {&FDocuments, &FReferences, &FProcessors, &FObjects, &FModules}) list->clear();
}

// A failing row is reported in a message box and skipped, so one bad row does not stop the rest of
// the table from loading.
void TLocalKernel::LoadNamingTable(const TDataStore& ATable) {
  for (size_t row = 0; row < ATable.RowCount(); ++row) {
    try {
      LoadRow(ATable, row);
    } catch (const Exception& e) {
      UserInteraction().MessageBox(
          Format(kRowLoadError, {ATable.Text(row, "NAME"), std::to_string(ATable.Int(row, "OBJ_TYPE")), e.Message()}),
          ApplicationName, MB_ICONERROR);
    }
  }
}

// OBJ_TYPE selects the list: 0 modules, 1 references, 2 documents, 3 processors, 4 other objects.
// Any other value throws, and LoadNamingTable reports that as a failed row.
TObjectDefs& TLocalKernel::ListOfType(int64_t AObjType) {
  switch (AObjType) {
    case 0: return FModules;
    case 1: return FReferences;
    case 2: return FDocuments;
    case 3: return FProcessors;
    case 4: return FObjects;
    default: throw ENError(Format("Неизвестный тип объекта %s (допустимы 0–4)", {std::to_string(AObjType)}), -1);
  }
}

// A row without CLASS_GUID is skipped silently. A value beginning with '{' is kept as a GUID
// string without a check. Any other value is a class name that ResolveComObj must accept now, so
// an unknown class fails its row at load time rather than at creation. The list is chosen only
// after the definition is built, so a bad OBJ_TYPE also fails just that row.
void TLocalKernel::LoadRow(const TDataStore& ATable, size_t ARow) {
  const std::string guid = ATable.Text(ARow, "CLASS_GUID");
  if (guid.empty()) return;
  auto def = std::make_unique<TObjectDef>();
  def->GuidStr = guid;
  if (guid[0] != '{') ResolveComObj(guid);  // a check: the class must be known
  def->Params = XMLStrToStr(ATable.Text(ARow, "PARAMS"), true);
  def->Visible = ATable.Int(ARow, "ACCESS_COUNT") != 0;
  def->Caption = ATable.Text(ARow, "CAPTION");
  TObjectDefs& list = ListOfType(ATable.Int(ARow, "OBJ_TYPE"));
  list.emplace(ATable.Text(ARow, "NAME"), std::move(def));  // a name already there keeps its first definition
}

// --- creation ---

namespace {

// Braced text is parsed as a GUID, and anything else is passed on as a class name. GuidStr is
// never empty here, because LoadRow skips rows with an empty one.
ComPtr<IUnknown> CreateFromDef(const TObjectDef& ADef) {
  return ADef.GuidStr[0] == '{' ? CreateComObj(TGUID::FromString(ADef.GuidStr)) : CreateComObj(ADef.GuidStr);
}

}  // namespace

HRESULT TLocalKernel::CreateModule(const std::string& AName, const std::string& AParams, IClientObject** Result) {
  return GuardCall([&] { Hand(DoCreateModule(AName, AParams), Result); });
}

// Parameters give a separate instance: "Report" with "a=1" is keyed "Report:a=1", while blank or
// whitespace-only parameters use the bare name. A repeated request with the same key returns the
// existing child. An unknown name returns null instead of throwing. The key stays in FCreating
// throughout Init, so a module that asks for itself by that key during its own initialisation gets
// null from GetChild rather than starting a second creation.
ComPtr<IClientObject> TLocalKernel::DoCreateModule(const std::string& AName, const std::string& AParams) {
  const std::string key = Trim(AParams).empty() ? AName : AName + ":" + AParams;
  if (ComPtr<IClientObject> existing = FCore.Child(key)) return existing;
  const TObjectDef* def = FindDef(FModules, AName);
  if (!def) return nullptr;
  CheckAccess(*def, AName);
  ComPtr<IClientObject> object = CreateFromDef(*def).As<IClientObject>();
  FCreating.insert(key);
  try {
    CheckCall(object->Init(this, Self(), key, StrUtil::MergeParams(def->Params, AParams), AName));
  } catch (...) {
    FCreating.erase(key);
    throw;
  }
  FCreating.erase(key);
  // Help is registered for modules only on this path. CreateRegisteredModule does not call
  // SupportHelp.
  SupportHelp(object.Get(), AName, okModule);
  FCore.Dispatch(coCreateObject, TVariant(TVariantObject(object.Get())));
  return object;
}

// Lookup order is: an existing child, then the in-creation guard, then creation from the module
// list. A "Name:params" key is never in FModules, so such a module is found only after
// DoCreateModule has made it.
ComPtr<IClientObject> TLocalKernel::GetChild(const std::string& AName) {
  if (ComPtr<IClientObject> child = FCore.Child(AName)) return child;
  if (FCreating.count(AName)) return nullptr;  // the module asking is the one being made
  return CreateRegisteredModule(AName);
}

ComPtr<IClientObject> TLocalKernel::CreateRegisteredModule(const std::string& AName) {
  const TObjectDef* def = FindDef(FModules, AName);
  if (!def) return nullptr;
  CheckAccess(*def, AName);
  ComPtr<IClientObject> object = CreateFromDef(*def).As<IClientObject>();
  FCreating.insert(AName);
  try {
    // No caller parameters are merged here; the definition's defaults go to Init as they are.
    CheckCall(object->Init(this, Self(), AName, def->Params, AName));
  } catch (...) {
    FCreating.erase(AName);
    throw;
  }
  FCreating.erase(AName);
  FCore.Dispatch(coCreateObject, TVariant(TVariantObject(object.Get())));
  return object;
}

// An unregistered name, a hidden definition or a null parent throws before anything is created.
// QueryInterface for AIid must then succeed before Init places the object under AParent as
// AChildName. The returned pointer is that interface stored as IUnknown, and each caller
// reinterprets it as its own type.
ComPtr<IUnknown> TLocalKernel::CreateTyped(const TObjectDefs& AList, const char* ANotRegisteredMsg, const TGUID& AIid,
                                           const std::string& AName, IClientObject* AParent,
                                           const std::string& AChildName, const std::string& AParams, int AHelpKind) {
  const TObjectDef* def = FindDef(AList, AName);
  if (!def) throw ENError(Format(ANotRegisteredMsg, {AName}), -1);
  CheckAccess(*def, AName);
  if (!AParent) throw ENError(Format("Не задан родитель создаваемого объекта %s", {AName}), -1);
  ComPtr<IUnknown> created = CreateFromDef(*def);
  ComPtr<IUnknown> typed;
  OleCheck(created->QueryInterface(AIid, typed.ReleaseAndGetAddressOf()));
  ComPtr<IClientObject> object = created.As<IClientObject>();
  CheckCall(object->Init(this, AParent, AChildName, StrUtil::MergeParams(def->Params, AParams), AName));
  SupportHelp(object.Get(), AName, AHelpKind);
  FCore.Dispatch(coCreateObject, TVariant(TVariantObject(object.Get())));
  return typed;
}

HRESULT TLocalKernel::CreateDocument(const std::string& Name, IClientObject* Parent, const std::string& ChildName,
                                     const std::string& Params, IDocument** Result) {
  return GuardCall([&] {
    // The void-pointer cast is needed because the pointer came from QueryInterface for
    // IDocument::IID while held as IUnknown.
    auto object = CreateTyped(FDocuments, kDocumentNotRegistered, IDocument::IID, Name, Parent, ChildName, Params,
                              okDocument);
    *Result = static_cast<IDocument*>(static_cast<void*>(object.Detach()));
  });
}

HRESULT TLocalKernel::CreateReference(const std::string& Name, IClientObject* Parent, const std::string& ChildName,
                                      const std::string& Params, IReference** Result) {
  return GuardCall([&] {
    auto object = CreateTyped(FReferences, kReferenceNotRegistered, IReference::IID, Name, Parent, ChildName, Params,
                              okReference);
    *Result = static_cast<IReference*>(static_cast<void*>(object.Detach()));
  });
}

HRESULT TLocalKernel::CreateProcessor(const std::string& Name, IClientObject* Parent, const std::string& ChildName,
                                      const std::string& Params, IProcessor** Result) {
  return GuardCall([&] {
    auto object = CreateTyped(FProcessors, kProcessorNotRegistered, IProcessor::IID, Name, Parent, ChildName, Params,
                              okProcessor);
    *Result = static_cast<IProcessor*>(static_cast<void*>(object.Detach()));
  });
}

HRESULT TLocalKernel::CreateObject(const std::string& Name, IClientObject* Parent, const std::string& ChildName,
                                   const std::string& Params, IClientObject** Result) {
  return GuardCall([&] {
    auto object = CreateTyped(FObjects, kObjectNotRegistered, IClientObject::IID, Name, Parent, ChildName, Params,
                              okObject);
    *Result = static_cast<IClientObject*>(static_cast<void*>(object.Detach()));
  });
}

// --- paths ---

ComPtr<IClientObject> TLocalKernel::ObjectAtPath(const std::string& ANamePath) {
  // Walks from the kernel one component at a time. The first missing child stops the walk and
  // returns null, and a path with no non-empty component returns the kernel itself.
  ComPtr<IClientObject> current(Self());
  for (const std::string& name : PathComponents(ANamePath)) {
    if (name.empty()) continue;
    current = ChildOf(current.Get(), name);
    if (!current) break;
  }
  return current;
}

// Every component but the last must already exist. The last is set through put_Children on its
// parent, so "A\B\C" looks up A, then B, and stores the value as C under B. Replacing the root or
// storing null is refused before any lookup.
void TLocalKernel::ReplaceAtPath(const std::string& ANamePath, IClientObject* AValue) {
  std::vector<std::string> names = PathComponents(ANamePath);
  std::erase_if(names, [](const std::string& n) { return n.empty(); });
  if (names.empty()) throw ENError("Замещение корневого элемент службы именования не разрешено", -1);
  if (!AValue)
    throw ENError(Format("Замещение объекта %s пустым значением не разрешено; объект закрывают методом Close",
                         {ANamePath}),
                  -1);
  ComPtr<IClientObject> current(Self());
  for (size_t i = 0; i + 1 < names.size(); ++i) {
    current = ChildOf(current.Get(), names[i]);
    if (!current) throw ENError("Объект " + names[i] + " не найден в службе именования", -1);
  }
  CheckCall(current->put_Children(names.back(), AValue));
}

HRESULT TLocalKernel::get_Objects(const std::string& NamePath, IClientObject** Value) {
  return GuardCall([&] { Hand(ObjectAtPath(NamePath), Value); });
}

HRESULT TLocalKernel::put_Objects(const std::string& NamePath, IClientObject* Value) {
  return GuardCall([&] { ReplaceAtPath(NamePath, Value); });
}

// --- session facts ---

HRESULT TLocalKernel::get_SysUser_ID(Currency* Value) {
  // Without a system data module the id is 0, which converts to a Currency of 0.
  return GuardCall([&] { *Value = IdToCurrency(SysDM() ? SysDM()->SysUser_ID() : 0); });
}

HRESULT TLocalKernel::get_Budget_ID(Currency* Value) {
  return GuardCall([&] { *Value = IdToCurrency(SysDM() ? SysDM()->Budget_ID() : 0); });
}

HRESULT TLocalKernel::get_CurDate(TDateTime* Value) {
  return GuardCall([&] { *Value = SysDM() ? SysDM()->CurDate() : 0; });
}

// Returns S_OK with a null provider, so callers must test the pointer before using it.
HRESULT TLocalKernel::get_SessionProvider(ISessionProvider** Value) {
  *Value = nullptr;
  return S_OK;
}

HRESULT TLocalKernel::get_DataSetProvider(IDataSetProvider** Value) {
  *Value = nullptr;
  return S_OK;
}

HRESULT TLocalKernel::get_TransactEngine(ITransactEngine** Value) {
  *Value = nullptr;
  return S_OK;
}

HRESULT TLocalKernel::get_Application(ILocalKernel** Value) {
  *Value = ComPtr<ILocalKernel>(this).Detach();
  return S_OK;
}

// FForm is a QPointer, so a main window that has already been destroyed reads as null and is
// skipped.
void TLocalKernel::DoShow() {
  if (!FForm) return;
  FForm->show();
  FForm->raise();
}

bool TLocalKernel::DoVisible() { return FForm && FForm->isVisible(); }

HRESULT TLocalKernel::HasForm(bool* Value) {
  *Value = static_cast<bool>(FForm);
  return S_OK;
}

// The main window is never reported closed, so ReleaseClosedForm has nothing to free.
HRESULT TLocalKernel::FormClosed(bool* Value) {
  *Value = false;
  return S_OK;
}

HRESULT TLocalKernel::ReleaseClosedForm() { return S_OK; }

// --- class factory ---

namespace {

// Aggregation is refused. Each successful creation also replaces the process-wide LocalKernel()
// with the new instance.
class TLocalKernelFactory final : public TComObject<IClassFactory> {
public:
  HRESULT CreateInstance(IUnknown* outer, const TGUID& iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    return GuardCall([&] {
      ComPtr<TLocalKernel> kernel = MakeComObject<TLocalKernel>();
      // QueryInterface runs before the global is set, so an unsupported iid leaves the process's
      // kernel unchanged.
      OleCheck(kernel->QueryInterface(iid, out));
      // Automation initialisation: the new kernel is the process's kernel.
      LocalKernel() = ComPtr<ILocalKernel>(kernel.Get());
    });
  }
  HRESULT LockServer(bool) override { return S_OK; }
};

}  // namespace

ComPtr<IClassFactory> LocalKernelClassFactory() {
  // The factory is made on the first call and kept for the life of the process. Its heap holder is
  // never deleted, so the factory is not released during static destruction.
  static auto* factory = new ComPtr<IClassFactory>(MakeComObject<TLocalKernelFactory>().Get());
  return *factory;
}

ComPtr<ILocalKernel> CreateLocalKernel() {
  // An existing kernel is reused. Otherwise the factory's CreateInstance makes one and, in doing
  // so, installs it as LocalKernel().
  if (LocalKernel()) return LocalKernel();
  ComPtr<ILocalKernel> kernel;
  OleCheck(LocalKernelClassFactory()->CreateInstance(nullptr, ILocalKernel::IID, kernel.ReleaseAndGetAddressOf()));
  return kernel;
}
