/*
 * Builds answer fragments with pugixml: a child element holding a single CDATA node, and the
 * markup text of a node through XmlMarkup.
 */
#include "XmlAnswer.h"

#include "XMLUtils.h"

pugi::xml_node AppendCData(pugi::xml_node AParent, const char* AName, const std::string& AText) {
  pugi::xml_node child = AParent.append_child(AName);
  child.append_child(pugi::node_cdata).set_value(AText.c_str());
  return child;
}

std::string XmlText(const pugi::xml_node& ANode) { return XmlMarkup(ANode); }
