/*
 * Creates the shell's demo tables and fills them from constant row tables: client objects, the
 * menu tree, the toolbar with generated pictures, expense and income records, budget code captions
 * and provider field descriptions. SeedShellData runs the schema statements first and then the
 * inserts in a fixed order, all through TServerData::Execute with positionally bound parameters.
 */
#include "ShellData.h"

#include <cstdint>
#include <string>

#include "KsBase64.h"
#include "ServerData.h"

namespace {

// IF NOT EXISTS lets these statements run where the tables already exist, but the inserts below
// give fixed ids, so they expect the rows to be absent.
constexpr const char* SHELL_SCHEMA[] = {
    "CREATE TABLE IF NOT EXISTS client_objects (id INTEGER PRIMARY KEY, name TEXT NOT NULL, obj_type INTEGER NOT "
    "NULL, class_guid TEXT, params TEXT, access_count INTEGER NOT NULL, caption TEXT)",
    "CREATE TABLE IF NOT EXISTS menu_items (id INTEGER PRIMARY KEY, show_order INTEGER, caption TEXT, hint_message "
    "TEXT, shortcut_key TEXT, clientobject_id INTEGER, object_params TEXT, parent_id INTEGER)",
    "CREATE TABLE IF NOT EXISTS panel_items (id INTEGER PRIMARY KEY, version INTEGER, show_order INTEGER, "
    "hint_message TEXT, shortcut_key TEXT, clientobject_id INTEGER, object_params TEXT, image TEXT)",
    "CREATE TABLE IF NOT EXISTS expenses (id INTEGER PRIMARY KEY, budget_id INTEGER, doc_date TEXT, doc_number TEXT, "
    "article TEXT, amount REAL, note TEXT)",
    "CREATE TABLE IF NOT EXISTS budget_codes (budget_id INTEGER, code_name TEXT, caption TEXT)",
    "CREATE TABLE IF NOT EXISTS incomes (id INTEGER PRIMARY KEY, budget_id INTEGER, doc_date TEXT, doc_number TEXT, "
    "source TEXT, amount REAL, note TEXT)",
};

// The classes of the client library "KeldaModules". PARAMS line breaks are
// stored as character references (the client decodes them); the menu's and
// toolbar's OBJECT_PARAMS hold line feeds (a carriage return would not
// survive the answer's XML, which reads line ends as line feeds).
struct TObjectRow {
  // The fields follow the client_objects columns in order, as the insert binds them by position.
  int64_t Id;
  const char* Name;
  int64_t Type;
  const char* ClassGuid;
  const char* Params;
  int64_t AccessCount;
  const char* Caption;
};
// These ids are what menu and toolbar rows name in CLIENTOBJECT_ID; object 1 is the one most menu
// entries open, each with its own PROVIDER parameter.
const TObjectRow OBJECTS[] = {
    {1, "REFERENCE", 0, "KeldaModules.ReferenceGrid", "", 1, "Справочник"},
    {2, "EXPENSE_DOC", 2, "KeldaModules.DocumentViewer", "PROVIDER=EXPENSES", 1, "Документ расхода"},
    {3, "INCOME_DOC", 2, "KeldaModules.DocumentViewer", "PROVIDER=INCOMES", 1, "Документ дохода"},
    {4, "HEART_BEAT", 0, "KeldaModules.HeartBeat", "INTERVAL=60&#13;&#10;TASK=touch", 1, "Поддержка сессии"},
    {5, "PANEL", 0, "KeldaModules.PanelSettings", "", 1, "Настройка панели"},
    {6, "USERS", 0, "KeldaModules.ReferenceGrid", "PROVIDER=USERS", 0, "Пользователи"},
    {7, "BUDGET_DOC", 2, "KeldaModules.DocumentViewer", "PROVIDER=BUDGETS", 1, "Бюджет"},
    {8, "CODE_FUNC", 0, "KeldaModules.ReferenceGrid", "PROVIDER=BUDGETCODES", 1, "Функциональная классификация"},
};

struct TMenuRow {
  int64_t Id, Order;
  const char* Caption;
  const char* Hint;
  const char* Shortcut;
  int64_t ObjectId;
  const char* Params;
  int64_t ParentId;  // 0: top level (stored as null)
};
// Rows with ObjectId 0 and ParentId 0 are the top-level headings 10, 20 and 30; the others name
// their heading in ParentId and are ordered within it by Order.
const TMenuRow MENU[] = {
    {10, 1, "Справочники", "", "", 0, "", 0},
    {11, 1, "Бюджеты", "Список бюджетов", "Ctrl+B", 1, "PROVIDER=BUDGETS\nDOCUMENT=BUDGET_DOC", 10},
    {12, 2, "Финансовые годы", "Годы бюджетов", "", 1, "PROVIDER=YEARS", 10},
    {13, 3, "Функциональная классификация", "Коды бюджета", "", 8, "", 10},
    {20, 2, "Документы", "", "", 0, "", 0},
    {21, 1, "Расходы", "Документы расхода", "Ctrl+E", 1, "PROVIDER=EXPENSES\nDOCUMENT=EXPENSE_DOC", 20},
    {22, 2, "Доходы", "Документы дохода", "Ctrl+I", 1, "PROVIDER=INCOMES\nDOCUMENT=INCOME_DOC", 20},
    {30, 3, "mnuAdministration", "", "", 0, "", 0},
    {31, 1, "Пользователи", "Пользователи системы", "", 6, "", 30},
};

// Picks a panel row's picture; None stores a null image, as for row 2, which has no hint or object
// either.
enum class TSign { None, Minus, Plus };
struct TPanelRow {
  int64_t Id, Order;
  const char* Hint;
  const char* Shortcut;
  int64_t ObjectId;
  const char* Params;
  TSign Picture;
};
const TPanelRow PANEL[] = {
    {1, 1, "Расходы", "F5", 1, "PROVIDER=EXPENSES\nDOCUMENT=EXPENSE_DOC", TSign::Minus},
    {2, 2, "", "", 0, "", TSign::None},
    {3, 3, "Доходы", "F6", 1, "PROVIDER=INCOMES\nDOCUMENT=INCOME_DOC", TSign::Plus},
};

// Appends the ABytes low bytes of AValue, least significant first: PutLE(s, 0x0102, 2) adds 0x02
// and then 0x01.
void PutLE(std::string& AOut, uint32_t AValue, int ABytes) {
  for (int i = 0; i < ABytes; ++i) AOut += static_cast<char>((AValue >> (8 * i)) & 0xFF);
}

// A toolbar picture as the client expects it: a 32 x 32 24-bit bitmap in
// Base64, a white ground (the toolbar's transparent colour) with a red minus
// or a green plus.
std::string SignPicture(TSign ASign) {
  // Each row is 96 bytes, a multiple of 4, so the rows need no padding.
  constexpr int kSide = 32, kRowBytes = kSide * 3;
  std::string bmp = "BM";
  // File size: 54 header bytes (14 of file header, 40 of info header) plus 96 x 32 = 3072 pixel
  // bytes, 3126 in all; the 54 after the reserved zero is the offset where the pixels start.
  PutLE(bmp, 54 + kRowBytes * kSide, 4);
  PutLE(bmp, 0, 4);
  PutLE(bmp, 54, 4);
  // Info header size 40, then width and height 32; a positive height stores rows bottom-up, which
  // the symmetric shapes do not notice.
  for (uint32_t v : {40u, uint32_t{kSide}, uint32_t{kSide}}) PutLE(bmp, v, 4);
  PutLE(bmp, 1, 2);
  PutLE(bmp, 24, 2);
  // No compression, the pixel data size, the resolution and zero palette counts complete the
  // 40-byte info header.
  for (uint32_t v : {0u, uint32_t{kRowBytes * kSide}, 2835u, 2835u, 0u, 0u}) PutLE(bmp, v, 4);
  const bool plus = ASign == TSign::Plus;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      // The bar covers rows 13 to 18 and columns 5 to 26, a 22 by 6 block centred in 32; the post
      // is the same block stood upright and is drawn only for the plus.
      const bool bar = y >= 13 && y <= 18 && x >= 5 && x <= 26;
      const bool post = plus && x >= 13 && x <= 18 && y >= 5 && y <= 26;
      // Pixel bytes go in blue, green, red order; the plus gets one colour and the minus another.
      const char* bgr = !(bar || post) ? "\xFF\xFF\xFF" : plus ? "\x20\xA0\x20" : "\x20\x20\xD0";
      bmp.append(bgr, 3);
    }
  return Base64Encode(bmp);
}

