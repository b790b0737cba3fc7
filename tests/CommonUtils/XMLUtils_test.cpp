/*
 * Tests the XMLUtils layer over TXmlNode. It covers loading, with the document kept alive by its
 * nodes, and failure reports. It also covers raw serialisation, line-break decoding, exact-name
 * child search, sibling walks, text and CDATA reading, CDATA writing that survives a reparse,
 * GetXMLValue by kind, and node editing. A fixture tree mixing element names, text, a comment and
 * CDATA backs the search tests.
 */
#include "XMLUtils.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Returns the message LoadFromXML raises when raising is on, or "no exception".
std::string LoadError(const std::string& xml) {
  try {
    LoadFromXML(xml, true);
  } catch (const Exception& e) {
    return e.Message();
  }
  return "no exception";
}

TEST(LoadFromXML, ReturnsRootThatKeepsItsDocumentAlive) {
  TXmlNode child;
  {
    const TXmlNode root = LoadFromXML("<R a=\"1\">\n  <C><![CDATA[ text ]]></C>\n</R>", true);
    ASSERT_TRUE(root);
    EXPECT_EQ(root.Name(), "R");
    // child is copied out of the block so it outlives the root handle.
    child = FirstChildElement(root);
  }
  // The root handle is gone; the child still reaches its document.
  EXPECT_EQ(child.Name(), "C");
  EXPECT_EQ(child.Parent().GetAttribute("a"), "1");
  // Whitespace-only text is dropped; the CDATA section stays a CDATA node.
  EXPECT_EQ(child.Parent().ChildCount(), 1u);
  ASSERT_EQ(child.ChildCount(), 1u);
  EXPECT_TRUE(child.FirstChild().IsCData());
  EXPECT_EQ(child.FirstChild().Value(), " text ");
}

TEST(LoadFromXML, FailureGivesNoneOrTheErrorText) {
  for (const std::string& bad : std::vector<std::string>{"", "<a><b></a>", "<?xml version=\"1.0\"?><!-- c -->", "text",
                                                       std::string("<a>\0</a>", 8), "KELDA-1 <b>x</b>",
                                                       "<a/>tail", "<a/><b/>", "<![CDATA[x]]><a/>"}) {
    // With the second argument false a failure gives a null node instead of raising. Failing
    // inputs include empty text, mismatched tags, no root and an embedded zero byte. Text before
    // or after the root fails too, as do two roots.
    EXPECT_TRUE(LoadFromXML(bad, false).IsNull()) << bad;
    const std::string message = LoadError(bad);
    EXPECT_EQ(message.rfind("Error loading XML:\r\n", 0), 0u) << message;
    // The prefix alone is 20 characters, so a longer message carries the parser's reason after it.
    EXPECT_GT(message.size(), 20u) << "the parser's reason is missing";
  }
}

TEST(XMLUtils, WritesRawXmlWithoutDeclaration) {
  const TXmlNode root = LoadFromXML("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<a x=\"1\">\n <b>т&amp;</b>\n</a>", true);
  // The declaration and the whitespace-only text go, while "&amp;" stays escaped on output.
  EXPECT_EQ(root.Xml(), "<a x=\"1\"><b>т&amp;</b></a>");
  EXPECT_EQ(XmlDocumentToString(root), "<a x=\"1\"><b>т&amp;</b></a>");
  EXPECT_EQ(TXmlNode().Xml(), "");
}

TEST(XMLStrToStr, DecodesEscapedLineBreaks) {
  struct Case {
    std::string in;
    bool crlf;
    std::string out;
  } cases[] = {
      {"a&#13;&#10;b", true, "a\r\nb"},
      {"a&#13;&#10;b", false, "a\nb"},
      {"a&#10;b&#10;", true, "a\r\nb\r\n"},
      {"&#13;x", false, "x"},
      {"plain &amp; &#9; &#13", true, "plain &amp; &#9; &#13"},
      {"", true, ""},
  };
  // "&#13;&#10;" and a lone "&#10;" become "\r\n" or "\n" depending on the flag. With "\n" output
  // a lone "&#13;" is dropped. Other entities and an unterminated "&#13" stay as written.
  for (const Case& c : cases) EXPECT_EQ(XMLStrToStr(c.in, c.crlf), c.out) << c.in;
}

