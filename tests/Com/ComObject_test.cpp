/*
 * Tests the COM object support. TComObject serves several interface chains through QueryInterface
 * with one identity and counted references, and ComPtr manages those references. The class factory
 * creates objects and refuses aggregation, and OleCheck raises EOleSysError with a message.
 * TDispatchObject dispatches members by id, by name and by invoke kind. Each interface below
 * declares its IID and its Base, and TDog sets a flag in its destructor so a test sees when the
 * last reference goes.
 */
#include <gtest/gtest.h>

#include "ComDispatch.h"
#include "ComErrors.h"
#include "ComObject.h"
#include "ComPtr.h"

namespace {

// IID names the interface for QueryInterface; Base gives the chain the tests expect to be walked,
// so an IDog also answers for IAnimal and IUnknown.
struct IAnimal : IUnknown {
  static constexpr TGUID IID = KS_GUID("{10000000-0000-4000-8000-000000000001}");
  using Base = IUnknown;
  virtual std::string Sound() = 0;
};
struct IDog : IAnimal {
  static constexpr TGUID IID = KS_GUID("{10000000-0000-4000-8000-000000000002}");
  using Base = IAnimal;
  virtual int Legs() = 0;
};
struct IPet : IUnknown {
  static constexpr TGUID IID = KS_GUID("{10000000-0000-4000-8000-000000000003}");
  using Base = IUnknown;
  virtual std::string Owner() = 0;
};
struct IUnrelated : IUnknown {
  static constexpr TGUID IID = KS_GUID("{10000000-0000-4000-8000-000000000004}");
  using Base = IUnknown;
};

// The destructor writes through the pointer it was given, so the flag must outlive the object.
class TDog : public TComObject<IDog, IPet> {
public:
  explicit TDog(bool* destroyed) : FDestroyed(destroyed) {}
  ~TDog() override { *FDestroyed = true; }
  std::string Sound() override { return "woof"; }
  int Legs() override { return 4; }
  std::string Owner() override { return "Ivan"; }

private:
  bool* FDestroyed;
};

}  // namespace

TEST(ComObject, QueryInterfaceWalksEveryInterfaceChainAndKeepsOneIdentity) {
  bool destroyed = false;
  {
    ComPtr<TDog> dog = MakeComObject<TDog>(&destroyed);
    // IUnknown reached through either chain must be the same pointer.
    ComPtr<IUnknown> viaDog = dog.As<IDog>().As<IUnknown>();
    ComPtr<IUnknown> viaPet = dog.As<IPet>().As<IUnknown>();
    EXPECT_EQ(viaDog, viaPet);  // IUnknown is the object's identity
    EXPECT_EQ(viaPet.As<IAnimal>()->Sound(), "woof");
    EXPECT_EQ(viaDog.As<IPet>()->Owner(), "Ivan");
    EXPECT_EQ(viaPet.As<IDog>()->Legs(), 4);

    // A non-null start value shows that a failed QueryInterface clears the out pointer.
    void* raw = reinterpret_cast<void*>(1);
    EXPECT_EQ(dog->QueryInterface(IUnrelated::IID, &raw), E_NOINTERFACE);
    EXPECT_EQ(raw, nullptr);
    EXPECT_FALSE(dog.TryAs<IUnrelated>());
    try {
      dog.As<IUnrelated>();
      ADD_FAILURE() << "As succeeded";
    } catch (const EOleSysError& e) {
      EXPECT_EQ(e.ErrorCode(), E_NOINTERFACE);
      EXPECT_EQ(e.Message(), "Интерфейс не поддерживается");
    }
    EXPECT_FALSE(destroyed);
  }
  EXPECT_TRUE(destroyed);  // the last reference went with the last pointer
}

TEST(ComObject, ComPtrCountsCopiesMovesAndAdoptedReferences) {
  bool destroyed = false;
  ComPtr<TDog> first = MakeComObject<TDog>(&destroyed);
  ComPtr<TDog> copy = first;
  ComPtr<TDog> moved = std::move(first);
  // The moved-from pointer is empty; resetting the copy still leaves moved's reference, so the dog
  // lives on.
  EXPECT_FALSE(first);
  copy.Reset();
  EXPECT_FALSE(destroyed);
  TDog* raw = moved.Detach();
  // Attach takes over the reference Detach gave up, so the count stays at 1: AddRef gives 2 and
  // Release gives 1 back. Clearing adopted drops the last reference.
  ComPtr<TDog> adopted = ComPtr<TDog>::Attach(raw);  // no extra reference
  EXPECT_EQ(adopted->AddRef(), 2u);
  EXPECT_EQ(adopted->Release(), 1u);
  adopted = nullptr;
  EXPECT_TRUE(destroyed);
}