struct TField {
  const char* Provider;
  const char* Name;
  int Type, Len, Scale;
};
// Types: 0 string, 1 date-time, 2 integer, 3 currency, 4 BCD, 5 binary; the order is the fetch's column order.
const TField FIELDS[] = {
    {"ClientObject", "ID", 2, 0, 0},        {"ClientObject", "NAME", 0, 50, 0},
    {"ClientObject", "OBJ_TYPE", 2, 0, 0},  {"ClientObject", "CLASS_GUID", 0, 80, 0},
    {"ClientObject", "PARAMS", 0, 0, 0},    {"ClientObject", "ACCESS_COUNT", 2, 0, 0},
    {"ClientObject", "CAPTION", 0, 100, 0}, {"MenuItem", "ID", 2, 0, 0},
    {"MenuItem", "SHOW_ORDER", 2, 0, 0},    {"MenuItem", "CAPTION", 0, 100, 0},
    {"MenuItem", "HINT_MESSAGE", 0, 255, 0}, {"MenuItem", "SHORTCUT_KEY", 0, 30, 0},
    {"MenuItem", "CLIENTOBJECT_ID", 2, 0, 0}, {"MenuItem", "OBJECT_PARAMS", 0, 0, 0},
    {"MenuItem", "PARENT_ID", 2, 0, 0},     {"PanelItem", "ID", 2, 0, 0},
    {"PanelItem", "VERSION", 2, 0, 0},      {"PanelItem", "SHOW_ORDER", 2, 0, 0},
    {"PanelItem", "HINT_MESSAGE", 0, 255, 0}, {"PanelItem", "SHORTCUT_KEY", 0, 30, 0},
    {"PanelItem", "CLIENTOBJECT_ID", 2, 0, 0}, {"PanelItem", "OBJECT_PARAMS", 0, 0, 0},
    {"PanelItem", "IMAGE", 5, 0, 0},        {"EXPENSES", "ID", 2, 0, 0},
    {"EXPENSES", "BUDGET_ID", 2, 0, 0},     {"EXPENSES", "DOC_DATE", 1, 0, 0},
    {"EXPENSES", "DOC_NUMBER", 0, 20, 0},   {"EXPENSES", "ARTICLE", 0, 100, 0},
    {"EXPENSES", "AMOUNT", 3, 0, 2},        {"EXPENSES", "NOTE", 0, 255, 0},
    {"INCOMES", "ID", 2, 0, 0},             {"INCOMES", "BUDGET_ID", 2, 0, 0},
    {"INCOMES", "DOC_DATE", 1, 0, 0},       {"INCOMES", "DOC_NUMBER", 0, 20, 0},
    {"INCOMES", "SOURCE", 0, 100, 0},       {"INCOMES", "AMOUNT", 3, 0, 2},
    {"INCOMES", "NOTE", 0, 255, 0},         {"BUDGETCODES", "BUDGET_ID", 2, 0, 0},
    {"BUDGETCODES", "CODE_NAME", 0, 50, 0}, {"BUDGETCODES", "CAPTION", 0, 100, 0},
};

