/*
 * The readers here look up their node through FindXMLNode without creating anything, so reading
 * leaves the document unchanged, and they fall back to the caller's default. The typed readers
 * fetch the text first and then convert it; the overloads with a single name wrap it as a path of
 * one.
 */
#include "konfig/xmlpath.h"

#include <limits>

#include "core/wholenumber.h"
#include "platform/text.h"

namespace vek::konfig {

pugi::xml_node FindXMLNode(pugi::xml_node start, const std::vector<std::string>& path,
                           int lastIndex, bool create) {
  if (lastIndex < 0 || !start) return start;
  pugi::xml_node node = start;
  // Each step takes the first child of that name; later ones with the same name are not looked at.
  // Path a, b, c with lastIndex 1 ends at b, and an index past the end stops at the last name.
  for (int i = 0; i <= lastIndex && i < static_cast<int>(path.size()); ++i) {
    pugi::xml_node child = node.child(path[i].c_str());
    if (!child) {
      if (!create) return {};
      child = node.append_child(path[i].c_str());
    }
    node = child;
  }
  return node;
}

std::string XMLPathText(pugi::xml_node node, const std::vector<std::string>& path,
                        const std::string& def) {
  pugi::xml_node n = FindXMLNode(node, path, static_cast<int>(path.size()) - 1, false);
  if (!n) return def;
  std::string text = n.text().get();
  return text.empty() ? def : text;
}

std::string XMLPathText(pugi::xml_node node, const std::string& name, const std::string& def) {
  return XMLPathText(node, std::vector<std::string>{name}, def);
}

int XMLPathInt(pugi::xml_node node, const std::vector<std::string>& path, int def) {
  auto v = ParseWholeNumber(text::Trim(XMLPathText(node, path, "")));
  // Checked before the cast, so 3000000000 gives def and not a wrapped number.
  if (!v || *v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max()) return def;
  return static_cast<int>(*v);
}

int XMLPathInt(pugi::xml_node node, const std::string& name, int def) {
  return XMLPathInt(node, std::vector<std::string>{name}, def);
}

bool XMLPathBool(pugi::xml_node node, const std::vector<std::string>& path, bool def) {
  const std::string t = text::AsciiLower(text::Trim(XMLPathText(node, path, "")));
  if (t == "true") return true;
  if (t == "false") return false;
  // Reached only when the text is neither word: "2" is true here, while "yes" falls through to
  // def.
  if (auto v = ParseWholeNumber(t)) return *v != 0;
  return def;
}

bool XMLPathBool(pugi::xml_node node, const std::string& name, bool def) {
  return XMLPathBool(node, std::vector<std::string>{name}, def);
}

}  // namespace vek::konfig
