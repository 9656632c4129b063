/*
 * Checks the functions that bring a command's JSON arguments to one set of key names, and the
 * predicate that tells elastic quantizing from slicing. Each table row holds JSON as text, parsed
 * just before the call. A rewriter returns the changed object, or no value when the call can stay
 * as it is.
 */
#include "engine/catalog/normalize.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace {

using Json = nlohmann::json;

TEST(Normalize, AlternativeArgumentKeys) {
  using Rewrite = std::optional<Json> (*)(const Json&);
  struct Case {
    // A plain function pointer, so a row can name its rewriter and the trace below can tell which
    // one it was by comparing addresses.
    Rewrite rewrite;
    const char* args;
    const char* want;  // nullptr: no rewrite
  };
  const Rewrite device = &commands::device_keys;
  const Rewrite track = &commands::track_keys;
  const Rewrite effect = &commands::effect_keys;
  // A key is renamed when its wanted name is still free. With target "a", track "b" and id "x",
  // track stays because target is taken, and id becomes plugin. Values move unchanged, nested ones
  // included.
  const std::vector<Case> cases = {
      {device, R"({"track":"t1","id":"fx_1"})", R"({"target":"t1","plugin":"fx_1"})"},
      {device, R"({})", nullptr},
      {device, R"({"target":"t","plugin":"p"})", nullptr},
      {device, R"({"plugin":"p","id":"i"})", nullptr},
      {device, R"({"plugin":"p","id":"i","track":"t"})", R"({"plugin":"p","id":"i","target":"t"})"},
      {device, R"({"target":"a","track":"b","id":"x"})", R"({"target":"a","track":"b","plugin":"x"})"},
      {device, R"({"id":[1,{"k":null}]})", R"({"plugin":[1,{"k":null}]})"},
      {device, R"({"track":"t","on":true})", R"({"target":"t","on":true})"},
      // fx_effect reads the device under "id".
      {effect, R"({"plugin":"fx_1","track":"t1"})", R"({"id":"fx_1","target":"t1"})"},
      {effect, R"({"id":"fx_1","plugin":"p","target":"t"})", nullptr},
      {track, R"({"target":"t","name":"Bass"})", R"({"track":"t","name":"Bass"})"},
      {track, R"({"track":"t","name":"Bass"})", nullptr},
      {track, R"({"name":"Bass"})", nullptr},
      {track, R"({"id":"x","plugin":"p"})", nullptr},
      // Not an object: not rewritten at all.
      {device, R"([1,2])", nullptr},
      {device, R"(3)", nullptr},
      {device, R"("x")", nullptr},
      {track, R"(null)", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.rewrite == device   ? "device "
                             : c.rewrite == effect ? "effect "
                                                   : "track ") +
                 c.args);
    const auto out = c.rewrite(Json::parse(c.args));
    if (c.want == nullptr) {
      EXPECT_FALSE(out.has_value());
      continue;
    }
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(*out, Json::parse(c.want));
    // A rewritten call is canonical: a second pass finds nothing.
    EXPECT_FALSE(c.rewrite(*out));
  }
}

TEST(Normalize, QuantizeIsElastic) {
  // The one input that is not elastic is an object whose mode is exactly "slice". Other case, a
  // trailing space, a wrong type, a missing key or a non-object all count as elastic.
  const std::vector<std::pair<const char*, bool>> cases = {
      {R"({"mode":"slice"})", false},  {R"({"mode":"SLICE"})", true},
      {R"({"mode":"stretch"})", true}, {R"({"mode":"auto"})", true},
      {R"({"mode":1})", true},         {R"({})", true},
      {R"(["slice"])", true},          {R"(null)", true},
      {R"({"mode":"slice "})", true},
  };
  for (const auto& [args, elastic] : cases)
    EXPECT_EQ(commands::quantize_is_elastic(Json::parse(args)), elastic) << args;
}

}  // namespace
