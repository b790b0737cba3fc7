// The local kernel over the test plug-in's classes: naming table, modules
// created once per name and parameters, access, typed creations, paths,
// session facts, late binding by dispatch identifier, and its end.
#include <dlfcn.h>

#include <cstring>
#include <gmock/gmock.h>

#include "ComDispatch.h"
#include "ComServer.h"
#include "KernelFixture.h"
#include "LocalKernelRef.h"
#include "NError.h"
#include "SysDM.h"
#include "TestModulesIntf.h"

using namespace kstest;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Several standard rows share this module class, so they differ only by name, type, parameters and
// access.
const std::string kModuleClass = "KsTestModules.Module";
// Document rows name their class by its GUID text instead of a dotted class name.
const std::string kDocumentGuid = CLSID_TestDocument.ToString();

// Columns are name, object type, class, parameters, access count and caption. Type 0 rows are
// modules, 1 references, 2 documents, 3 processors and 4 objects, as the registry sizes checked
// below show. An access count of 0 makes a row forbidden. Dup and DUP differ only in case, so they
// test which registration is kept. The &#13;&#10; in Module's parameters is an encoded line break.
std::vector<TNamingRow> StandardRows() {
  return {
      {"Module", "0", kModuleClass, "P=class&#13;&#10;Q=1", "1", "Модуль"},
      {"Dup", "0", kModuleClass, "First=1", "1", "Первый"},
      {"DUP", "0", kModuleClass, "Second=1", "1", "Второй"},
      {"Secret", "0", kModuleClass, "", "0", "Секретный модуль"},
      {"NoClass", "0", "", "", "1", "Без класса"},
      {"Doc", "2", kDocumentGuid, "Kind=doc", "1", "Документ"},
      {"Ref", "1", "KsTestModules.Reference", "", "1", "Справочник"},
      {"Proc", "3", "KsTestModules.Processor", "", "1", "Обработчик"},
      {"Obj", "4", kModuleClass, "", "1", "Объект"},
      {"PlainObj", "4", "KsTestModules.Plain", "", "1", "Не клиентский объект"},
      {"SecretDoc", "2", kDocumentGuid, "", "0", "Закрытый документ"},
  };
}

// Counts the kernel's coCreateObject events.
class TCreationCounter final : public TDispatchObject<INotifySink> {
public:
  TCreationCounter() : TDispatchObject("Counter") {}
  HRESULT NotifyEvent(IClientObject*, TEventCode EventCode, const TVariant& Data, bool*) override {
    // Only creation events that carry an object are counted; other codes, and creations with
    // non-object data, are ignored.
    if (EventCode == coCreateObject && Data.IsObject()) ++Created;
    return S_OK;
  }
  // Producer registration and removal are accepted and ignored.
  HRESULT RegisterProducer(IClientObject*) override { return S_OK; }
  HRESULT UnRegisterProducer(IClientObject*) override { return S_OK; }
  int Created = 0;
};

// A client object that counts the events it is told and marks them processed.
class THandlerProbe final : public TClientObject {
public:
  THandlerProbe() : TClientObject("Probe") {}
  int Told = 0;
  TEventCode LastCode = coCloseOK;

protected:
  // Setting AProcessed is what makes DispatchEvent report the event as handled.
  void DoNotifyEvent(IClientObject*, TEventCode ACode, const TVariant&, bool& AProcessed) override {
    ++Told;
    LastCode = ACode;
    AProcessed = true;
  }
};

// Returns "ClassName: Message" for an Exception, or "no error" when the call returns normally;
// exceptions of other types propagate to the test.
template <class F>
std::string ErrorOf(F&& ACall) {
  try {
    ACall();
  } catch (const Exception& e) {
    return std::string(e.ClassName()) + ": " + e.Message();
  }
  return "no error";
}

}  // namespace