TEST(ComObject, ClassFactoryCreatesObjectsAndRefusesAggregation) {
  struct TCat : TComObject<IAnimal> {
    std::string Sound() override { return "meow"; }
  };
  ComPtr<IClassFactory> factory;
  // ReleaseAndGetAddressOf hands over an empty slot for the factory to fill.
  ASSERT_EQ(CreateClassFactory<TCat>(IClassFactory::IID, factory.ReleaseAndGetAddressOf()), S_OK);
  ComPtr<IAnimal> cat;
  ASSERT_EQ(factory->CreateInstance(nullptr, IAnimal::IID, cat.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(cat->Sound(), "meow");
  void* out = nullptr;
  // A non-null outer object asks for aggregation, which is refused. An interface TCat lacks gives
  // E_NOINTERFACE with out left null.
  EXPECT_EQ(factory->CreateInstance(cat.Get(), IAnimal::IID, &out), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(factory->CreateInstance(nullptr, IPet::IID, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(NoClassObject(&out), CLASS_E_CLASSNOTAVAILABLE);
}

TEST(ComErrors, OleCheckRaisesWithTheCodeAndItsText) {
  // A success code such as S_FALSE passes through unchanged. Failure codes raise EOleSysError with
  // a known text, or with a generic text carrying the code in hex when the code is unknown.
  EXPECT_EQ(OleCheck(S_FALSE), S_FALSE);
  struct TCase {
    HRESULT Code;
    std::string Message;
  } cases[] = {{REGDB_E_CLASSNOTREG, "Класс не зарегистрирован"},
               {E_ABORT, "Операция прервана"},
               {static_cast<HRESULT>(0x8123ABCDu), "Ошибка OLE 8123ABCD"}};
  for (const TCase& c : cases) {
    try {
      OleCheck(c.Code);
      ADD_FAILURE() << c.Message;
    } catch (const EOleSysError& e) {
      EXPECT_EQ(e.ErrorCode(), c.Code);
      EXPECT_EQ(e.Message(), c.Message);
    }
  }
}

namespace {

// Members are registered by id, name and kind; Value has a get and a put under the same id 2.
class TCounter : public TDispatchObject<IDispatch> {
public:
  TCounter() : TDispatchObject("Counter") {
    FMembers.Add(1, "Add", TInvokeKind::ikMethod, [this](std::vector<TVariant>& args) {
      for (TVariant& arg : args) FValue += std::get<int64_t>(arg.value);
      // Every argument is replaced by the new total, so a caller passing arguments by reference
      // sees it.
      args.assign(args.size(), TVariant(FValue));  // by-reference arguments come back changed
      return TVariant(FValue);
    });
    FMembers.Add(2, "Value", TInvokeKind::ikPropertyGet, [this](std::vector<TVariant>&) { return TVariant(FValue); });
    FMembers.Add(2, "Value", TInvokeKind::ikPropertyPut, [this](std::vector<TVariant>& args) {
      FValue = std::get<int64_t>(args.at(0).value);
      return TVariant();
    });
    FMembers.Add(3, "Explode", TInvokeKind::ikMethod, [](std::vector<TVariant>&) -> TVariant {
      throw EOleSysError("Счётчик сломан", E_UNEXPECTED);
    });
  }

private:
  int64_t FValue = 0;
};

}  // namespace

TEST(ComDispatch, InvokesMembersByNameAndKind) {
  ComPtr<TCounter> counter = MakeComObject<TCounter>();
  // Names match regardless of case. Here 2 + 3 gives 5, after which Value is set to 40.
  EXPECT_EQ(std::get<int64_t>(InvokeByName(counter.Get(), "add", {2, 3}).value), 5);
  InvokeByName(counter.Get(), "VALUE", {40}, TInvokeKind::ikPropertyPut);
  EXPECT_EQ(std::get<int64_t>(InvokeByName(counter.Get(), "Value", {}, TInvokeKind::ikPropertyGet).value), 40);

  // Add called by id on 40 with argument 1 gives 41 and writes it back into args[0]. The right id
  // with the wrong kind, or an unknown id, gives DISP_E_MEMBERNOTFOUND.
  std::vector<TVariant> args{1};
  ASSERT_EQ(counter->Invoke(1, TInvokeKind::ikMethod, args, nullptr, nullptr), S_OK);
  EXPECT_EQ(std::get<int64_t>(args[0].value), 41);
  EXPECT_EQ(counter->Invoke(1, TInvokeKind::ikPropertyGet, args, nullptr, nullptr), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(counter->Invoke(99, TInvokeKind::ikMethod, args, nullptr, nullptr), DISP_E_MEMBERNOTFOUND);
}

// An error raised inside a member comes back as EOleException carrying its message, the object's
// name as source and its code. An unknown name raises EOleSysError with DISP_E_UNKNOWNNAME. The
// EOleException handler comes first so that such an error there fails the test.
TEST(ComDispatch, MemberErrorsComeBackWithSourceAndCode) {
  ComPtr<TCounter> counter = MakeComObject<TCounter>();
  try {
    InvokeByName(counter.Get(), "Explode");
    ADD_FAILURE() << "no error";
  } catch (const EOleException& e) {
    EXPECT_EQ(e.Message(), "Счётчик сломан");
    EXPECT_EQ(e.Source(), "Counter");
    EXPECT_EQ(e.ErrorCode(), E_UNEXPECTED);
  }
  try {
    InvokeByName(counter.Get(), "Missing");
    ADD_FAILURE() << "no error";
  } catch (const EOleException&) {
    ADD_FAILURE() << "an unknown name is not a member's error";
  } catch (const EOleSysError& e) {
    EXPECT_EQ(e.ErrorCode(), DISP_E_UNKNOWNNAME);
  }
}
