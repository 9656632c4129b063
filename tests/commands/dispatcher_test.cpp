// Routing: which code answers a name, in which order, and the unknown-command answer.

#include "engine/commands/dispatcher.h"

#include "tests/commands/harness.h"

namespace {

using cmdtest::json;
using commands::Module;
using commands::Route;

// Fakes of other subsystems' modules and routes that answer with who they are.
commands::ModuleAnswer library_module(engine::Engine&, std::string_view name, const json&) {
  // An empty answer passes the command on to whoever is next in the chain; an error is an answer
  // too and ends the search.
  if (name == "project_save") return commands::CmdResult(json{{"by", "library"}});
  if (name == "library_fail") return commands::CmdResult(commands::error("library says no"));
  return std::nullopt;
}
commands::ModuleAnswer timeline_module(engine::Engine&, std::string_view name, const json& args) {
  // Arguments can be any JSON value, so object, key and string type are checked in this order
  // before kind is read.
  if (name == "track_add" && args.is_object() && args.contains("kind") && args["kind"].is_string()) {
    std::string kind = args["kind"];
    // The cast to unsigned char is needed because tolower is undefined for negative char values.
    for (char& c : kind) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (kind == "click") return commands::CmdResult(json{{"by", "timeline"}});
  }
  // Claims library_fail as well, so a dispatcher that carried on after the library's error would
  // show the timeline's answer instead.
  if (name == "library_fail" || name == "undo") return commands::CmdResult(json{{"by", "timeline"}});
  return std::nullopt;
}
// Each tag makes a separate plain function, so the routes can be told apart without captured
// state.
template <int Tag>
commands::CmdResult route_fn(engine::Engine&, std::string_view name, const json& args) {
  // Echoes the name and arguments as they arrived, which lets the tests see what the dispatcher
  // changed on the way.
  return json{{"route", Tag}, {"name", name}, {"args", args}};
}

// Modules, routes and the normalizer are installed without naming an engine, so they would stay in
// place for later tests. TearDown therefore clears the whole set, not just what SetUp installed.
struct DispatcherTest : ::testing::Test {
  cmdtest::Harness h;
  void SetUp() override {
    commands::install_module(Module::library, library_module);
    commands::install_module(Module::timeline, timeline_module);
    // The real stretch and crossfade module claims warp names before their route.
    commands::install_module(Module::crossfade, nullptr);
    // The numbers are only labels, and FallbackRoutesTakeTheirNames expects the same ones in its
    // table.
    commands::install_route(Route::tide, route_fn<1>);
    commands::install_route(Route::videz, route_fn<4>);
    commands::install_route(Route::tonecast_song, route_fn<6>);
    commands::install_route(Route::tonecast, route_fn<7>);
    commands::install_route(Route::tempo, route_fn<9>);
    commands::install_route(Route::takes, route_fn<11>);
    commands::install_route(Route::automation, route_fn<12>);
    commands::install_route(Route::export_, route_fn<20>);
  }
  void TearDown() override {
    // Running up to count also clears slots that a single test filled, such as the reference
    // route.
    for (int m = 0; m < static_cast<int>(Module::count); ++m)
      commands::install_module(static_cast<Module>(m), nullptr);
    for (int r = 0; r < static_cast<int>(Route::count); ++r)
      commands::install_route(static_cast<Route>(r), nullptr);
    commands::install_normalizer(nullptr);
  }
};

TEST_F(DispatcherTest, UnknownNamesAreRefusedWithTheNameAsGiven) {
  // Near misses of real names: wrong case, a trailing space, and take or takes without the
  // underscore that the routed names have.
  for (const char* name : {"Undo", "", "undo ", "take", "takes", "no_such", "UNDO"}) {
    EXPECT_EQ(h.err(name), "unknown command '" + std::string(name) + "'") << name;
  }
}

TEST_F(DispatcherTest, NamesOfModulesNotInstalledAreUnknown) {
  // Called by hand to empty the tables that SetUp filled. The framework calls it again after the
  // test, which just clears them a second time.
  TearDown();
  for (const char* name :
       {"project_save", "synth_get", "takes_list", "tempo_set", "export_mix", "derazir_get"}) {
    EXPECT_EQ(h.err(name), "unknown command '" + std::string(name) + "'") << name;
  }
}

TEST_F(DispatcherTest, ModulesComeFirstInChainOrderAndTheirErrorsAreFinal) {
  EXPECT_EQ(h.ok("project_save")["by"], "library");
  EXPECT_EQ(h.err("library_fail"), "library says no");  // never reaches the timeline module
  EXPECT_EQ(h.ok("undo")["by"], "timeline");            // a module claims before the core names
  // "Click" is claimed because the fake lowers the case first; "audio" makes it return no answer,
  // so the command goes on to the core.
  EXPECT_EQ(h.ok("track_add", {{"kind", "Click"}})["by"], "timeline");
  EXPECT_EQ(h.ok("track_add", {{"kind", "audio"}})["kind"], "audio");  // the core track handler
}

TEST_F(DispatcherTest, FallbackRoutesTakeTheirNames) {
  struct Case {
    const char* name;
    int route;
    const char* as;
  };
  // Exact names win over prefixes: tonecast_scan goes to route 6, but tonecast_scanner falls to
  // the general route 7. A prefix needs nothing sensible after it, as fx_presetx and videz_ show.
  // derazir_pattern reaches its route as videz_pattern, the one row where the name changes.
  const Case cases[] = {
      {"synth_get", 1, "synth_get"},
      {"fx_preset_list", 1, "fx_preset_list"},
      {"fx_presetx", 1, "fx_presetx"},
      {"midi_note_expression", 1, "midi_note_expression"},
      {"videz_", 4, "videz_"},
      {"derazir_pattern", 4, "videz_pattern"},
      {"tonecast_scan", 6, "tonecast_scan"},
      {"tonecast_capture_song", 6, "tonecast_capture_song"},
      {"tonecast_scanner", 7, "tonecast_scanner"},
      {"tonecast_rig", 7, "tonecast_rig"},
      {"tempo_set", 9, "tempo_set"},
      {"clip_warp_auto", 9, "clip_warp_auto"},
      {"takes_list", 11, "takes_list"},
      {"take_rename", 11, "take_rename"},
      {"automation_get", 12, "automation_get"},
      {"marker_add", 12, "marker_add"},
      {"sections_suggest", 12, "sections_suggest"},
      {"export_mix", 20, "export_mix"},
  };
  for (const Case& c : cases) {
    json r = h.ok(c.name, {{"x", 1}});
    EXPECT_EQ(r["route"], c.route) << c.name;
    EXPECT_EQ(r["name"], c.as) << c.name;
    // Choosing a route, even with a changed name, must leave the arguments untouched.
    EXPECT_EQ(r["args"], json({{"x", 1}})) << c.name;
  }
  // Rules that are not prefixes: no partial matches.
  EXPECT_EQ(h.err("midi_note_expressions"), "unknown command 'midi_note_expressions'");
  EXPECT_EQ(h.err("tempo_sets"), "unknown command 'tempo_sets'");
  EXPECT_EQ(h.err("sections_suggestx"), "unknown command 'sections_suggestx'");
}

// Turns fx_get into a name that only the takes route's prefix matches, and wraps the old arguments
// under "was" so the test can tell that both parts of the rewrite were used.
std::optional<commands::Rewrite> test_normalizer(std::string_view name, const json& args) {
  if (name != "fx_get") return std::nullopt;
  return commands::Rewrite{"takes_renamed", json{{"was", args}}};
}

TEST_F(DispatcherTest, RewrittenCommandIsRoutedUnderItsNewName) {
  commands::install_normalizer(test_normalizer);
  json r = h.ok("fx_get", {{"id", "fx_1"}});
  EXPECT_EQ(r["name"], "takes_renamed");
  EXPECT_EQ(r["args"], json({{"was", {{"id", "fx_1"}}}}));
}

TEST_F(DispatcherTest, NullArgumentsArriveAsAnEmptyObject) {
  // Handlers can thus look up keys without checking for null first.
  json r = h.ok("takes_list", nullptr);
  EXPECT_EQ(r["args"], json::object());
}

TEST_F(DispatcherTest, EngineWithoutRouterKnowsNoName) {
  // The fake timeline module, which answers undo, is still installed at this point, so the refusal
  // comes from the engine having no router and not from empty tables.
  auto bare = engine::Engine::create(48000);
  auto r = bare->command("undo", json::object());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "unknown command 'undo'");
}

}  // namespace

namespace {

commands::CmdResult throwing_route(engine::Engine&, std::string_view, const json& args) {
  // at throws when the key is absent, and the test sends no arguments, so this handler always
  // fails there.
  return json{{"n", args.at("missing").get<int>()}};
}

TEST_F(DispatcherTest, HandlerExceptionsBecomeErrorAnswers) {
  commands::install_route(Route::reference, throwing_route);
  const std::string e = h.err("reference_add");
  // rfind from position 0 tests for a prefix. The text after it comes from the exception and is
  // left open.
  EXPECT_EQ(e.rfind("command 'reference_add' failed: ", 0), 0u) << e;
}

}  // namespace