// Names compare without case, and blank parameters count as none, so "module" with "  " returns
// the first object. Each distinct parameter text makes its own child named Name:Params. The test
// makes five calls but only three creations, so the sink counts three.
TEST_F(KernelTest, ModuleIsCreatedOncePerNameAndParameters) {
  auto kernel = MakeKernel(StandardRows());
  auto counter = MakeComObject<TCreationCounter>();
  CheckCall(kernel->AddNotifySink(counter.Get()));

  auto first = CreateModule(kernel.Get(), "Module");
  auto again = CreateModule(kernel.Get(), "module", "  ");
  auto withA = CreateModule(kernel.Get(), "Module", "a");
  auto withB = CreateModule(kernel.Get(), "Module", "b");
  ASSERT_TRUE(first && withA && withB);
  EXPECT_EQ(first.Get(), again.Get());
  EXPECT_NE(withA.Get(), withB.Get());
  EXPECT_EQ(withA.Get(), CreateModule(kernel.Get(), "Module", "a").Get());
  EXPECT_EQ(NameOf(withA.Get()), "Module:a");
  EXPECT_EQ(NameOf(withB.Get()), "Module:b");
  EXPECT_EQ(ChildNamesOf(kernel.Get()), "Module,Module:a,Module:b");
  EXPECT_EQ(counter->Created, 3);
  // The class's parameters (line breaks decoded) merged with the caller's.
  EXPECT_EQ(CaptionOf(first.Get()), "P=class\r\nQ=1");
  // For "a", the caller's text follows the class's lines after another CR LF, giving three lines:
  // P=class, Q=1, a.
  EXPECT_EQ(CaptionOf(withA.Get()), "P=class\r\nQ=1\r\na");
  // A module made by CreateModule gets a help topic; the Children route tested below gives none.
  EXPECT_EQ(HelpTopicOf(first.Get()), "/modules/module.htm");
}

TEST_F(KernelTest, EventsReachSinksAndHandlersUntilTheyAreRemoved) {
  auto kernel = MakeKernel(StandardRows());
  auto counter = MakeComObject<TCreationCounter>();
  auto handler = MakeComObject<THandlerProbe>();
  bool processed = true;
  // With no sink or handler listening, processed is set to false even though it started true.
  CheckCall(kernel->DispatchEvent(coUser, TVariant("x"), &processed));
  EXPECT_FALSE(processed) << "nobody listens";
  CheckCall(kernel->AddNotifySink(counter.Get()));
  CheckCall(kernel->AddNotifyHandler(handler.Get()));
  // Adding the same handler twice keeps one entry, so one event tells it only once.
  CheckCall(kernel->AddNotifyHandler(handler.Get()));  // once only
  CheckCall(kernel->DispatchEvent(coRefresh, TVariant(), &processed));
  EXPECT_TRUE(processed);
  EXPECT_EQ(handler->Told, 1);
  EXPECT_EQ(handler->LastCode, coRefresh);
  // Creating a module dispatches coCreateObject to both the sink and the handler, raising Told to
  // 2.
  CreateModule(kernel.Get(), "Module");
  EXPECT_EQ(counter->Created, 1);
  EXPECT_EQ(handler->Told, 2);
  EXPECT_EQ(handler->LastCode, coCreateObject);
  // Late bound, by dispatch identifier 14.
  std::vector<TVariant> args = {TVariant(static_cast<int64_t>(coShow)), TVariant()};
  TVariant result;
  TExcepInfo info;
  // The arguments are the event code and its data; the boolean result is the processed flag the
  // handler set.
  ASSERT_EQ(kernel->Invoke(IClientObject::DISPID_DispatchEvent, TInvokeKind::ikMethod, args, &result, &info), S_OK);
  EXPECT_TRUE(std::get<bool>(result.value));
  EXPECT_EQ(handler->LastCode, coShow);
  CheckCall(kernel->DeleteNotifyHandler(handler.Get()));
  CheckCall(kernel->DeleteNotifySink(counter.Get()));
  // Once both are removed nothing listens, so processed is false and Told stays at 3.
  CheckCall(kernel->DispatchEvent(coRefresh, TVariant(), &processed));
  EXPECT_FALSE(processed);
  EXPECT_EQ(handler->Told, 3);
}

