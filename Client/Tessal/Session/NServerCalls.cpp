/*
 * Converts between the server's answer forms and the client's types. Job status and metadata
 * arrive either as XML text or as variant arrays and are read into structs, and a server error
 * document is raised as ENError. Variant arrays travel as text, with ';' between cells, line
 * breaks between rows and a backslash escape. ArrayToText writes this form, and TextToArray reads
 * it back after checking the announced size against the text length. Currency goes to and from
 * decimal text with four fraction digits. BuildDataSetFetchTask and ReadFetchAnswer frame the
 * DATASETFETCH job that TNServer::Fetch runs and unpacks.
 */
#include "NServerCalls.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "JobResultHandler.h"
#include "NError.h"
#include "NServer.h"
#include "NStringUtils.h"
#include "NXMLUtils.h"

namespace {

[[noreturn]] void RaiseCast(const char* AFrom, const char* ATo) {
  throw EVariantTypeCastError(std::string("Could not convert variant of type (") + AFrom + ") into type (" + ATo +
                              ")");
}

[[noreturn]] void RaiseBadIndex() { throw EVariantBadIndexError("Variant or safe array index out of bounds"); }

// Empty and scalar variants raise a cast error that names what they were.
const TVariantArray& AsArray(const TVariant& AValue) {
  if (!AValue.IsArray()) RaiseCast(AValue.IsEmpty() ? "Empty" : "Scalar", "Array");
  return AValue.Array();
}

const TVariant& Item(const TVariant& AArray, size_t AIndex) {
  const TVariantArray& items = AsArray(AArray);
  if (AIndex >= items.size()) RaiseBadIndex();
  return items[AIndex];
}

// Integers pass through, and doubles round half away from zero (2.5 gives 3, -2.5 gives -3). True
// becomes -1, empty becomes 0, and text is parsed as a 64-bit integer; any other kind, or
// unparsable text, raises. The result must fit in 32 bits, so "3000000000" raises the
// Int64-to-Integer cast error.
int32_t VarToInt(const TVariant& AValue) {
  int64_t value = 0;
  if (auto i = std::get_if<int64_t>(&AValue.value)) value = *i;
  else if (auto d = std::get_if<double>(&AValue.value)) value = std::llround(*d);
  else if (auto b = std::get_if<bool>(&AValue.value)) value = *b ? -1 : 0;
  else if (AValue.IsEmpty()) value = 0;
  else if (!AValue.IsText() || !TryStrToInt64(AValue.Text(), value)) RaiseCast("String", "Integer");
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
    RaiseCast("Int64", "Integer");
  return static_cast<int32_t>(value);
}

// A missing attribute reads as a null variant, which converts to nothing.
std::string TextAttr(const TXmlNode& ANode, const char* AName) {
  std::optional<std::string> value = ANode.TryGetAttribute(AName);
  if (!value) RaiseCast("Null", "String");
  return *value;
}

int32_t IntAttr(const TXmlNode& ANode, const char* AName) {
  std::optional<std::string> value = ANode.TryGetAttribute(AName);
  if (!value) RaiseCast("Null", "Integer");
  return VarToInt(TVariant(*value));
}

// A text answer may be the server's error document; its message must reach
// the user rather than a format error about the missing answer elements.
void RaiseServerError(const std::string& AText) {
  if (AText.starts_with(SServerErrorAnswerPrefix))
    throw ENError::CreateFromServerResult(ServerErrorAnswerDocument(AText));
}

// The six attributes of the status element are all required; a missing one raises a cast error.
TNServerJobStatus ReadJobStatusText(const std::string& AText) {
  TXmlNode status = XMLPr::FindNode(XMLPr::Load(AText), "status");
  return {IntAttr(status, "global_work_amount"), IntAttr(status, "global_completion_status"),
          TextAttr(status, "global_task_name"),  IntAttr(status, "local_work_amount"),
          IntAttr(status, "local_completion_status"), TextAttr(status, "local_task_name")};
}

// The array form holds the same six values by position: global amount, global completion and
// global name, then the local three. A shorter array raises the bad-index error.
TNServerJobStatus ReadJobStatusArray(const TVariant& AStatus) {
  return {VarToInt(Item(AStatus, 0)), VarToInt(Item(AStatus, 1)), VarToStr(Item(AStatus, 2)),
          VarToInt(Item(AStatus, 3)), VarToInt(Item(AStatus, 4)), VarToStr(Item(AStatus, 5))};
}

// Reads one field definition per child element of the section, each from its name, type, len and
// scale attributes.
TNServerFieldDefs ReadFieldDefsText(const TXmlNode& ASection) {
  TNServerFieldDefs defs;
  for (TXmlNode field : XMLPr::GetChildNodes(ASection))
    defs.push_back({TextAttr(field, "name"), static_cast<TNDataType>(IntAttr(field, "type")), IntAttr(field, "len"),
                    IntAttr(field, "scale")});
  return defs;
}

TNServerMetadata ReadMetadataText(const std::string& AText) {
  TXmlNode root = XMLPr::Load(AText);
  TXmlNode fields = XMLPr::FindNode(root, "fields");
  TXmlNode header = XMLPr::FindNode(root, "header");
  TXmlNode params = XMLPr::FindNode(root, "params");
  return {ReadFieldDefsText(fields), ReadFieldDefsText(header), ReadFieldDefsText(params)};
}

// Four parallel arrays: types, names, lengths, scales; the names set the count.
TNServerFieldDefs ReadFieldDefsArray(const TVariant& ASection) {
  // The other three arrays are indexed by the names' positions, so a shorter types, lengths or
  // scales array raises the bad-index error.
  const TVariant &types = Item(ASection, 0), &names = Item(ASection, 1);
  const TVariant &lengths = Item(ASection, 2), &scales = Item(ASection, 3);
  TNServerFieldDefs defs;
  for (size_t i = 0; i < AsArray(names).size(); ++i)
    defs.push_back({VarToStr(Item(names, i)), static_cast<TNDataType>(VarToInt(Item(types, i))),
                    VarToInt(Item(lengths, i)), VarToInt(Item(scales, i))});
  return defs;
}

// to_chars gives the shortest text that reads back as the same double, so 0.1 becomes "0.1" where
// to_string would give "0.100000". to_string is used only when to_chars fails.
std::string FormatDouble(double AValue) {
  char buffer[64];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, AValue);
  if (error != std::errc()) return std::to_string(AValue);
  return std::string(buffer, end);
}

