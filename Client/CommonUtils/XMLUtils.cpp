/*
 * A thin layer over pugixml. TXmlNode pairs a pugi::xml_node with the document pointer it was
 * given, and nodes made from another node here pass that pointer on. ParseXmlDocument parses a
 * text as a fragment and then refuses a top level that is not one element; LoadFromXML and the
 * navigation helpers build on it. The free functions find children by exact name and read text and
 * CDATA. They also write values as CDATA pieces that rejoin when read back.
 */
#include "XMLUtils.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace {

// Whitespace-only text is dropped (the warning counts rely on it); CDATA and
// comments stay nodes of their own. As a fragment, text outside the root
// element is kept, so that such a text can be refused.
constexpr unsigned ParseOptions = pugi::parse_default | pugi::parse_comments | pugi::parse_fragment;

// Why the top level of a parsed text is not one document; empty when it is.
std::string TopLevelFault(const pugi::xml_document& document) {
  // Comments may stand beside the root, and a text with no element at all is not a fault here;
  // LoadFromXML reports that case itself.
  int elements = 0;
  for (pugi::xml_node n = document.first_child(); n; n = n.next_sibling()) {
    if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) return "Text outside the root element";
    if (n.type() == pugi::node_element && ++elements > 1) return "More than one root element";
  }
  return {};
}

struct TStringWriter : pugi::xml_writer {
  std::string& Out;
  explicit TStringWriter(std::string& AOut) : Out(AOut) {}
  // Each chunk pugixml writes is appended, so the whole output collects in Out.
  void write(const void* data, size_t size) override { Out.append(static_cast<const char*>(data), size); }
};

// The first descendant element named tagName, in document order.
pugi::xml_node FindDescendant(pugi::xml_node node, const std::string& tagName) {
  // find_node searches the descendants depth first, not node itself, and compares names with case.
  return node.find_node([&](pugi::xml_node n) {
    return n.type() == pugi::node_element && tagName == n.name();
  });
}

// Text children of a CDATA value split so that no section holds "]]>".
std::vector<std::string> CDataPieces(const std::string& value) {
  std::vector<std::string> pieces;
  size_t start = 0;
  // Each piece ends after the "]]" of a "]]>" and the next piece begins with ">": "a]]>b" gives
  // "a]]" and ">b", and neither holds the marker. The search resumes at hit + 1, so "]]>]]>" gives
  // "]]", ">]]", ">".
  for (size_t hit = value.find("]]>"); hit != std::string::npos; hit = value.find("]]>", hit + 1)) {
    pieces.push_back(value.substr(start, hit + 2 - start));
    start = hit + 2;
  }
  pieces.push_back(value.substr(start));
  return pieces;
}

// Turns every line feed not preceded by a carriage return into "\r\n".
std::string LineFeedsToCrLf(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Existing CR LF pairs and lone CRs are kept: "a\nb\r\nc" becomes "a\r\nb\r\nc".
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

}  // namespace

// A null node holds no document pointer.
TXmlNode::TXmlNode(pugi::xml_node node, TXmlDocumentPtr document)
    : FNode(node), FDocument(node.empty() ? nullptr : std::move(document)) {}

pugi::xml_node TXmlNode::Checked() const {
  // The mutating methods go through Checked, so an unassigned node fails the assertion instead of
  // being written to.
  Assert(!FNode.empty(), "XML node is not assigned");
  return FNode;
}

TXmlNode TXmlNode::DocumentNode() const { return Wrap(FNode.root()); }

std::string TXmlNode::InnerText() const {
  std::string text;
  for (pugi::xml_node n = FNode.first_child(); n; n = n.next_sibling()) {
    // Text and CDATA are joined in document order together with the text of nested elements;
    // comments and attributes are left out.
    if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) text += n.value();
    else if (n.type() == pugi::node_element) text += TXmlNode(n, FDocument).InnerText();
  }
  return text;
}