TEST_F(KernelTest, NamesIgnoreCaseAndTheFirstRegistrationWins) {
  auto kernel = MakeKernel(StandardRows());
  // "dUp" matches both Dup and DUP; the parameters of the first row show that the first
  // registration is kept.
  auto module = CreateModule(kernel.Get(), "dUp");
  ASSERT_TRUE(module);
  EXPECT_EQ(CaptionOf(module.Get()), "First=1");
  // The cast holds only because MakeKernel creates a TLocalKernel; it exposes the per-type
  // registries.
  auto* impl = static_cast<TLocalKernel*>(kernel.Get());
  EXPECT_EQ(impl->Modules().count("Module"), 1u);
  EXPECT_EQ(impl->Modules().count("NoClass"), 0u) << "rows without a class are skipped";
  EXPECT_EQ(impl->Documents().size(), 2u);
  EXPECT_EQ(impl->References().size(), 1u);
  EXPECT_EQ(impl->Processors().size(), 1u);
  // PlainObj is counted here because registration does not check for IClientObject; only creation
  // fails for it.
  EXPECT_EQ(impl->Objects().size(), 2u);
}

TEST_F(KernelTest, UnregisteredModuleIsNilWithoutError) {
  auto kernel = MakeKernel(StandardRows());
  // Unknown names, and names registered under another type, give null from both CreateModule and
  // Children instead of an error.
  EXPECT_FALSE(CreateModule(kernel.Get(), "Nothing"));
  EXPECT_FALSE(ChildOf(kernel.Get(), "Nothing"));
  EXPECT_FALSE(CreateModule(kernel.Get(), "Doc")) << "a document is no module";
}

TEST_F(KernelTest, ForbiddenObjectNamesItselfAndItsCaption) {
  auto kernel = MakeKernel(StandardRows());
  // The error text carries the name as the caller wrote it ("secret"), followed by the row's
  // caption.
  EXPECT_EQ(ErrorOf([&] { CreateModule(kernel.Get(), "secret"); }),
            "ENError: Доступ к объекту secret (Секретный модуль) запрещен");
  EXPECT_EQ(ErrorOf([&] { ChildOf(kernel.Get(), "Secret"); }),
            "ENError: Доступ к объекту Secret (Секретный модуль) запрещен");
  auto parent = CreateModule(kernel.Get(), "Module");
  IDocument* doc = nullptr;
  EXPECT_EQ(ErrorOf([&] { CheckCall(kernel->CreateDocument("SecretDoc", parent.Get(), "d", "", &doc)); }),
            "ENError: Доступ к объекту SecretDoc (Закрытый документ) запрещен");
  // A refused creation leaves the out pointer at null.
  EXPECT_EQ(doc, nullptr);
}

TEST_F(KernelTest, RowsThatCannotBeRegisteredAreReportedOneByOne) {
  auto rows = StandardRows();
  // The rows are inserted ahead of the standard ones: one names an unknown class, and two use
  // unknown object types, 7 and -1.
  rows.insert(rows.begin(), {{"Unknown", "0", "KsTestModules.Missing", "", "1", "Нет класса"},
                             {"Strange", "7", kModuleClass, "", "1", "Тип 7"},
                             {"Negative", "-1", kModuleClass, "", "1", "Тип -1"}});
  auto kernel = MakeKernel(rows);
  const auto messages = ShownMessages();
  // One error dialog appears per bad row, in row order, while the good rows still register.
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_THAT(messages[0], HasSubstr("Ошибка при загрузке объекта Unknown(0) с сообщением: "));
  EXPECT_THAT(messages[0], HasSubstr("KsTestModules.Missing"));
  EXPECT_THAT(messages[1], HasSubstr("Ошибка при загрузке объекта Strange(7) с сообщением: Неизвестный тип объекта 7"));
  EXPECT_THAT(messages[2], HasSubstr("Negative(-1)"));
  // The dialog is shown with the error icon flag.
  EXPECT_EQ(Interaction->Dialogs[0].Flags, MB_ICONERROR);
  EXPECT_TRUE(CreateModule(kernel.Get(), "Module")) << "the rest still loads";
}

