/*
 * XMLPr helpers built on TXmlNode. Load parses a text and takes its first element. TryFindNode and
 * its callers match child names without regard to case through SameText. The value readers take an
 * attribute or a child's text and decode escaped line breaks with XMLStrToStr, while TryExtractVal
 * and its callers work on the raw text without parsing. TXMLChildNodeEnumerator copies the child
 * list on its first MoveNext, then steps over it, skipping every node that is not an element.
 */
#include "NXMLUtils.h"

#include "KsText.h"
#include "NStringUtils.h"

namespace {

// Counted in characters, not bytes, by LeadingCharacters.
constexpr size_t RootErrorTextLimit = 100;

TXmlNode ParseDocument(const std::string& text) {
  std::string reason;
  // ParseXmlDocument gives a null node whenever it sets a reason: a parser error, text outside the
  // root, or a second root element.
  const TXmlNode document = ParseXmlDocument(text, reason);
  // A text without any element is not a parse error here: the caller reports it as a missing root.
  if (!document) throw EXmlParseError(reason);
  return document;
}

// The first `count` characters of a UTF-8 text; a character is never cut in
// two, so the message stays valid text.
std::string LeadingCharacters(const std::string& text, size_t count) {
  size_t end = 0;
  // Each step takes one byte and then its continuation bytes: with count 2, "ab" followed by a
  // two-byte letter ends at byte 2.
  for (size_t taken = 0; end < text.size() && taken < count; ++taken) {
    ++end;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
  }
  return text.substr(0, end);
}

// The text and CDATA of child Name (found without regard to case), line breaks decoded.
bool ChildValue(const TXmlNode& node, const std::string& name, std::string& value) {
  TXmlNode child;
  if (!XMLPr::TryFindNode(node, name, child)) return false;
  // InnerText joins the text and CDATA of all descendants.
  value = XMLStrToStr(child.InnerText(), true);
  return true;
}

}  // namespace

TXMLChildNodeEnumerator::TXMLChildNodeEnumerator(TXmlNode node) : FNode(std::move(node)) {}

bool TXMLChildNodeEnumerator::MoveNext() {
  if (!FCanMoveNext) return false;
  // Only the first call, with FIndex still -1, fills FChildNodes.
  if (FIndex < 0) {
    for (pugi::xml_node n = FNode.Raw().first_child(); n; n = n.next_sibling()) FChildNodes.push_back(n);
  }
  for (;;) {
    ++FIndex;
    if (static_cast<size_t>(FIndex) >= FChildNodes.size()) {
      FCurrentNode = TXmlNode();
      // Once past the end, the enumerator stays there and compares equal to the end sentinel.
      FCanMoveNext = false;
      return false;
    }
    // The node is wrapped with the parent's document pointer, as every node made here is.
    FCurrentNode = TXmlNode(FChildNodes[static_cast<size_t>(FIndex)], FNode.Document());
    if (FCurrentNode.IsElement()) return true;
  }
}

TXMLChildNodeEnumerator TXMLChildNodeEnumeration::begin() const {
  TXMLChildNodeEnumerator enumerator = GetEnumerator();
  // If there is no element child, begin already equals end and the loop body never runs.
  enumerator.MoveNext();
  return enumerator;
}

TXmlNode XMLPr::CreateDocument(const std::string& RootName) { return NewXmlDocumentWithRoot(RootName); }

TXmlNode XMLPr::Load(const std::string& Text) {
  TXmlNode root;
  if (!GetRoot(ParseDocument(Text), root)) {
    throw Exception("XML format error: root not found!\r\r" + LeadingCharacters(Text, RootErrorTextLimit));
  }
  return root;
}

bool XMLPr::GetRoot(const TXmlNode& Doc, TXmlNode& Root) {
  // Comments and other non-element nodes before the root are skipped.
  Root = FirstChildElement(Doc);
  return !Root.IsNull();
}

bool XMLPr::TryFindNode(const TXmlNode& Node, const std::string& Name, TXmlNode& Child) {
  for (pugi::xml_node n = Node.Raw().first_child(); n; n = n.next_sibling()) {
    // Only direct children are searched, and the first match in document order wins.
    if (n.type() == pugi::node_element && SameText(n.name(), Name)) {
      Child = TXmlNode(n, Node.Document());
      return true;
    }
  }
  Child = TXmlNode();
  return false;
}

TXmlNode XMLPr::FindNode(const TXmlNode& Node, const std::string& Name) {
  TXmlNode child;
  if (!TryFindNode(Node, Name, child)) {
    throw Exception(Format("XML format error: child node with name \"%s\" not found", {Name}));
  }
  return child;
}

std::optional<std::string> XMLPr::GetCDataValue(const TXmlNode& Node, const std::string& Name) {
  TXmlNode child;
  // ChildCount counts every node, so mixed text or several CDATA sections (as SetChildCDATA writes
  // for a value holding "]]>") give none.
  if (!TryFindNode(Node, Name, child) || child.ChildCount() != 1 || !child.FirstChild().IsCData()) {
    return std::nullopt;
  }
  return child.FirstChild().Value();
}

bool XMLPr::TryExtractVal(const std::string& S, const std::string& StartTag, const std::string& EndTag,
                          std::string& Val) {
  const size_t start = S.find(StartTag);
  if (start == std::string::npos) return false;
  const size_t valueStart = start + StartTag.size();
  // The end is searched from after the start tag, so an EndTag that appears before the StartTag is
  // ignored; "<a>1</a>" with "<a>" and "</a>" gives "1".
  const size_t end = S.find(EndTag, valueStart);
  if (end == std::string::npos) return false;
  Val = S.substr(valueStart, end - valueStart);
  return true;
}

std::string XMLPr::ExtractVal(const std::string& S, const std::string& StartTag, const std::string& EndTag) {
  std::string value;
  if (!TryExtractVal(S, StartTag, EndTag, value)) throw Exception("XMLPr.ExtractVal:\rXML format error!");
  return value;
}

int XMLPr::ExtractIntVal(const std::string& S, const std::string& StartTag, const std::string& EndTag) {
  // StrToInt also accepts leading spaces, a sign, and "$" or "0x" hexadecimal.
  return StrToInt(ExtractVal(S, StartTag, EndTag));
}

bool XMLPr::GetAttr(const TXmlNode& Node, const std::string& Name, std::string& Value) {
  const std::optional<std::string> attribute = Node.TryGetAttribute(Name);
  // Value is left unchanged when the attribute is missing.
  if (attribute) Value = *attribute;
  return attribute.has_value();
}

bool XMLPr::GetStrAttr(const TXmlNode& Node, const std::string& Name, std::string& Value) {
  if (!GetAttr(Node, Name, Value)) return false;
  Value = XMLStrToStr(Value, true);
  return true;
}

bool XMLPr::GetValue(const TXmlNode& Node, const std::string& Name, std::string& Value) {
  // An attribute wins; the child element is read only when there is no attribute of that name.
  return GetStrAttr(Node, Name, Value) || ChildValue(Node, Name, Value);
}
