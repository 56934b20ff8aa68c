// A small tolerant reader for symbol descriptions: the root element's name
// and its attributes in document order (repeats kept), entity references
// resolved. Child elements and text are ignored, and a start tag that is
// neither self-closed nor followed by an end tag is read like a
// self-closing one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vek::tz {

struct XmlAttribute {
  std::string name;
  std::string value;
};

struct XmlElement {
  std::string name;
  std::vector<XmlAttribute> attributes;

  // Value of the first attribute of that name (exact case), nullptr when absent.
  const std::string* Find(std::string_view attr) const;
  bool Has(std::string_view attr) const { return Find(attr) != nullptr; }
};

// Reads the root element. An XML declaration, comments and a document type
// before it are skipped. Raises TzError when there is no element or its
// start tag cannot be read (an attribute without "=" or quotes, a value
// without its closing quote).
XmlElement ReadRootElement(std::string_view text);

// Resolves &amp; &lt; &gt; &quot; &apos; and numeric references (as UTF-8);
// an unknown or malformed reference stays as written.
std::string ResolveEntities(std::string_view raw);

// True when the text is one well-formed, self-closed start tag and nothing
// else: "<" Name (blank Name="value")* blank? "/>", with unique attribute
// names, values in double quotes without "<" and with only known entity
// references. On success fills element (values resolved).
bool ParseSingleEmptyElement(std::string_view text, XmlElement& element);

}  // namespace vek::tz