TEST_F(KernelTest, ChildrenCreatesARegisteredModuleOnDemand) {
  auto kernel = MakeKernel(StandardRows());
  // Children keeps the caller's spelling, MODULE, as the name, and later lookups in other cases
  // find the same object.
  auto module = ChildOf(kernel.Get(), "MODULE");
  ASSERT_TRUE(module);
  EXPECT_EQ(NameOf(module.Get()), "MODULE");
  EXPECT_EQ(CaptionOf(module.Get()), "P=class\r\nQ=1") << "the class's own parameters";
  EXPECT_EQ(ChildOf(kernel.Get(), "module").Get(), module.Get());
  EXPECT_EQ(HelpTopicOf(module.Get()), "") << "no help support on this road";
}

TEST_F(KernelTest, TypedCreationsMakeANewObjectUnderTheGivenParent) {
  auto kernel = MakeKernel(StandardRows());
  auto parent = CreateModule(kernel.Get(), "Module");
  IDocument* rawDoc = nullptr;
  // Typed lookups also ignore case ("doc"). The new document becomes a child of parent named d1,
  // with the row's Kind=doc followed by the caller's Extra=2.
  CheckCall(kernel->CreateDocument("doc", parent.Get(), "d1", "Extra=2", &rawDoc));
  // Attach takes over the reference the out parameter returned, without adding another.
  auto doc = ComPtr<IDocument>::Attach(rawDoc);
  ASSERT_TRUE(doc);
  Currency id;
  CheckCall(doc->get_ID(&id));
  // Currency is fixed-point scaled by 10000, so a scaled value of 770000 is 77.
  EXPECT_EQ(id.scaled, 770000);
  EXPECT_EQ(ChildOf(parent.Get(), "d1").Get(), static_cast<IClientObject*>(doc.Get()));
  EXPECT_EQ(CaptionOf(doc.Get()), "Kind=doc\r\nExtra=2");
  EXPECT_EQ(HelpTopicOf(doc.Get()), "/documents/doc.htm");

  IDocument* second = nullptr;
  CheckCall(kernel->CreateDocument("Doc", parent.Get(), "d2", "", &second));
  // Unlike modules, a typed creation makes a new object on every call, even for the same row.
  EXPECT_NE(second, doc.Get());
  // Attaching the temporary releases the second document at once.
  ComPtr<IDocument>::Attach(second);

  IReference* ref = nullptr;
  CheckCall(kernel->CreateReference("Ref", parent.Get(), "r", "", &ref));
  EXPECT_TRUE(ComPtr<IReference>::Attach(ref));
  IProcessor* proc = nullptr;
  CheckCall(kernel->CreateProcessor("Proc", parent.Get(), "p", "", &proc));
  EXPECT_TRUE(ComPtr<IProcessor>::Attach(proc));
  IClientObject* obj = nullptr;
  CheckCall(kernel->CreateObject("Obj", parent.Get(), "o", "", &obj));
  EXPECT_TRUE(ComPtr<IClientObject>::Attach(obj));
  // Children are listed in creation order, not sorted.
  EXPECT_EQ(ChildNamesOf(parent.Get()), "d1,d2,r,p,o");
}

