// The device demos in demo runs of the application object (no window): the word's grammar,
// where the first device of a type is found, the effect chain entries (the equaliser shaped
// once) and the Current demo on the demo song.
#include "program/capture/device_demo.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <limits>
#include <nlohmann/json.hpp>

#include "app/app/app.h"
#include "app/app/studio/studio_app.h"
#include "app/features/inspector/current/current_panel.h"
#include "app/features/inspector/current/current_view.h"
#include "app/features/inspector/panels/breaker_view.h"
#include "app/features/inspector/panels/eq_panel.h"
#include "app/features/inspector/panels/fx_panels.h"
#include "app/features/inspector/panels/sampled_panel.h"
#include "app/features/inspector/panels/tide_panel.h"
#include "app/features/inspector/panels/videz_panel.h"
#include "app/features/inspector/param_model.h"
#include "app/features/studio/studio_ui.h"
#include "engine/dsp/eq/band.h"
#include "engine/dsp/eq/eq.h"
#include "engine/dsp/sampled/fixture.h"
#include "engine/dsp/sampled/format.h"
#include "engine/model/project.h"
#include "headless/demo/demo_song.h"
#include "program/capture/capture_run.h"
#include "program/capture/current_demo.h"
#include "program/capture/demo_driver.h"
#include "program/capture/sampled_demo.h"
#include "program/capture/tonecast_demo.h"
#include "program/capture/videz_demo.h"
#include "tests/engine/platform/test_env.h"
#include "tests/headless/demo/demo_test_env.h"

