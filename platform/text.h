// Text helpers: UTF-8 inside, conversions to and from the single-byte code
// pages, case folding of A-Z only, counting and cutting by characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace vek::text {

bool IsValidUtf8(std::string_view bytes);

// Appends the UTF-8 bytes of one code point; surrogates and values beyond
// U+10FFFF are written as U+FFFD.
void AppendUtf8(std::string& out, char32_t cp);

// The code point at pos, pos moved past it; a malformed sequence gives
// U+FFFD and moves past the bytes that could have begun a valid one (at
// least one).
char32_t NextCodePoint(std::string_view utf8, std::size_t& pos);

// Windows-1252 ("ANSI") and ISO-8859-1 <-> UTF-8. Characters that the
// single-byte code page cannot hold, and bytes that are not UTF-8, become "?".
// The five bytes Windows-1252 leaves unassigned map to U+0081, U+008D, U+008F,
// U+0090 and U+009D and back, so their bytes survive a round trip.
std::string Cp1252ToUtf8(std::string_view bytes);
std::string Utf8ToCp1252(std::string_view utf8);
std::string Latin1ToUtf8(std::string_view bytes);
std::string Utf8ToLatin1(std::string_view utf8);
// The same in the text's own buffer (an answer of megabytes is not held
// twice).
void Utf8ToLatin1InPlace(std::string& text);
// UTF-8 to ISO-8859-1 for HTML, in the text's own buffer: a character the
// charset lacks becomes its numeric character reference ("\xE2\x80\x93" gives
// "&#8211;"), so the page shows it as it is; bytes that are not UTF-8 become
// "?". The buffer grows only when such a character is met.
void Utf8ToLatin1HtmlInPlace(std::string& text);

// Bytes from outside (request values, INI files without a mark): UTF-8 when
// they are valid UTF-8, otherwise Windows-1252.
std::string DecodeBytes(std::string_view bytes);

// Template and definition files: UTF-8 or UTF-16 (LE/BE) with a byte-order
// mark; without a mark as DecodeBytes (Windows-1252 unless the bytes are valid
// UTF-8, so that files saved as UTF-8 without a mark keep their umlauts). The
// result is UTF-8 without a mark; bytes that are not UTF-8 in a file marked
// UTF-8 become "?".
std::string DecodeTextFile(std::string_view bytes);

// UTF-16 without a mark <-> UTF-8 (unpaired surrogates become U+FFFD; an odd
// last byte is dropped; bytes that are not UTF-8 become "?").
std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian);
std::string Utf8ToUtf16(std::string_view utf8, bool bigEndian);

// Upper/lower case of A-Z only (the program's own case changes).
constexpr char AsciiLowerChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
constexpr char AsciiUpperChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
std::string AsciiLower(std::string_view s);
std::string AsciiUpper(std::string_view s);
bool SameTextAscii(std::string_view a, std::string_view b);
// Position of needle in hay ignoring A-Z case, npos when absent.
std::size_t FindNoCase(std::string_view hay, std::string_view needle, std::size_t from = 0);
// The same with case (std::string::find, without its stop at every place of
// the needle's first character: for tags in pages of megabytes).
std::size_t FindExact(std::string_view hay, std::string_view needle, std::size_t from = 0);

// Which of a few tags a text holds, found in one scan instead of one search
// per tag (the passes of a page ask for a dozen tags a page of rows mostly
// does not hold). Bit i of Scan's answer stands for the i-th tag.
class TagScan {
 public:
  struct Tag {
    std::string_view text;  // not empty; kept as given (a literal)
    bool ignoreCase = true;  // A-Z only
  };
  explicit TagScan(std::vector<Tag> tags);  // at most 64
  TagScan(std::initializer_list<Tag> tags) : TagScan(std::vector<Tag>(tags)) {}
  std::uint64_t Scan(std::string_view text) const;
  // The tags that may newly stand in a text where inserted was put in place
  // of something else (anywhere, any number of times): each new occurrence
  // would take in inserted's bytes, so a tag can only be one whose first
  // byte inserted holds or that inserted begins inside of (all tags for an
  // empty insertion, which can join the text around it). 0: the text's
  // tags are those it held before, less what was taken out.
  std::uint64_t MayForm(std::string_view inserted) const;

 private:
  std::vector<Tag> tags_;
  std::uint64_t firsts_[256] = {};   // tags by the byte they begin with
  std::uint64_t seconds_[256] = {};  // and by their second (all one-byte tags)
  std::uint64_t thirds_[256] = {};   // and third (all tags shorter)
  std::uint64_t inner_[256] = {};    // tags by the bytes after their first
  std::uint64_t single_ = 0;         // the one-byte tags
  std::uint64_t short_ = 0;          // the tags of one or two bytes
  std::vector<char> starts_;        // the bytes tags begin with
  std::uint64_t all_ = 0;
};

// The same ignoring case in full Unicode ("Ä" = "ä", "ẞ" = "ß", "Σ" = "σ"),
// character by character with the simple case mappings of Unicode. Both
// texts are UTF-8 (a byte that is not UTF-8 matches only itself). The match
// may be longer or shorter in bytes than needle: its length is put in
// *matchLength.
std::size_t FindNoCaseUnicode(std::string_view hay, std::string_view needle, std::size_t from,
                              std::size_t* matchLength);

// Blanks and control characters (<= U+0020) off both ends, as Delphi's Trim.
std::string Trim(std::string_view s);

// How XmlEscape treats the characters that are not entity references.
struct XmlEscapeRules {
  // Tab, line feed and carriage return as character references (&#9; &#10;
  // &#13;), so that a reader's attribute-value normalisation keeps them.
  bool breaksAsReferences = false;
  // Leave out the other control characters below U+0020, which XML 1.0 does
  // not allow.
  bool dropControls = false;
};
// XML text: "&", "<", ">" and the double quote as entity references, the
// rest by the rules.
std::string XmlEscape(std::string_view text, XmlEscapeRules rules = {});

// Characters (code points), not bytes.
std::size_t Utf8Length(std::string_view utf8);
// The first n characters.
std::string Utf8Left(std::string_view utf8, std::size_t n);
// Characters from the 1-based character position start, count characters.
std::string Utf8Copy(std::string_view utf8, std::size_t start, std::size_t count);

}  // namespace vek::text