TEST_F(KernelTest, TypedCreationFailuresAreClear) {
  auto kernel = MakeKernel(StandardRows());
  auto parent = CreateModule(kernel.Get(), "Module");
  IDocument* doc = nullptr;
  IReference* ref = nullptr;
  IProcessor* proc = nullptr;
  IClientObject* obj = nullptr;
  // Each case pairs a call with the ErrorOf text it must produce. The first "same" succeeds, and
  // the next case then collides with it by case-insensitive name.
  struct TCase {
    std::function<void()> Call;
    std::string Error;
  } cases[] = {
      {[&] { CheckCall(kernel->CreateDocument("Ref", parent.Get(), "x", "", &doc)); },
       "ENError: Класс для документа Ref не подключен к рабочему месту"},
      {[&] { CheckCall(kernel->CreateReference("Doc", parent.Get(), "x", "", &ref)); },
       "ENError: Класс для справочника Doc не подключен к рабочему месту"},
      {[&] { CheckCall(kernel->CreateProcessor("Nope", parent.Get(), "x", "", &proc)); },
       "ENError: Класс для обработчика Nope не подключен к рабочему месту"},
      {[&] { CheckCall(kernel->CreateObject("Nope", parent.Get(), "x", "", &obj)); },
       "ENError: Класс для объекта Nope не подключен к рабочему месту"},
      {[&] { CheckCall(kernel->CreateDocument("Doc", nullptr, "x", "", &doc)); },
       "ENError: Не задан родитель создаваемого объекта Doc"},
      {[&] { CheckCall(kernel->CreateObject("Obj", parent.Get(), "same", "", &obj)); }, "no error"},
      {[&] { CheckCall(kernel->CreateObject("Obj", parent.Get(), "SAME", "", &obj)); },
       "ENError: Объект с именем SAME уже существует у родителя"},
  };
  for (auto& c : cases) {
    EXPECT_EQ(ErrorOf(c.Call), c.Error);
    // An object made by a case is released before the next case, so the out pointer can be reused.
    if (obj) ComPtr<IClientObject>::Attach(obj), obj = nullptr;
  }
  // Failed typed creations leave the out pointers null.
  EXPECT_EQ(doc, nullptr);
  EXPECT_EQ(ref, nullptr);
  EXPECT_EQ(proc, nullptr);
  // An object without IClientObject fails with the interface-cast error.
  const std::string plain = ErrorOf([&] { CheckCall(kernel->CreateObject("PlainObj", parent.Get(), "pl", "", &obj)); });
  EXPECT_THAT(plain, HasSubstr("EOleSysError"));
  EXPECT_EQ(obj, nullptr);
}

TEST_F(KernelTest, ObjectsReadsAndReplacesByPath) {
  auto kernel = MakeKernel(StandardRows());
  auto module = CreateModule(kernel.Get(), "Module");
  IClientObject* found = nullptr;
  // The empty path names the kernel itself, returned with a reference that the test takes over.
  CheckCall(kernel->get_Objects("", &found));
  EXPECT_EQ(found, static_cast<IClientObject*>(kernel.Get()));
  ComPtr<IClientObject>::Attach(found);
  // A missing component in a path yields null without an error.
  CheckCall(kernel->get_Objects("Module\\missing", &found));
  EXPECT_EQ(found, nullptr);
  // Leading and trailing backslashes are ignored.
  CheckCall(kernel->get_Objects("\\Module\\", &found));
  EXPECT_EQ(ComPtr<IClientObject>::Attach(found).Get(), module.Get());

  auto other = CreateModule(kernel.Get(), "Dup");
  // put_Objects stores the object under the last component beneath the found parent. The later
  // write with a differently cased path replaces that entry.
  CheckCall(kernel->put_Objects("Module\\Inner", other.Get()));
  CheckCall(kernel->get_Objects("Module\\Inner", &found));
  EXPECT_EQ(ComPtr<IClientObject>::Attach(found).Get(), other.Get());
  auto replacement = CreateModule(kernel.Get(), "Module", "r");
  CheckCall(kernel->put_Objects("module\\inner", replacement.Get()));
  CheckCall(kernel->get_Objects("Module\\Inner", &found));
  EXPECT_EQ(ComPtr<IClientObject>::Attach(found).Get(), replacement.Get());

  // A write is refused when an intermediate component is missing, when the path names only the
  // root, or when the object is null.
  EXPECT_EQ(ErrorOf([&] { CheckCall(kernel->put_Objects("NoSuch\\x", other.Get())); }),
            "ENError: Объект NoSuch не найден в службе именования");
  EXPECT_EQ(ErrorOf([&] { CheckCall(kernel->put_Objects("\\\\", other.Get())); }),
            "ENError: Замещение корневого элемент службы именования не разрешено");
  EXPECT_THAT(ErrorOf([&] { CheckCall(kernel->put_Objects("Module\\Inner", nullptr)); }),
              HasSubstr("пустым значением не разрешено"));
  CheckCall(kernel->get_Objects("Module\\Inner", &found));
  EXPECT_EQ(ComPtr<IClientObject>::Attach(found).Get(), replacement.Get()) << "a refused write changes nothing";
}

