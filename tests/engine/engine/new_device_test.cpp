// New device records from typed names: every registered built-in type, aliases, given
// parameters, scanned plugins and the message for a name that matches nothing.

#include "engine/engine/new_device.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "engine/dsp/breaker/state.h"
#include "engine/dsp/registry.h"
#include "engine/engine/engine.h"
#include "engine/model/current_state.h"
#include "engine/model/ids.h"
#include "tests/support/fake_plugins.h"

namespace enginetest {
namespace {

// An id passes when it is nine characters long, starts with "fx_" and has six more characters that
// are all in the model's id alphabet. The length is checked first, so substr(3) always has those
// six to look at.
bool fresh_device_id(const std::string& id) {
  if (id.size() != 9 || id.rfind("fx_", 0) != 0) return false;
  return id.substr(3).find_first_not_of(model::k_id_alphabet) == std::string::npos;
}

TEST(NewDevice, EveryRegisteredTypeGivesACompleteRecord) {
  engine::EngineState state;
  for (const dsp::BuiltinInfo& entry : dsp::builtins()) {
    const std::string type(entry.name);
    // Each type is asked for twice, as registered and with its first letter raised, such as "eq"
    // and "Eq". Both must give the registered spelling in the record, not the typed one.
    for (const std::string& typed :
         {type, std::string(1, static_cast<char>(std::toupper(type[0]))) + type.substr(1)}) {
      auto made = engine::builtin_plugin(state, typed);
      // The streamed error() is evaluated only when the check fails, which is the one case where
      // there is an error to read.
      ASSERT_TRUE(made.ok()) << typed << ": " << made.error();
      const model::Plugin& p = made.value().record;
      EXPECT_TRUE(fresh_device_id(p.id)) << p.id;
      EXPECT_EQ(p.kind, model::PluginKind::builtin);
      EXPECT_EQ(p.type, type);
      EXPECT_EQ(p.name, entry.display);
      EXPECT_FALSE(p.bypass);
      EXPECT_TRUE(p.isolate);
      EXPECT_FALSE(p.sidechain.has_value());
      EXPECT_EQ(p.params, dsp::default_params(type)) << type;
      EXPECT_EQ(made.value().instrument, entry.instrument) << type;
      // The starting state depends on the type: "current" gets its default state, "breaker" a
      // state that names a kit, and the others none. "sampled" is left out of the last branch, so
      // nothing is required of its state here.
      if (type == "current") {
        EXPECT_EQ(p.state, current::default_state());
      } else if (type == "breaker") {
        // A new Breaker names the kit it starts with, so it sounds once the kit is there.
        ASSERT_TRUE(p.state.has_value());
        EXPECT_TRUE(dsp::breaker::state::State::parse(*p.state).kit_id.has_value()) << *p.state;
      } else if (type != "sampled") {
        EXPECT_FALSE(p.state.has_value()) << type;
      }
    }
  }
}

TEST(NewDevice, AliasesGiveTheCanonicalType) {
  engine::EngineState state;
  auto made = engine::builtin_plugin(state, "Derazir");
  ASSERT_TRUE(made.ok()) << made.error();
  EXPECT_EQ(made.value().record.type, "videz");
  EXPECT_EQ(made.value().record.name, dsp::builtin_info("videz")->display);
}

TEST(NewDevice, IdsAreFreshOnEveryCall) {
  engine::EngineState state;
  std::set<std::string> ids;
  // The set drops repeats, so 50 entries after 50 calls means that no two ids were equal.
  for (int i = 0; i < 50; ++i) ids.insert(engine::builtin_plugin(state, "eq").value().record.id);
  EXPECT_EQ(ids.size(), 50u);
}

TEST(NewDevice, GivenParametersAreMergedOrRefused) {
  engine::EngineState state;
  const dsp::BuiltinInfo* utility = dsp::builtin_info("utility");
  ASSERT_NE(utility, nullptr);
  ASSERT_FALSE(utility->params.empty());
  // The parameter and its limit come from the registry's first row, so the test holds whatever
  // that row is called. Adding 1000 puts the value above the maximum.
  const dsp::ParamSpec& row = utility->params.front();
  const std::string param(row.name);

  auto merged = engine::builtin_plugin(state, "utility", dsp::ParamMap{{param, row.max + 1000}});
  ASSERT_TRUE(merged.ok()) << merged.error();
  EXPECT_EQ(merged.value().record.params.at(param), row.max);  // limited to the row's range
  // An equal count shows that the given value was laid over the full set of defaults and did not
  // replace it.
  EXPECT_EQ(merged.value().record.params.size(), dsp::default_params("utility").size());

  auto refused = engine::builtin_plugin(state, "utility", dsp::ParamMap{{"no_such_param", 1}});
  ASSERT_FALSE(refused.ok());
  // The expected text comes from merge_params itself, run on a separate copy of the defaults, so
  // its wording can change without touching this test.
  dsp::ParamMap scratch = dsp::default_params("utility");
  EXPECT_EQ(refused.error(), dsp::merge_params("utility", scratch, {{"no_such_param", 1}}).error());
}

TEST(NewDevice, ScannedPluginsByUidExactNameOrPartOfTheName) {
  engine::EngineState state;
  state.plugin_host = std::make_shared<test::ListHost>(std::vector<host::PluginInfo>{
      test::scanned("VST3:aa", "Pro-Q 3"), test::scanned("VST3:bb", "Diva", true),
      test::scanned("pro-q", "Other"), test::scanned("VST3:cc", "pro-q 2")});
  struct Case {
    const char* name;
    const char* uid;
  };
  // "pro-q" is also part of "Pro-Q 3", which is listed first, yet the entry with that exact uid
  // must win. "q 3" occurs only in "Pro-Q 3".
  const Case cases[] = {
      {"pro-q", "pro-q"},      // uid exactly
      {"PRO-Q 2", "VST3:cc"},  // a whole name in any case beats an earlier partial match
      {"q 3", "VST3:aa"},      // part of a name
      {"diva", "VST3:bb"},
  };
  for (const Case& c : cases) {
    // A scanned plugin takes no parameters from the call: the unknown one is dropped without an
    // error, while the same mistake on a built-in type is refused.
    auto made = engine::builtin_plugin(state, c.name, dsp::ParamMap{{"ignored", 1}});
    ASSERT_TRUE(made.ok()) << c.name << ": " << made.error();
    const model::Plugin& p = made.value().record;
    EXPECT_EQ(p.type, c.uid) << c.name;
    EXPECT_EQ(p.kind, model::PluginKind::external);
    EXPECT_TRUE(p.params.empty());
    EXPECT_FALSE(p.state.has_value());
    EXPECT_TRUE(p.isolate);
    EXPECT_TRUE(fresh_device_id(p.id));
  }
  auto diva = engine::builtin_plugin(state, "Diva").value();
  EXPECT_EQ(diva.record.name, "Diva");
  EXPECT_TRUE(diva.instrument);
}

TEST(NewDevice, UnknownNamesListTheBuiltInNames) {
  // The names and their order are written out here, so a change to the list in the message must be
  // made here too.
  const std::string listed =
      "unknown plugin 'Nope'. Built-in: eq, compressor, gate, deesser, saturator, limiter, delay, reverb, "
      "amp, "
      "tonecast, multiband, imager, transient, chorus, tune, synth, tide, drums, breaker, chop, salvage, "
      "sampled, "
      "videz, click, fet, opto, buscomp, clipper, utility, tubeeq, retro, bassenh, voice, resonance, rider, "
      "halftime, vocoder, phaser, flanger, tremolo. For VST3/AU use plugins_list to find the uid";
  engine::EngineState state;
  EXPECT_EQ(engine::builtin_plugin(state, "Nope").error(),
            listed + " (no third-party plugins scanned yet — run plugins_scan)");
  // A host with an empty list must give the same hint as a state where no host was set; one
  // scanned plugin is enough to remove it.
  state.plugin_host = std::make_shared<test::ListHost>(std::vector<host::PluginInfo>{});
  EXPECT_EQ(engine::builtin_plugin(state, "Nope").error(),
            listed + " (no third-party plugins scanned yet — run plugins_scan)");
  state.plugin_host =
      std::make_shared<test::ListHost>(std::vector<host::PluginInfo>{test::scanned("VST3:aa", "Diva")});
  EXPECT_EQ(engine::builtin_plugin(state, "Nope").error(), listed);
  // An empty name is part of every scanned name but names none of them.
  auto empty = engine::builtin_plugin(state, "");
  ASSERT_FALSE(empty.ok()) << empty.value().record.type;
  // The substr call cuts the 21 characters of "unknown plugin 'Nope'" and keeps the rest, from the
  // full stop before "Built-in" onwards.
  EXPECT_EQ(empty.error(), "unknown plugin ''" + listed.substr(std::string("unknown plugin 'Nope'").size()));
}

}  // namespace
}  // namespace enginetest