// How each budget names its classification codes (the menu shows these captions).
struct TCodeRow {
  int64_t Budget;
  const char* Code;
  const char* Caption;
};
// Budget 2 has no CODE_ECON row, so only two code captions are stored for it.
const TCodeRow CODES[] = {
    {1, "CODE_FUNC", "Разделы и подразделы"},   {1, "CODE_ECON", "Статьи расходов"},
    {1, "CODE_DEPT", "Главные распорядители"}, {2, "CODE_FUNC", "Функциональные коды города"},
    {2, "CODE_DEPT", "Распорядители города"},
};

void SeedRecords(TServerData& AData) {
  const char* articles[] = {"Заработная плата", "Коммунальные услуги", "Ремонт дорог", "Учебные пособия",
                            "Медикаменты", "Транспорт"};
  const char* sources[] = {"Налог на доходы", "Аренда имущества", "Субсидия", "Штрафы"};
  // The 24 expenses cover the months twice: i = 13 gives month 12 % 12 + 1 = 1 again.
  for (int64_t i = 1; i <= 24; ++i) {
    const int64_t month = (i - 1) % 12 + 1;
    const std::string date = "2024-" + std::string(month < 10 ? "0" : "") + std::to_string(month) + "-15T00:00:00";
    // For i = 5: budget 1 + 5 % 2 = 2, articles[5], amount 1000 x (185 % 91 = 3) + 2.5 = 3002.5,
    // and a null note since 5 % 5 == 0.
    AData.Execute("INSERT INTO expenses VALUES(?, ?, ?, ?, ?, ?, ?)",
                  {i, int64_t{1 + i % 2}, date, "Р-" + std::to_string(100 + i), std::string(articles[i % 6]),
                   1000.0 * static_cast<double>(i * 37 % 91) + 0.5 * static_cast<double>(i),
                   i % 5 == 0 ? TSqlValue(nullptr) : TSqlValue(std::string("Платёж № ") + std::to_string(i))});
  }
  // Income i falls on the first of month i, with amount 25000 x i and no note.
  for (int64_t i = 1; i <= 12; ++i)
    AData.Execute("INSERT INTO incomes VALUES(?, ?, ?, ?, ?, ?, ?)",
                  {i, int64_t{1 + i % 2}, "2024-" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "-01T00:00:00",
                   "Д-" + std::to_string(i), std::string(sources[i % 4]), 25000.0 * static_cast<double>(i), nullptr});
}