namespace {

using Json = nlohmann::json;
namespace cap = app::capture;

TEST(DeviceDemoWord, PrefixSpecAndFloatingFlag) {
  EXPECT_FALSE(cap::demo_word("fx"));
  EXPECT_FALSE(cap::demo_word("FX-eq"));
  EXPECT_FALSE(cap::demo_word("home"));
  ASSERT_TRUE(cap::demo_word("fx-"));
  EXPECT_EQ(cap::demo_word("fx-")->name, "");
  const auto docked = cap::demo_word("fx-eq"), floating = cap::demo_word("fxwin-eq");
  ASSERT_TRUE(docked && floating);
  EXPECT_EQ(docked->name, "eq");
  EXPECT_EQ(floating->name, "eq");
  EXPECT_FALSE(docked->floating);
  EXPECT_TRUE(floating->floating);
  EXPECT_EQ(cap::demo_segments("a::b"), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(cap::demo_segments("tide::fxeq"), (std::vector<std::string>{"tide", "", "fxeq"}));
  EXPECT_EQ(cap::demo_segments(""), (std::vector<std::string>{""}));
}

TEST(DeviceDemoWord, TonecastStepsAndTheMadeUpLearningCurve) {
  const std::pair<const char*, std::optional<std::uint64_t>> steps[] = {
      {"40", 40},
      {"+40", 40},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"abc", std::nullopt},
      {"-3", std::nullopt},
      {"18446744073709551616", std::nullopt},
      {"18446744073709551615", 18446744073709551615ull},
  };
  for (const auto& [text, want] : steps) EXPECT_EQ(app::capture::tonecast_demo_steps(text), want) << text;
  const auto curve = app::capture::tonecast_demo_curve();
  ASSERT_EQ(curve.size(), 22u);
  EXPECT_FLOAT_EQ(curve.front().first, 4.0f);
  EXPECT_EQ(curve.front().second, 64.0f);
  EXPECT_NEAR(curve.back().first, 39.7f, 1e-4);
  EXPECT_EQ(curve.back().second, 75.0f);
}

TEST(DeviceDemoWord, TonecastSelectionAndLearnSource) {
  using Sel = app::inspector::tonecast::RigSelection;
  using Kind = Sel::Kind;
  using Words = std::vector<std::string>;
  const std::pair<Words, std::optional<Sel>> selections[] = {
      {{"scan"}, std::nullopt},
      {{"sel=amp"}, Sel{Kind::amp, 0}},
      {{"sel=cab"}, Sel{Kind::cabinet, 0}},
      {{"sel=7"}, Sel{Kind::slot, 7}},
      {{"sel=+7"}, Sel{Kind::slot, 7}},
      {{"sel=4294967295"}, Sel{Kind::slot, 4294967295u}},
      {{"sel=4294967296"}, Sel{Kind::slot, 1}},
      {{"sel=x"}, Sel{Kind::slot, 1}},
      {{"sel="}, Sel{Kind::slot, 1}},
      {{"sel=-3"}, Sel{Kind::slot, 1}},
      {{"sel=+"}, Sel{Kind::slot, 1}},
      {{"sel=cab", "sel=3"}, Sel{Kind::cabinet, 0}},
  };
  for (const auto& [words, want] : selections)
    EXPECT_EQ(app::capture::tonecast_demo_selection(words), want) << words.front();
  EXPECT_EQ(app::capture::tonecast_demo_learn_source({"truepair", "prior"}), "prior");
  EXPECT_EQ(app::capture::tonecast_demo_learn_source({"truepair"}), "truepair");
  EXPECT_EQ(app::capture::tonecast_demo_learn_source({"capture"}), std::nullopt);
}

TEST(DeviceDemoWord, FirstDeviceOfATypeChainThenInstrumentThenMaster) {
  model::Project p = model::Project::new_("t", 48000);
  auto plugin = [](std::string id, std::string type) {
    model::Plugin d;
    d.id = std::move(id);
    d.type = std::move(type);
    return d;
  };
  p.tracks.push_back(model::Track::new_(model::TrackKind::instrument, "A", 0));
  p.tracks[0].id = "ta";
  p.tracks[0].instrument = plugin("inst", "eq");
  p.tracks[0].chain.push_back(plugin("chain", "eq"));
  p.master.chain.push_back(plugin("m", "eq"));
  p.master.chain.push_back(plugin("lim", "limiter"));
  EXPECT_EQ(cap::find_device_of_type(p, "eq"), std::pair(std::string("ta"), std::string("chain")));
  p.tracks[0].chain.clear();
  EXPECT_EQ(cap::find_device_of_type(p, "eq"), std::pair(std::string("ta"), std::string("inst")));
  EXPECT_EQ(cap::find_device_of_type(p, "limiter"), std::pair(std::string("master"), std::string("lim")));
  EXPECT_FALSE(cap::find_device_of_type(p, "EQ"));
}

TEST(DeviceDemoWord, ChainRowsKeepWholeNumbersWhole) {
  const cap::DemoChainRow amp = cap::demo_chain_row("amp");
  EXPECT_EQ(amp.target, "Bass");
  EXPECT_TRUE(amp.params["model"].is_number_integer());
  EXPECT_TRUE(amp.params["gain_db"].is_number_float());
  EXPECT_EQ(cap::demo_chain_row("multiband").params.size(), 6u);
  EXPECT_EQ(cap::demo_chain_row("halftime").params["pattern"], 170);
  const cap::DemoChainRow other = cap::demo_chain_row("reverb");
  EXPECT_EQ(other.target, "Lead Vox");
  EXPECT_EQ(other.params, Json::object());
}

TEST(DeviceDemoWord, CurrentWordsPickTheSetAndTheHeldPad) {
  using W = std::vector<std::string>;
  EXPECT_EQ(cap::current_demo_set({}), "Neo-Soul");
  EXPECT_EQ(cap::current_demo_set(W{"no-such-set", "write"}), "Neo-Soul");
  struct Case {
    W words;
    bool browser;
    std::optional<std::uint64_t> pad;
  };
  const Case cases[] = {
      {{}, false, 0},
      {{"idle", "5"}, false, std::nullopt},
      {{"+7", "3"}, false, 7},
      {{"browser", "3"}, true, 3},
      {{"+", "-", "24"}, false, 24},
      {{"x1"}, false, 0},
      // A number too long for 64 bits is still the first number, and holds no shown pad.
      {{"+99999999999999999999999", "3"}, false, std::numeric_limits<std::uint64_t>::max()},
  };
  for (const Case& c : cases) {
    const cap::CurrentDemoView v = cap::current_demo_view(c.words);
    EXPECT_EQ(v.browser, c.browser);
    EXPECT_EQ(v.held_pad, c.pad) << (c.words.empty() ? "" : c.words.front());
  }
}

TEST(DeviceDemoWord, VidezPresetNotesAndClipLength) {
  using W = std::vector<std::string>;
  EXPECT_EQ(cap::videz_demo_preset({}), "Long Solo");
  EXPECT_EQ(cap::videz_demo_preset(W{"seq"}), "Berlin Night Train");
  EXPECT_EQ(cap::videz_demo_preset(W{"browser", "seq"}), "Berlin Night Train");
  EXPECT_EQ(cap::videz_demo_preset(W{"", "seq", "Glass Pad"}), "Glass Pad");
  // Only "seq" and "browser" are options: any other word names the preset.
  EXPECT_EQ(cap::videz_demo_preset(W{"browser", "wide"}), "wide");
  const Json solo = cap::videz_demo_notes(false), line = cap::videz_demo_notes(true);
  ASSERT_EQ(solo.size(), 72u);
  ASSERT_EQ(line.size(), 32u);
  // The ninth note of the last repetition: 12 + 7 * 16 beats, 4 beats plus the legato overlap.
  EXPECT_EQ(solo[71], (Json{{"pitch", 74}, {"velocity", 100}, {"start", 124.0}, {"length", 4.15}}));
  EXPECT_EQ(line[3]["pitch"], 46);
  EXPECT_EQ(line[31]["start"], 124.0);
  EXPECT_TRUE(line[0]["pitch"].is_number_integer());
  EXPECT_DOUBLE_EQ(cap::videz_demo_clip_seconds(60), 128);
  EXPECT_DOUBLE_EQ(cap::videz_demo_clip_seconds(20), 256);
}

TEST(DeviceDemoWord, SampledBassNotes) {
  const Json notes = cap::sampled_demo_notes();
  ASSERT_EQ(notes.size(), 96u);
  EXPECT_EQ(notes[0], (Json{{"pitch", 33}, {"velocity", 70}, {"start", 0.0}, {"length", 0.45}}));
  EXPECT_EQ(notes[1], (Json{{"pitch", 45}, {"velocity", 64}, {"start", 0.0}, {"length", 0.95}}));
  EXPECT_EQ(notes[2], (Json{{"pitch", 36}, {"velocity", 82}, {"start", 0.5}, {"length", 0.45}}));
  EXPECT_EQ(notes[4]["pitch"], 47);  // step 2: 45 + 2
  EXPECT_EQ(notes[95]["start"], 31.5);
}

// The demo's instruments never go to a shared fixed name: the user's runtime folder, else the
// user's private temporary folder, the same on every run (nothing is left behind once a run).
TEST(DeviceDemoWord, DemoInstrumentsFolderIsTheUsersOwn) {
  test_support::TempDir dir("tembrix-demo-inst");
  const char* old_run = std::getenv("XDG_RUNTIME_DIR");
  const std::optional<std::string> keep = old_run ? std::optional<std::string>(old_run) : std::nullopt;
  ::setenv("XDG_RUNTIME_DIR", (dir.path() / "run").c_str(), 1);
  std::filesystem::create_directories(dir.path() / "run");
  EXPECT_EQ(cap::demo_instruments_dir(), dir.path() / "run" / "tembrix-demo-instruments");
  ::unsetenv("XDG_RUNTIME_DIR");
  const std::string old_tmp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
  ::setenv("TMPDIR", dir.path().c_str(), 1);
  const std::filesystem::path a = cap::demo_instruments_dir(), b = cap::demo_instruments_dir();
  EXPECT_EQ(a, dir.path() / ("tembrix-" + std::to_string(::getuid())) / "tembrix-demo-instruments");
  EXPECT_EQ(a, b);
  EXPECT_EQ(std::filesystem::status(a.parent_path()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  if (old_tmp.empty())
    ::unsetenv("TMPDIR");
  else
    ::setenv("TMPDIR", old_tmp.c_str(), 1);
  if (keep) ::setenv("XDG_RUNTIME_DIR", keep->c_str(), 1);
}

TEST(DeviceDemoWord, InstrumentArtIsAddedOnceAndKeptWhileItsHeroExists) {
  namespace fs = std::filesystem;
  namespace fmt = dsp::sampled::format;
  test_support::TempDir dir("tembrix-demo-art");
  const auto written = dsp::sampled::fixture::write_bass(dir.path());
  ASSERT_TRUE(written) << written.error();
  const fs::path bass = dir.path() / "fixture-bass";
  cap::attach_instrument_art(bass);
  auto m = fmt::Manifest::read(bass);
  ASSERT_TRUE(m && m->art);
  EXPECT_EQ(m->art->hero, "art/hero.jpg");
  EXPECT_EQ(m->art->palette.size(), 4u);
  EXPECT_TRUE(fmt::is_file(bass / "art" / "thumb.jpg"));
  // Art of its own whose hero exists is kept.
  m->art->accent = "#000000";
  ASSERT_TRUE(m->write(bass));
  cap::attach_instrument_art(bass);
  EXPECT_EQ(fmt::Manifest::read(bass)->art->accent, "#000000");
  // A missing hero brings the pictures and the art back.
  fs::remove(bass / "art" / "hero.jpg");
  cap::attach_instrument_art(bass);
  EXPECT_EQ(fmt::Manifest::read(bass)->art->accent, "#b7773e");
  EXPECT_TRUE(fmt::is_file(bass / "art" / "hero.jpg"));
}

std::vector<std::string> g_sent;
commands::CmdResult record_sent(engine::Engine& engine, std::string_view name, const Json& args) {
  g_sent.emplace_back(name);
  return demo_test::real(engine, name, args);
}

class DeviceDemo : public demo_test::DemoTest {
 protected:
  void build_song() {
    auto ids = app::demo::build_demo_song(*engine_);
    ASSERT_TRUE(ids) << ids.error();
  }
  // The tracks the chain table names, without any device.
  void add_tracks(std::initializer_list<const char*> names) {
    for (const char* n : names) ASSERT_TRUE(engine_->command("track_add", {{"kind", "audio"}, {"name", n}}));
  }
  std::unique_ptr<app::app::App> start(const char* select) {
    app::main::Options options;
    options.demo = true;
    options.bench = 30;  // no state files
    options.select = select;
    return app::app::App::create(engine_, std::make_shared<app::shell::Context>(), options,
                                 app::app::DemoSong{}, app::capture::make_capture(options));
  }
  const model::Plugin* selected(const app::app::App& app) {
    if (!app.selection.selected_device) return nullptr;
    for (const model::Plugin* p : app.project->all_plugins())
      if (p->id == app.selection.selected_device->device) return p;
    return nullptr;
  }
};

// A flat equaliser is added at the head of the vocal's chain and shaped; the second run finds
// it shaped and only selects it.
TEST_F(DeviceDemo, EqIsAddedShapedOnceAndSelected) {
  add_tracks({"Drums", "Lead Vox"});
  auto app = start("fxwin-eq");
  const model::Plugin* eq = selected(*app);
  ASSERT_NE(eq, nullptr);
  EXPECT_EQ(eq->type, "eq");
  EXPECT_TRUE(app->shared_views.inspector.float_panel);
  const model::Track* vox = app->project->track(app->selection.selected_device->track);
  ASSERT_NE(vox, nullptr);
  EXPECT_EQ(vox->name, "Lead Vox");
  EXPECT_EQ(vox->chain.front().id, eq->id);
  // The old-style low cut lands in its home band, the fourth.
  const dsp::eq::BandCfg cut = dsp::eq::BandCfg::from_params(eq->params, 3);
  EXPECT_EQ(cut.type.index, 3);
  EXPECT_EQ(cut.freq, 85.0);
  int shaped = 0;
  for (int b = 0; b < dsp::eq::k_bands; ++b) {
    const dsp::eq::BandCfg band = dsp::eq::BandCfg::from_params(eq->params, b);
    if (band.on && std::abs(band.gain) > 0.05) ++shaped;
  }
  EXPECT_EQ(shaped, 2);
  // The shaped equaliser shows its third band, the dynamic one, selected.
  EXPECT_EQ(app::inspector::panels::fx_panels(cap::demo_inspector(*app)).eq->ui.selected, 2);
  const std::size_t devices = app->project->all_plugins().size();
  const model::Plugin before = *eq;
  app.reset();
  auto again = start("fx-eq");
  EXPECT_EQ(again->project->all_plugins().size(), devices);
  ASSERT_NE(selected(*again), nullptr);
  EXPECT_EQ(*selected(*again), before);
  EXPECT_FALSE(again->shared_views.inspector.float_panel);
}

TEST_F(DeviceDemo, ChainEntriesGoWhereTheTableSays) {
  add_tracks({"Lead Vox", "Bass", "Drum Bus"});
  struct Case {
    const char* word;
    const char* type;
    const char* track;
  };
  for (const Case& c : {Case{"fx-amp", "amp", "Bass"}, Case{"fx-imager", "imager", "master"},
                        Case{"fx-clipper", "clipper", "Drum Bus"}}) {
    auto app = start(c.word);
    const model::Plugin* d = selected(*app);
    ASSERT_NE(d, nullptr) << c.word;
    EXPECT_EQ(d->type, c.type);
    const std::string& track = app->selection.selected_device->track;
    EXPECT_EQ(track == "master" ? std::string("master") : app->project->track(track)->name, c.track);
  }
}

// The demo song already has an equaliser on a drum track that is not flat: it is selected
// and left as it is.
TEST_F(DeviceDemo, AnEqThatShapesTheToneIsLeftAlone) {
  build_song();
  const model::Project before = engine_->project();
  const auto first = app::capture::find_device_of_type(before, "eq");
  ASSERT_TRUE(first);
  auto app = start("fx-eq");
  EXPECT_EQ(app->project->all_plugins().size(), before.all_plugins().size());
  ASSERT_TRUE(app->selection.selected_device);
  EXPECT_EQ(app->selection.selected_device->device, first->second);
  const model::Plugin* was = nullptr;
  for (const model::Plugin* p : before.all_plugins())
    if (p->id == first->second) was = p;
  ASSERT_NE(was, nullptr);
  ASSERT_NE(selected(*app), nullptr);
  EXPECT_EQ(*selected(*app), *was);
}

// "studio" shows the Plugin Studio screen, whatever follows unless it is ":" and a plugin folder,
// which is then opened; no device is added or selected.
TEST_F(DeviceDemo, StudioWordsShowTheScreenOrOpenAPluginFolder) {
  add_tracks({"Lead Vox"});
  struct Case {
    const char* word;
    const char* slug;
  };
  for (const Case& c :
       {Case{"fx-studio", ""}, Case{"fxwin-studiox", ""}, Case{"fx-studio:tape-wobble", "tape-wobble"}}) {
    auto app = start(c.word);
    const app::studio_ui::StudioState& s = app::studio_ui::studio_state(*app);
    EXPECT_TRUE(s.open) << c.word;
    EXPECT_EQ(s.slug, c.slug) << c.word;
    EXPECT_FALSE(app->selection.selected_device) << c.word;
    EXPECT_EQ(app->project->all_plugins().size(), 0u) << c.word;
  }
}

// The Tide panel takes one option word, the third segment: "fxeq" opens the effects view on
// the equaliser, "mod" the modulation view with no source chosen, "env2" a source alone; the
// preset segment is never read as one, and a word the panel does not know leaves it as it is.
TEST_F(DeviceDemo, TideWordsSetTheView) {
  ASSERT_TRUE(engine_->command("track_add", {{"kind", "instrument"}, {"name", "Keys"}}));
  ASSERT_TRUE(engine_->command("track_set_instrument", {{"track", "Keys"}, {"type", "tide"}}));
  namespace tide = app::inspector::tide;
  struct Case {
    const char* word;
    std::uint8_t view;
    std::optional<std::uint64_t> focus;
    std::optional<std::size_t> source;
  };
  for (const Case& c :
       {Case{"fx-tide::fxeq", tide::k_fx, 5, {}}, Case{"fx-tide::browser", tide::k_browser, {}, {}},
        Case{"fx-tide::mod", tide::k_mod, {}, {}}, Case{"fx-tide::fx", tide::k_fx, {}, {}},
        Case{"fx-tide::env2", tide::k_synth, {}, 2}, Case{"fx-tide:Init:mod", tide::k_mod, {}, {}},
        Case{"fx-tide:mod", tide::k_synth, {}, {}}, Case{"fx-tide::picker", tide::k_synth, {}, {}}}) {
    auto app = start(c.word);
    ASSERT_TRUE(app->selection.selected_device) << c.word;
    auto& panels = app::inspector::panels::fx_panels(cap::demo_inspector(*app));
    ASSERT_TRUE(panels.tide) << c.word;
    const tide::TideView& v = panels.tide->view();
    EXPECT_EQ(v.view, c.view) << c.word;
    EXPECT_EQ(v.fx_focus, c.focus) << c.word;
    EXPECT_EQ(v.mod_source, c.source) << c.word;
    EXPECT_FALSE(v.picker_osc) << c.word;
  }
}

// Without a Tide to select, the preset is refused and nothing is selected, but the option
// word still sets the panel's view for when a Tide is shown.
TEST_F(DeviceDemo, TideWordsSetTheViewWithoutATide) {
  add_tracks({"Lead Vox"});
  auto app = start("fx-tide::fxeq");
  EXPECT_FALSE(app->selection.selected_device);
  auto& panels = app::inspector::panels::fx_panels(cap::demo_inspector(*app));
  ASSERT_TRUE(panels.tide);
  EXPECT_EQ(panels.tide->view().view, app::inspector::tide::k_fx);
  EXPECT_EQ(panels.tide->view().fx_focus, 5u);
}

TEST_F(DeviceDemo, UnknownNamesSelectNothing) {
  add_tracks({"Lead Vox"});
  for (const char* word : {"fx-flux", "fx-", "fx-Tide", "fx", "FX-eq"}) {
    auto app = start(word);
    EXPECT_FALSE(app->selection.selected_device) << word;
  }
}

// On the demo song Current goes on "Keys"; the set, the progression and the arpeggiator are
// sent in that order whatever the order of the words.
TEST_F(DeviceDemo, CurrentSetsUpTheKeysTrack) {
  use_front(&record_sent);
  build_song();
  g_sent.clear();
  auto app = start("fx-current:arp:write");
  std::vector<std::string> current;
  for (const std::string& s : g_sent)
    if (s.starts_with("current_")) current.push_back(s);
  EXPECT_EQ(current, (std::vector<std::string>{"current_set", "current_write", "current_set"}));
  ASSERT_TRUE(app->selection.selected_device);
  const model::Track* keys = app->project->track(app->selection.selected_device->track);
  ASSERT_NE(keys, nullptr);
  EXPECT_EQ(keys->name, "Keys");
  ASSERT_TRUE(keys->midi_fx);
  EXPECT_EQ(keys->midi_fx->id, app->selection.selected_device->device);
  EXPECT_EQ(keys->midi_fx->type, "current");
}

// Every one of the panel's 24 slots can be shown held; a larger index holds none.
TEST_F(DeviceDemo, CurrentHoldsAnyOfItsTwentyFourPads) {
  build_song();
  struct Case {
    const char* word;
    bool held;
    std::size_t slot;
  };
  for (const Case& c : {Case{"fx-current", true, 0}, Case{"fx-current:7", true, 14},
                        Case{"fx-current:20", true, 20}, Case{"fx-current:23", true, 23},
                        Case{"fx-current:24", false, 0}, Case{"fx-current:idle", false, 0}}) {
    auto app = start(c.word);
    auto& panels = app::inspector::panels::fx_panels(cap::demo_inspector(*app));
    ASSERT_TRUE(panels.current) << c.word;
    const app::inspector::current::CurrentView& view = panels.current->view();
    EXPECT_EQ(view.audition_on, c.held) << c.word;
    if (c.held) {
      EXPECT_EQ(view.audition_slot, c.slot) << c.word;
    }
  }
}

TEST_F(DeviceDemo, VidezPlaysTheSoloOnItsOwnTrack) {
  add_tracks({"Lead Vox"});
  auto app = start("fxwin-videz");
  ASSERT_TRUE(app->selection.selected_device);
  const model::Track* t = app->project->track(app->selection.selected_device->track);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->name, "Videz");
  ASSERT_TRUE(t->instrument);
  EXPECT_EQ(t->instrument->type, "videz");
  EXPECT_EQ(t->instrument->id, app->selection.selected_device->device);
  ASSERT_EQ(t->clips.size(), 1u);
  EXPECT_TRUE(app->shared_views.inspector.float_panel);
  // The panel's state per word list: the sequencer demo gives the pattern section its
  // sequencer tab over the whole lower row, a preset that runs its sequencer the tab alone.
  struct Case {
    const char* word;
    bool sequencer_tab, browser, wide;
  };
  for (const Case& c :
       {Case{"fx-videz:browser:seq", true, true, true},
        Case{"fx-videz:Berlin Night Train", true, false, false}, Case{"fx-videz", false, false, false}}) {
    app.reset();
    app = start(c.word);
    const auto& view = app::inspector::videz::view_state(cap::demo_inspector(*app));
    EXPECT_EQ(view.tab == app::inspector::videz::PatternTab::sequencer, c.sequencer_tab) << c.word;
    EXPECT_EQ(view.browser_open, c.browser) << c.word;
    EXPECT_EQ(view.wide_sequencer, c.wide) << c.word;
  }
}

// The workbench kit with the beat and its shaping, the pattern clip selected beside the device;
// a chosen kit gets the beat without the shaping.
TEST_F(DeviceDemo, BreakerLoadsTheKitProgramsTheBeatAndShapesIt) {
  set_env("TEMBRIX_KITS_DIR", (dir_ / "kits").c_str());
  use_front(&record_sent);
  g_sent.clear();
  auto app = start("fx-breaker:mix=none:raw");
  EXPECT_EQ(g_sent,
            (std::vector<std::string>{"breaker_kit_load", "pattern_set", "breaker_pad_set", "breaker_pad_set",
                                      "breaker_mic_set", "fx_set", "breaker_mix", "breaker_mix"}));
  ASSERT_TRUE(app->selection.selected_device);
  const model::Track* t = app->project->track(app->selection.selected_device->track);
  ASSERT_NE(t, nullptr);
  ASSERT_TRUE(t->instrument);
  EXPECT_EQ(t->instrument->type, "breaker");
  ASSERT_FALSE(t->clips.empty());
  EXPECT_EQ(app->selection.selected_clip, t->clips.front().id);
  EXPECT_NEAR(t->instrument->params.at("glue"), 0.35, 1e-9);
  app.reset();
  g_sent.clear();
  auto chosen = start("fx-breaker:kit=breaker-workbench");
  EXPECT_EQ(g_sent, (std::vector<std::string>{"breaker_kit_load", "pattern_set"}));
  g_sent.clear();
  auto fresh = start("fx-breaker:new:kit=x");
  EXPECT_EQ(g_sent, (std::vector<std::string>{"track_add", "track_set_instrument"}));
  ASSERT_TRUE(fresh->selection.selected_device);
  EXPECT_EQ(fresh->project->track(fresh->selection.selected_device->track)->name, "Drums");
}

// A number word shows the pad of that MIDI note selected, a later one replacing an earlier;
// past 255 or with a minus it selects none.
TEST_F(DeviceDemo, BreakerNumberWordsSelectAPadByItsNote) {
  set_env("TEMBRIX_KITS_DIR", (dir_ / "kits").c_str());
  const std::pair<const char*, std::optional<std::uint8_t>> cases[] = {
      {"fx-breaker:36:+38", 38},
      {"fx-breaker:256:-1:+", std::nullopt},
  };
  for (const auto& [word, pad] : cases) {
    auto app = start(word);
    auto& panels = app::inspector::panels::fx_panels(cap::demo_inspector(*app));
    ASSERT_TRUE(panels.breaker) << word;
    EXPECT_EQ(panels.breaker->view().selected_pad, pad) << word;
  }
}

// The engine reads the instruments folder from the environment on its own threads, so the demo
// never changes it once they run: the program names the demo's folder at its start instead.
TEST_F(DeviceDemo, SampledDemoLeavesTheEnvironmentAlone) {
  set_env("TEMBRIX_INSTRUMENTS_DIR", nullptr);
  auto app = start("fx-sampled");
  EXPECT_EQ(std::getenv("TEMBRIX_INSTRUMENTS_DIR"), nullptr);
  ASSERT_TRUE(app->selection.selected_device);  // found where the engine looks
}

TEST(DeviceDemoWord, TheSampledDemosFolderIsNamedBeforeThreadsStart) {
  test_support::TempDir dir("tembrix-demo-inst-env");
  std::filesystem::create_directories(dir.path() / "run");
  platform_test::EnvGuard env;
  env.set_before_threads("XDG_RUNTIME_DIR", (dir.path() / "run").c_str());
  env.set_before_threads("TEMBRIX_INSTRUMENTS_DIR", nullptr);
  for (const std::optional<std::string>& other :
       {std::optional<std::string>(), std::optional<std::string>("fx-eq"),
        std::optional<std::string>("sampled")}) {
    cap::prepare_sampled_demo(other);
    EXPECT_EQ(std::getenv("TEMBRIX_INSTRUMENTS_DIR"), nullptr) << other.value_or("none");
  }
  cap::prepare_sampled_demo("fxwin-sampled:art=pick");
  ASSERT_NE(std::getenv("TEMBRIX_INSTRUMENTS_DIR"), nullptr);
  EXPECT_EQ(std::string(std::getenv("TEMBRIX_INSTRUMENTS_DIR")),
            (dir.path() / "run" / "tembrix-demo-instruments").string());
  // An empty value names no folder: the fixture must not go into the user's library.
  env.set_before_threads("TEMBRIX_INSTRUMENTS_DIR", "");
  cap::prepare_sampled_demo("fx-sampled");
  EXPECT_EQ(std::string(std::getenv("TEMBRIX_INSTRUMENTS_DIR")),
            (dir.path() / "run" / "tembrix-demo-instruments").string());
  env.set_before_threads("TEMBRIX_INSTRUMENTS_DIR", "/given");
  cap::prepare_sampled_demo("fx-sampled");
  EXPECT_EQ(std::string(std::getenv("TEMBRIX_INSTRUMENTS_DIR")), "/given");
}

TEST_F(DeviceDemo, SampledLoadsTheFixtureBassWithAClip) {
  set_env("TEMBRIX_INSTRUMENTS_DIR", (dir_ / "instruments").c_str());
  auto app = start("fx-sampled:art=pick");
  ASSERT_TRUE(app->selection.selected_device);
  const model::Track* t = app->project->track(app->selection.selected_device->track);
  ASSERT_NE(t, nullptr);
  ASSERT_TRUE(t->instrument);
  EXPECT_EQ(t->instrument->id, app->selection.selected_device->device);
  ASSERT_EQ(t->clips.size(), 1u);
  EXPECT_DOUBLE_EQ(t->clips[0].start, 20.0);
  EXPECT_DOUBLE_EQ(t->clips[0].length, 16.0);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "instruments" / "fixture-bass" / "art" / "hero.jpg"));
  // Only the word "pick" asks the panel to open its instrument picker.
  const auto picker_asked = [](app::app::App& a) {
    auto& panels = app::inspector::panels::fx_panels(cap::demo_inspector(a));
    return panels.sampled && panels.sampled->state().open_picker;
  };
  EXPECT_FALSE(picker_asked(*app));
  app.reset();
  auto picking = start("fx-sampled:pick");
  ASSERT_TRUE(picking->selection.selected_device);
  EXPECT_TRUE(picker_asked(*picking));
}

