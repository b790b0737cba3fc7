#pragma once
// The client object base: name, caption, parent and application, children
// by name, notification sinks and handlers, event dispatch, show, close and
// close query. TClientObjectOf<I> implements IClientObject for any interface
// I derived from it (the kernel, documents, references, processors), both
// early-bound and through the late-binding table generated from the type
// library; subclasses override the Do* hooks.
//
// Ownership: a parent holds its children and an object holds its parent,
// application, sinks and handlers until it is closed; Close breaks these
// links, so every object must be closed to be freed.
#include <string>
#include <utility>
#include <vector>

#include "ComDispatch.h"
#include "ComErrorInfo.h"
#include "ComPtr.h"
#include "Torvane_TLB.h"

// The interface the main window's delete-children walk calls on every object
// (its third method, ReleaseClosedForm): an object whose window was closed
// frees that window now, outside the window's own event handling.
struct KS_EXPORT IFormHolder : IUnknown {
  static constexpr TGUID IID = KS_GUID("{FB39F319-7B80-4A94-84A7-6567E464F640}");
  using Base = IUnknown;
  virtual HRESULT HasForm(bool* Value) = 0;
  virtual HRESULT FormClosed(bool* Value) = 0;
  virtual HRESULT ReleaseClosedForm() = 0;
};

// The state and behaviour shared by every client object, outside the template.
class KS_EXPORT TClientObjectCore {
public:
  explicit TClientObjectCore(IClientObject* ASelf) : FSelf(ASelf) {}
  ~TClientObjectCore();
  TClientObjectCore(const TClientObjectCore&) = delete;
  TClientObjectCore& operator=(const TClientObjectCore&) = delete;

  // Stores the links and enters the object as child Name of Parent; a
  // different object already there under that name raises ENError.
  void Init(ILocalKernel* AApplication, IClientObject* AParent, const std::string& AName, const std::string& AParams,
            const std::string& AObjName);

  ComPtr<IClientObject> Child(const std::string& AName) const;
  // A null value removes the child; another value replaces or adds it.
  void SetChild(const std::string& AName, IClientObject* AValue);
  std::vector<std::string> ChildNames() const;
  // The child names as comma text: a name holding a blank, comma or quote is quoted.
  std::string ChildNamesText() const;

  void AddSink(INotifySink* ASink);
  void DeleteSink(INotifySink* ASink);
  void AddHandler(IClientObject* AHandler);
  void DeleteHandler(IClientObject* AHandler);
  // Tells every sink, then every handler; true when one of them processed the event.
  bool Dispatch(TEventCode ACode, const TVariant& AData);

  bool CloseQueryChildren() const;
  void CloseChildren();
  // Leaves the parent and drops every link (children must be closed first).
  void Detach();

  const std::string& Name() const { return FName; }
  void SetName(std::string AName) { FName = std::move(AName); }
  const std::string& ObjName() const { return FObjName; }
  void SetObjName(std::string AName) { FObjName = std::move(AName); }
  const std::string& Caption() const { return FCaption; }
  void SetCaption(std::string ACaption) { FCaption = std::move(ACaption); }
  const std::string& Params() const { return FParams; }
  const ComPtr<ILocalKernel>& Application() const { return FApplication; }
  const ComPtr<IClientObject>& Parent() const { return FParent; }
  bool Closed() const { return FClosed; }
  void SetClosed() { FClosed = true; }

private:
  IClientObject* FSelf;
  ComPtr<ILocalKernel> FApplication;
  ComPtr<IClientObject> FParent;
  std::string FName, FObjName, FCaption, FParams;
  std::vector<std::pair<std::string, ComPtr<IClientObject>>> FChildren;  // in the order they came
  std::vector<ComPtr<INotifySink>> FSinks;
  std::vector<ComPtr<IClientObject>> FHandlers;
  bool FClosed = false;
};

template <class I, class... More>
class TClientObjectOf : public TDispatchObject<I, More...> {
public:
  // INotifySink
  HRESULT NotifyEvent(IClientObject* Sender, TEventCode EventCode, const TVariant& Data, bool* Processed) override {
    return GuardCall([&] {
      bool processed = Processed && *Processed;
      DoNotifyEvent(Sender, EventCode, Data, processed);
      if (Processed) *Processed = processed;
    });
  }
  HRESULT RegisterProducer(IClientObject*) override { return S_OK; }
  HRESULT UnRegisterProducer(IClientObject*) override { return S_OK; }