// TextToArray undoes this escape by taking the character after a backslash as it is; for example,
// a;b is written as a\;b.
void AppendEscaped(std::string& AOut, const std::string& AText) {
  for (char c : AText) {
    if (c == '\n' || c == ';' || c == '\\') AOut += '\\';
    AOut += c;
  }
}

// Slack for announced cells beyond the separators present: a short or missing
// block still reads, while a forged count cannot make us allocate without bound.
constexpr uint64_t SExtraCells = 65536;

// Negative sizes raise. Example: 3 fields of 10 rows count 3 × 11 = 33 cells, which any text
// accepts because of the slack. The product of two 32-bit counts fits in 64 bits, so the check
// itself cannot overflow.
void CheckBounds(const std::string& AText, int32_t ASize1, int32_t ASize2, bool AOneDimensional) {
  if (ASize1 < 0 || (!AOneDimensional && ASize2 < 0)) RaiseBadIndex();
  // Two-dimensional: the field arrays themselves count too (ASize2 may be 0).
  const uint64_t cells =
      static_cast<uint64_t>(ASize1) * (AOneDimensional ? 1u : 1u + static_cast<uint64_t>(ASize2));
  if (cells > AText.size() + SExtraCells)
    throw EVariantBadIndexError("Variant array bounds out of proportion to the data (" + std::to_string(cells) +
                                " cells for " + std::to_string(AText.size()) + " characters)");
}

// The layout is field-major: the outer array has one entry per field, each holding ASize2 rows, so
// a cell is addressed as [field][row].
TVariant NewArray(int32_t ASize1, int32_t ASize2, bool AOneDimensional) {
  if (AOneDimensional) return TVariantArray(static_cast<size_t>(ASize1));
  TVariantArray fields(static_cast<size_t>(ASize1));
  for (TVariant& field : fields) field = TVariantArray(static_cast<size_t>(ASize2));
  return fields;
}

