// The request object: decoding of path, query and form into the parameter
// text, cookies with blanks in their names, headers, content types.
#include <gtest/gtest.h>

#include "platform/http_request.h"
#include "platform/urlencoded.h"

namespace {

using vek::http::HeaderList;
using vek::http::HttpRequest;

HttpRequest Make(std::string method, std::string target, HeaderList headers = {},
                 std::string body = {}) {
  return HttpRequest(std::move(method), std::move(target), std::move(headers), std::move(body),
                     "10.1.2.3", 50000, false);
}

// A plus becomes a blank only when the caller asks for it, as for form data; in a path it is an
// ordinary character. The expected text is a std::string because "%00" decodes to a NUL, which
// would end a C string.
TEST(UrlEncoded, PercentDecodeCases) {
  struct Case {
    const char* in;
    bool plus;
    std::string out;
  } cases[] = {
      {"a%20b", false, "a b"},
      {"a+b", false, "a+b"},
      {"a+b", true, "a b"},
      {"%41%6a%4A", true, "AjJ"},
      {"100%", true, "100%"},        // a lone percent stays
      {"%zz%4", true, "%zz%4"},      // not two hex digits: stays
      {"%00x%09", false, std::string("\0x\t", 3)},
      {"%C3%BC", false, "\xC3\xBC"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(vek::urlencoded::PercentDecode(c.in, c.plus), c.out) << c.in;
}

// Encoding keeps the unreserved bytes and the ones the caller names; every
// other byte, a NUL and those of UTF-8 included, becomes "%HH" in capitals.
TEST(UrlEncoded, PercentEncodeKeepsUnreservedAndTheNamedBytes) {
  // The input is a std::string so that it can hold a NUL, while the bytes to keep come as a C
  // string, whose end is itself a NUL.
  struct Case {
    std::string in;
    const char* keep;
    const char* out;
  } cases[] = {
      {"aZ09-_.~", "", "aZ09-_.~"},
      {"a b&c=d", "", "a%20b%26c%3Dd"},
      {"a b&c=d", "=", "a%20b%26c=d"},
      {"x=1&y=<2>", "&=", "x=1&y=%3C2%3E"},
      {"\xC3\xBC\x7F", "\x7F", "%C3%BC\x7F"},
      {std::string("a\0b", 3), "", "a%00b"},
      {std::string("a\0b", 3), "=", "a%00b"},  // a NUL is never kept
  };
  for (const auto& c : cases)
    EXPECT_EQ(vek::urlencoded::PercentEncode(c.in, c.keep), c.out) << c.in;
}

// Each pair becomes one line "name=value" with CR LF. The empty piece in "&&" gives no line,
// "flag" stays without "=", and the second "a" is kept behind the first, so a reader that takes
// the first match prefers the query to the form.
TEST(UrlEncoded, ParamTextKeepsOrderQueryFirstAndDecodesBytes) {
  // UTF-8 stays UTF-8; bytes that are no valid UTF-8 are read as Windows-1252
  // (0x80 is the euro sign there, 0xFC the u umlaut).
  const std::string text = vek::urlencoded::ParamText(
      "b=2&a=%C3%BCber+alles&&flag", "z=%80%FC&a=second");
  EXPECT_EQ(text,
            "b=2\r\n"
            "a=\xC3\xBC" "ber alles\r\n"
            "flag\r\n"
            "z=\xE2\x82\xAC\xC3\xBC\r\n"
            "a=second\r\n");
  EXPECT_EQ(vek::urlencoded::ParamText("", ""), "");
}

TEST(HttpRequest, PathIsDecodedAndTargetKept) {
  const HttpRequest r = Make("GET", "/html/Gr%C3%BC%C3%9Fe%20x+y.css?showsite=start");
  EXPECT_EQ(r.target(), "/html/Gr%C3%BC%C3%9Fe%20x+y.css?showsite=start");
  EXPECT_EQ(r.rawPath(), "/html/Gr%C3%BC%C3%9Fe%20x+y.css");
  // The path leaves the "+" alone and decodes "%20" to a blank, whereas the undecoded target and
  // rawPath keep the bytes as they were sent.
  EXPECT_EQ(r.path(), "/html/Gr\xC3\xBC\xC3\x9F" "e x+y.css");
  EXPECT_EQ(r.query(), "showsite=start");
  EXPECT_EQ(r.params(), "showsite=start\r\n");

  // Control characters survive decoding, so the dispatcher can refuse them.
  EXPECT_EQ(Make("GET", "/a%00b%09").path(), std::string("/a\0b\t", 5));
}

// The body counts as form data by its media type, compared without case and without the charset
// parameter. Pairs are split before they are decoded: "text=a%26b%3Dc" is one pair with the value
// "a&b=c", where decoding first would make two.
TEST(HttpRequest, FormPairsFollowQueryOnlyForUrlEncodedBodies) {
  const HeaderList form = {{"content-type", "Application/X-WWW-Form-Urlencoded; charset=UTF-8"}};
  const HttpRequest post = Make("POST", "/service.html?action=save", form,
                                "benutzer=M%C3%BCller&text=a%26b%3Dc&action=ignored");
  EXPECT_EQ(post.params(),
            "action=save\r\nbenutzer=M\xC3\xBCller\r\ntext=a&b=c\r\naction=ignored\r\n");
  EXPECT_EQ(post.body(), "benutzer=M%C3%BCller&text=a%26b%3Dc&action=ignored");
  EXPECT_EQ(post.mediaType(), "application/x-www-form-urlencoded");

  // This body looks like a form pair but is declared as JSON, so "b=2" must not turn up among the
  // parameters.
  const HttpRequest json = Make("POST", "/api/x?a=1", {{"Content-Type", "application/json"}},
                                "b=2");
  EXPECT_EQ(json.params(), "a=1\r\n");
  EXPECT_EQ(json.body(), "b=2");

  HttpRequest appended = Make("GET", "/service.html?showsite=start");
  appended.AppendParam("records", "25");
  EXPECT_EQ(appended.params(), "showsite=start\r\nrecords=25\r\n");
}

// Names are cut at ";" and "=", not at blanks, so "VEKweb Session" is one name; the blanks around
// a pair are trimmed and the quotes around a value removed.
TEST(HttpRequest, CookiesWithBlankInNameFromAllCookieHeaders) {
  const HttpRequest r = Make("GET", "/",
                             {{"Cookie", "theme=dark; VEKweb Session=AbC123 ;empty=; flag"},
                              {"Host", "x"},
                              {"cookie", "VEKweb Session=second; quoted=\"q v\""}});
  EXPECT_EQ(r.cookie("VEKweb Session"), "AbC123");  // the first one counts
  EXPECT_TRUE(r.hasCookie("empty"));
  EXPECT_EQ(r.cookie("empty"), "");
  EXPECT_TRUE(r.hasCookie("flag"));
  EXPECT_EQ(r.cookie("quoted"), "q v");
  EXPECT_FALSE(r.hasCookie("VEKweb"));
  EXPECT_FALSE(r.hasCookie("vekweb session"));  // cookie names compare exactly
  // Duplicates stay in the list although the lookup by name gives the first: four pairs come from
  // the first header, so index 4 is the second session cookie.
  ASSERT_EQ(r.cookies().size(), 6u);
  EXPECT_EQ(r.cookies()[4].second, "second");
}

// For a repeated header the first value counts. Authorization is split into scheme and
// credentials; the doubled blank between them and the one at the end belong to neither. Without
// the header both halves are empty.
TEST(HttpRequest, HeadersIgnoreCaseAndAuthorizationSplits) {
  const HttpRequest r = Make("GET", "/ws",
                             {{"X-Forwarded-For", "1.2.3.4"},
                              {"authorization", "Bearer  eyJ.abc.def "},
                              {"x-forwarded-for", "5.6.7.8"}});
  EXPECT_EQ(r.header("x-forwarded-for"), "1.2.3.4");
  EXPECT_EQ(r.header("X-FORWARDED-FOR"), "1.2.3.4");
  EXPECT_TRUE(r.hasHeader("AUTHORIZATION"));
  EXPECT_FALSE(r.hasHeader("Cookie"));
  EXPECT_EQ(r.header("Cookie"), "");
  EXPECT_EQ(r.authorization(), std::make_pair(std::string("Bearer"), std::string("eyJ.abc.def")));
  EXPECT_EQ(Make("GET", "/").authorization(), std::make_pair(std::string(), std::string()));
  EXPECT_EQ(r.peerIp(), "10.1.2.3");
  EXPECT_EQ(r.peerPort(), 50000);
}

TEST(HttpRequest, MultipartBoundary) {
  EXPECT_EQ(Make("POST", "/", {{"Content-Type", "multipart/form-data; boundary=----x12"}})
                .multipartBoundary(),
            "----x12");
  // The parameter is found by name in any case and behind other parameters, and its quotes are
  // removed; the blank inside them belongs to the boundary.
  EXPECT_EQ(Make("POST", "/", {{"Content-Type", "multipart/form-data; charset=x; BOUNDARY=\"a b\""}})
                .multipartBoundary(),
            "a b");
  // A boundary on a type that is not multipart is ignored.
  EXPECT_EQ(Make("POST", "/", {{"Content-Type", "text/plain; boundary=x"}}).multipartBoundary(), "");
}

}  // namespace
