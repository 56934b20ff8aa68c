// Both operation exports on a sizeable operation: the documents stay byte
// for byte those of the writers that built the whole document in memory (their
// size and check value, taken from those writers, are committed here).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "operations/ief.h"
#include "operations/xmleinsatzdaten.h"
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

TEST_F(ExportStream, SizeableOperationAsTheWholeDocumentWritersGaveIt) {
  const std::string ief = Ief("5");
  const std::string xml = vek::EinsatzToXml("5");
  EXPECT_EQ(ief.size(), 1372450u);
  EXPECT_EQ(CheckValue(ief), "0cc69c3689fdda08");
  EXPECT_EQ(xml.size(), 6250777u);
  EXPECT_EQ(CheckValue(xml), "76c723878ec637c5");
}

}  // namespace