TEST_F(KernelTest, SessionFactsAreCurrencyValuesReadOnEveryCall) {
  // The kernel reads these facts from the system data module on each call, so changes made after
  // MakeKernel show at once.
  TSysDM sysDM;
  SysDM() = &sysDM;
  auto kernel = MakeKernel(StandardRows());
  sysDM.SetBudget_ID(42);
  sysDM.SetSysUser_ID(-7);
  sysDM.SetCurDate(45000.5);
  Currency budget, user;
  TDateTime date = 0;
  CheckCall(kernel->get_Budget_ID(&budget));
  CheckCall(kernel->get_SysUser_ID(&user));
  CheckCall(kernel->get_CurDate(&date));
  // 42 scaled by 10000 is 420000, and the sign is kept, so -7 gives -70000.
  EXPECT_EQ(budget.scaled, 420000);
  EXPECT_EQ(user.scaled, -70000);
  EXPECT_EQ(date, 45000.5);
  sysDM.SetBudget_ID(43);
  CheckCall(kernel->get_Budget_ID(&budget));
  EXPECT_EQ(budget.scaled, 430000);
  // Too large to scale by 10000: an error, never a wrapped value.
  sysDM.SetBudget_ID(INT64_MAX / 10000 + 1);
  EXPECT_THAT(ErrorOf([&] { CheckCall(kernel->get_Budget_ID(&budget)); }), HasSubstr("EConvertError"));
  // INT64_MAX / 10000 is the largest value that scales without overflow, and it comes back exactly
  // multiplied.
  sysDM.SetBudget_ID(INT64_MAX / 10000);
  CheckCall(kernel->get_Budget_ID(&budget));
  EXPECT_EQ(budget.scaled, INT64_MAX / 10000 * 10000);
  // The pointer starts non-null, so the null read afterwards shows that the kernel wrote it.
  ISessionProvider* session = reinterpret_cast<ISessionProvider*>(1);
  CheckCall(kernel->get_SessionProvider(&session));
  EXPECT_EQ(session, nullptr);
  // The global is cleared before sysDM goes out of scope.
  SysDM() = nullptr;
}

