#pragma once
// XML helpers over pugixml: a node handle that keeps its document alive, and
// the DOM-level helpers the server protocol needs (user texts travel in CDATA
// sections, line breaks arrive as escaped character references).
#include <pugixml.hpp>

#include <memory>
#include <optional>
#include <string>

#include "KsExceptions.h"
#include "KsTypes.h"

using TXmlDocumentPtr = std::shared_ptr<pugi::xml_document>;

// A node of a document (element, text, CDATA, or the document node itself).
// Copies share the document; the document lives as long as any handle on it.
// A default-constructed handle is "none": every query on it answers empty.
class KS_EXPORT TXmlNode {
public:
  TXmlNode() = default;
  TXmlNode(pugi::xml_node node, TXmlDocumentPtr document);

  explicit operator bool() const { return !FNode.empty(); }
  bool IsNull() const { return FNode.empty(); }
  bool operator==(const TXmlNode& other) const { return FNode == other.FNode; }

  pugi::xml_node Raw() const { return FNode; }
  const TXmlDocumentPtr& Document() const { return FDocument; }
  // The document node this node belongs to (none for a none handle).
  TXmlNode DocumentNode() const;

  bool IsElement() const { return FNode.type() == pugi::node_element; }
  bool IsCData() const { return FNode.type() == pugi::node_cdata; }
  bool IsText() const { return FNode.type() == pugi::node_pcdata; }
  // Element name; empty for other node kinds.
  std::string Name() const { return FNode.name(); }
  // Value of a text, CDATA or comment node; empty for elements.
  std::string Value() const { return FNode.value(); }
  // Concatenated text and CDATA of all descendants, in document order.
  std::string InnerText() const;
  // The node written as XML: raw format, no XML declaration.
  std::string Xml() const;

  bool HasAttribute(const std::string& name) const;
  // Empty when the attribute is missing.
  std::string GetAttribute(const std::string& name) const;
  std::optional<std::string> TryGetAttribute(const std::string& name) const;
  // Adds the attribute or replaces its value.
  void SetAttribute(const std::string& name, const std::string& value);
  void RemoveAttribute(const std::string& name);

  TXmlNode Parent() const { return Wrap(FNode.parent()); }
  TXmlNode FirstChild() const { return Wrap(FNode.first_child()); }
  TXmlNode NextSibling() const { return Wrap(FNode.next_sibling()); }
  bool HasChildNodes() const { return !FNode.first_child().empty(); }
  size_t ChildCount() const;

  // Appends a new child; raise EAssertionFailed on a none handle.
  TXmlNode AppendElement(const std::string& name);
  TXmlNode AppendCData(const std::string& text);
  TXmlNode AppendText(const std::string& text);
  // Copies a node (of any document) with its subtree as the last child.
  TXmlNode AppendCopy(const TXmlNode& source);
  // Removes a direct child; false when it is not a child of this node.
  bool RemoveChild(const TXmlNode& child);

private:
  TXmlNode Wrap(pugi::xml_node node) const { return TXmlNode(node, FDocument); }
  pugi::xml_node Checked() const;

  pugi::xml_node FNode;
  TXmlDocumentPtr FDocument;
};

// A new empty document; its document node.
KS_EXPORT TXmlNode NewXmlDocument();
// A new document whose document element is RootName; returns that element.
KS_EXPORT TXmlNode NewXmlDocumentWithRoot(const std::string& rootName);
// The whole document of any node as XML text (raw, no declaration).
KS_EXPORT std::string XmlDocumentToString(const TXmlNode& anyNode);
// The markup of one pugixml node (a document gives its children), raw, UTF-8,
// no declaration; written straight into the result, which matters for answers
// of a few hundred kilobytes.
KS_EXPORT std::string XmlMarkup(const pugi::xml_node& node);

// Parses XML text into a new document (whitespace-only text dropped, CDATA and
// comments kept) and returns its document node. A text with a second root
// element or with text outside the root is not well-formed; then the result is
// none and Reason tells why. A text without any element is not refused here.
KS_EXPORT TXmlNode ParseXmlDocument(const std::string& XML, std::string& Reason);

// Loads XML text into a new document (see ParseXmlDocument) and returns its
// document element. Without one: none, or when ARaise
// is set an Exception "Error loading XML" / "Error loading XML:\r\n" + reason.
KS_EXPORT TXmlNode LoadFromXML(const std::string& XML, bool ARaise);

// Decodes escaped line breaks: "&#13;" is dropped, "&#10;" becomes "\r\n"
// (ACRLF) or "\n". A text with neither reference comes back unchanged.
KS_EXPORT std::string XMLStrToStr(const std::string& S, bool ACRLF);

// First direct child element named exactly Name; none when absent.
KS_EXPORT TXmlNode FindChildElement(const TXmlNode& Node, const std::string& Name);
KS_EXPORT TXmlNode FirstChildElement(const TXmlNode& Node);
// Next following sibling element with the same name as Node.
KS_EXPORT TXmlNode NextSiblingElement(const TXmlNode& Node);
KS_EXPORT bool HasChildElement(const TXmlNode& Node, const std::string& Name);
// First text child of the first descendant TagName, line breaks decoded ("\r\n").
KS_EXPORT std::string GetElementText(const TXmlNode& Elem, const std::string& TagName);
// The CDATA children of Node concatenated; plain text children are ignored.
KS_EXPORT std::string GetCDATAText(const TXmlNode& Node);
// GetCDATAText of the first descendant element TagName; empty when none.
KS_EXPORT std::string GetChildCDATA(const TXmlNode& Elem, const std::string& TagName);
KS_EXPORT void RemoveChildElements(const TXmlNode& Parent, const std::string& Name);
// Replaces the children Name of Parent with one new element holding Value in
// CDATA sections; a "]]>" in Value is split over two sections.
KS_EXPORT void SetChildCDATA(const TXmlNode& Parent, const std::string& Name, const std::string& Value);

// What GetXMLValue reads when Elem has no attribute Name.
enum TXmlValueKind : int {
  xvkAttribute = 0,  // the attribute only
  xvkText = 1,       // the child element's text
  xvkCData = 2,      // the child element's CDATA text
  xvkXml = 3,        // the child element's XML text (attributes are not looked at)
};

// Reads the value Name of Elem into Value (empty variant when there is none,
// otherwise text). AFlag: line breaks as "\r\n".
KS_EXPORT void GetXMLValue(const TXmlNode& Elem, const std::string& Name, int Kind, TVariant& Value,
                           bool AFlag);
