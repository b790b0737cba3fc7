#pragma once
// Task answers are built as documents, never by joining strings: a value a
// client sent or a user stored (a login, a name, a table cell) may hold
// quotes, "<", "&" or "]]>", and must come back as the same value, not as
// markup. Attribute values are escaped by pugixml, and a CDATA text holding
// "]]>" is written as consecutive CDATA sections that read back as one text.
#include <pugixml.hpp>

#include <string>

// A new child element AName of AParent whose only content is the CDATA text AText.
pugi::xml_node AppendCData(pugi::xml_node AParent, const char* AName, const std::string& AText);
// The markup of ANode (a document gives its element), without declaration or indentation.
std::string XmlText(const pugi::xml_node& ANode);