TEST_F(KernelTest, LateBoundCallsReachTheMemberOfTheirDispatchIdentifier) {
  auto kernel = MakeKernel(StandardRows());
  std::vector<TVariant> args = {TVariant("Module"), TVariant("")};
  TVariant result;
  TExcepInfo info;
  // 401 is CreateModule's dispatch identifier, and the two arguments are the name and the
  // parameters.
  ASSERT_EQ(kernel->Invoke(401, TInvokeKind::ikMethod, args, &result, &info), S_OK);
  ASSERT_TRUE(result.IsObject());
  auto module = CreateModule(kernel.Get(), "Module");
  // The variant's object is compared with the module's IUnknown, the pointer that COM identity
  // makes comparable.
  ComPtr<IUnknown> identity;
  module->QueryInterface(IUnknown::IID, identity.ReleaseAndGetAddressOf());
  EXPECT_EQ(result.Object(), identity.Get());

  // The same number on a document is its ID.
  IDocument* doc = nullptr;
  CheckCall(kernel->CreateDocument("Doc", module.Get(), "d", "", &doc));
  auto document = ComPtr<IDocument>::Attach(doc);
  std::vector<TVariant> none;
  // Dispatch identifiers belong to each interface: 401 on a document reads its ID as a Currency.
  ASSERT_EQ(document->Invoke(401, TInvokeKind::ikPropertyGet, none, &result, &info), S_OK);
  EXPECT_EQ(std::get<Currency>(result.value).scaled, 770000);

  // By name, with objects and properties passing both ways.
  EXPECT_EQ(InvokeByName(kernel.Get(), "Name", {}, TInvokeKind::ikPropertyGet).Text(), "LocalKernel");
  // Children by name returns the very object that CreateModule made.
  TVariant child = InvokeByName(kernel.Get(), "Children", {TVariant("Module")}, TInvokeKind::ikPropertyGet);
  EXPECT_EQ(child.Object(), identity.Get());
  // A property put by name takes the path and the object, adding Doc2 under Module after d.
  InvokeByName(kernel.Get(), "Objects", {TVariant("Module\\Doc2"), TVariant(TVariantObject(doc))},
               TInvokeKind::ikPropertyPut);
  EXPECT_EQ(ChildNamesOf(module.Get()), "d,Doc2");
  // After Load with these Currency arguments, ID reads back as the first of them: 50000 scaled,
  // which is 5.
  TVariant load = InvokeByName(document.Get(), "Load", {TVariant(Currency{50000}), TVariant(Currency{0}), TVariant(Currency{10000})});
  (void)load;
  // The variant's alternative is checked first, so another numeric type cannot pass on value
  // alone.
  EXPECT_EQ(InvokeByName(document.Get(), "ID", {}, TInvokeKind::ikPropertyGet).value.index(),
            TVariant(Currency{50000}).value.index());
  EXPECT_EQ(std::get<Currency>(InvokeByName(document.Get(), "ID", {}, TInvokeKind::ikPropertyGet).value).scaled, 50000);

  // A member's error reaches the late-bound caller with its message.
  try {
    // The member's ENError reaches the late-bound caller as an EOleException carrying the same
    // message and the kernel's source name.
    InvokeByName(kernel.Get(), "CreateModule", {TVariant("Secret"), TVariant("")});
    ADD_FAILURE() << "no error";
  } catch (const EOleException& e) {
    EXPECT_EQ(e.Message(), "Доступ к объекту Secret (Секретный модуль) запрещен");
    EXPECT_EQ(e.Source(), "Torvane._LocalKernel");
  }
  // A wrong argument count is refused, not guessed.
  std::vector<TVariant> one = {TVariant("Module")};
  // One argument where two are required returns DISP_E_EXCEPTION instead of calling with a
  // default.
  EXPECT_EQ(kernel->Invoke(401, TInvokeKind::ikMethod, one, &result, &info), DISP_E_EXCEPTION);
}

// An early-bound caller reaches CreateModule through the 45th slot of the
// kernel's table: 7 of IDispatch, 3 of INotifySink, 22 of IClientObject and
// the 13th of the kernel's own.
TEST(KernelTypeLibrary, CreateModuleIsTheFortyFifthSlot) {
  // These constants fix the binary layout, so inserting or reordering interface members breaks
  // these checks.
  EXPECT_EQ(ILocalKernel::SLOT_CreateModule, 45);
  EXPECT_EQ(IClientObject::SLOT_DeleteNotifyHandler, 32);
  EXPECT_EQ(INotifySink::SLOT_UnRegisterProducer, 10);
  // The C++ table itself (Itanium ABI: a pointer to a virtual member holds its byte offset + 1).
  auto slotOf = [](auto member) {
    ptrdiff_t raw;
    static_assert(sizeof(member) >= sizeof(raw));
    std::memcpy(&raw, &member, sizeof raw);
    // With 8-byte pointers, CreateModule's member pointer holds 44*8+1 = 353, and (353-1)/8+1
    // gives slot 45.
    return static_cast<int>((raw - 1) / static_cast<ptrdiff_t>(sizeof(void*))) + 1;
  };
  EXPECT_EQ(slotOf(&ILocalKernel::CreateModule), 45);
  EXPECT_EQ(slotOf(&ILocalKernel::get_SysUser_ID), 33);
  EXPECT_EQ(slotOf(&IClientObject::Init), 11);
  EXPECT_EQ(slotOf(&INotifySink::NotifyEvent), 8);
  EXPECT_EQ(ILocalKernel::DISPID_CreateModule, 401);
  EXPECT_EQ(IDocument::DISPID_ID, 401);
  // Event codes are fixed as numbers because late-bound callers pass them as integers.
  EXPECT_EQ(static_cast<int>(coCloseNext), 14);
  EXPECT_EQ(static_cast<int>(coRefreshDocuments), 8);
}

