/*
 * Tests the XMLPr helpers over parsed documents: loading with root lookup and error text,
 * case-insensitive child search, the CDATA and value readers, child-element enumeration, and
 * cutting values out of raw answer text. Documents come from XMLPr::Load or CreateDocument, and
 * each test walks the returned root.
 */
#include "NXMLUtils.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Runs fn and returns the message of a raised Exception, or "no exception" when nothing is raised,
// so tests can compare exact error texts.
template <typename Fn>
std::string MessageOf(Fn fn) {
  try {
    fn();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "no exception";
}

std::vector<std::string> ChildNames(const TXmlNode& node) {
  std::vector<std::string> names;
  // Collects the names in the order the child-node enumeration yields them.
  for (const TXmlNode& child : XMLPr::GetChildNodes(node)) names.push_back(child.Name());
  return names;
}

TEST(XMLPrLoad, ReturnsRootOrRaises) {
  // The declaration and the comment before the root are skipped.
  EXPECT_EQ(XMLPr::Load("<?xml version=\"1.0\"?><!-- c --><A><b/></A>").Name(), "A");
  EXPECT_THROW(XMLPr::Load("<A><b></A>"), EXmlParseError);
  // A four-byte input with an embedded zero byte must raise an Exception too.
  EXPECT_THROW(XMLPr::Load(std::string("\xff\xfe<\0", 4)), Exception);

  const std::string onlyDeclaration = "<?xml version=\"1.0\"?><!-- no root -->";
  EXPECT_EQ(MessageOf([&] { XMLPr::Load(onlyDeclaration); }),
            "XML format error: root not found!\r\r" + onlyDeclaration);
  const std::string longText = "<!--" + std::string(200, 'x') + "-->";
  EXPECT_EQ(MessageOf([&] { XMLPr::Load(longText); }),
            "XML format error: root not found!\r\r" + longText.substr(0, 100));
  // The cut counts characters: a Cyrillic text is not split inside a letter.
  std::string letters;
  for (int i = 0; i < 120; ++i) letters += "ж";
  const std::string longCyrillic = "<!--" + letters + "-->";
  std::string expected = "<!--";
  // "<!--" plus 96 letters makes 100 characters, though each letter takes two bytes in UTF-8.
  for (int i = 0; i < 96; ++i) expected += "ж";
  EXPECT_EQ(MessageOf([&] { XMLPr::Load(longCyrillic); }), "XML format error: root not found!\r\r" + expected);
}

TEST(XMLPr, CreateDocumentGivesARootToBuildOn) {
  TXmlNode root = XMLPr::CreateDocument("CLIENTUPDATE");
  root.SetAttribute("action", "get_file");
  TXmlNode found;
  // The root reached through its document is the very node CreateDocument returned, and writing it
  // gives an empty element with no declaration.
  ASSERT_TRUE(XMLPr::GetRoot(root.DocumentNode(), found));
  EXPECT_EQ(found, root);
  EXPECT_EQ(XmlDocumentToString(root), "<CLIENTUPDATE action=\"get_file\"/>");
}

TEST(XMLPr, FindNodeIgnoresCase) {
  const TXmlNode root = XMLPr::Load("<R><!--c-->text<Fields n=\"1\"/><FIELDS n=\"2\"/></R>");
  TXmlNode child;
  // The match ignores case and takes the first element in document order, skipping the comment and
  // the text before it, so "fields" finds n="1".
  ASSERT_TRUE(XMLPr::TryFindNode(root, "fields", child));
  EXPECT_EQ(child.GetAttribute("n"), "1");
  EXPECT_EQ(XMLPr::FindNode(root, "FiElDs").GetAttribute("n"), "1");
  EXPECT_FALSE(XMLPr::TryFindNode(root, "header", child));
  // A failed search resets the output node to null.
  EXPECT_TRUE(child.IsNull());
  EXPECT_FALSE(XMLPr::TryFindNode(TXmlNode(), "header", child));
  EXPECT_EQ(MessageOf([&] { XMLPr::FindNode(root, "header"); }),
            "XML format error: child node with name \"header\" not found");
}

TEST(XMLPr, GetCDataValueNeedsOneCDataChild) {
  const TXmlNode root = XMLPr::Load(
      "<R><a><![CDATA[v]]></a><b>text</b><c><![CDATA[1]]><![CDATA[2]]></c><d/><e><![CDATA[]]></e></R>");
  // The name matches regardless of case, and an empty CDATA section is a present, empty string.
  EXPECT_EQ(XMLPr::GetCDataValue(root, "A"), std::optional<std::string>("v"));
  EXPECT_EQ(XMLPr::GetCDataValue(root, "e"), std::optional<std::string>(""));
  // A text child, two CDATA sections, no children and a missing element all give no value.
  for (const char* name : {"b", "c", "d", "missing"}) {
    EXPECT_FALSE(XMLPr::GetCDataValue(root, name).has_value()) << name;
  }
}

TEST(XMLChildNodeEnumeration, YieldsOnlyElementsInOrder) {
  const TXmlNode root = XMLPr::Load("<R>t1<a/><!--c-->t2<b><x/></b><![CDATA[z]]><c/>t3</R>");
  EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(ChildNames(XMLPr::Load("<R>only text</R>")).empty());
  EXPECT_TRUE(ChildNames(TXmlNode()).empty());

  TXMLChildNodeEnumerator enumerator = XMLPr::GetChildNodes(root).GetEnumerator();
  // There are three elements, so three MoveNext calls succeed. The fourth fails and leaves Current
  // null, and later calls keep failing.
  ASSERT_TRUE(enumerator.MoveNext());
  EXPECT_EQ(enumerator.GetCurrent().Name(), "a");
  ASSERT_TRUE(enumerator.MoveNext());
  ASSERT_TRUE(enumerator.MoveNext());
  EXPECT_FALSE(enumerator.MoveNext());
  EXPECT_TRUE(enumerator.GetCurrent().IsNull());
  EXPECT_FALSE(enumerator.MoveNext());
}

TEST(XMLChildNodeEnumeration, CurrentChildMayBeRemovedWhileWalking) {
  TXmlNode root = XMLPr::Load("<R><a/><b/><c/></R>");
  std::vector<std::string> seen;
  for (const TXmlNode& child : XMLPr::GetChildNodes(root)) {
    seen.push_back(child.Name());
    // Removing the child being visited skips none of the later ones: all three are seen and the
    // root ends empty.
    root.RemoveChild(child);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(root.ChildCount(), 0u);
}

TEST(XMLPrExtract, CutsTextBetweenMarkers) {
  const std::string answer = "job started: <r job_id=\"42\" ok=\"x\" job_id=\"7\"/>";
  std::string value = "unchanged";
  // The first occurrence wins, so the value is "42" and not "7".
  EXPECT_TRUE(XMLPr::TryExtractVal(answer, "job_id=\"", "\"", value));
  EXPECT_EQ(value, "42");
  EXPECT_TRUE(XMLPr::TryExtractVal("<a></a>", "<a>", "</a>", value));
  EXPECT_EQ(value, "");
  // The marker search is case-sensitive, and a start marker without an end marker also fails.
  EXPECT_FALSE(XMLPr::TryExtractVal(answer, "JOB_ID=\"", "\"", value));
  EXPECT_FALSE(XMLPr::TryExtractVal("x=\"5", "x=\"", "\"", value));
  EXPECT_EQ(XMLPr::ExtractIntVal(answer, "job_id=\"", "\""), 42);
  // ExtractVal raises with this fixed text when a marker is missing; ExtractIntVal raises
  // EConvertError when the cut text is not a number.
  EXPECT_EQ(MessageOf([&] { XMLPr::ExtractVal(answer, "missing=\"", "\""); }),
            "XMLPr.ExtractVal:\rXML format error!");
  EXPECT_THROW(XMLPr::ExtractIntVal(answer, "ok=\"", "\""), EConvertError);
}

TEST(XMLPr, AttributeAndValueReaders) {
  // The parser turns "&amp;" into "&", so NAME holds the literal text "a&#13;&#10;b".
  const TXmlNode node = XMLPr::Load(
      "<F NAME=\"a&amp;#13;&amp;#10;b\"><Size>12</Size><Note><![CDATA[x&#10;y]]></Note><Empty/></F>");
  struct Case {
    bool (*reader)(const TXmlNode&, const std::string&, std::string&);
    std::string name;
    bool found;
    std::string value;
  } cases[] = {
      {XMLPr::GetAttr, "NAME", true, "a&#13;&#10;b"},
      {XMLPr::GetStrAttr, "NAME", true, "a\r\nb"},
      {XMLPr::GetAttr, "name", false, "-"},
      {XMLPr::GetAttr, "Size", false, "-"},
      {XMLPr::GetValue, "NAME", true, "a\r\nb"},
      {XMLPr::GetValue, "size", true, "12"},
      {XMLPr::GetValue, "Note", true, "x\r\ny"},
      {XMLPr::GetValue, "Empty", true, ""},
      {XMLPr::GetValue, "Missing", false, "-"},
  };
  // GetAttr returns that text raw and matches names by case. GetStrAttr and GetValue decode the
  // escaped line breaks to "\r\n". GetValue tries the attribute first, then a child element by
  // case-insensitive name, CDATA included. A reader that finds nothing leaves the output at "-".
  for (const Case& c : cases) {
    std::string value = "-";
    EXPECT_EQ(c.reader(node, c.name, value), c.found) << c.name;
    EXPECT_EQ(value, c.value) << c.name;
  }
}

}  // namespace
