/*
 * Builds ENError values from client texts and server answers. Constructors and factories set
 * Message and ErrorCode in the base EOleSysError, and the parsed parts (Msg, AlterMsg, Params,
 * Code, ignore list) in the object itself. The forms that take a code store ErrorCode as its
 * negation through NegatedCode. CreateFromServerResult first reads the text as an XML error
 * document, and only when that fails treats it as plain text with the server-error prefix.
 */
#include "NError.h"

#include <string_view>

#include "NStringUtils.h"
#include "XMLUtils.h"

namespace {

constexpr std::string_view SAlterMsgMarker = "<ALTERMSG>";
constexpr std::string_view SExInfoMarker = "<EXINFO>";

// The stored ErrorCode is the negated code; wrap instead of overflowing for INT32_MIN.
int32_t NegatedCode(int32_t code) {
  // Negation done in unsigned arithmetic: 5 becomes 0xFFFFFFFB, read back as -5.
  return static_cast<int32_t>(0u - static_cast<uint32_t>(code));
}

const TIgnoreParamsList& NoIgnoreParams() {
  // A shared empty list, so IgnoreParams can return a reference even when no list was read.
  static const TIgnoreParamsList empty;
  return empty;
}

// A plain server text "KELDA-nnnn ...": the code is the four characters after
// the prefix position, whether the prefix is there or not.
int32_t CodeOfPlainServerText(const std::string& text) {
  constexpr size_t codeStart = 6, codeLength = 4;
  // Example: "KELDA-0123 bad" takes characters 6 to 9, "0123", and gives 123. A text shorter than
  // ten characters, or a slice that is not a number, gives -1.
  if (text.size() < codeStart + codeLength) return -1;
  return StrToIntDef(text.substr(codeStart, codeLength), -1);
}

// The root's "code" attribute; missing, not a number or 0 reads as -1.
int32_t CodeOfServerDocument(const TXmlNode& root) {
  const int code = StrToIntDef(root.GetAttribute("code"), -1);
  return code == 0 ? -1 : code;
}

// The inner IGNORE_PARAMS elements (direct children of the outer one, same name).
TIgnoreParamsList ReadIgnoreParams(const TXmlNode& outer) {
  TIgnoreParamsList list;
  for (TXmlNode item = FindChildElement(outer, "IGNORE_PARAMS"); item; item = NextSiblingElement(item))
    list.push_back({item.GetAttribute("CODE"), item.GetAttribute("PARAM")});
  return list;
}

}  // namespace

ENError::ENError(const std::string& AMsg, int32_t aCode)
    : EOleSysError(AMsg, NegatedCode(aCode)), FCode(aCode) {
  ApplyMarkers(AMsg);
}

ENError::ENError(const std::string& AMsg, const std::string& AAlterMsg)
    : EOleSysError(AMsg, 1), FCode(-1), FMsg(AMsg), FAlterMsg(AAlterMsg) {}

ENError::ENError(const std::string& AMessage) : EOleSysError(AMessage, 0) {}

ENError ENError::CreateFmt(const std::string& AMsg, std::initializer_list<std::string> Args) {
  // The private default constructor leaves Code 0 and Msg unset; SetMessage then replaces the
  // text.
  ENError e;
  e.SetMessage(Format(AMsg, Args));
  e.FMsg = e.Message();
  return e;
}

ENError ENError::CreateResFmt(const std::string& Msg, std::initializer_list<std::string> Args) {
  ENError e = CreateFmt(Msg, Args);
  e.SetErrorCode(1);
  return e;
}

ENError ENError::CreateWithDescription(const std::string& AMsg, const std::string& AlterMsg,
                                       int32_t aCode) {
  TXmlNode root = NewXmlDocumentWithRoot("ERROR");
  SetChildCDATA(root, "MESSAGE", AMsg);
  SetChildCDATA(root, "ALTERMSG", AlterMsg);
  ENError e;
  e.SetMessage(root.Xml());
  e.SetErrorCode(NegatedCode(aCode));
  e.FCode = aCode;
  e.FMsg = AMsg;
  e.FAlterMsg = AlterMsg;
  return e;
}

std::string ServerErrorAnswerDocument(const std::string& AAnswer) {
  const std::string_view prefix = SServerErrorAnswerPrefix;
  if (!AAnswer.starts_with(prefix)) return AAnswer;
  size_t start = prefix.size();
  // Only one blank is skipped, so "error:  x" keeps one leading blank. "error:" alone gives an
  // empty string, because substr at the string's size is allowed.
  if (start < AAnswer.size() && AAnswer[start] == ' ') ++start;
  return AAnswer.substr(start);
}

ENError ENError::CreateFromServerResult(const std::string& AMsg) {
  ENError e;
  // Only when the text is not XML is the object replaced by the plain form: the prefix is added
  // and the code comes from the text. For example, "KELDA-0042 ..." gives Code 42 and ErrorCode
  // -42.
  if (!e.ReadServerDocument(AMsg)) e = ENError(SServerErrorPrefix + AMsg, CodeOfPlainServerText(AMsg));
  e.FResponseData = AMsg;
  // Both paths leave an ignore list in place, so an error built here always reports
  // HasIgnoreParams, even when the list is empty.
  if (!e.FIgnoreParams) e.FIgnoreParams.emplace();
  return e;
}

bool ENError::ReadServerDocument(const std::string& xml) {
  const TXmlNode root = LoadFromXML(xml, false);
  if (!root) return false;
  const TXmlNode ignoreParams = FindChildElement(root, "IGNORE_PARAMS");
  // Ignorable only says that an IGNORE_PARAMS element exists, even one with no items.
  FIgnorable = static_cast<bool>(ignoreParams);
  FIgnoreParams = ReadIgnoreParams(ignoreParams);
  FMsg = GetChildCDATA(root, "MESSAGE");
  FCode = CodeOfServerDocument(root);
  // Message keeps the whole XML text, while Msg holds only the MESSAGE content.
  SetMessage(xml);
  SetErrorCode(NegatedCode(FCode));
  FParams = GetChildCDATA(root, "PARAMS");
  FAlterMsg = GetChildCDATA(root, "ALTERMSG");
  return true;
}

const TIgnoreParamsList& ENError::IgnoreParams() const {
  return FIgnoreParams ? *FIgnoreParams : NoIgnoreParams();
}

// "<ALTERMSG>" splits the message part from the rest; "<EXINFO>" in the rest
// splits off Params. Both first occurrence only, case-sensitive.
void ENError::ApplyMarkers(const std::string& text) {
  // Example: "A<ALTERMSG>B<EXINFO>C" gives Msg "A", AlterMsg "B" and Params "C". "A<EXINFO>C"
  // gives Msg "A" and Params "C". In "A<EXINFO>C<ALTERMSG>B" the EXINFO marker comes before
  // ALTERMSG and stays inside Msg.
  const auto alterPos = text.find(SAlterMsgMarker);
  const bool hasAlter = alterPos != std::string::npos;
  const std::string rest = hasAlter ? text.substr(alterPos + SAlterMsgMarker.size()) : text;
  const auto exInfoPos = rest.find(SExInfoMarker);
  // When exInfoPos is npos, substr takes the whole rest.
  const std::string beforeExInfo = rest.substr(0, exInfoPos);
  if (exInfoPos != std::string::npos) FParams = rest.substr(exInfoPos + SExInfoMarker.size());
  if (hasAlter) {
    FMsg = text.substr(0, alterPos);
    FAlterMsg = beforeExInfo;
  } else {
    FMsg = beforeExInfo;
  }
}
