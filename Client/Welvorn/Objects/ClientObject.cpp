/*
 * Keeps the state shared by every client object and does the shared work on it. Init enters the
 * object as a named child of its parent. Children are held by name in arrival order, and sinks and
 * handlers are held once each by pointer. Dispatch tells copies of the sink and handler lists.
 * Closing runs CloseQueryChildren and CloseChildren before Detach, which unlinks the object from
 * its parent and drops every reference it holds.
 */
#include "ClientObject.h"

#include <algorithm>

#include "KsText.h"
#include "LocalKernelRef.h"
#include "NError.h"
#include "NStringUtils.h"

namespace {

// A name as one comma-text entry: quoted (quotes doubled) when it holds a separator.
std::string CommaTextEntry(const std::string& AName) {
  // A name with a blank, comma, quote or tab, and the empty name, get quoted: "a b" becomes "\"a
  // b\"", and x"y becomes "\"x\"\"y\"".
  if (!AName.empty() && AName.find_first_of(" ,\"\t") == std::string::npos) return AName;
  return "\"" + StringReplace(AName, "\"", "\"\"") + "\"";
}

template <class T>
void AddOnce(std::vector<ComPtr<T>>& AList, T* AItem) {
  if (!AItem) return;
  // Identity is by pointer, so adding the same item twice keeps one entry; a null item is ignored.
  if (std::none_of(AList.begin(), AList.end(), [&](const ComPtr<T>& p) { return p.Get() == AItem; }))
    AList.emplace_back(AItem);
}

template <class T>
void RemoveItem(std::vector<ComPtr<T>>& AList, T* AItem) {
  // Removing an item that is not in the list does nothing.
  std::erase_if(AList, [&](const ComPtr<T>& p) { return p.Get() == AItem; });
}

}  // namespace

// Drops the help topic kept under this address, so a later object placed at the same address
// starts without one.
TClientObjectCore::~TClientObjectCore() { ForgetHelpTopic(FSelf); }

void TClientObjectCore::Init(ILocalKernel* AApplication, IClientObject* AParent, const std::string& AName,
                             const std::string& AParams, const std::string& AObjName) {
  if (AParent) {
    ComPtr<IClientObject> existing;
    CheckCall(AParent->get_Children(AName, existing.Put()));
    // Running Init again under the same name is allowed, because the object found there is this
    // one.
    if (existing && existing.Get() != FSelf)
      throw ENError(Format("Объект с именем %s уже существует у родителя", {AName}), -1);
  }
  FApplication = AApplication;
  FParent = AParent;
  FName = AName;
  FParams = AParams;
  FObjName = AObjName;
  if (FCaption.empty()) FCaption = AObjName;
  // Done last, so a refused name leaves the parent unchanged.
  if (AParent) CheckCall(AParent->put_Children(AName, FSelf));
}

ComPtr<IClientObject> TClientObjectCore::Child(const std::string& AName) const {
  for (const auto& [name, child] : FChildren)
    if (SameText(name, AName)) return child;
  return nullptr;
}

void TClientObjectCore::SetChild(const std::string& AName, IClientObject* AValue) {
  auto it = std::find_if(FChildren.begin(), FChildren.end(), [&](const auto& c) { return SameText(c.first, AName); });
  if (!AValue) {
    if (it != FChildren.end()) {
      ComPtr<IClientObject> leaving = std::move(it->second);  // released after the list is consistent
      FChildren.erase(it);
    }
    return;
  }
  if (it != FChildren.end()) it->second = AValue;
  else FChildren.emplace_back(AName, AValue);
}

std::vector<std::string> TClientObjectCore::ChildNames() const {
  std::vector<std::string> names;
  for (const auto& child : FChildren) names.push_back(child.first);
  return names;
}

std::string TClientObjectCore::ChildNamesText() const {
  std::string text;
  for (const auto& child : FChildren) text += (text.empty() ? "" : ",") + CommaTextEntry(child.first);
  return text;
}

void TClientObjectCore::AddSink(INotifySink* ASink) {
  AddOnce(FSinks, ASink);
  // RegisterProducer is called even when the sink was already in the list.
  if (ASink) CheckCall(ASink->RegisterProducer(FSelf));
}

void TClientObjectCore::DeleteSink(INotifySink* ASink) {
  // Holds a reference so the sink outlives its removal from the list until UnRegisterProducer
  // returns.
  ComPtr<INotifySink> keep(ASink);
  RemoveItem(FSinks, ASink);
  if (ASink) CheckCall(ASink->UnRegisterProducer(FSelf));
}

void TClientObjectCore::AddHandler(IClientObject* AHandler) { AddOnce(FHandlers, AHandler); }

void TClientObjectCore::DeleteHandler(IClientObject* AHandler) { RemoveItem(FHandlers, AHandler); }

bool TClientObjectCore::Dispatch(TEventCode ACode, const TVariant& AData) {
  // Copies: a listener may add or remove listeners while it is told.
  const auto sinks = FSinks;
  const auto handlers = FHandlers;
  bool processed = false;
  // One flag is passed through all calls, so each listener sees whether an earlier one processed
  // the event.
  for (const auto& sink : sinks) CheckCall(sink->NotifyEvent(FSelf, ACode, AData, &processed));
  for (const auto& handler : handlers) CheckCall(handler->NotifyEvent(FSelf, ACode, AData, &processed));
  return processed;
}

bool TClientObjectCore::CloseQueryChildren() const {
  const auto children = FChildren;
  for (const auto& child : children) {
    bool canClose = true;
    CheckCall(child.second->CloseQuery(true, &canClose));
    // The first child that refuses ends the walk; later children are not asked.
    if (!canClose) return false;
  }
  return true;
}

void TClientObjectCore::CloseChildren() {
  // Newest first, so that an object goes before those it was built on.
  const auto children = FChildren;
  // Works on a copy because a closing child's Detach calls put_Children on this object, which
  // erases from FChildren.
  for (auto it = children.rbegin(); it != children.rend(); ++it) CheckCall(it->second->Close(true));
  FChildren.clear();
}

void TClientObjectCore::Detach() {
  ComPtr<IClientObject> parent = std::move(FParent);
  if (parent) {
    ComPtr<IClientObject> there;
    // Clears the entry only when it still points at this object, so a newer object under the same
    // name stays; a failed look-up is ignored.
    if (Succeeded(parent->get_Children(FName, there.Put())) && there.Get() == FSelf)
      CheckCall(parent->put_Children(FName, nullptr));
  }
  FApplication.Reset();
  FSinks.clear();
  FHandlers.clear();
}