// The fixture root has eight children: x, a text node, Item, a comment, item, Other, Item and T.
class XmlTree : public ::testing::Test {
protected:
  TXmlNode root = LoadFromXML(
      "<R><x/>text<Item n=\"1\"/><!-- c --><item n=\"low\"/><Other/><Item n=\"2\">"
      "<Deep>a&amp;#10;b<Sub/>tail</Deep></Item><T>plain<![CDATA[one]]>mid<![CDATA[two]]></T></R>",
      true);
};

TEST_F(XmlTree, FindsChildElementsByExactName) {
  // Names match exactly, so "Item", "item" and "ITEM" are three different names.
  EXPECT_EQ(FindChildElement(root, "Item").GetAttribute("n"), "1");
  EXPECT_EQ(FindChildElement(root, "item").GetAttribute("n"), "low");
  EXPECT_TRUE(FindChildElement(root, "ITEM").IsNull());
  EXPECT_TRUE(FindChildElement(TXmlNode(), "Item").IsNull());
  EXPECT_TRUE(HasChildElement(root, "Other"));
  EXPECT_FALSE(HasChildElement(root, "Deep"));  // not a direct child
  EXPECT_EQ(FirstChildElement(root).Name(), "x");
  EXPECT_TRUE(FirstChildElement(TXmlNode()).IsNull());
}

TEST_F(XmlTree, NextSiblingElementSkipsOtherNames) {
  const TXmlNode first = FindChildElement(root, "Item");
  // The walk goes to the next sibling of the same name, skipping item and Other.
  const TXmlNode second = NextSiblingElement(first);
  EXPECT_EQ(second.GetAttribute("n"), "2");
  EXPECT_TRUE(NextSiblingElement(second).IsNull());
  EXPECT_TRUE(NextSiblingElement(TXmlNode()).IsNull());
}

TEST_F(XmlTree, ReadsElementTextAndCData) {
  // Only the first text node counts, decoded with CRLF, so "tail" after Sub is not read.
  EXPECT_EQ(GetElementText(root, "Deep"), "a\r\nb");  // first text node only, decoded
  EXPECT_EQ(GetElementText(root, "Sub"), "");
  EXPECT_EQ(GetElementText(root, "Missing"), "");
  // All CDATA children are joined, and the text between them is ignored.
  EXPECT_EQ(GetChildCDATA(root, "T"), "onetwo");
  EXPECT_EQ(GetChildCDATA(root, "Deep"), "");  // plain text is not CDATA
  EXPECT_EQ(GetChildCDATA(root, "Missing"), "");
}

TEST_F(XmlTree, RemoveChildElementsTakesEveryExactMatch) {
  RemoveChildElements(root, "Item");
  EXPECT_FALSE(HasChildElement(root, "Item"));
  EXPECT_TRUE(HasChildElement(root, "item"));
  // Of the eight children the two Item elements go, leaving six; the lowercase item stays.
  EXPECT_EQ(root.ChildCount(), 6u);
}

TEST(SetChildCDATA, ReplacesChildrenAndSplitsTheEndMarker) {
  struct Case {
    std::string value;
    size_t sections;
  } cases[] = {{"a]]>b", 2}, {"]]>]]>", 3}, {"plain", 1}, {"", 1}, {"]]]]>>", 2}};
  for (const Case& c : cases) {
    TXmlNode root = NewXmlDocumentWithRoot("ERROR");
    root.AppendElement("MESSAGE").AppendText("old");
    root.AppendElement("MESSAGE");
    SetChildCDATA(root, "MESSAGE", c.value);
    // Both MESSAGE elements, including the one holding old text, are replaced by a single one.
    ASSERT_EQ(root.ChildCount(), 1u) << c.value;
    const TXmlNode message = FindChildElement(root, "MESSAGE");
    EXPECT_EQ(message.ChildCount(), c.sections) << c.value;
    EXPECT_EQ(GetCDATAText(message), c.value);
    // The written text reads back to the same value.
    EXPECT_EQ(GetChildCDATA(LoadFromXML(root.Xml(), true), "MESSAGE"), c.value) << root.Xml();
  }
}