// A cell beyond the announced sizes raises the bad-index error. The text is moved into the cell
// and then cleared, so the next cell starts empty.
void Store(TVariant& AArray, int32_t AField, int32_t ARow, bool AOneDimensional, std::string& AText) {
  auto& fields = std::get<TVariantArray>(AArray.value);
  if (AField < 0 || static_cast<size_t>(AField) >= fields.size()) RaiseBadIndex();
  TVariant* cell = &fields[static_cast<size_t>(AField)];
  if (!AOneDimensional) {
    auto& rows = std::get<TVariantArray>(cell->value);
    if (ARow < 0 || static_cast<size_t>(ARow) >= rows.size()) RaiseBadIndex();
    cell = &rows[static_cast<size_t>(ARow)];
  }
  *cell = TVariant(std::move(AText));
  AText.clear();
}

// Takes the first name="..." occurrence anywhere in the answer text, without XML parsing.
std::string ItemValue(const std::string& AAnswer, const std::string& AName) {
  return XMLPr::ExtractVal(AAnswer, AName + "=\"", "\"");
}

// A missing block leaves the value empty.
std::string BlockValue(const std::string& AAnswer, const std::string& AName) {
  std::string value;
  XMLPr::TryExtractVal(AAnswer, "<" + AName + "><![CDATA[", "]]></" + AName + ">", value);
  return value;
}

// A non-negative decimal with at most four fraction digits, scaled by 10000.
bool TryParseScaled(const std::string& AText, bool ANegative, int64_t& AScaled) {
  // Example: "12.5" has whole part 12 and a fraction padded to 5000, giving 125000. ".5" gives
  // 5000 and "5." gives 50000, while ".", an empty text or five fraction digits fail.
  size_t dot = AText.find('.');
  std::string whole = AText.substr(0, dot);
  std::string fraction = dot == std::string::npos ? "" : AText.substr(dot + 1);
  if ((whole.empty() && fraction.empty()) || fraction.size() > 4) return false;
  fraction.resize(4, '0');
  uint64_t units = 0, parts = 0;
  auto digitsOnly = [](const std::string& s, uint64_t& v) {
    auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), v);
    return s.empty() ? (v = 0, true) : (error == std::errc() && end == s.data() + s.size());
  };
  if (!digitsOnly(whole, units) || !digitsOnly(fraction, parts)) return false;
  // The magnitude may reach 2^63 only for a negative value, so the int64 minimum is accepted and
  // its positive counterpart rejected. The division test avoids overflowing units × 10000.
  const uint64_t limit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + (ANegative ? 1 : 0);
  if (units > (limit - parts) / 10000) return false;
  const uint64_t magnitude = units * 10000 + parts;
  // Negating in unsigned arithmetic turns a magnitude of 2^63 into the int64 minimum without
  // signed overflow.
  AScaled = ANegative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  return true;
}

}  // namespace

// Text is first checked for the server's error document; anything that is not text must be the
// six-element array.
TNServerJobStatus ReadJobStatus(const TVariant& AStatus) {
  if (!AStatus.IsText()) return ReadJobStatusArray(AStatus);
  RaiseServerError(AStatus.Text());
  return ReadJobStatusText(AStatus.Text());
}

TNServerMetadata ReadMetadata(const TVariant& AMetadata) {
  if (AMetadata.IsText()) {
    RaiseServerError(AMetadata.Text());
    return ReadMetadataText(AMetadata.Text());
  }
  return {ReadFieldDefsArray(Item(AMetadata, 0)), ReadFieldDefsArray(Item(AMetadata, 1)),
          ReadFieldDefsArray(Item(AMetadata, 2))};
}

// An array, or any other unhandled kind, raises; the other kinds never do.
std::string VarToStr(const TVariant& AValue) {
  if (AValue.IsText()) return AValue.Text();
  if (auto i = std::get_if<int64_t>(&AValue.value)) return std::to_string(*i);
  if (auto d = std::get_if<double>(&AValue.value)) return FormatDouble(*d);
  if (auto b = std::get_if<bool>(&AValue.value)) return *b ? "True" : "False";
  if (AValue.IsEmpty()) return {};
  RaiseCast("Array", "String");
}

