// Storing operation photos on the real database: the row with the scaled
// picture and the position, the three telegrams in order, and the failures
// that store nothing (no JPEG, a pixel bomb, a number that is none); the
// photo request, whose previews are made once per photo.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/telegramsender.h"
#include "platform/http_request.h"
#include "platform/http_response.h"
#include "operations/einsatzfoto.h"
#include "support/jpegfixture.h"
#include "support/logcapture.h"
#include "support/tempdir.h"
#include "support/testdatabase.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;
using vektest::GpsFixture;
using vektest::MakeJpeg;

// The fixture object is built anew for each test, so database, folder, log and telegrams start
// over with it. SetUp points the sender at telegrams_, which lets a test read what a Store sent,
// in the order of sending.
class EinsatzFoto : public ::testing::Test {
 protected:
  vektest::TestDatabase db_;
  vektest::TempDir dir_;
  vektest::LogCapture log_;
  std::vector<std::string> telegrams_;
  void SetUp() override {
    db_.RegisterVek();
    // The view is copied into a string, as the text behind it need not outlive the call.
    vek::SetTelegramSender([this](std::string_view t) { telegrams_.emplace_back(t); });
  }
  // Runs before the members are destroyed. Without it the sender would keep a lambda whose
  // captured this points at a fixture that is gone.
  void TearDown() override { vek::SetTelegramSender(nullptr); }

  // The number is passed as text so that a test can hand in one that does not parse. An empty
  // result means that no row was stored.
  std::optional<long long> Store(const std::string& name, const std::string& bytes, const std::string& number = "7") {
    // On disk under a name of its own, as uploads are.
    return vek::ImageToDatabase(dir_.Write("upload-1", bytes), name, number, "Anna");
  }
  // Reads the picture back through HEX, so that its binary bytes travel as plain text: "FFD8"
  // gives the two bytes 0xFF and 0xD8.
  std::string StoredJpg(long long id) {
    const std::string hex = db_.Scalar("SELECT HEX(JPG) FROM EINSATZ_FOTOS WHERE ID = " + std::to_string(id));
    std::string bytes;
    // Written as i + 1 < size rather than i < size - 1, which would wrap around on an empty
    // result.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
      bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
  }
};

TEST_F(EinsatzFoto, RowPositionAndTelegramsByHemisphere) {
  struct Case {
    std::string name;
    std::optional<GpsFixture> gps;
    std::string koordx, koordy;  // as the server writes them, rounded to 6 places
  };
  // The fixture takes latitude first, while KOORDX is the longitude and KOORDY the latitude. South
  // and west turn negative: 43.172897 W is expected as KOORDX -43.172897. A "-" stands for a NULL
  // column.
  const std::vector<Case> cases = {
      {"nordost.jpg", GpsFixture{48.137154, 'N', 11.576124, 'E'}, "11.576124", "48.137154"},
      {"suedwest.jpg", GpsFixture{22.906847, 'S', 43.172897, 'W', false}, "-43.172897", "-22.906847"},
      {"west.jpg", GpsFixture{51.5, 'N', 0.125, 'W'}, "-0.125000", "51.500000"},
      {"ohne.jpg", std::nullopt, "-", "-"},
      // the equator itself counts as no position
      {"aequator.jpg", GpsFixture{0, 'N', 30, 'E'}, "-", "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The sender appends, so the telegrams of the case before would otherwise count here.
    telegrams_.clear();
    const std::string jpg = MakeJpeg({.width = 300, .height = 200, .gps = c.gps});
    const auto id = Store(c.name, jpg);
    ASSERT_TRUE(id);
    const std::string sid = std::to_string(*id);
    // ROUND hides the tiny differences left by turning EXIF fractions into degrees, and COALESCE
    // makes a NULL position comparable as text.
    const Rows rows = db_.Rows("SELECT EINSATZNUMMER, FILENAME, ADD_USER, COALESCE(ROUND(KOORDX, 6), '-'),"
                               " COALESCE(ROUND(KOORDY, 6), '-'), ADD_TIMESTAMP IS NOT NULL"
                               " FROM EINSATZ_FOTOS WHERE ID = " + sid);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], "7");
    EXPECT_EQ(rows[0][1], c.name);
    EXPECT_EQ(rows[0][2], "Anna");
    EXPECT_EQ(rows[0][3], c.koordx);
    EXPECT_EQ(rows[0][4], c.koordy);
    EXPECT_EQ(rows[0][5], "1");
    // Below the limit the uploaded bytes are stored as they came.
    EXPECT_EQ(StoredJpg(*id), jpg);
    // Comparing whole vectors checks the order and that nothing else was sent.
    EXPECT_EQ(telegrams_, (std::vector<std::string>{"UPDATE|ENSFILES|7", "EINSATZ|FOTO|7|" + sid, "EINSATZ|VERLAUF|7"}));
  }
  // Looked at after all cases: a photo without a position must not log an error either.
  EXPECT_EQ(log_.Text().find("Fehler"), std::string::npos) << log_.Text();
}

