// Path access to XML elements: a path is a list of element names below a
// start node.
#pragma once

#include <pugixml.hpp>
#include <string>
#include <vector>

namespace vek::konfig {

// Walks the names of path up to index lastIndex from start; a missing child
// is added when create is set, else the result is an empty node. An index
// below 0 gives start itself.
pugi::xml_node FindXMLNode(pugi::xml_node start, const std::vector<std::string>& path,
                           int lastIndex, bool create);
// Text of the node at the path; def when there is none or its text is empty.
std::string XMLPathText(pugi::xml_node node, const std::vector<std::string>& path,
                        const std::string& def);
std::string XMLPathText(pugi::xml_node node, const std::string& name, const std::string& def);
// The text as a whole number; def when there is no node or it is not one.
int XMLPathInt(pugi::xml_node node, const std::vector<std::string>& path, int def);
int XMLPathInt(pugi::xml_node node, const std::string& name, int def);
// "1"/"0", "true"/"false" (any case) and other whole numbers (not 0 = true);
// def for anything else.
bool XMLPathBool(pugi::xml_node node, const std::vector<std::string>& path, bool def);
bool XMLPathBool(pugi::xml_node node, const std::string& name, bool def);

}  // namespace vek::konfig
