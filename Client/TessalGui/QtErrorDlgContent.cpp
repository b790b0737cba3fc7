#include "QtErrorDlgContent.h"

#include <optional>

#include "NError.h"
#include "NStringUtils.h"
#include "NXMLUtils.h"

namespace {

// A server answer that does not load counts as no document.
std::optional<TXmlNode> LoadResponse(const std::string& response) {
  if (response.empty()) return std::nullopt;
  try {
    return XMLPr::Load(response);
  } catch (const Exception&) {
    return std::nullopt;
  }
}

TNodeData ReadListItem(const TXmlNode& item) {
  TNodeData data;
  // A flags value that is not a number counts as missing.
  data.Flags = StrToIntDef(item.GetAttribute("flags"), 0);
  data.Msg = XMLPr::GetCDataValue(item, "MESSAGE").value_or("");
  return data;
}

TNodeData ErrorItself(const ENError& E) { return {E.Msg(), E.Ignorable() ? 1 : 0}; }

}  // namespace

TErrorDlgContent ReadErrorDlgContent(const ENError& E) {
  TErrorDlgContent content;
  std::optional<TXmlNode> root = LoadResponse(E.ResponseData());
  if (!root) {
    content.Items.push_back(ErrorItself(E));
    content.Response = E.ResponseData();
    return content;
  }
  content.Response = root->Xml();
  TXmlNode list;
  if (XMLPr::TryFindNode(*root, "ERROR-LIST", list))
    for (const TXmlNode& item : XMLPr::GetChildNodes(list)) content.Items.push_back(ReadListItem(item));
  // An empty ERROR-LIST would leave the user a window without any message.
  if (content.Items.empty()) content.Items.push_back(ErrorItself(E));
  return content;
}
