// DATASETFETCH fetch: rows of a data provider in the escaped list form.
//   providerName, paramNames/paramValues, fields, headFields ("emptyArray" or
//   ";"-separated with "\" escapes), maxRows (0: all), dataVersion, zip_result
// → <DATASETFETCH recordCount= fieldCount= rowCount= headerCount= deletedCount=
//    dataVersion= finished=><HEADER><![CDATA[h;h;]]></HEADER><RESULT><![CDATA[v;v\n...]]></RESULT></DATASETFETCH>
// The providers are those of get_metadata; their fields map to table columns here.
#include <atomic>
#include <chrono>
#include <map>
#include <thread>
#include <string>
#include <vector>

#include "DataProviders.h"
#include "TaskRegistry.h"
#include "XmlAnswer.h"

namespace {

// Milliseconds each Fetch sleeps before doing any work; 0 skips the wait. It is atomic because
// SetFetchDelayMs may store it while fetches on other threads load it.
std::atomic<int> gFetchDelayMs{0};

const std::map<std::string, TProvider>& Providers() {
  // Built on the first call only, as a function-local static. The keys are the providerName values
  // a request may send, and each entry's Columns, Conditions and Header are the only SQL fragments
  // a fetch can use.
  static std::map<std::string, TProvider> providers = {
      {"BUDGETS",
       {"budgets",
        {{"ID", "id"}, {"NAME", "name"}},
        {{"YEAR", "id IN (SELECT budget_id FROM years WHERE year = ?)"}},
        {{"TOTAL", "SELECT COUNT(*) FROM budgets"}}}},
      {"YEARS", {"years", {{"BUDGET_ID", "budget_id"}, {"YEAR", "year"}}, {{"BUDGET_ID", "budget_id = ?"}}, {}}},
  };
  // The comma expression makes AddShellProviders run once, on the first call, after the literal
  // entries are in place; the flag itself is never read.
  static const bool shellAdded = (AddShellProviders(providers), true);
  (void)shellAdded;
  return providers;
}

// The client's list text: "emptyArray", or elements separated by ";" with "\" escapes.
std::vector<std::string> ReadList(const std::string& AText) {
  std::vector<std::string> items;
  if (AText == "emptyArray" || AText.empty()) return items;
  std::string current;
  for (size_t i = 0; i < AText.size(); ++i) {
    // A backslash takes the next character literally, so "b\;c" stays one element "b;c". A
    // backslash that ends the text is kept as itself.
    if (AText[i] == '\\' && i + 1 < AText.size()) current += AText[++i];
    else if (AText[i] == ';') items.push_back(std::move(current)), current.clear();
    else current += AText[i];
  }
  // The last element is always added, so "a;b" gives two elements and "a;" gives "a" plus an empty
  // one.
  items.push_back(std::move(current));
  return items;
}

std::string Escaped(const std::string& AValue) {
  // A value holding "]]>" would close the CDATA section it is written into, so the whole fetch
  // fails instead.
  if (AValue.find("]]>") != std::string::npos) throw TTaskError(-1, "Значение поля не может быть передано");
  std::string text;
  for (char c : AValue) {
    // In the answer a newline separates rows and ";" separates values, so both of them, and the
    // backslash itself, get a backslash before them: "A;B" becomes "A\;B".
    if (c == '\n' || c == ';' || c == '\\') text += '\\';
    text += c;
  }
  return text;
}

const TProvider& FindProvider(const std::string& AName) {
  auto it = Providers().find(AName);
  if (it == Providers().end()) throw TTaskError(-1, "Неизвестный поставщик данных: " + AName);
  return it->second;
}

std::vector<std::string> SelectedFields(const TProvider& AProvider, TTaskContext& AContext,
                                        const std::string& AProviderName) {
  std::vector<std::string> fields = ReadList(AContext.Task.attribute("fields").value());
  if (fields.empty())
    for (const TFieldDef& def : AContext.Data.ProviderFields(AProviderName, "fields")) fields.push_back(def.Name);
  // Every name, requested or defaulted, must be a key of Columns, which also keeps Columns.at in
  // RowQuery from throwing. Duplicate names are kept.
  for (const std::string& field : fields)
    if (!AProvider.Columns.count(field)) throw TTaskError(-1, "Неизвестное поле: " + field);
  return fields;
}

std::string RowQuery(const TProvider& AProvider, const std::vector<std::string>& AFields, TTaskContext& AContext,
                     std::vector<TSqlValue>& ABinds) {
  std::string sql = "SELECT ";
  for (size_t i = 0; i < AFields.size(); ++i) sql += (i ? ", " : "") + AProvider.Columns.at(AFields[i]);
  sql += std::string(" FROM ") + AProvider.Table;
  std::vector<std::string> names = ReadList(AContext.Task.attribute("paramNames").value());
  std::vector<std::string> values = ReadList(AContext.Task.attribute("paramValues").value());
  if (names.size() != values.size()) throw TTaskError(ERR_BAD_TASK, "paramNames и paramValues не совпадают");
  for (size_t i = 0; i < names.size(); ++i) {
    auto condition = AProvider.Conditions.find(names[i]);
    if (condition == AProvider.Conditions.end()) throw TTaskError(-1, "Неизвестный параметр: " + names[i]);
    // Each condition holds one "?", and its value is pushed in the same order, so placeholders and
    // binds line up. For BUDGETS with fields "ID;NAME" and paramNames "YEAR", this builds SELECT
    // id, name FROM budgets WHERE id IN (SELECT budget_id FROM years WHERE year = ?) ORDER BY 1
    // with one bind.
    sql += (i ? " AND " : " WHERE ") + condition->second;
    ABinds.push_back(values[i]);
  }
  return sql + " ORDER BY 1";
}

std::string HeaderBlock(const TProvider& AProvider, TTaskContext& AContext, size_t& ACount) {
  std::vector<std::string> fields = ReadList(AContext.Task.attribute("headFields").value());
  std::string block;
  for (const std::string& field : fields) {
    auto query = AProvider.Header.find(field);
    if (query == AProvider.Header.end()) throw TTaskError(-1, "Неизвестное поле заголовка: " + field);
    // Each header query runs without binds, and only row 0, column 0 is used; .at throws
    // std::out_of_range when the query returns no row. Every value is followed by ";", which gives
    // the "h;h;" form.
    block += Escaped(SqlText(AContext.Data.Query(query->second).at(0).at(0))) + ";";
  }
  ACount = fields.size();
  return block;
}

std::string Fetch(TTaskContext& AContext) {
  if (const int delay = gFetchDelayMs.load()) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
  const std::string name = AContext.Task.attribute("providerName").value();
  const TProvider& provider = FindProvider(name);
  const std::vector<std::string> fields = SelectedFields(provider, AContext, name);
  std::vector<TSqlValue> binds;
  std::vector<TSqlRow> rows = AContext.Data.Query(RowQuery(provider, fields, AContext, binds), binds);
  const size_t total = rows.size();
  const long long maxRows = AContext.Task.attribute("maxRows").as_llong(0);
  // A missing, zero or negative maxRows sends every row; otherwise only the first maxRows rows in
  // ORDER BY 1 order are kept.
  if (maxRows > 0 && rows.size() > static_cast<size_t>(maxRows)) rows.resize(static_cast<size_t>(maxRows));
  std::string result;
  for (const TSqlRow& row : rows)
    for (size_t i = 0; i < row.size(); ++i) result += Escaped(SqlText(row[i])) + (i + 1 < row.size() ? ";" : "\n");
  size_t headerCount = 0;
  const std::string header = HeaderBlock(provider, AContext, headerCount);
  pugi::xml_document answer;
  pugi::xml_node fetch = answer.append_child("DATASETFETCH");
  fetch.append_attribute("recordCount") = static_cast<unsigned long long>(total);
  fetch.append_attribute("fieldCount") = static_cast<unsigned long long>(fields.size());
  fetch.append_attribute("rowCount") = static_cast<unsigned long long>(rows.size());
  fetch.append_attribute("headerCount") = static_cast<unsigned long long>(headerCount);
  fetch.append_attribute("deletedCount") = 0;
  fetch.append_attribute("dataVersion") = 1;
  // With 250 rows and maxRows 100, recordCount is 250, rowCount is 100 and finished is 0.
  fetch.append_attribute("finished") = rows.size() == total ? 1 : 0;
  AppendCData(fetch, "HEADER", header);
  AppendCData(fetch, "RESULT", result);
  return XmlText(answer);
}

// Registers Fetch for task DATASETFETCH, action fetch, during static initialisation with the
// default options rather than NeedsSession = false.
TTaskRegistration gFetch("DATASETFETCH", "fetch", Fetch);

}  // namespace

void SetFetchDelayMs(int AMilliseconds) { gFetchDelayMs = AMilliseconds; }
