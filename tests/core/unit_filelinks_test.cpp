// File links on real folders beside the program: the rows of file, folder,
// web-address and run-card tags, the index files.dat, the tokens and their
// refusal, the delivery through openfile, and the guard against request
// values in file-tag paths.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/filelinks.h"
#include "core/pageproducer.h"
#include "core/pageservices.h"
#include "core/textcrypt.h"
#include "platform/paths.h"
#include "support/logcapture.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;

// The key stands in the tags and also enciphers the tokens. Its length makes a search for it in
// the output a reliable sign that a tag was left over.
const std::string kKey(128, 'a');

// Gives back the Base64 text that FileOfToken expects from the encoded form found in a link. A "+"
// stays a "+" and does not become a blank.
std::string UrlDecode(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // An escape needs two characters after the "%"; a cut-off one at the end is copied as it is
    // instead of being read past the text.
    if (s[i] == '%' && i + 2 < s.size()) {
      out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Escapes the three Base64 characters that have a meaning in a query. "%" is left alone, so a
// token that is already encoded passes through unchanged.
std::string UrlEncode(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '+') out += "%2B";
    else if (c == '/') out += "%2F";
    else if (c == '=') out += "%3D";
    else out += c;
  }
  return out;
}

// The (still percent-encoded) token of the first link in a text.
std::string TokenIn(const std::string& html) {
  const std::string mark = "?showfile=";
  const std::size_t at = html.find(mark);
  // No link gives "", which lets a test tell a refused tag from an expanded one.
  if (at == std::string::npos) return {};
  const std::size_t end = html.find('"', at);
  return html.substr(at + mark.size(), end - at - mark.size());
}

// Splits at CR LF and drops the line ends. After the loop start is behind the last CR LF, so it
// equals the size only if no unfinished line follows; an empty file passes with no lines.
std::vector<std::string> IndexLines(const fs::path& file) {
  const std::string all = vektest::ReadFile(file);
  std::vector<std::string> lines;
  std::size_t start = 0, end;
  while ((end = all.find("\r\n", start)) != std::string::npos) {
    lines.push_back(all.substr(start, end - start));
    start = end + 2;
  }
  EXPECT_EQ(start, all.size()) << "every line ends with CR LF";
  return lines;
}