// The longer side is brought down to 2000, so 4000 x 3000 is halved to 2000 x 1500. The scaled
// picture carries no EXIF data, and the ending in capitals is accepted.
TEST_F(EinsatzFoto, LargePhotoIsStoredScaled) {
  const auto id = Store("gross.JPG", MakeJpeg({.width = 4000, .height = 3000, .gps = GpsFixture{48.5, 'N', 11.5, 'E'}}));
  ASSERT_TRUE(id);
  const auto header = vektest::ReadJpegHeader(StoredJpg(*id));
  EXPECT_EQ(header.width, 2000);
  EXPECT_EQ(header.height, 1500);
  EXPECT_FALSE(header.exif);
  // The position is read from the upload, not from the stored picture.
  EXPECT_EQ(db_.Scalar("SELECT ROUND(KOORDY, 3) FROM EINSATZ_FOTOS WHERE ID = " + std::to_string(*id)), "48.500");
}

TEST_F(EinsatzFoto, FailuresStoreNothingAndSayWhy) {
  const std::string small = MakeJpeg({.width = 64, .height = 48});
  GpsFixture broken{48.5, 'N', 11.5, 'E'};
  broken.secondsDenominator = 0;
  struct Case {
    std::string name, bytes, number, log;
    bool row;
  };
  // The first three cases are refused as a whole. The last loses its position but keeps its row,
  // since unreadable EXIF data does not make the picture useless. "7|X" contains the separator of
  // the telegrams and would add a field to them if it got through.
  const std::vector<Case> cases = {
      {"bild.jpg", "<html>kein Bild</html>", "7",
       "Bild konnte nicht verarbeitet werden. Das Bild ist kein gültiges JPEG. Not a JPEG file", false},
      {"bombe.jpg", vektest::ForgeJpegSize(small, 30000, 30000), "7",
       "Bild konnte nicht verarbeitet werden. Das Bild ist kein gültiges JPEG. Das Bild hat 30000 x 30000 Pixel",
       false},
      {"nummer.jpg", small, "7|X", "Fehler bei ImageToDatabase: '7|X' ist kein gültiger Integerwert", false},
      {"gps.jpg", MakeJpeg({.gps = broken}), "7",
       "Fehler bei Auslesen der EXIF-Daten: GPS-Breite enthält einen Bruch mit dem Nenner 0", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    telegrams_.clear();
    // Limits the search to this case, so that a message logged earlier cannot satisfy it.
    log_.Mark();
    const std::string before = db_.Scalar("SELECT COUNT(*) FROM EINSATZ_FOTOS");
    const auto id = Store(c.name, c.bytes, c.number);
    EXPECT_EQ(id.has_value(), c.row);
    EXPECT_NE(log_.SinceMark().find(c.log), std::string::npos) << log_.SinceMark();
    EXPECT_EQ(db_.Scalar("SELECT COUNT(*) FROM EINSATZ_FOTOS"), std::to_string(std::stoi(before) + (c.row ? 1 : 0)));
    EXPECT_EQ(telegrams_.size(), c.row ? 3u : 0u);
  }
  // A missing file is logged too.
  log_.Mark();
  EXPECT_FALSE(vek::ImageToDatabase(dir_.path() / "fehlt", "fehlt.jpg", "7", "Anna"));
  EXPECT_NE(log_.SinceMark().find("Fehler bei ImageToDatabase: "), std::string::npos);
}

struct Served {
  int status = 0;
  std::string bytes;
};

// Calls the handler directly, without a server. The body is taken from the shared bytes when the
// response has them, otherwise from its text, so pictures and error answers are read the same way.
Served Request(const std::string& query) {
  vek::http::HttpRequest request("GET", "/einsatzfoto.jpg?" + query, {}, "", "127.0.0.1", 40000, false);
  vek::http::HttpResponse response;
  vek::EinsatzFoto(request, response, nullptr);
  return {response.status(), response.sharedBytes() ? *response.sharedBytes() : response.text()};
}

TEST_F(EinsatzFoto, PreviewIsMadeOncePerPhoto) {
  const auto large = Store("gross.jpg", MakeJpeg({.width = 1200, .height = 900}));
  const auto small = Store("klein.jpg", MakeJpeg({.width = 200, .height = 100}));
  ASSERT_TRUE(large && small);
  const std::string photo = "einsatznummer=7&id=" + std::to_string(*large);
  // Read after both photos are stored, so that the differences below count the decodes of the
  // requests alone.
  const long long before = vek::FotoDecodesMade();
  const Served first = Request(photo + "&vorschau=1");
  const Served second = Request(photo + "&vorschau=1");
  ASSERT_EQ(first.status, 200);
  ASSERT_EQ(second.status, 200);
  EXPECT_EQ(vek::FotoDecodesMade() - before, 1);
  EXPECT_EQ(second.bytes, first.bytes);
  // 1200 x 900 is brought to a width of 320, and 900 * 320 / 1200 gives the height of 240.
  const auto header = vektest::ReadJpegHeader(first.bytes);
  EXPECT_EQ(header.width, 320);
  EXPECT_EQ(header.height, 240);
  // The photo itself and a photo below the preview size are served as stored.
  EXPECT_EQ(Request(photo).bytes, StoredJpg(*large));
  EXPECT_EQ(Request("einsatznummer=7&id=" + std::to_string(*small) + "&vorschau=1").bytes, StoredJpg(*small));
  // Still one: serving the stored bytes needed no decoding.
  EXPECT_EQ(vek::FotoDecodesMade() - before, 1);
  // A kept preview is still only given for its own operation and while
  // its photo is there.
  EXPECT_EQ(Request("einsatznummer=8&id=" + std::to_string(*large) + "&vorschau=1").status, 404);
  // The preview has been made by now, so the 404 below shows that the row is looked up again
  // before a kept preview is given out.
  db_.Exec("DELETE FROM EINSATZ_FOTOS WHERE ID = " + std::to_string(*large));
  EXPECT_EQ(Request(photo + "&vorschau=1").status, 404);
}

TEST_F(EinsatzFoto, PreviewOfABrokenPhotoIsRefusedEachTime) {
  // Inserted by SQL because ImageToDatabase refuses such bytes and would store no row.
  db_.Exec("INSERT INTO EINSATZ_FOTOS (EINSATZNUMMER, FILENAME, JPG) VALUES (7, 'kaputt.jpg', 'kein Bild')");
  const std::string id = db_.Scalar("SELECT MAX(ID) FROM EINSATZ_FOTOS");
  // The second pass shows that a failed attempt is not kept as a preview: it fails and logs just
  // like the first.
  for (int i = 0; i < 2; ++i) {
    log_.Mark();
    EXPECT_EQ(Request("einsatznummer=7&id=" + id + "&vorschau=1").status, 500);
    EXPECT_NE(log_.SinceMark().find("Fehler bei EinsatzFoto: Not a JPEG file"), std::string::npos) << log_.SinceMark();
  }
}

}  // namespace
