#pragma once
// The XMLPr helper set: load and navigate documents (child names compared
// without regard to case), read values, and cut values out of answer texts
// by plain text markers without parsing them.
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "XMLUtils.h"

// A text that is not well-formed XML; the message is the parser's reason.
KS_DECLARE_EXCEPTION(EXmlParseError, Exception);

class TXMLChildNodeEnumeration;

// Walks the element children of a node; other nodes are skipped. Also an
// input iterator, so that `for (TXmlNode child : XMLPr::GetChildNodes(n))` works.
class KS_EXPORT TXMLChildNodeEnumerator {
public:
  using value_type = TXmlNode;
  using difference_type = std::ptrdiff_t;

  TXMLChildNodeEnumerator() = default;
  explicit TXMLChildNodeEnumerator(TXmlNode node);

  bool MoveNext();
  const TXmlNode& GetCurrent() const { return FCurrentNode; }

  const TXmlNode& operator*() const { return FCurrentNode; }
  TXMLChildNodeEnumerator& operator++() {
    MoveNext();
    return *this;
  }
  void operator++(int) { MoveNext(); }
  bool operator==(std::default_sentinel_t) const { return !FCanMoveNext; }

private:
  TXmlNode FNode;
  bool FCanMoveNext = true;
  int FIndex = -1;
  // Taken on the first step, so removing the current child while walking is safe.
  std::vector<pugi::xml_node> FChildNodes;
  TXmlNode FCurrentNode;
};

class KS_EXPORT TXMLChildNodeEnumeration {
public:
  explicit TXMLChildNodeEnumeration(TXmlNode node) : FNode(std::move(node)) {}
  TXMLChildNodeEnumerator GetEnumerator() const { return TXMLChildNodeEnumerator(FNode); }
  // The enumerator already moved to the first element child.
  TXMLChildNodeEnumerator begin() const;
  std::default_sentinel_t end() const { return {}; }

private:
  TXmlNode FNode;
};

struct KS_EXPORT XMLPr {
  // A new document with the root element RootName; returns the root.
  static TXmlNode CreateDocument(const std::string& RootName);
  // Parses Text (malformed: EXmlParseError) and returns its root element;
  // no element: Exception "XML format error: root not found!\r\r" + Text
  // (first 100 characters).
  static TXmlNode Load(const std::string& Text);
  static void Load(const std::string& Text, TXmlNode& Root) { Root = Load(Text); }
  // The first element child of the document node Doc (or of any node).
  static bool GetRoot(const TXmlNode& Doc, TXmlNode& Root);
  // First child element whose name equals Name without regard to case.
  static bool TryFindNode(const TXmlNode& Node, const std::string& Name, TXmlNode& Child);
  // TryFindNode, or Exception "XML format error: child node with name \"Name\" not found".
  static TXmlNode FindNode(const TXmlNode& Node, const std::string& Name);
  // The value of child Name when its only child node is a CDATA section; otherwise none.
  static std::optional<std::string> GetCDataValue(const TXmlNode& Node, const std::string& Name);
  static TXMLChildNodeEnumeration GetChildNodes(const TXmlNode& Node) {
    return TXMLChildNodeEnumeration(Node);
  }

  // Text between the first StartTag in S and the first EndTag after it
  // (case-sensitive, no XML parsing); false when either is missing.
  static bool TryExtractVal(const std::string& S, const std::string& StartTag, const std::string& EndTag,
                            std::string& Val);
  // TryExtractVal, or Exception "XMLPr.ExtractVal:\rXML format error!".
  static std::string ExtractVal(const std::string& S, const std::string& StartTag,
                                const std::string& EndTag);
  // ExtractVal as an integer; EConvertError when it is not one.
  static int ExtractIntVal(const std::string& S, const std::string& StartTag, const std::string& EndTag);

  // The attribute Name of Node, taken as it is.
  static bool GetAttr(const TXmlNode& Node, const std::string& Name, std::string& Value);
  // The attribute Name with escaped line breaks decoded ("\r\n").
  static bool GetStrAttr(const TXmlNode& Node, const std::string& Name, std::string& Value);
  // The attribute Name, or else the text (CDATA included) of the child element
  // Name (found without regard to case), line breaks decoded ("\r\n").
  static bool GetValue(const TXmlNode& Node, const std::string& Name, std::string& Value);
};