// The program folder and the page services are global to the process. SetUp replaces both and
// TearDown puts the folder back and clears the services, so that no test sees the folder or key of
// another.
class FileLinks : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must come before SetProgramFolder, which overwrites the value to be restored.
    saved_ = vek::paths::ProgramFolder();
    vek::paths::SetProgramFolder(dir_.path());
    // The drive is mapped to a folder relative to the program folder, the share to an absolute
    // one, so both forms are covered. D: is left out on purpose for the case without a mapping.
    dir_.Write("vekweb.ini",
               "[Dateipfade]\r\nC:=laufwerk-c\r\n\\\\fileserver\\Plaene=" +
                   (dir_.path() / "freigabe").string() + "\r\n");
    dir_.Write("laufwerk-c/Daten/plan.pdf", "%PDF-1.4 plan");
    dir_.Write("laufwerk-c/Daten/Liste.xlsx", "xlsx");
    dir_.Write("laufwerk-c/Daten/.versteckt.txt", "hidden");
    dir_.Write("laufwerk-c/Daten/Unterordner/tief.pdf", "tief");
    dir_.Write("laufwerk-c/Daten/Plaene.alt/x.pdf", "x");
    dir_.Write("laufwerk-c/Daten/tool.exe", "MZ");
    dir_.Write("laufwerk-c/Daten/alt.doc", "doc");
    // The folder exists but holds just a hidden file, so its tag has nothing to list and reports
    // the folder as not found.
    dir_.Write("laufwerk-c/Leer/.keep", "");
    dir_.Write("freigabe/Nord/Karte.PNG", "\x89PNG");
    dir_.Write("ausserhalb.txt", "geheim");
    dir_.Write("vekweb-secret.txt", "secret");
    // The link lies inside the mapped folder and its target outside: the folder listing shows it,
    // the download refuses it.
    fs::create_symlink(dir_.path() / "ausserhalb.txt", dir_.path() / "laufwerk-c/Daten/link.txt");
    // Opening the stream creates an empty index, so the first path a test expands becomes the
    // first line.
    std::ofstream(dir_.path() / "files.dat", std::ios::binary).flush();
    auto services = std::make_shared<vek::PageServices>();
    // showfile gets no key as an argument; the services must carry the one used for the tags, or
    // the tokens fail their check.
    services->sSecretKey_Files = kKey;
    vek::SetPageServices(services);
  }
  void TearDown() override {
    vek::SetPageServices(nullptr);
    vek::paths::SetProgramFolder(saved_);
  }

  // The key follows "{file" directly, before the quoted path; that is what sets a genuine tag
  // apart from text that merely looks like one.
  std::string Tag(const std::string& path) const { return "{file" + kKey + "\"" + path + "\"}"; }
  std::string Expand(const std::string& text) const { return vek::ExpandFileTags(text, kKey); }

  // The token goes into the address unchanged, so it must be percent-encoded already. The name
  // x.pdf is the same for all files: what is delivered, and its content type, follows from the
  // token.
  vek::http::HttpResponse Open(const std::string& encodedToken) {
    vek::http::HttpRequest request("GET", "/openfile/x.pdf?showfile=" + encodedToken, {}, {},
                                   "127.0.0.1", 4000, false);
    vek::http::HttpResponse response;
    vek::showfile(request, response, nullptr);
    return response;
  }

  vektest::LogCapture log_;
  vektest::TempDir dir_;
  fs::path saved_;
};

TEST_F(FileLinks, FileTagGivesOneRowAndTokensOfOneIndex) {
  const std::string row = Expand("<table>" + Tag("C:\\Daten\\plan.pdf") + "</table>");
  const std::string token = TokenIn(row);
  ASSERT_FALSE(token.empty()) << row;
  EXPECT_EQ(row, "<table><tr><td><a href=\"openfile/plan.pdf?showfile=" + token +
                     "\" class=\"button inverse\" target=\"blank\">plan.pdf</a></td></tr></table>");
  // The token is percent-encoded Base64: nothing left that a query would change.
  EXPECT_EQ(token.find_first_of("+/= "), std::string::npos) << token;

  // Two expansions of one path give different tokens, yet both lead back to the same path and the
  // index keeps a single line for it. Tokens therefore can't be compared to find out whether they
  // mean the same file.
  const std::string again = TokenIn(Expand(Tag("C:\\Daten\\plan.pdf")));
  EXPECT_NE(again, token);
  EXPECT_EQ(vek::FileOfToken(UrlDecode(token), kKey), "C:\\Daten\\plan.pdf");
  EXPECT_EQ(vek::FileOfToken(UrlDecode(again), kKey), "C:\\Daten\\plan.pdf");
  EXPECT_EQ(IndexLines(dir_.path() / "files.dat"), std::vector<std::string>{"C:\\Daten\\plan.pdf"});

  // Every occurrence of one tag gets the same row; a second path a new line.
  const std::string two = Expand(Tag("C:\\Daten\\plan.pdf") + "|" + Tag("C:\\Daten\\plan.pdf") +
                                 "|" + Tag("\\\\fileserver\\Plaene\\Nord\\Karte.PNG"));
  // The key was in all three tags, so its absence shows that none was left unexpanded.
  EXPECT_EQ(two.find(kKey), std::string::npos);
  EXPECT_NE(two.find(">Karte.PNG</a>"), std::string::npos) << two;
  EXPECT_EQ(IndexLines(dir_.path() / "files.dat"),
            (std::vector<std::string>{"C:\\Daten\\plan.pdf", "\\\\fileserver\\Plaene\\Nord\\Karte.PNG"}));
}

