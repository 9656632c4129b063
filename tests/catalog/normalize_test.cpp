/*
 * Checks how commands are rewritten to their current names and argument keys, and two predicates
 * on commands. normalize returns a new name with new arguments, or nothing when the command
 * already fits. The table covers the renames and the cases left alone, and a second test feeds a
 * result back in to show that one pass is enough. The rest pins exact name matching for tempo
 * commands and the one argument form that makes quantize non-elastic.
 */
#include "engine/catalog/normalize.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Json = nlohmann::json;

// An old key is renamed only while its new name is free. With plugin already present, id stays:
// {plugin, id} alone gives no rewrite, while {plugin, id, track} still turns track into target and
// keeps id. fx_effect goes the other way, from plugin to id, and track_set from target to track.
TEST(Normalize, RewritesTable) {
  struct Case {
    const char* name;
    const char* args;
    const char* want_name;  // nullptr: no rewrite
    const char* want_args;
  };
  // fx_get is rewritten even with empty arguments, since its name changes as well; the other
  // commands need a key to rename before they return anything.
  const std::vector<Case> cases = {
      {"fx_get", R"({"track":"t1","id":"fx_1"})", "fx_params", R"({"target":"t1","plugin":"fx_1"})"},
      {"fx_get", R"({})", "fx_params", R"({})"},
      {"fx_get", R"({"target":"t","plugin":"p"})", "fx_params", R"({"target":"t","plugin":"p"})"},
      {"fx_set", R"({"plugin":"p","id":"i"})", nullptr, nullptr},
      {"fx_set", R"({"plugin":"p","id":"i","track":"t"})", "fx_set",
       R"({"plugin":"p","id":"i","target":"t"})"},
      {"fx_set", R"({"target":"a","track":"b","id":"x"})", "fx_set",
       R"({"target":"a","track":"b","plugin":"x"})"},
      {"fx_remove", R"({"id":[1,{"k":null}]})", "fx_remove", R"({"plugin":[1,{"k":null}]})"},
      {"fx_bypass", R"({"track":"t","on":true})", "fx_bypass", R"({"target":"t","on":true})"},
      {"fx_effect", R"({"plugin":"p","track":"t"})", "fx_effect", R"({"id":"p","target":"t"})"},
      {"fx_effect", R"({"id":"i","plugin":"p"})", nullptr, nullptr},
      {"track_set", R"({"target":"t","name":"Bass"})", "track_set", R"({"track":"t","name":"Bass"})"},
      {"track_set", R"({"track":"t","name":"Bass"})", nullptr, nullptr},
      {"track_set", R"({"name":"Bass"})", nullptr, nullptr},
      {"clip_set", R"({"id":"x","track":"t"})", nullptr, nullptr},
      {"fx_set", R"({"target":"t","plugin":"p"})", nullptr, nullptr},
      // Not an object: not rewritten at all, not even the name.
      {"fx_get", R"([1,2])", nullptr, nullptr},
      {"fx_get", R"(3)", nullptr, nullptr},
      {"fx_get", R"("x")", nullptr, nullptr},
      {"fx_set", R"(null)", nullptr, nullptr},
      // Names match whole and with case.
      {"FX_GET", R"({})", nullptr, nullptr},
      {"fx_sets", R"({"id":"x"})", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.args);
    const auto out = commands::normalize(c.name, Json::parse(c.args));
    if (c.want_name == nullptr) {
      EXPECT_FALSE(out.has_value());
      // No result to look into, so the row ends here.
      continue;
    }
    // Needed before the dereference below. A failure leaves the whole test, so the remaining rows
    // do not run.
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(out->name, c.want_name);
    // Compared as parsed JSON, so neither key order nor spacing matters.
    EXPECT_EQ(out->args, Json::parse(c.want_args));
  }
}

// The first pass turns id into plugin and track into target under the name fx_params. A second
// rewrite would mean that the output still holds an old form.
TEST(Normalize, SecondPassFindsNothing) {
  const auto first = commands::normalize("fx_get", R"({"id":"a","track":"b"})"_json);
  ASSERT_TRUE(first);
  EXPECT_FALSE(commands::normalize(first->name, first->args));
}

TEST(Normalize, TempoCommandNames) {
  const std::vector<std::string> listed = {"tempo_get",
                                           "tempo_set",
                                           "time_sig_set",
                                           "tempo_detect",
                                           "tempo_conform",
                                           "tempo_point_set",
                                           "tempo_point_remove",
                                           "tempo_map_from_audio",
                                           "clip_stretch",
                                           "clip_pitch",
                                           "clip_warp_set",
                                           "clip_warp_get",
                                           "clip_warp_auto",
                                           "clip_warp_quantize",
                                           "clip_warp_marker_add",
                                           "clip_warp_marker_move",
                                           "clip_warp_marker_remove",
                                           "clip_warp_transients"};
  for (const std::string& name : listed) {
    EXPECT_TRUE(engine::tempo_command_name(name)) << name;
    // One letter more or less must not match: tempo_get is accepted, tempo_gets and tempo_ge are
    // not. A listed name that is another one plus or minus its last letter would break these two
    // checks.
    EXPECT_FALSE(engine::tempo_command_name(name + "s")) << name;
    EXPECT_FALSE(engine::tempo_command_name(name.substr(0, name.size() - 1))) << name;
    std::string upper = name;
    // Plain character arithmetic, which works because the listed names all start with a lower-case
    // ASCII letter.
    upper[0] = static_cast<char>(upper[0] - 'a' + 'A');
    EXPECT_FALSE(engine::tempo_command_name(upper)) << name;
  }
  EXPECT_FALSE(engine::tempo_command_name(""));
  EXPECT_FALSE(engine::tempo_command_name("clip_set"));
}

TEST(Normalize, QuantizeIsElastic) {
  // Only an object whose mode is exactly the string "slice" gives false. Other case, a trailing
  // space, another type, a missing mode or arguments that are no object all count as elastic.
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
