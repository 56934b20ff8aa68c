// Form fields of uploads as request parameters ("<br>" and "#ae" rules, a
// URL parameter shadowing a field, UTF-8 or Windows-1252 bytes), and the
// stored names of uploaded files.
#include <gtest/gtest.h>

#include <string>

#include "core/params.h"
#include "operations/uploadfields.h"
#include "platform/http_request.h"
#include "platform/multipart.h"

namespace {

using vek::multipart::Part;

// Checks how multipart form parts turn into lines of a request's parameter text, and how an
// uploaded file's name becomes the name it is stored under. Body and Field assemble raw multipart
// text, which the first test sends through Reader, AddFormField and GetParam in turn; the second
// hands AddFormField a Part made by hand. The last test calls the file name functions directly and
// needs no request.
std::string Body(const std::string& b, const std::string& fields) { return fields + "--" + b + "--\r\n"; }

// Ends with the line break that belongs before the next delimiter, so parts can be joined
// directly.
std::string Field(const std::string& b, const std::string& name, const std::string& value) {
  return "--" + b + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
}

TEST(UploadFields, FieldsBecomeParametersAfterTheUrlLines) {
  const std::string b = "B0undary";
  // The split literals keep the letter e out of the hex escape before it; \xDFe would be read as
  // one number.
  const std::string body = Body(
      b, Field(b, "betreff", "Zeile 1<br>Zeile 2") + Field(b, "ort", "M#uenchen #AErger #ss #OEl #oel #UE #ae") +
             Field(b, "keyvalue", "99") + Field(b, "mehrzeilig", "erste\r\nzweite") +
             Field(b, "ansi", "Gr\xFC\xDF" "e") + Field(b, "utf8", "Gr\xC3\xBC\xC3\x9F" "e") +
             "--" + b + "\r\nContent-Disposition: form-data; name=\"datei\"; filename=\"C:\\a\\b.pdf\"\r\n\r\n%PDF\r\n" +
             "--" + b + "\r\nContent-Disposition: attachment; name=\"kein\"\r\n\r\nx\r\n");
  vek::http::HttpRequest request("POST", "/service.html?action=savenachranhang&keyvalue=5",
                                 {{"Content-Type", "multipart/form-data; boundary=" + b}}, body, "127.0.0.1", 1,
                                 false);
  vek::multipart::Reader reader(request.body(), request.multipartBoundary());
  while (auto part = reader.Next()) vek::AddFormField(request, *part);

  // In betreff the line mark becomes a lone CR, which does not end a parameter line; the CRLF in
  // mehrzeilig does, so only erste comes back. A file part yields its full client path, not its
  // bytes.
  struct Case {
    const char* name;
    std::string value;
  } cases[] = {
      {"betreff", "Zeile 1\rZeile 2"},
      {"ort", "München Ärger ß Öl öl Ü ä"},
      {"keyvalue", "5"},                      // the URL's value wins
      {"mehrzeilig", "erste"},
      {"ansi", "Grüße"},
      {"utf8", "Grüße"},
      {"datei", "C:\\a\\b.pdf"},
      {"kein", ""},  // no form-data disposition: no field
  };
  for (const auto& c : cases) EXPECT_EQ(vek::GetParam(c.name, request), c.value) << c.name;
  // The URL's lines stay first; each part added one line.
  EXPECT_EQ(request.params().rfind("action=savenachranhang\r\nkeyvalue=5\r\nbetreff=", 0), 0u);
  // The shadowed field is still in the text; GetParam returns the earlier line.
  EXPECT_NE(request.params().find("keyvalue=99\r\n"), std::string::npos);
}

TEST(UploadFields, NamesAndFileNamesCannotAddLines) {
  Part part;
  part.formData = true;
  part.name = "a\nb";
  // The length 18 (1 + 2 + 10 + 1 + 4) carries the string past the embedded NUL, where it would
  // otherwise end and lose .pdf.
  part.fileName = std::string("x\r\ninjected=1\0.pdf", 18);
  vek::http::HttpRequest request("POST", "/", {}, "", "127.0.0.1", 1, false);
  vek::AddFormField(request, part);
  EXPECT_EQ(request.params(), "ab=xinjected=1.pdf\r\n");
}

TEST(UploadFields, StoredNames) {
  struct Case {
    std::string uploaded;
    std::string stored;
  } cases[] = {
      {"bericht.pdf", "bericht.pdf"},
      {"C:\\Users\\x\\Lage?plan.PNG", "Lageplan.PNG"},
      {"../../etc/passwd.txt", "passwd.txt"},
      {"D:plan.xls", "plan.xls"},
      {"Gr\xFC\xDF" "e.txt", "Grüße.txt"},           // Windows-1252 bytes
      {"Gr\xC3\xBC\xC3\x9F" "e.txt", "Grüße.txt"},   // UTF-8 bytes
      {"a\\..", ".."},
      {"ordner/", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(vek::CleanUploadFileName(c.uploaded), c.stored) << c.uploaded;

  // CleanUploadFileName can return an empty name or two dots, as the cases above show;
  // CheckStoredName is what turns these down.
  for (const std::string& bad : {std::string(), std::string("."), std::string(".."), std::string("a\tb.txt"),
                                 std::string("a\x7F.txt"), std::string("a\0b.txt", 7)})
    EXPECT_THROW(vek::CheckStoredName(bad), std::runtime_error) << bad;
  for (const std::string& good : {std::string("...txt"), std::string("Grüße.txt"), std::string(".x.pdf")})
    EXPECT_NO_THROW(vek::CheckStoredName(good)) << good;
  EXPECT_EQ(vek::UploadExtension("Bild.JPG"), ".jpg");
  EXPECT_EQ(vek::UploadExtension("vek.json.xml"), ".xml");
  EXPECT_EQ(vek::UploadExtension("ohne"), "");
}

}  // namespace