TEST_F(FileLinks, KindsOfTags) {
  struct Case {
    std::string path, expected;
  };
  // The form of the path decides the kind: empty, a bare name, a web address or a folder. A folder
  // named without its closing backslash gets one, as the message for "C:\\Leer" shows.
  const Case cases[] = {
      {"", "<tr><td>Keine Dateien vorhanden.</td></tr>"},
      {"Plaene", "Ordner/Datei \"Plaene\" nicht gefunden."},
      {"https://www.example.org/karte?x=1",
       "<tr><td><a href=\"https://www.example.org/karte?x=1\" class=\"button inverse\" "
       "target=\"blank\">https://www.example.org/karte?x=1</a></td></tr>"},
      {"C:\\Fehlt\\", "Verzeichnis \"C:\\Fehlt\\\" nicht gefunden."},
      {"C:\\Leer", "Verzeichnis \"C:\\Leer\\\" nicht gefunden."},
      {"D:\\Daten\\", "Verzeichnis \"D:\\Daten\\\" nicht gefunden."},  // no mapping for D:
  };
  for (const Case& c : cases) {
    // The tags after it are still expanded.
    const std::string out = Expand(Tag(c.path) + "#" + Tag("Plaene"));
    EXPECT_EQ(out, c.expected + "#Ordner/Datei \"Plaene\" nicht gefunden.") << c.path;
  }
}

TEST_F(FileLinks, FolderTagListsPlainFilesOnly) {
  const std::string out = Expand(Tag("C:\\Daten"));
  // plain files in name order without case, each row ended by CR; no hidden
  // file, no sub-folder, a link to a file counts as a file
  std::vector<std::string> names;
  // Collects the link texts: 15 is the length of the searched mark, so pos moves to the start of
  // the name and the next search can't find the same mark again.
  std::size_t pos = 0;
  while ((pos = out.find("target=\"blank\">", pos)) != std::string::npos) {
    pos += 15;
    names.push_back(out.substr(pos, out.find("</a>", pos) - pos));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"alt.doc", "link.txt", "Liste.xlsx", "plan.pdf",
                                             "tool.exe"}));
  EXPECT_EQ(out.back(), '\r');
  EXPECT_NE(out.find("href=\"openfile/Liste.xlsx?showfile="), std::string::npos);
  // The first link belongs to a file in the folder, and its path has the backslash that the tag
  // itself lacked.
  EXPECT_NE(vek::FileOfToken(UrlDecode(TokenIn(out)), kKey).find("C:\\Daten\\"), std::string::npos);

  // A folder whose last name holds a dot counts as a file.
  const std::string alt = Expand(Tag("C:\\Daten\\Plaene.alt"));
  // Expanding the tag does not look at what the name stands for, so a link appears; the refusal
  // comes on opening, because ".alt" is not a permitted type.
  EXPECT_NE(alt.find(">Plaene.alt</a>"), std::string::npos) << alt;
  EXPECT_EQ(Open(TokenIn(alt)).status(), 403);
}

