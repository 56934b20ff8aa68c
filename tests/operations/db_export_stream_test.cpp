// Both operation exports on a sizeable operation: the documents stay byte
// for byte those of the writers that built the whole document in memory (their
// size and check value, taken from those writers, are committed here), with
// batches of any size and through the export file; a failure of the
// database or of the file midway raises, and the file is gone.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/db.h"
#include "operations/exportfile.h"
#include "operations/ief.h"
#include "operations/xmleinsatzdaten.h"
#include "platform/http_response.h"
#include "support/logcapture.h"
#include "support/testdatabase.h"

namespace {

namespace fs = std::filesystem;

const fs::path kFixture = fs::path(VEK_SOURCE_DIR) / "tests/operations/fixtures/exports/sizeable.sql";

// FNV-1a, 64 bits, as hexadecimal text.
std::string CheckValue(const std::string& bytes) {
  std::uint64_t h = 14695981039346656037ull;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ull;
  }
  char out[17];
  std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
  return out;
}

class ExportStream : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    db_ = new vektest::TestDatabase();
    db_->RegisterVek();
    db_->LoadFile(kFixture);
  }
  static void TearDownTestSuite() {
    delete db_;
    db_ = nullptr;
  }
  static std::string Ief(const std::string& number) {
    auto con = db_->pool().Acquire();
    return vek::IEFExport(*con, number);
  }
  static inline vektest::TestDatabase* db_ = nullptr;
};

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Files left in the export folder.
std::vector<fs::path> ExportFiles() {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(vek::ExportTempFolder())) out.push_back(e.path());
  return out;
}

// A sink that runs a step once, after the first n bytes have passed.
class AfterBytes final : public vek::ExportSink {
 public:
  AfterBytes(vek::ExportSink& out, std::size_t n, std::function<void()> step) : out_(out), n_(n), step_(step) {}
  void Write(std::string_view bytes) override {
    out_.Write(bytes);
    seen_ += bytes.size();
    if (step_ && seen_ >= n_) std::exchange(step_, nullptr)();
  }

 private:
  vek::ExportSink& out_;
  std::size_t n_, seen_ = 0;
  std::function<void()> step_;
};

TEST_F(ExportStream, SizeableOperationAsTheWholeDocumentWritersGaveIt) {
  const std::string ief = Ief("5");
  const std::string xml = vek::EinsatzToXml("5");
  EXPECT_EQ(ief.size(), 1372450u);
  EXPECT_EQ(CheckValue(ief), "0cc69c3689fdda08");
  EXPECT_EQ(xml.size(), 6250777u);
  EXPECT_EQ(CheckValue(xml), "76c723878ec637c5");
}

TEST_F(ExportStream, AnyBatchSizeAndTheFileGiveTheSameBytes) {
  const std::string ief = Ief("5");
  const std::string xml = vek::EinsatzToXml("5");
  for (std::size_t batch : {1u, 7u, 499u, 100000u}) {
    SCOPED_TRACE("batches of " + std::to_string(batch));
    {
      vek::ExportFile file;
      struct stat st {};
      ASSERT_EQ(stat(file.path().c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0600u);
      EXPECT_EQ(file.path().parent_path(), vek::ExportTempFolder());
      auto con = db_->pool().Acquire();
      vek::IEFExport(*con, "5", file, batch);
      vek::http::HttpResponse answer;
      file.SendAs(answer, "text/json");
      ASSERT_TRUE(answer.hasFile());
      EXPECT_EQ(answer.fileSize(), ief.size());
      EXPECT_EQ(answer.contentType(), "text/json");
      EXPECT_TRUE(ReadFile(answer.file()) == ief);
      // Gone once the answer is.
    }
    EXPECT_EQ(ExportFiles(), std::vector<fs::path>{});
    {
      vek::ExportFile file;
      vek::EinsatzToXml("5", file, batch);
      vek::http::HttpResponse answer;
      file.SendAs(answer, "text/xml");
      EXPECT_TRUE(ReadFile(answer.file()) == xml);
    }
    EXPECT_EQ(ExportFiles(), std::vector<fs::path>{});
  }
}

TEST_F(ExportStream, DatabaseFailureMidwayRaisesAndLeavesNoFile) {
  // The units' table gone once the journal has begun: the IEF export
  // raises; the XML export ends the group that fails and goes on (the rule
  // of that document), and its later groups are still written.
  const auto away = [] { db_->Exec("RENAME TABLE EINSATZMITTEL TO EINSATZMITTEL_WEG"); };
  const auto back = [] { db_->Exec("RENAME TABLE EINSATZMITTEL_WEG TO EINSATZMITTEL"); };
  {
    vek::ExportFile file;
    AfterBytes sink(file, 100000, away);
    auto con = db_->pool().Acquire();
    EXPECT_THROW(vek::IEFExport(*con, "5", sink, 50), vek::DbError);
    back();
    EXPECT_GT(file.size(), 100000u);
  }
  EXPECT_EQ(ExportFiles(), std::vector<fs::path>{});

  db_->Exec("RENAME TABLE EM_EINSAETZE TO EM_EINSAETZE_WEG");
  vektest::LogCapture log;
  std::string doc;
  vek::StringSink sink(doc);
  vek::EinsatzToXml("5", sink, 50);
  db_->Exec("RENAME TABLE EM_EINSAETZE_WEG TO EM_EINSAETZE");
  EXPECT_EQ(doc.find("<einsatzmittel>"), std::string::npos);
  EXPECT_NE(doc.find("<einsatzverlauf>"), std::string::npos);
  EXPECT_TRUE(doc.ends_with("</einsatzdaten>"));
  EXPECT_NE(log.Text().find("Fehler EinsatzToXml (einsatzmittel): "), std::string::npos) << log.Text();
}

TEST_F(ExportStream, FileThatTakesNoMoreBytesRaisesAndIsRemoved) {
  // A file size limit stands for a full disk: the write fails (EFBIG, the
  // signal ignored), both exports raise, and neither file stays.
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  small.rlim_cur = 300 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::vector<std::string> failures;
  try {
    vek::ExportFile file;
    auto con = db_->pool().Acquire();
    vek::IEFExport(*con, "5", file);
    vek::http::HttpResponse answer;
    file.SendAs(answer, "text/json");
  } catch (const vek::ExportWriteError& e) {
    failures.push_back(e.what());
  }
  try {
    vek::ExportFile file;
    vek::EinsatzToXml("5", file);
  } catch (const vek::ExportWriteError& e) {
    failures.push_back(e.what());
  }
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  ASSERT_EQ(failures.size(), 2u);
  for (const std::string& f : failures)
    EXPECT_EQ(f.rfind("Exportdatei kann nicht geschrieben werden (", 0), 0u) << f;
  EXPECT_EQ(ExportFiles(), std::vector<fs::path>{});
}

}  // namespace
