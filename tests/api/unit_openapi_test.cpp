// The interface description names exactly what the router answers: every
// row of the endpoint table with its method, /jwt, the description itself
// and the channel's, and nothing else.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "api/apiendpoints.h"
#include "core/json_value.h"
#include "support/tempdir.h"

namespace {

TEST(OpenAPI, DocumentsEveryRoutedPathAndNoOther) {
  const auto text =
      vektest::ReadFile(std::filesystem::path(VEK_SOURCE_DIR) / "install/json/openapi.json");
  const auto doc = vek::ParseJson(text);
  ASSERT_TRUE(doc && doc->IsObject());
  const vek::JsonValue* paths = doc->Member("paths");
  ASSERT_TRUE(paths && paths->IsObject());

  std::set<std::string> documented;
  for (const auto& path : paths->members())
    for (const auto& op : path.value.members()) documented.insert(op.name + " " + path.name);
  std::set<std::string> routed = {"post /jwt", "get /api/openapi.json", "get /api/asyncapi.json"};
  for (const auto& e : vek::APIEndpoints())
    routed.insert((e.method == "GET" ? "get " : "post ") + std::string(e.path));
  EXPECT_EQ(documented, routed);
  EXPECT_EQ(vek::APIEndpoints().size(), 43u);
}

}  // namespace