TEST(GetXMLValue, ReadsAttributeBeforeChildByKind) {
  const TXmlNode e = LoadFromXML(
      "<E a=\"x&amp;#10;y\"><a>child</a><t>l1&amp;#10;l2</t><c><![CDATA[c1\nc2\r\nc3]]></c>"
      "<x k=\"1\"><y/></x></E>",
      true);
  struct Case {
    std::string name;
    int kind;
    bool flag;
    bool present;
    std::string value;
  } cases[] = {
      {"a", xvkAttribute, true, true, "x\r\ny"},
      {"a", xvkText, false, true, "x\ny"},  // the attribute wins over the child
      {"t", xvkAttribute, true, false, ""},
      {"t", xvkText, true, true, "l1\r\nl2"},
      {"c", xvkCData, true, true, "c1\r\nc2\r\nc3"},  // the parser already made every line end "\n"
      {"c", xvkCData, false, true, "c1\nc2\nc3"},
      {"x", xvkXml, false, true, "<x k=\"1\"><y/></x>"},
      {"a", xvkXml, false, true, "<a>child</a>"},
      {"none", xvkText, true, false, ""},
      {"none", xvkXml, true, false, ""},
  };
  for (const Case& c : cases) {
    // The value starts non-empty, so a lookup that finds nothing must clear it.
    TVariant value("stale");
    // For the attribute and text kinds the attribute of that name is tried before a child element,
    // so "a" with the text kind returns the attribute. The XML kind reads the child element. The
    // flag turns line feeds into "\r\n".
    GetXMLValue(e, c.name, c.kind, value, c.flag);
    ASSERT_EQ(!value.IsEmpty(), c.present) << c.name << " kind " << c.kind;
    if (c.present) {
      EXPECT_EQ(value.Text(), c.value) << c.name << " kind " << c.kind;
    }
  }
}

TEST(GetXMLValue, CDataLineFeedsBecomeCrLfOnce) {
  TXmlNode e = NewXmlDocumentWithRoot("E");
  e.AppendElement("c").AppendCData("\na\r\nb\n\n");
  TVariant value;
  // The CDATA is built in memory, so its "\r\n" pair reaches GetXMLValue unchanged and is not
  // doubled, while each lone "\n" becomes "\r\n".
  GetXMLValue(e, "c", xvkCData, value, true);
  EXPECT_EQ(value.Text(), "\r\na\r\nb\r\n\r\n");
}

TEST(TXmlNode, EditsAttributesAndChildren) {
  TXmlNode root = NewXmlDocumentWithRoot("R");
  root.SetAttribute("a", "1");
  root.SetAttribute("a", "<2>\"");
  TXmlNode child = root.AppendElement("C");
  root.AppendCopy(LoadFromXML("<D q=\"z\"/>", true));
  // The second SetAttribute replaced the first. Inside the attribute "<" and the quote are escaped
  // but ">" is not. D is a copy taken from another document.
  EXPECT_EQ(root.Xml(), "<R a=\"&lt;2>&quot;\"><C/><D q=\"z\"/></R>");
  EXPECT_TRUE(root.RemoveChild(child));
  // A node is not its own child, so removing it fails.
  EXPECT_FALSE(root.RemoveChild(root));
  root.RemoveAttribute("a");
  EXPECT_FALSE(root.TryGetAttribute("a").has_value());
  EXPECT_EQ(root.Xml(), "<R><D q=\"z\"/></R>");
  // A null node cannot take children.
  EXPECT_THROW(TXmlNode().AppendElement("x"), EAssertionFailed);
}

}  // namespace
