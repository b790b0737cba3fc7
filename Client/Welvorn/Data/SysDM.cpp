/*
 * Implements the system data module's cache steps and the server fetches behind them. CacheSteps
 * and LoadCacheStep share one index order: step 0 asks for the system user identifier, and steps 1
 * to 3 fill the three stores. FetchStore and FetchProvider read a provider's field metadata and
 * then all its rows into a store. The base class destructor removes any module from the cache
 * manager, so the manager never holds a destroyed one.
 */
#include "SysDM.h"

#include "CacheManager.h"
#include "NError.h"
#include "NServer.h"
#include "XMLUtils.h"

namespace {

constexpr const char* kSysUserTask = "<SYSUSER action=\"get_id\"/>";

}  // namespace

TStdCachedDM::~TStdCachedDM() { CacheManager().UnregisterModule(this); }

TSysDM::TSysDM() : TStdCachedDM("SysDM") {}

TSysDM::~TSysDM() {
  // The global pointer is reset only when it points at this object, so destroying some other
  // instance leaves it alone.
  if (SysDM() == this) SysDM() = nullptr;
}

std::vector<std::string> TSysDM::CacheSteps() const {
  return {"Пользователь", "Пункты меню", "Объекты клиента", "Панель инструментов"};
}

void TSysDM::LoadCacheStep(size_t AStep) {
  switch (AStep) {
    case 0: FSysUser_ID = FetchSysUserId(); break;
    case 1: FetchStore(MenuItem); break;
    case 2: FetchStore(ClientObject); break;
    case 3: FetchStore(PanelItem); break;
    // Indices outside the step list load nothing.
    default: break;
  }
}

void TSysDM::ClearCache() {
  MenuItem.Clear();
  ClientObject.Clear();
  PanelItem.Clear();
}

TSysDM*& SysDM() {
  static TSysDM* instance = nullptr;
  return instance;
}

void FetchStore(TDataStore& AStore) { FetchProvider(AStore, AStore.Name()); }

void FetchProvider(TDataStore& AStore, const std::string& AProvider,
                   const std::vector<std::pair<std::string, std::string>>& AParams) {
  // Fails early when there is no server connection.
  if (!NServer) throw ENError("Server connection is not initialized", -1);
  TNServerMetadata metadata;
  NServer->GetMetadata(AProvider, metadata);
  TVariantArray names, values;
  // Parameters are split into parallel name and value arrays. With none, empty variants are sent
  // instead of empty arrays.
  for (const auto& [name, value] : AParams) names.emplace_back(name), values.emplace_back(value);
  TVariant header, deleted;
  bool finished = false;
  Currency version;
  int32_t recordCount = 0;
  const TVariant rows =
      NServer->Fetch(AProvider, names.empty() ? TVariant() : TVariant(names), values.empty() ? TVariant() : TVariant(values),
                     TVariant(), TVariant(), TVariant(), 0, TVariant(), header, finished, version, recordCount, deleted);
  AStore.Load(metadata.Fields, rows);
}

int64_t FetchSysUserId() {
  const TXmlNode root = LoadFromXML(ExecXML(kSysUserTask), false);
  // A reply without a root node is treated like one without an identifier.
  const std::string id = root ? root.GetAttribute("ID") : std::string();
  if (id.empty()) throw ENError("Сервер не сообщил идентификатор пользователя", -1);
  // std::stoll throws on text without leading digits and stops at the first non-digit.
  return std::stoll(id);
}
