// The template fixtures of the page engine tests (tests/core/fixtures/
// pageengine, laid out like a program folder with its html folder) and page
// requests on them.
#pragma once

#include <filesystem>
#include <string>
#include <utility>

#include "core/db_pool.h"
#include "core/pageproducer.h"

namespace vektest {

inline std::filesystem::path PageFixtures() {
  return std::filesystem::path(VEK_SOURCE_DIR) / "tests/core/fixtures/pageengine";
}

// A request on the fixtures with the given parameter lines; pool: where SQL
// blocks take their connection (nullptr: the connection definition "VEK").
inline vek::PageRequest PageFixtureRequest(std::string params = {}, vek::DbPool* pool = nullptr) {
  vek::PageRequest r;
  r.programFolder = PageFixtures();
  r.params = std::move(params);
  r.pool = pool;
  return r;
}

}  // namespace vektest