// Examples: scaled -125000 gives "-12.5", 30000 gives "3" and 5 gives "0.0005". The magnitude is
// taken unsigned, so the int64 minimum converts too.
std::string CurrToStr(Currency AValue) {
  const bool negative = AValue.scaled < 0;
  const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(AValue.scaled) : static_cast<uint64_t>(AValue.scaled);
  std::string text = (negative ? "-" : "") + std::to_string(magnitude / 10000);
  std::string fraction = std::to_string(magnitude % 10000);
  fraction.insert(0, 4 - fraction.size(), '0');
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  return fraction.empty() ? text : text + "." + fraction;
}

Currency StrToCurr(const std::string& AText) {
  std::string text = Trim(AText);
  // The text is trimmed and one leading sign is removed. So " -1.25 " gives scaled -12500, while
  // "-" or "1e3" raise EConvertError.
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.erase(0, 1);
  Currency value;
  if (!TryParseScaled(text, negative, value.scaled))
    throw EConvertError("'" + AText + "' is not a valid floating point value");
  return value;
}

// An empty variant and an empty array both give "emptyArray". Otherwise the cells are joined by
// ';' with no trailing separator: [1, "a;b", true] gives 1;a\;b;True. A cell that is itself an
// array raises.
std::string ArrayToText(const TVariant& AArray) {
  if (AArray.IsEmpty()) return "emptyArray";
  const TVariantArray& items = AsArray(AArray);
  if (items.empty()) return "emptyArray";
  std::string text;
  for (const TVariant& item : items) {
    AppendEscaped(text, VarToStr(item));
    text += ';';
  }
  text.pop_back();
  return text;
}

// Each cell is stored when its ';' or line break is reached. ';' moves on to the next field; a
// line break ends the row and returns to field 0. Example with 2 fields and 2 rows: a;b, a line
// break, then c;d and a line break fill [0][0]=a, [1][0]=b, [0][1]=c and [1][1]=d. Unescaped
// carriage returns are dropped.
TVariant TextToArray(const std::string& AText, int32_t ASize1, int32_t ASize2, bool AOneDimensional) {
  CheckBounds(AText, ASize1, ASize2, AOneDimensional);
  TVariant result = NewArray(ASize1, ASize2, AOneDimensional);
  std::string collected;
  int32_t field = 0, row = 0;
  for (size_t i = 0; i < AText.size(); ++i) {
    const char c = AText[i];
    if (c == '\r') continue;
    if (c == '\\') {
      if (++i < AText.size()) collected += AText[i];
    } else if (c == ';') {
      Store(result, field++, row, AOneDimensional, collected);
    } else if (c == '\n') {
      Store(result, field, row++, AOneDimensional, collected);
      field = 0;
    } else {
      collected += c;
    }
  }
  return result;
}

// Each request value becomes an attribute of the DATASETFETCH element: arrays in the ArrayToText
// form, the data version through CurrToStr, and zip_result as 1 or 0.
std::string BuildDataSetFetchTask(const TNServerFetchRequest& ARequest) {
  TXmlNode task = NewXmlDocumentWithRoot("DATASETFETCH");
  task.SetAttribute("action", "fetch");
  task.SetAttribute("providerName", ARequest.ProviderName);
  task.SetAttribute("paramNames", ArrayToText(ARequest.ParamNames));
  task.SetAttribute("paramValues", ArrayToText(ARequest.ParamValues));
  task.SetAttribute("fields", ArrayToText(ARequest.Fields));
  task.SetAttribute("indexFieldNames", ArrayToText(ARequest.IndexFieldNames));
  task.SetAttribute("indexFieldValues", ArrayToText(ARequest.IndexFieldValues));
  task.SetAttribute("headFields", ArrayToText(ARequest.HeadFields));
  task.SetAttribute("maxRows", std::to_string(ARequest.MaxRows));
  task.SetAttribute("dataVersion", CurrToStr(ARequest.DataVersion));
  task.SetAttribute("zip_result", ARequest.ZipResult ? "1" : "0");
  return task.Xml();
}