TEST_F(FileLinks, DownloadsAndRefusals) {
  // Takes a path through the expansion to its encoded token. This works for missing files too, as
  // they are refused on opening and not when the link is made.
  const auto token = [&](const std::string& path) { return TokenIn(Expand(Tag(path))); };

  auto ok = Open(token("C:\\DATEN\\Plan.PDF"));  // names compare without case
  EXPECT_EQ(ok.status(), 200);
  ASSERT_TRUE(ok.hasFile());
  EXPECT_EQ(vektest::ReadFile(ok.file()), "%PDF-1.4 plan");
  EXPECT_EQ(ok.contentType(), "application/pdf");
  auto share = Open(token("\\\\FILESERVER\\plaene\\Nord\\Karte.PNG"));
  ASSERT_TRUE(share.hasFile());
  EXPECT_EQ(share.contentType(), "image/png");

  // Types outside the list: 403 without a body.
  for (const char* path : {"C:\\Daten\\tool.exe", "C:\\Daten\\alt.doc", "C:\\Daten\\Plaene.alt"}) {
    auto r = Open(token(path));
    EXPECT_EQ(r.status(), 403) << path;
    EXPECT_FALSE(r.hasFile()) << path;
    EXPECT_EQ(r.text(), "") << path;
  }

  // Failures: an empty 200 and a log line each.
  const std::string good = UrlDecode(token("C:\\Daten\\plan.pdf"));
  // Decoding the outer Base64 layer exposes the enciphered text with its MAC. The two copies are
  // each changed in one place, one in the content and one in the MAC, and both must fail the same
  // check.
  std::string flipped = vek::textcrypt::Base64Decode(good);
  flipped[3] ^= 0x01;  // a bit of the IV inside the inner Base64 text
  std::string flippedMac = vek::textcrypt::Base64Decode(good);
  // Swaps the last character for one that is certain to differ: "0" becomes "1", anything else
  // becomes "0".
  flippedMac.back() = flippedMac.back() == '0' ? '1' : '0';
  // A foreign key: a token of another run.
  const std::string foreign = [&] {
    // Works on a copy of the services with the other key, expands the same path, and sets kKey
    // again before returning. Without that last step the following requests would be checked
    // against the wrong key.
    auto services = std::make_shared<vek::PageServices>(*vek::GetPageServices());
    services->sSecretKey_Files = std::string(128, 'b');
    vek::SetPageServices(services);
    std::string t = TokenIn(vek::ExpandFileTags(
        "{file" + std::string(128, 'b') + "\"C:\\Daten\\plan.pdf\"}", std::string(128, 'b')));
    services = std::make_shared<vek::PageServices>(*vek::GetPageServices());
    services->sSecretKey_Files = kKey;
    vek::SetPageServices(services);
    return t;
  }();
  struct Bad {
    std::string token, reason;
  };
  // An empty reason is found in any text, so those rows ask just for the general log line. Tokens
  // made here are finished before the loop sets its first mark, which keeps their log lines out of
  // the checks.
  const Bad bad[] = {
      {"", ""},
      {"Z2FyYmFnZQ", ""},
      {vek::textcrypt::Base64Encode(flipped), "Prüfsumme"},
      {vek::textcrypt::Base64Encode(flippedMac), "Prüfsumme"},
      {foreign, "Prüfsumme"},
      // the enciphered index alone, as a token without its MAC
      {vek::textcrypt::Base64Encode(vek::EncryptText("0", kKey)), "Prüfsumme"},
      {token("C:\\Daten\\fehlt.pdf"), "nicht gefunden"},
      {token("C:\\Daten\\link.txt"), "nicht gefunden"},  // the link leaves the mapped folder
      {token("C:\\..\\vekweb-secret.txt"), "nicht gefunden"},
  };
  for (const Bad& b : bad) {
    // Set anew for each token, so that a line logged for an earlier one can't satisfy the check.
    log_.Mark();
    // Some rows are plain Base64 and need encoding; those taken from links are encoded already and
    // are not changed by it.
    auto r = Open(UrlEncode(b.token));
    EXPECT_EQ(r.status(), 200) << b.token;
    EXPECT_FALSE(r.hasFile()) << b.token;
    EXPECT_EQ(r.text(), "") << b.token;
    const std::string logged = log_.SinceMark();
    EXPECT_NE(logged.find("Fehler showfile ("), std::string::npos) << b.token;
    EXPECT_NE(logged.find(b.reason), std::string::npos) << b.token << "\n" << logged;
  }
}

// A token carries a place in the index, not the path. With the index emptied, even a token with
// the right key and an intact MAC finds no line and throws.
TEST_F(FileLinks, TokenOfAnEarlierRunNamesNoLineAfterTheIndexIsEmptied) {
  const std::string token = UrlDecode(TokenIn(Expand(Tag("C:\\Daten\\plan.pdf"))));
  std::ofstream(dir_.path() / "files.dat", std::ios::binary | std::ios::trunc).flush();
  EXPECT_THROW(vek::FileOfToken(token, kKey), std::runtime_error);
}