std::string XmlMarkup(const pugi::xml_node& node) {
  std::string out;
  TStringWriter writer(out);
  // Raw output, with no indentation and no XML declaration.
  node.print(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
  return out;
}

// An unassigned node gives the empty text.
std::string TXmlNode::Xml() const { return FNode.empty() ? std::string() : XmlMarkup(FNode); }

bool TXmlNode::HasAttribute(const std::string& name) const { return !FNode.attribute(name.c_str()).empty(); }

std::string TXmlNode::GetAttribute(const std::string& name) const {
  return FNode.attribute(name.c_str()).value();
}

// Unlike GetAttribute, this tells a missing attribute from an empty one.
std::optional<std::string> TXmlNode::TryGetAttribute(const std::string& name) const {
  const pugi::xml_attribute attribute = FNode.attribute(name.c_str());
  if (attribute.empty()) return std::nullopt;
  return std::string(attribute.value());
}

void TXmlNode::SetAttribute(const std::string& name, const std::string& value) {
  pugi::xml_node node = Checked();
  pugi::xml_attribute attribute = node.attribute(name.c_str());
  // An existing attribute keeps its place; a new one is appended last.
  if (attribute.empty()) attribute = node.append_attribute(name.c_str());
  attribute.set_value(value.c_str());
}

void TXmlNode::RemoveAttribute(const std::string& name) { FNode.remove_attribute(name.c_str()); }

size_t TXmlNode::ChildCount() const {
  size_t count = 0;
  // Every child node counts, text, CDATA and comments included.
  for (pugi::xml_node n = FNode.first_child(); n; n = n.next_sibling()) ++count;
  return count;
}

TXmlNode TXmlNode::AppendElement(const std::string& name) {
  return Wrap(Checked().append_child(name.c_str()));
}

TXmlNode TXmlNode::AppendCData(const std::string& text) {
  pugi::xml_node node = Checked().append_child(pugi::node_cdata);
  node.set_value(text.c_str());
  return Wrap(node);
}

TXmlNode TXmlNode::AppendText(const std::string& text) {
  pugi::xml_node node = Checked().append_child(pugi::node_pcdata);
  node.set_value(text.c_str());
  return Wrap(node);
}

TXmlNode TXmlNode::AppendCopy(const TXmlNode& source) {
  // append_copy copies the whole subtree, so source may belong to another document.
  return Wrap(Checked().append_copy(source.Raw()));
}

bool TXmlNode::RemoveChild(const TXmlNode& child) {
  // A node that is not a direct child is refused rather than removed elsewhere.
  if (FNode.empty() || child.Raw().parent() != FNode) return false;
  return FNode.remove_child(child.Raw());
}

TXmlNode NewXmlDocument() {
  auto document = std::make_shared<pugi::xml_document>();
  // The document node itself is wrapped together with its owning pointer.
  return TXmlNode(*document, document);
}

TXmlNode NewXmlDocumentWithRoot(const std::string& rootName) {
  // Returns the new root element, not the document node.
  return NewXmlDocument().AppendElement(rootName);
}

// Any node of the document serializes the whole document.
std::string XmlDocumentToString(const TXmlNode& anyNode) { return anyNode.DocumentNode().Xml(); }

TXmlNode ParseXmlDocument(const std::string& XML, std::string& Reason) {
  auto document = std::make_shared<pugi::xml_document>();
  const pugi::xml_parse_result result =
      document->load_buffer(XML.data(), XML.size(), ParseOptions, pugi::encoding_utf8);
  // On a parser error the reason is its description with the byte offset; otherwise it comes from
  // the top-level check and is empty when the text is acceptable.
  Reason = result ? TopLevelFault(*document)
                  : std::string(result.description()) + " (offset " + std::to_string(result.offset) + ")";
  // Any reason gives the null node, so callers can test the node alone.
  if (!Reason.empty()) return {};
  return TXmlNode(*document, document);
}

TXmlNode LoadFromXML(const std::string& XML, bool ARaise) {
  std::string reason;
  const TXmlNode root = FirstChildElement(ParseXmlDocument(XML, reason));
  // With ARaise false, a missing root gives the null node. Otherwise the error carries the
  // parser's reason, or "No document element found" when the text parsed but held no element.
  if (root || !ARaise) return root;
  if (reason.empty()) reason = "No document element found";
  throw Exception("Error loading XML:\r\n" + reason);
}

std::string XMLStrToStr(const std::string& S, bool ACRLF) {
  const size_t first = std::min(S.find("&#13;"), S.find("&#10;"));
  // min works because npos is the largest size_t; when neither entity appears, S comes back as it
  // is.
  if (first == std::string::npos) return S;
  std::string out;
  out.reserve(S.size() + S.size() / 5);
  out.append(S, 0, first);
  for (size_t i = first; i < S.size();) {
    // "&#13;" is dropped and "&#10;" gives the line break, so "a&#13;&#10;b" becomes "a\r\nb" with
    // ACRLF and "a\nb" without.
    if (S.compare(i, 5, "&#13;") == 0) {
      i += 5;
    } else if (S.compare(i, 5, "&#10;") == 0) {
      out += ACRLF ? "\r\n" : "\n";
      i += 5;
    } else {
      out += S[i++];
    }
  }
  return out;
}

TXmlNode FindChildElement(const TXmlNode& Node, const std::string& Name) {
  for (pugi::xml_node n = Node.Raw().first_child(); n; n = n.next_sibling()) {
    // Names compare with case here, unlike XMLPr::TryFindNode.
    if (n.type() == pugi::node_element && Name == n.name()) return TXmlNode(n, Node.Document());
  }
  return {};
}

TXmlNode FirstChildElement(const TXmlNode& Node) {
  for (pugi::xml_node n = Node.Raw().first_child(); n; n = n.next_sibling()) {
    if (n.type() == pugi::node_element) return TXmlNode(n, Node.Document());
  }
  return {};
}

TXmlNode NextSiblingElement(const TXmlNode& Node) {
  const pugi::xml_node raw = Node.Raw();
  for (pugi::xml_node n = raw.next_sibling(); n; n = n.next_sibling()) {
    // Steps to the next sibling element with the same name as Node, skipping others, so repeated
    // elements can be walked.
    if (n.type() == pugi::node_element && std::string_view(n.name()) == raw.name()) {
      return TXmlNode(n, Node.Document());
    }
  }
  return {};
}

bool HasChildElement(const TXmlNode& Node, const std::string& Name) {
  return !FindChildElement(Node, Name).IsNull();
}

std::string GetElementText(const TXmlNode& Elem, const std::string& TagName) {
  // The element is searched among all descendants in document order, so one nested in an earlier
  // child is found before a later direct child; a missing element gives the empty text.
  const pugi::xml_node element = FindDescendant(Elem.Raw(), TagName);
  for (pugi::xml_node n = element.first_child(); n; n = n.next_sibling()) {
    // Only the first text child is returned; CDATA is left out.
    if (n.type() == pugi::node_pcdata) return XMLStrToStr(n.value(), true);
  }
  return {};
}

std::string GetCDATAText(const TXmlNode& Node) {
  std::string text;
  for (pugi::xml_node n = Node.Raw().first_child(); n; n = n.next_sibling()) {
    // All CDATA sections are joined, so the pieces SetChildCDATA writes read back as the original
    // value.
    if (n.type() == pugi::node_cdata) text += n.value();
  }
  return text;
}

std::string GetChildCDATA(const TXmlNode& Elem, const std::string& TagName) {
  const pugi::xml_node element = FindDescendant(Elem.Raw(), TagName);
  return GetCDATAText(TXmlNode(element, Elem.Document()));
}

void RemoveChildElements(const TXmlNode& Parent, const std::string& Name) {
  pugi::xml_node parent = Parent.Raw();
  for (pugi::xml_node n = parent.first_child(); n;) {
    // next is taken before removal, because the removed node's handle is no longer valid.
    const pugi::xml_node next = n.next_sibling();
    if (n.type() == pugi::node_element && Name == n.name()) parent.remove_child(n);
    n = next;
  }
}

void SetChildCDATA(const TXmlNode& Parent, const std::string& Name, const std::string& Value) {
  // Every child of that name is replaced by one new element at the end; an empty Value still gets
  // one empty CDATA section.
  RemoveChildElements(Parent, Name);
  TXmlNode element = TXmlNode(Parent).AppendElement(Name);
  for (const std::string& piece : CDataPieces(Value)) element.AppendCData(piece);
}

void GetXMLValue(const TXmlNode& Elem, const std::string& Name, int Kind, TVariant& Value, bool AFlag) {
  // Value is cleared first, so a kind or name that matches nothing leaves it empty.
  Value = TVariant();
  // Only xvkXml takes the child's whole markup, and it does not look at attributes.
  if (Kind == xvkXml) {
    const TXmlNode child = FindChildElement(Elem, Name);
    if (child) Value = child.Xml();
    return;
  }
  // For the other kinds, an attribute of that name wins over a child element.
  if (const std::optional<std::string> attribute = Elem.TryGetAttribute(Name)) {
    Value = XMLStrToStr(*attribute, AFlag);
  } else if (HasChildElement(Elem, Name) && Kind == xvkText) {
    Value = XMLStrToStr(GetElementText(Elem, Name), AFlag);
  } else if (HasChildElement(Elem, Name) && Kind == xvkCData) {
    const std::string text = GetChildCDATA(Elem, Name);
    // CDATA is taken as written, with no entity decoding; only bare line feeds are turned into CR
    // LF, and only when AFlag is set.
    Value = AFlag ? LineFeedsToCrLf(text) : text;
  }
}