TNServerFetchAnswer ReadFetchAnswer(const std::string& AAnswer) {
  TNServerFetchAnswer answer;
  answer.RecordCount = StrToInt(ItemValue(AAnswer, "recordCount"));
  answer.FieldCount = StrToInt(ItemValue(AAnswer, "fieldCount"));
  answer.RowCount = StrToInt(ItemValue(AAnswer, "rowCount"));
  answer.HeaderCount = StrToInt(ItemValue(AAnswer, "headerCount"));
  answer.DeletedCount = StrToInt(ItemValue(AAnswer, "deletedCount"));
  // A malformed data version raises EConvertError, and finished is true only for exactly "1".
  answer.DataVersion = StrToCurr(ItemValue(AAnswer, "dataVersion"));
  answer.Finished = ItemValue(AAnswer, "finished") == "1";
  answer.Header = BlockValue(AAnswer, "HEADER");
  answer.Deleted = BlockValue(AAnswer, "DELETED");
  answer.Result = BlockValue(AAnswer, "RESULT");
  return answer;
}

// TNServer's job and data calls: the transport does the work, the answers are
// read here in either form.

void TNServer::ProcessJob(const std::string& ATask, std::string& Data) {
  CheckInit();
  Data = FIntf->ProcessJob(ATask, FClientCompression);
}

int32_t TNServer::StartJob(const std::string& ATask) {
  CheckInit();
  return FIntf->StartJob(ATask);
}

bool TNServer::CancelJob(int32_t AJob_ID) {
  CheckInit();
  return FIntf->CancelJob(AJob_ID) != 0;
}

void TNServer::GetJobStatus(int32_t AJob_ID, TNServerJobStatus& Data) {
  CheckInit();
  // Data is cleared first, so a failing call or answer leaves it empty rather than holding the
  // previous status.
  Data = {};
  Data = ReadJobStatus(FIntf->GetJobStatus(AJob_ID));
}

void TNServer::FetchJob(int32_t AJob_ID, std::string& Data) {
  CheckInit();
  Data = FIntf->FetchJob(AJob_ID);
}

void TNServer::GetMetadata(const std::string& AProviderName, TNServerMetadata& Data) {
  CheckInit();
  // As in GetJobStatus, a failure leaves Data empty.
  Data = {};
  Data = ReadMetadata(FIntf->GetMetadata(AProviderName));
}

TVariant TNServer::Fetch(const std::string& ProviderName, const TVariant& paramNames, const TVariant& paramValues,
                         const TVariant& fields, const TVariant& indexFieldNames, const TVariant& indexFieldValues,
                         int32_t maxRows, const TVariant& headFields, TVariant& header, bool& finished,
                         Currency& dataVersion, int32_t& recordCount, TVariant& deletedRecords) {
  // The server compression setting decides whether the result comes back zipped.
  const TNServerFetchRequest request{ProviderName,     paramNames, paramValues, fields,
                                     indexFieldNames,  indexFieldValues, maxRows, headFields,
                                     dataVersion,      FServerCompression};
  std::string answerText;
  {
    // ExecJob sends through NServer, so the scope makes it use this instance. The scope ends
    // before the answer is parsed.
    TNServerScope current(this);
    answerText = TJobResultHandler::ExecJob(LoadFromXML(BuildDataSetFetchTask(request), true));
  }
  const TNServerFetchAnswer answer = ReadFetchAnswer(answerText);
  recordCount = answer.RecordCount;
  dataVersion = answer.DataVersion;
  finished = answer.Finished;
  // The result is [field][row], with FieldCount fields of RowCount rows each. The header and
  // deleted records are one-dimensional, sized by their own counts.
  TVariant result = TextToArray(answer.Result, answer.FieldCount, answer.RowCount, false);
  header = TextToArray(answer.Header, answer.HeaderCount, 0, true);
  deletedRecords = TextToArray(answer.Deleted, answer.DeletedCount, 0, true);
  return result;
}
