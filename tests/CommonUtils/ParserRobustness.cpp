/*
 * Sends one byte string through both XML helper sets and the text parsers, catching only
 * Exception, so any other exception reaches the caller. The XMLUtils path also writes the input
 * back as CDATA and parses the serialised tree again.
 */
#include "ParserRobustness.h"

#include <sstream>
#include <string>

#include "KsFileUtils.h"
#include "NStringUtils.h"
#include "NSysUtils.h"
#include "NXMLUtils.h"
#include "StrUtil.h"

namespace {

// Swallows exceptions of the Exception hierarchy only; any other type leaves fn.
template <typename Fn>
void Tolerant(Fn fn) {
  try {
    fn();
  } catch (const Exception&) {
  }
}

void FeedXml(const std::string& text) {
  Tolerant([&] {
    const TXmlNode root = LoadFromXML(text, true);
    TVariant value;
    // Kinds 0 to 3 exercise each way GetXMLValue can read a value.
    for (int kind = 0; kind <= 3; ++kind) GetXMLValue(root, "a", kind, value, true);
    GetElementText(root, "a");
    GetChildCDATA(root, "a");
    SetChildCDATA(root, "a", text);
    LoadFromXML(root.Xml(), true);
  });
  Tolerant([&] {
    const TXmlNode root = XMLPr::Load(text);
    for (const TXmlNode& child : XMLPr::GetChildNodes(root)) XMLPr::GetCDataValue(child, "a");
    std::string value;
    XMLPr::GetValue(root, "a", value);
  });
}

void FeedTexts(const std::string& text) {
  Tolerant([&] { NStringToDateTime(text); });
  Tolerant([&] { ValToDateTime(text, dtDateTime); });
  Tolerant([&] { ValToDateTime(text, dtCurrency); });
  Tolerant([&] { StrToInt64(text); });
  Tolerant([&] { StrToFloat(text); });
  Tolerant([&] { Format(text, {"x"}); });
  Tolerant([&] { WireNameToNativePath(text); });
  Tolerant([&] { XMLPr::ExtractIntVal(text, "\"", "\""); });
  // These four calls run outside Tolerant, so on any input they must not raise even a library
  // exception.
  NormalizeFileName(text);
  XMLStrToStr(text, true);
  SplitCommaText(text);
  TfxStrPr::RemoveChars(text, "&");
  Tolerant([&] { StrUtil::MergeParams(text, text); });
  // The second half of the text serves as the mask.
  Tolerant([&] { MatchesMask(text, text.substr(text.size() / 2)); });
  Tolerant([&] { MD5Hex(text); });
}

}  // namespace

void FeedParsers(const uint8_t* data, size_t size) {
  // Building the string from pointer and size keeps embedded zero bytes.
  const std::string text(reinterpret_cast<const char*>(data), size);
  FeedXml(text);
  FeedTexts(text);
}