// Keeps 0 out of parent_id, so top-level menu rows read as having no parent.
TSqlValue NullWhenZero(int64_t AValue) { return AValue ? TSqlValue(AValue) : TSqlValue(nullptr); }

}  // namespace

void SeedShellData(TServerData& AData) {
  for (const char* statement : SHELL_SCHEMA) AData.Execute(statement);
  for (const auto& o : OBJECTS)
    AData.Execute("INSERT INTO client_objects VALUES(?, ?, ?, ?, ?, ?, ?)",
                  {o.Id, std::string(o.Name), o.Type, std::string(o.ClassGuid), std::string(o.Params), o.AccessCount,
                   std::string(o.Caption)});
  for (const auto& m : MENU)
    AData.Execute("INSERT INTO menu_items VALUES(?, ?, ?, ?, ?, ?, ?, ?)",
                  {m.Id, m.Order, std::string(m.Caption), std::string(m.Hint), std::string(m.Shortcut), m.ObjectId,
                   std::string(m.Params), NullWhenZero(m.ParentId)});
  for (const auto& p : PANEL)
    AData.Execute("INSERT INTO panel_items VALUES(?, 1, ?, ?, ?, ?, ?, ?)",
                  {p.Id, p.Order, std::string(p.Hint), std::string(p.Shortcut), p.ObjectId, std::string(p.Params),
                   p.Picture == TSign::None ? TSqlValue(nullptr) : TSqlValue(SignPicture(p.Picture))});
  SeedRecords(AData);
  for (const auto& c : CODES)
    AData.Execute("INSERT INTO budget_codes VALUES(?, ?, ?)", {c.Budget, std::string(c.Code), std::string(c.Caption)});
  // Positions count up from 1000 across all providers in FIELDS order, so ordering by position
  // gives each provider's columns in fetch order.
  int64_t position = 1000;
  for (const auto& f : FIELDS)
    AData.Execute("INSERT INTO provider_fields VALUES(?, 'fields', ?, ?, ?, ?, ?)",
                  {std::string(f.Provider), position++, std::string(f.Name), int64_t{f.Type}, int64_t{f.Len},
                   int64_t{f.Scale}});
}
