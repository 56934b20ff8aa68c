// The einsatzdaten document as the import reads it: parsed once, checked as a
// whole before anything is written, then read from the tree.
#pragma once

#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "core/db_value.h"

namespace vek {

// Deepest element nesting a document may have (the root is level 1).
inline constexpr int kEinsatzdatenMaxDepth = 32;

struct EinsatzdatenDocument {
  pugi::xml_document doc;
  pugi::xml_node root;
  pugi::xml_node einsatzkopf;  // the root's first child of that name
};

// Parses UTF-8 text into doc and checks it; raises XmlImportRefused
// (xmleinsatzdaten.h) for text that is not XML, a DOCTYPE, elements nested
// deeper than kEinsatzdatenMaxDepth, or no einsatzkopf element. The walks
// are iterative: no recursion follows the document's depth.
void ReadEinsatzdatenDocument(std::string_view utf8, EinsatzdatenDocument& out);

// The element's name in lower case (A-Z only).
std::string LowerName(const pugi::xml_node& element);
// The element's text: its character data and CDATA sections joined,
// entities and character references decoded.
std::string ElementText(const pugi::xml_node& element);
// An element value for the database: "dd.mm.yyyy hh:nn:ss" (a valid date
// and time, years 19xx and 20xx) as "yyyy-mm-dd hh:nn:ss", any other text
// as it stands; the empty text is NULL.
DbValue XmlValueToSQL(const std::string& text);

}  // namespace vek