  // IClientObject
  HRESULT Init(ILocalKernel* Application, IClientObject* Parent, const std::string& Name, const std::string& Params,
               const std::string& ObjName) override {
    return GuardCall([&] {
      FCore.Init(Application, Parent, Name, Params, ObjName);
      try {
        DoInit();
      } catch (...) {
        // A half-made object must not stay where the next look-up would find it.
        ComPtr<IClientObject> keepAlive(Self());
        FCore.Detach();
        throw;
      }
    });
  }
  HRESULT get_Visible(bool* Value) override {
    return GuardCall([&] { *Value = DoVisible(); });
  }
  HRESULT get_Children(const std::string& Name, IClientObject** Value) override {
    return GuardCall([&] { *Value = GetChild(Name).Detach(); });
  }
  HRESULT put_Children(const std::string& Name, IClientObject* Value) override {
    return GuardCall([&] { FCore.SetChild(Name, Value); });
  }
  HRESULT get_Caption(std::string* Value) override {
    return GuardCall([&] { *Value = FCore.Caption(); });
  }
  HRESULT put_Caption(const std::string& Value) override {
    return GuardCall([&] { FCore.SetCaption(Value); });
  }
  HRESULT Show() override {
    return GuardCall([&] { DoShow(); });
  }
  HRESULT Close(bool Children) override {
    return GuardCall([&] { CloseObject(Children); });
  }
  HRESULT get_Application(ILocalKernel** Value) override {
    return GuardCall([&] { *Value = ComPtr<ILocalKernel>(FCore.Application()).Detach(); });
  }
  HRESULT get_Parent(IClientObject** Value) override {
    return GuardCall([&] { *Value = ComPtr<IClientObject>(FCore.Parent()).Detach(); });
  }
  HRESULT CloseQuery(bool Children, bool* Result) override {
    return GuardCall([&] { *Result = (!Children || FCore.CloseQueryChildren()) && DoCloseQuery(); });
  }
  HRESULT AddNotifySink(INotifySink* Sink) override {
    return GuardCall([&] { FCore.AddSink(Sink); });
  }
  HRESULT DeleteNotifySink(INotifySink* Sink) override {
    return GuardCall([&] { FCore.DeleteSink(Sink); });
  }
  HRESULT DispatchEvent(TEventCode EventCode, const TVariant& Data, bool* Result) override {
    return GuardCall([&] { *Result = FCore.Dispatch(EventCode, Data); });
  }
  HRESULT GetChildNames(std::string* Result) override {
    return GuardCall([&] { *Result = FCore.ChildNamesText(); });
  }
  HRESULT get_Name(std::string* Value) override {
    return GuardCall([&] { *Value = FCore.Name(); });
  }
  HRESULT put_Name(const std::string& Value) override {
    return GuardCall([&] { FCore.SetName(Value); });
  }
  HRESULT ShowModal(Currency* Result) override {
    return GuardCall([&] { *Result = DoShowModal(); });
  }
  HRESULT get_ObjName(std::string* Value) override {
    return GuardCall([&] { *Value = FCore.ObjName(); });
  }
  HRESULT put_ObjName(const std::string& Value) override {
    return GuardCall([&] { FCore.SetObjName(Value); });
  }
  HRESULT AddNotifyHandler(IClientObject* Handler) override {
    return GuardCall([&] { FCore.AddHandler(Handler); });
  }
  HRESULT DeleteNotifyHandler(IClientObject* Handler) override {
    return GuardCall([&] { FCore.DeleteHandler(Handler); });
  }

  IClientObject* Self() { return static_cast<IClientObject*>(static_cast<I*>(this)); }

protected:
  explicit TClientObjectOf(std::string ASource) : TDispatchObject<I, More...>(std::move(ASource)), FCore(Self()) {
    BindDispatch(this->FMembers, static_cast<I*>(this));
  }

  // Hooks for the subclasses; the defaults suit an object without a window.
  virtual void DoInit() {}
  virtual bool DoVisible() { return true; }
  virtual void DoShow() {}
  virtual Currency DoShowModal() { return {}; }
  virtual bool DoCloseQuery() { return true; }
  // Runs before the links are dropped (children are already closed when asked).
  virtual void DoClose() {}
  virtual void DoNotifyEvent(IClientObject* /*ASender*/, TEventCode /*ACode*/, const TVariant& /*AData*/,
                             bool& /*AProcessed*/) {}
  // The own child of that name; the kernel creates registered modules here.
  virtual ComPtr<IClientObject> GetChild(const std::string& AName) { return FCore.Child(AName); }

  void CloseObject(bool AChildren) {
    if (FCore.Closed()) return;
    ComPtr<IClientObject> keepAlive(Self());  // the parent may hold the last reference
    if (AChildren) FCore.CloseChildren();
    FCore.SetClosed();
    DoClose();
    FCore.Dispatch(coDestroy, TVariant());
    FCore.Detach();
  }

  TClientObjectCore FCore;
};

using TClientObject = TClientObjectOf<IClientObject>;

// A typed object's interface pointer as the IClientObject it derives from.
template <class I>
ComPtr<IClientObject> AsClientObject(const ComPtr<I>& AObject) {
  return ComPtr<IClientObject>(static_cast<IClientObject*>(AObject.Get()));
}
