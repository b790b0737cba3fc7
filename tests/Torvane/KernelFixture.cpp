/*
 * Builds test kernels from naming rows, and provides the fixture's setup and teardown plus small
 * early-bound helpers. NamingTable turns the rows into a column-major store, and MakeKernel hands
 * that store to a new TLocalKernel. The fixture keeps that kernel in Kernel until TearDown closes
 * it. SetUp registers the plug-in's type library and installs a recording interaction; a
 * non-owning pointer to it stays in Interaction, so ShownMessages can read the dialogs later. Each
 * free helper wraps one interface call in CheckCall and returns that call's out value.
 */
#include "KernelFixture.h"

#include "KsComObj.h"
#include "LocalKernelRef.h"
#include "UserInteraction.h"

namespace kstest {

// Cells are gathered column by column: for rows A and B, column 0 becomes [A.Name, B.Name]. The
// cells array must list the row's texts in the same order as fields, so the two change together.
TDataStore NamingTable(const std::vector<TNamingRow>& ARows) {
  const TNServerFieldDefs fields = {{"NAME", dtString, 50},      {"OBJ_TYPE", dtLong},
                                    {"CLASS_GUID", dtString, 80}, {"PARAMS", dtString, 0},
                                    {"ACCESS_COUNT", dtLong},     {"CAPTION", dtString, 100}};
  TVariantArray columns(fields.size());
  for (const TNamingRow& row : ARows) {
    const std::string cells[] = {row.Name, row.ObjType, row.ClassGuid, row.Params, row.AccessCount, row.Caption};
    for (size_t f = 0; f < fields.size(); ++f) {
      // A column starts as an empty variant and becomes an array on the first row, so with no rows
      // every column stays empty.
      if (!columns[f].IsArray()) columns[f] = TVariant(TVariantArray());
      std::get<TVariantArray>(columns[f].value).push_back(TVariant(cells[f]));
    }
  }
  TDataStore store("ClientObject");
  // An empty row list loads an empty variant rather than an array of empty columns.
  store.Load(fields, ARows.empty() ? TVariant() : TVariant(columns));
  return store;
}

void KernelTest::SetUp() {
  RegisterTypeLibFile(KS_TEST_MODULES_PLUGIN);
  // The unique_ptr passes ownership to SetUserInteraction, while Interaction keeps only a raw
  // pointer that is valid until TearDown installs null.
  auto interaction = std::make_unique<TRecordingInteraction>();
  Interaction = interaction.get();
  SetUserInteraction(std::move(interaction));
}

void KernelTest::TearDown() {
  // The kernel is closed before the interaction is removed, so anything shown during Close still
  // goes to the recorder.
  if (Kernel) CheckCall(Kernel->Close(true));
  Kernel = nullptr;
  SetUserInteraction(nullptr);
}

ComPtr<ILocalKernel> KernelTest::MakeKernel(const std::vector<TNamingRow>& ARows) {
  const TDataStore table = NamingTable(ARows);
  // The store lives only for this call. Kernel keeps the new object so TearDown can close it, and
  // the caller gets another reference.
  Kernel = ComPtr<ILocalKernel>(MakeComObject<TLocalKernel>(&table).Get());
  return Kernel;
}

std::vector<std::string> KernelTest::ShownMessages() const {
  std::vector<std::string> texts;
  // One text per recorded dialog, in the order the dialogs were shown.
  for (const auto& message : Interaction->Dialogs) texts.push_back(message.Message);
  return texts;
}

// A name without a registered module comes back as a null pointer with no error, so callers test
// the result themselves.
ComPtr<IClientObject> CreateModule(ILocalKernel* AKernel, const std::string& AName, const std::string& AParams) {
  ComPtr<IClientObject> module;
  CheckCall(AKernel->CreateModule(AName, AParams, module.Put()));
  return module;
}

ComPtr<IClientObject> ChildOf(IClientObject* AObject, const std::string& AName) {
  ComPtr<IClientObject> child;
  CheckCall(AObject->get_Children(AName, child.Put()));
  return child;
}

std::string CaptionOf(IClientObject* AObject) {
  std::string caption;
  CheckCall(AObject->get_Caption(&caption));
  return caption;
}

std::string NameOf(IClientObject* AObject) {
  std::string name;
  CheckCall(AObject->get_Name(&name));
  return name;
}

std::string ChildNamesOf(IClientObject* AObject) {
  std::string names;
  CheckCall(AObject->GetChildNames(&names));
  return names;
}

}  // namespace kstest