TEST_F(FileLinks, RunCardsAndLeftoverTags) {
  // Run-card tags need no key, are recognised in capitals, and give a bare link without a table
  // row. One without its end stays as it was, whereas an unclosed file tag loses its key.
  const std::string card = Expand("{LAUFKARTE\"C:\\Daten\\plan.pdf\"}|{laufkarte\"offen");
  const std::string token = TokenIn(card);
  EXPECT_EQ(card, "<a href=\"openfile/plan.pdf?showfile=" + token +
                      "\" class=\"button inverse\" target=\"blank\">Laufkarte</a>|{laufkarte\"offen");

  // A tag without its end and tags beyond the 1001st never keep the key.
  EXPECT_EQ(Expand("a{file" + kKey + "\"C:\\Daten\\plan.pdf"), "a{file\"C:\\Daten\\plan.pdf");
  // The names run from Ordner0 to Ordner1002. Ordner1000 is the 1001st tag and is still expanded;
  // from Ordner1001 on, the tags vanish from the output together with their paths.
  std::string many;
  for (int i = 0; i < 1003; ++i) many += Tag("Ordner" + std::to_string(i)) + "\n";
  const std::string out = Expand(many);
  EXPECT_EQ(out.find(kKey), std::string::npos);
  EXPECT_NE(out.find("Ordner/Datei \"Ordner1000\" nicht gefunden."), std::string::npos);
  EXPECT_EQ(out.find("Ordner1001"), std::string::npos);

  // A tag without the key is somebody's text, not a link.
  EXPECT_EQ(Expand("{file\"C:\\Daten\\plan.pdf\"}"), "{file\"C:\\Daten\\plan.pdf\"}");
}

TEST_F(FileLinks, RequestValuesCannotShapeFileTagPaths) {
  // The same request value is used twice, inside the path of a file tag and as plain text, so the
  // page shows what happens to it in both places.
  dir_.Write("html/dok.htm", "{file\"C:\\Daten\\{$datei}\"}|{$datei}");
  auto services = std::make_shared<vek::PageServices>(*vek::GetPageServices());
  // The template's tag has no key and this function expands just tags that have it. A link in the
  // page thus proves that BuildPage marked the template's own tag before the expansion.
  services->ExpandFileTags = [](const std::string& text) { return vek::ExpandFileTags(text, kKey); };
  vek::SetPageServices(services);
  vek::PageRequest request;
  request.programFolder = dir_.path();

  request.params = "datei=plan.pdf\r\n";
  const std::string ok = vek::BuildPage("html\\dok.htm", "", nullptr, request);
  EXPECT_NE(ok.find(">plan.pdf</a></td></tr>|plan.pdf"), std::string::npos) << ok;

  // The values try parent steps, a sub-folder, a forward slash and a drive. Unterordner\\tief.pdf
  // exists inside the mapped folder and is refused as well: a request value may name a file but
  // may not add a step to the path.
  for (const char* value : {"..\\..\\vekweb-secret.txt", "..", "Unterordner\\tief.pdf",
                            "../ausserhalb.txt", "D:plan.pdf"}) {
    request.params = std::string("datei=") + value + "\r\n";
    const std::string out = vek::BuildPage("html\\dok.htm", "", nullptr, request);
    // Comparing the whole page shows that the refusal replaces the link alone: the value after the
    // bar still appears as text, and the page ends with CR LF.
    EXPECT_EQ(out, std::string("Ordner/Datei \"C:\\Daten\\") + value + "\" nicht gefunden.|" + value + "\r\n")
        << value;
    EXPECT_EQ(out.find(kKey), std::string::npos);
  }
}

}  // namespace
