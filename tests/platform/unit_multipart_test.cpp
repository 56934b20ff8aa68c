// The multipart reader on raw bodies: binary contents that hold CR LF and
// bytes that look like a delimiter, a quoted boundary among further
// parameters, a body without its closing delimiter, several files, the
// limits of a part's header block and of the number of parts.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/http_request.h"
#include "platform/multipart.h"

namespace {

using vek::multipart::Part;
using vek::multipart::Reader;

struct Seen {
  std::string name;
  std::optional<std::string> fileName;
  std::string body;
  bool operator==(const Seen& o) const {
    return name == o.name && fileName == o.fileName && body == o.body;
  }
};

std::ostream& operator<<(std::ostream& os, const Seen& s) {
  return os << "{" << s.name << ", " << (s.fileName ? *s.fileName : "(none)") << ", " << s.body.size()
            << " bytes}";
}

std::vector<Seen> ReadAll(const std::string& body, const std::string& boundary, bool* closed = nullptr) {
  Reader reader(body, boundary);
  std::vector<Seen> out;
  while (auto part = reader.Next()) out.push_back({part->name, part->fileName, std::string(part->body)});
  if (closed) *closed = reader.Closed();
  return out;
}

std::string FieldPart(const std::string& b, const std::string& name, const std::string& value) {
  return "--" + b + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
}

std::string FilePart(const std::string& b, const std::string& name, const std::string& file,
                     const std::string& bytes) {
  return "--" + b + "\r\nContent-Disposition: form-data; name=\"" + name + "\"; filename=\"" + file +
         "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + bytes + "\r\n";
}

// Bytes a JPEG or PDF may hold: CR LF, NUL, and the boundary without the
// CR LF before it, with a character after it, or with only one dash.
std::string Binary(const std::string& b) {
  std::string s("\xFF\xD8\x00\r\n\r\n", 7);
  s += "x--" + b + "--\r\n";           // no CR LF right before it
  s += "\r\n--" + b + "X\r\n";         // the boundary goes on
  s += "\r\n-" + b + "\r\n";           // one dash
  s += "\r\n--" + b.substr(0, b.size() - 1) + "\r\n";  // shorter
  s += std::string("\x00\xFF\r", 3);
  return s;
}

TEST(Multipart, PartsOfBodies) {
  const std::string b = "----WebKitFormBoundary7MA4YWxk";
  struct Case {
    const char* what;
    std::string body;
    std::vector<Seen> parts;
    bool closed;
  } cases[] = {
      {"binary data with CR LF and boundary-like bytes",
       FilePart(b, "datei", "bild.jpg", Binary(b)) + "--" + b + "--\r\n",
       {{"datei", "bild.jpg", Binary(b)}},
       true},
      {"two files and a field, preamble and epilogue",
       "Vorspann\r\n" + FieldPart(b, "keyvalue", "7") + FilePart(b, "a", "eins.pdf", "%PDF-1.4\r\n") +
           FilePart(b, "b", "C:\\Daten\\zwei.txt", "zwei") + "--" + b + "--\r\nNachspann",
       {{"keyvalue", std::nullopt, "7"}, {"a", "eins.pdf", "%PDF-1.4\r\n"}, {"b", "C:\\Daten\\zwei.txt", "zwei"}},
       true},
      {"the closing delimiter missing: the last part runs to the end",
       FieldPart(b, "x", "1") + "--" + b + "\r\nContent-Disposition: form-data; name=\"y\"\r\n\r\nabgebrochen",
       {{"x", std::nullopt, "1"}, {"y", std::nullopt, "abgebrochen"}},
       false},
      {"an empty part and one without headers",
       "--" + b + "\r\nContent-Disposition: form-data; name=\"leer\"\r\n\r\n\r\n--" + b +
           "\r\n\r\nohne Kopf\r\n--" + b + "--",
       {{"leer", std::nullopt, ""}, {"", std::nullopt, "ohne Kopf"}},
       true},
      {"blanks after a delimiter, a name with ; inside quotes",
       "--" + b + "  \r\nContent-Disposition: form-data; name=\"a;b\"; filename=\"x=y;z.csv\"\r\n\r\n1;2\r\n--" + b +
           "--",
       {{"a;b", "x=y;z.csv", "1;2"}},
       true},
      {"no delimiter at all", "nur Text ohne Grenze", {}, false},
  };
  for (const auto& c : cases) {
    bool closed = false;
    EXPECT_EQ(ReadAll(c.body, b, &closed), c.parts) << c.what;
    EXPECT_EQ(closed, c.closed) << c.what;
  }
}

TEST(Multipart, QuotedBoundaryWithFurtherParametersFromTheServerLayer) {
  const std::string b = "grenze:1=2 (x)";
  vek::http::HttpRequest request(
      "POST", "/service.html?action=wikiupload",
      {{"Content-Type", "multipart/form-data; charset=UTF-8; boundary=\"" + b + "\"; x-extra=1"}},
      FilePart(b, "f", "a.txt", "Inhalt") + "--" + b + "--\r\n", "127.0.0.1", 1, false);
  ASSERT_EQ(request.multipartBoundary(), b);
  EXPECT_EQ(ReadAll(request.body(), request.multipartBoundary()), (std::vector<Seen>{{"f", "a.txt", "Inhalt"}}));
}

TEST(Multipart, HeaderBlockLimit) {
  const std::string b = "xyz";
  auto body = [&](std::size_t headerBytes) {
    // One header field long enough that the block has exactly headerBytes.
    const std::string start = "Content-Disposition: form-data; name=\"f\"\r\nX-Lang: ";
    return "--" + b + "\r\n" + start + std::string(headerBytes - start.size(), 'a') + "\r\n\r\nwert\r\n--" + b +
           "--";
  };
  EXPECT_EQ(ReadAll(body(vek::multipart::kMaxHeaderBlock), b), (std::vector<Seen>{{"f", std::nullopt, "wert"}}));
  EXPECT_THROW(ReadAll(body(vek::multipart::kMaxHeaderBlock + 1), b), vek::multipart::Error);
  // No empty line at all within a long rest of the body.
  EXPECT_THROW(ReadAll("--" + b + "\r\nX: " + std::string(20000, 'a'), b), vek::multipart::Error);
}

TEST(Multipart, PartLimit) {
  const std::string b = "b";
  auto body = [&](std::size_t parts) {
    std::string s;
    for (std::size_t i = 0; i < parts; ++i) s += FieldPart(b, "f" + std::to_string(i), "v");
    return s + "--" + b + "--";
  };
  EXPECT_EQ(ReadAll(body(vek::multipart::kMaxParts), b).size(), vek::multipart::kMaxParts);
  const std::string tooMany = body(vek::multipart::kMaxParts + 1);
  Reader reader(tooMany, b);
  std::size_t read = 0;
  try {
    while (reader.Next()) ++read;
    ADD_FAILURE() << "no error after " << read << " parts";
  } catch (const vek::multipart::Error& e) {
    EXPECT_EQ(read, vek::multipart::kMaxParts);  // those before were handed out
    EXPECT_STREQ(e.what(), "Mehr als 1000 Teile in der Anfrage");
  }
}

TEST(Multipart, BoundariesRefused) {
  for (const std::string& b : {std::string(), std::string(71, 'a'), std::string("a\rb"), std::string("ab ")})
    EXPECT_THROW(Reader("--" + b + "\r\n", b), vek::multipart::Error) << b;
  EXPECT_NO_THROW(Reader("", std::string(70, 'a')));
}

}  // namespace