TEST_F(KernelTest, KernelClosesItsChildrenBeforeItFreesItsLists) {
  auto rows = StandardRows();
  // The watcher's class asks the kernel for a module while it is being closed and records what it
  // found.
  rows.push_back({"Watcher", "0", "KsTestModules.CallsBackOnClose", "", "1", "Наблюдатель"});
  {
    const TDataStore table = NamingTable(rows);
    // The kernel is built directly instead of through MakeKernel, so the fixture holds no
    // reference and the block's end frees the kernel.
    ComPtr<ILocalKernel> kernel(MakeComObject<TLocalKernel>(&table).Get());
    ASSERT_TRUE(CreateModule(kernel.Get(), "Watcher"));
  }  // the last reference goes: the kernel is freed with the watcher still its child
  // The watcher's finding is read through the plug-in's exported report function after the kernel
  // is gone.
  void* plugin = LoadComModule(KS_TEST_MODULES_PLUGIN);
  auto report = reinterpret_cast<const char* (*)()>(dlsym(plugin, kCloseReportExport));
  ASSERT_NE(report, nullptr);
  EXPECT_STREQ(report(), "found") << "the watcher asked for a module while being closed";
}

TEST_F(KernelTest, CloseClosesTheChildrenAndFreesTheLinks) {
  auto kernel = MakeKernel(StandardRows());
  auto module = CreateModule(kernel.Get(), "Module");
  auto inner = CreateModule(kernel.Get(), "Module", "x y");
  // Blanks separate path components unless quoted.
  CheckCall(kernel->put_Objects("Module\\\"a, b\"", inner.Get()));
  // The quoted component keeps its comma and blank, and such names are listed in quotes.
  EXPECT_EQ(ChildNamesOf(module.Get()), "\"a, b\"");
  // "Module:x y" is quoted in the list because of its blank.
  EXPECT_EQ(ChildNamesOf(kernel.Get()), "Module,\"Module:x y\"");
  bool canClose = false;
  // CloseQuery reports that closing may go on.
  CheckCall(kernel->CloseQuery(true, &canClose));
  EXPECT_TRUE(canClose);
  CheckCall(kernel->Close(true));
  // After Close, both the kernel and the module have no children, although the test still holds
  // references to them.
  EXPECT_EQ(ChildNamesOf(kernel.Get()), "");
  EXPECT_EQ(ChildNamesOf(module.Get()), "");
  // The pointer starts non-null, so the null it receives shows that Close cleared the module's
  // link to the kernel.
  ILocalKernel* app = reinterpret_cast<ILocalKernel*>(1);
  CheckCall(module->get_Application(&app));
  EXPECT_EQ(app, nullptr) << "a closed object no longer holds the kernel";
}

TEST_F(KernelTest, TheClassFactoryMakesTheProcessWideKernel) {
  TSysDM sysDM;
  // The process-wide kernel takes its naming table from the system data module's ClientObject
  // store, not from an argument.
  sysDM.ClientObject = NamingTable(StandardRows());
  SysDM() = &sysDM;
  ComPtr<ILocalKernel> kernel = CreateLocalKernel();
  ASSERT_TRUE(kernel);
  EXPECT_EQ(LocalKernel().Get(), kernel.Get());
  // A second CreateLocalKernel returns the kernel that already exists.
  EXPECT_EQ(CreateLocalKernel().Get(), kernel.Get()) << "one kernel per process";
  EXPECT_TRUE(CreateModule(LocalKernel().Get(), "Module")) << "the naming table came from the system data module";
  // ReleaseLocalKernel clears the global and closes the children, while the local ComPtr keeps the
  // object alive for the checks that follow.
  ReleaseLocalKernel();
  EXPECT_FALSE(LocalKernel());
  EXPECT_EQ(ChildNamesOf(kernel.Get()), "") << "released with its children closed";
  SysDM() = nullptr;
}
