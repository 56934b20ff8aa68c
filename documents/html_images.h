// Image sources of report HTML. Qt's HTML reader turns every source into a
// URL (a Windows path loses its backslashes), so before the layout each
// <img src> is replaced by a token, and the document's resource loader
// hands the source's original text to the image source.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vek {

struct TokenizedHtml {
  std::string html;                  // the HTML with every img source replaced
  std::vector<std::string> sources;  // the original sources, by token number
};

// The token of source number i ("vekimg:<i>").
std::string ImageToken(std::size_t i);
// The number of a token, or -1 for any other name.
long long ImageTokenNumber(std::string_view name);

// Replaces the src value of every <img> tag (any case, quoted with " or '
// or unquoted) by a token; the original text has its character references
// (&amp; &#92; ...) resolved, as a browser reads the attribute.
TokenizedHtml TokenizeImageSources(std::string_view html);

// The attribute value with &amp; &lt; &gt; &quot; &apos; and numeric
// references resolved (UTF-8); other text stays.
std::string DecodeAttributeValue(std::string_view value);

}  // namespace vek
