#pragma once
// The records and text forms of the job, metadata and data-fetch calls of
// TNServer: job status and field descriptions read from either answer form
// (a text over HTTP, variant arrays over CORBA), the DATASETFETCH request and
// its answer items, and the escaped list texts ArrayToText / TextToArray.
#include <cstdint>
#include <string>
#include <vector>

#include "KsExceptions.h"
#include "KsTypes.h"
#include "NDataTypes.h"

// A variant that cannot be read as the type asked for (a missing attribute,
// a text that is not a number).
KS_DECLARE_EXCEPTION(EVariantTypeCastError, Exception);
// An index outside a variant array, or bounds that cannot be allocated.
KS_DECLARE_EXCEPTION(EVariantBadIndexError, Exception);

struct TNServerJobStatus {
  int32_t globalWorkAmount = 0;
  int32_t globalCompletionStatus = 0;
  std::string globalTaskName;
  int32_t localWorkAmount = 0;
  int32_t localCompletionStatus = 0;
  std::string localTaskName;

  bool operator==(const TNServerJobStatus&) const = default;
};

struct TNServerFieldDef {
  std::string Name;
  TNDataType DataType = dtString;
  int32_t Length = 0;
  int32_t Scale = 0;
  bool unused = false;

  bool operator==(const TNServerFieldDef&) const = default;
};
using TNServerFieldDefs = std::vector<TNServerFieldDef>;

struct TNServerMetadata {
  TNServerFieldDefs Fields;
  TNServerFieldDefs Header;
  TNServerFieldDefs Params;
};

// Reads a job status answer: a text is the XML form, anything else the
// six-element array form. A text that is the server's error answer ("error:"
// and the error document) raises that ENError.
KS_EXPORT TNServerJobStatus ReadJobStatus(const TVariant& AStatus);
// Reads a metadata answer: a text is the XML form (or the server's error
// answer, raised as ENError), anything else the nested array form.
KS_EXPORT TNServerMetadata ReadMetadata(const TVariant& AMetadata);

// The text of a scalar variant: a text as it is, integers in decimal, other
// numbers with "." as the decimal point, Booleans "True"/"False", empty "".
// An array raises EVariantTypeCastError.
KS_EXPORT std::string VarToStr(const TVariant& AValue);

// Currency texts with "." as the decimal point: no trailing zeros, at most
// four decimals ("12.5", "0", "-3.0001"). StrToCurr raises EConvertError for a
// text that is not such a number or does not fit.
KS_EXPORT std::string CurrToStr(Currency AValue);
KS_EXPORT Currency StrToCurr(const std::string& AText);

// "emptyArray" for an empty variant or an empty array; otherwise the element
// texts joined by ";", each line feed, ";" and "\" escaped with "\".
KS_EXPORT std::string ArrayToText(const TVariant& AArray);
// Reads an ArrayToText-style text into [0..ASize1-1] (AOneDimensional) or
// [field][row] = [0..ASize1-1][0..ASize2-1]. Cells never reached stay empty;
// text after the last separator is not stored. A cell beyond the bounds, or
// bounds out of proportion to the text, raises EVariantBadIndexError.
KS_EXPORT TVariant TextToArray(const std::string& AText, int32_t ASize1, int32_t ASize2, bool AOneDimensional);

// The arguments of a data fetch (TNServer::Fetch).
struct TNServerFetchRequest {
  std::string ProviderName;
  TVariant ParamNames, ParamValues, Fields, IndexFieldNames, IndexFieldValues;
  int32_t MaxRows = 0;
  TVariant HeadFields;
  Currency DataVersion;
  bool ZipResult = false;
};
// The DATASETFETCH element text, attributes in the order the server reads them.
KS_EXPORT std::string BuildDataSetFetchTask(const TNServerFetchRequest& ARequest);

// The items of a data fetch answer.
struct TNServerFetchAnswer {
  int32_t RecordCount = 0, FieldCount = 0, RowCount = 0, HeaderCount = 0, DeletedCount = 0;
  Currency DataVersion;
  bool Finished = false;
  std::string Header, Deleted, Result;  // the three blocks; "" when missing
};
// Cuts the items out of the answer text (no XML parsing). A missing item
// raises "XMLPr.ExtractVal:\rXML format error!"; a bad number EConvertError.
KS_EXPORT TNServerFetchAnswer ReadFetchAnswer(const std::string& AAnswer);