// The instrument demos' tracks play: each renders audibly, and a second run on a fresh engine
// renders the same samples.
TEST_F(DeviceDemo, InstrumentDemosAreAudibleAndTheSameEveryRun) {
  set_env("TEMBRIX_KITS_DIR", (dir_ / "kits").c_str());
  set_env("TEMBRIX_INSTRUMENTS_DIR", (dir_ / "instruments").c_str());
  struct Case {
    const char* word;
    double from;  // seconds where the demo's clip plays
  };
  for (const Case& c : {Case{"fx-videz", 0.0}, Case{"fx-breaker", 0.0}, Case{"fx-sampled", 20.0}}) {
    std::vector<float> first;
    for (int run = 0; run < 2; ++run) {
      engine_ = setup::new_engine(48000);
      auto app = start(c.word);
      ASSERT_TRUE(app->selection.selected_device) << c.word;
      const auto mix = engine_->bounce(app->selection.selected_device->track, c.from, c.from + 2.0);
      ASSERT_TRUE(mix) << c.word << ": " << mix.error();
      double sum = 0;
      for (float v : mix->left) sum += double(v) * v;
      EXPECT_GT(std::sqrt(sum / std::max<std::size_t>(mix->left.size(), 1)), 0.005) << c.word << " is silent";
      if (run == 0)
        first = mix->left;
      else
        EXPECT_EQ(mix->left, first) << c.word << " differs between runs";
    }
  }
}

}  // namespace
