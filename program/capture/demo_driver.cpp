/*
 * Turns one start-up word into a prepared device shown in the inspector. demo_fx_chains cuts the
 * word up and hands it to the first route that fits: the Plugin Studio, a community plugin, an
 * instrument with its own demo, or a built-in device. The engine's project is what the commands
 * change, while the application draws from a snapshot of it, so the routes for community plugins
 * and built-in devices send their commands first and install a new snapshot before selecting the
 * device. A device that is already in the project is reused by the built-in route.
 */
#include "program/capture/demo_driver.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/app/app.h"
#include "app/app/replies.h"
#include "app/app/studio/studio_app.h"
#include "app/features/inspector/panels/eq_panel.h"
#include "app/features/inspector/panels/fx_panels.h"
#include "app/features/inspector/param_model.h"
#include "app/features/studio/studio_ui.h"
#include "engine/dsp/eq/band.h"
#include "engine/dsp/eq/eq.h"
#include "engine/dsp/registry.h"
#include "engine/engine/engine.h"
#include "engine/model/project.h"
#include "program/capture/breaker_demo.h"
#include "program/capture/current_demo.h"
#include "program/capture/device_demo.h"
#include "program/capture/sampled_demo.h"
#include "program/capture/tide_demo.h"
#include "program/capture/tonecast_demo.h"
#include "program/capture/videz_demo.h"

namespace app::capture {

namespace {

using Json = nlohmann::json;

// Integers stay integers in the JSON text, so the device sees them as whole-number settings.
struct ChainEntry {
  std::string_view type;
  // A track name, or "master" for the master chain.
  std::string_view target;
  // JSON text that demo_chain_row parses at each lookup; malformed text would throw there and not
  // at compile time.
  std::string_view params;
};
// Types are matched exactly and the first match counts. An entry with "{}" only chooses the track.
constexpr std::array<ChainEntry, 19> k_chain = {{
    {"amp", "Bass", R"({"model":1,"gain_db":22.0,"bass":2.0,"mid":-1.5,"treble":3.0,"presence":1.5})"},
    {"fet", "Lead Vox",
     R"({"input_db":14.0,"output_db":-4.0,"attack_us":250.0,"release_ms":120.0,"ratio":8.0})"},
    {"gate", "Drums", R"({"threshold_db":-30.0,"range_db":-30.0,"hold_ms":40.0,"release_ms":90.0})"},
    {"opto", "Lead Vox", R"({"peak_reduction":0.6,"gain_db":4.0})"},
    {"tune", "Lead Vox", R"({"speed_ms":25.0,"humanize":0.35,"vibrato":0.8,"tolerance":6.0})"},
    {"voice", "Lead Vox", R"({"pitch":-3.0,"formant":-2.5})"},
    {"retro", "Keys", "{}"},
    {"chorus", "Keys", R"({"rate_hz":0.6,"depth_ms":4.0,"mix":0.45})"},
    {"phaser", "Keys", "{}"},
    {"flanger", "Keys", "{}"},
    {"tremolo", "Keys", "{}"},
    {"imager", "master", R"({"width":1.35,"mono_below":120.0})"},
    {"buscomp", "master",
     R"({"threshold_db":-18.0,"ratio":4.0,"attack_ms":10.0,"auto_release":1.0,"makeup_db":2.0})"},
    {"multiband", "master",
     R"({"low_threshold_db":-28.0,"low_ratio":3.0,"mid_threshold_db":-30.0,"mid_ratio":2.0,)"
     R"("high_threshold_db":-36.0,"high_ratio":2.5})"},
    {"clipper", "Drum Bus", R"({"input_db":7.0,"ceiling_db":-1.0,"shape":0.25})"},
    {"halftime", "Drum Bus", R"({"mode":1,"length_beats":1.0,"slice_beats":0.25,"pattern":170})"},
    {"transient", "Drums", R"({"attack_db":5.0,"sustain_db":-4.0})"},
    {"resonance", "Lead Vox", R"({"depth_db":7.0,"low_hz":1500.0,"high_hz":9000.0})"},
    {"bassenh", "Bass DI", "{}"},
}};

// The instruments with a prepared demo of their own, by name.
struct InstrumentDemo {
  std::string_view name;
  void (*run)(::app::app::App& app, const std::vector<std::string>& words, bool floating);
};
// The size must equal the number of entries. A left-over entry would have an empty name, which the
// bare word "fx-" matches, and a null function to call.
constexpr std::array<InstrumentDemo, 5> k_instrument_demos = {{
    {"videz", &videz_demo},
    {"breaker", &breaker_demo},
    {"sampled", &sampled_demo},
    {"current", &current_demo},
    {"tonecast", &tonecast_demo},
}};

// Used when the preset segment is missing or empty, so both "fx-tide" and "fx-tide::fxeq" get it.
constexpr std::string_view k_default_tide_preset = "Wide Supersaw";

// Folds only A to Z and does not depend on the locale; other bytes must be equal as they are.
bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Sends a command whose failure is reported under `label` rather than the command's name.
void labelled_command(engine::Engine& engine, const char* name, Json args, const std::string& label) {
  const commands::CmdResult r = engine.command(name, std::move(args));
  if (!r) std::fprintf(stderr, "tembrix: demo %s: %s\n", label.c_str(), r.error().c_str());
}

// A community plugin on the vocal, selected in its chain (instruments and master not searched).
void community_demo(::app::app::App& app, const std::string& name, bool floating) {
  // `name` is the whole type with its "tmb:" prefix, and index 0 asks for the head of the chain.
  labelled_command(*app.engine, "fx_add", {{"target", "Lead Vox"}, {"type", name}, {"index", 0}},
                   "fx_add " + name);
  // The loop below reads the application's snapshot, which lacks the new plugin until it is
  // replaced. The first match in track order is shown; with no match the selection and the
  // floating flag stay as they were.
  install_demo_snapshot(app);
  for (const model::Track& t : app.project->tracks)
    for (const model::Plugin& p : t.chain)
      if (p.type == name) {
        ::app::app::select_device(app, t.id, p.id);
        app.shared_views.inspector.float_panel = floating;
        return;
      }
}

// Whether no band both shapes the tone (not a cut, notch or band-pass) and has audible gain.
bool eq_is_flat(const model::Plugin& eq) {
  for (int b = 0; b < dsp::eq::k_bands; ++b) {
    const dsp::eq::BandCfg band = dsp::eq::BandCfg::from_params(eq.params, b);
    // Only the type index and the gain are looked at, so an equaliser with nothing but a low cut
    // still counts as flat.
    const bool shaping = band.type.index < 3 || band.type.index > 6;
    if (shaping && std::abs(band.gain) > 0.05) return false;
  }
  return true;
}

// Shapes the equaliser when it is flat; whether it did.
bool shape_eq(engine::Engine& engine, const std::string& track, const std::string& device) {
  // The pointers from all_plugins lead into this copy, so it has to live as long as the loop. It
  // does not show what the commands below change.
  const model::Project project = engine.project();
  for (const model::Plugin* p : project.all_plugins()) {
    if (p->id != device) continue;
    // An equaliser that already has a tone curve keeps it, and the caller then leaves the band
    // selection alone.
    if (!eq_is_flat(*p)) return false;
    run_demo_cmd(
        engine, "fx_set",
        {{"target", track}, {"plugin", device}, {"params", {{"hp_freq", 85.0}, {"b4_slope", 24.0}}}});
    // Added before the shelf, because k_shaped_eq_band counts on this band being the third.
    run_demo_cmd(engine, "eq_band_add",
                 {{"target", track},
                  {"plugin", device},
                  {"freq", 2600.0},
                  {"gain", -1.5},
                  {"q", 2.4},
                  {"dyn_range", -7.0},
                  {"dyn_thresh", -36.0}});
    run_demo_cmd(engine, "eq_band_add",
                 {{"target", track},
                  {"plugin", device},
                  {"freq", 12500.0},
                  {"type", "high_shelf"},
                  {"gain", 3.0},
                  {"place", "side"}});
    // True means the commands were sent; a failed one has only been printed.
    return true;
  }
  return false;
}

// The band the shaped equaliser shows selected: the third, the dynamic band at 2600 Hz.
constexpr int k_shaped_eq_band = 2;

// Takes the segments with the name still at index 0, unlike the `words` of the other demos:
// "tide:Some Preset:fxeq" has the preset at 1 and "fxeq" at 2.
void tide_demo(engine::Engine& engine, const std::vector<std::string>& segments) {
  const std::string preset =
      segments.size() > 1 && !segments[1].empty() ? segments[1] : std::string(k_default_tide_preset);
  labelled_command(engine, "synth_patch", {{"track", "Keys"}, {"preset", preset}}, "synth_patch");
  if (segments.size() > 2 && segments[2] == "fxeq") {
    const Json params = {{"fx_eq_on", 1},      {"fx_eq_low_db", 4},      {"fx_eq_mid_db", -6},
                         {"fx_eq_mid_q", 1.4}, {"fx_eq_high_db", 3},     {"fx_dist_on", 1},
                         {"fx_delay_on", 1},   {"fx_delay_ping_pong", 1}};
    // The effects on as well, when this one fails, only change how the view looks.
    (void)engine.command(
        "synth_patch",
        {{"track", "Keys"}, {"params", params}, {"fx_order", {"dist", "eq", "chorus", "delay", "reverb"}}});
  }
}

// Makes sure a device of the type exists, looks it up again and shows it. Names missing from the
// registry stop at the first check, so no command is sent for them.
void builtin_demo(::app::app::App& app, const std::string& name, const std::vector<std::string>& words,
                  bool floating) {
  engine::Engine& engine = *app.engine;
  if (dsp::builtin_info(name) == nullptr) {
    std::fprintf(stderr, "tembrix: no built-in '%s'\n", name.c_str());
    return;
  }
  // This type has a command that builds it from a source track, tried before the plain fx_add
  // below.
  if (name == "chop" && !find_device_of_type(engine, "chop"))
    run_demo_cmd(engine, "chop", {{"source", "Lead Vox"}, {"style", "hook"}, {"name", "Vox Chops"}});
  if (name == "salvage" && !find_device_of_type(engine, "salvage")) {
    run_demo_cmd(engine, "salvage", {{"query", "soul"}});
    // The query may leave no device behind, so an instrument track is then made by hand.
    if (!find_device_of_type(engine, "salvage")) {
      run_demo_cmd(engine, "track_add", {{"kind", "instrument"}, {"name", "Salvage"}});
      run_demo_cmd(engine, "track_set_instrument", {{"track", "Salvage"}, {"type", "salvage"}});
    }
  }
  // Reached with a device in place when the project had one or a step above made it; nothing is
  // added then, and the table's parameters are not applied.
  if (!find_device_of_type(engine, name)) {
    DemoChainRow row = demo_chain_row(name);
    labelled_command(
        engine, "fx_add",
        {{"target", row.target}, {"type", name}, {"params", std::move(row.params)}, {"index", 0}}, "fx_add");
  }
  // Looked up after all the adding, since the ids come from the engine's project. When every
  // attempt failed there is nothing to show.
  const auto found = find_device_of_type(engine, name);
  if (!found) return;
  // Done before show_demo_device, so that the snapshot installed there already holds the new
  // bands.
  const bool shaped = name == "eq" && shape_eq(engine, found->first, found->second);
  show_demo_device(app, found->first, found->second, floating);
  if (shaped) inspector::panels::fx_panels(demo_inspector(app)).eq->ui.selected = k_shaped_eq_band;
  // "fx-eq:band=N": band N of the equaliser selected, its strip of readouts shown.
  if (name == "eq")
    if (const auto band = demo_word_after(words, "band=")) {
      // Bands count from 1 in the word and from 0 in the panel: "band=3" selects 2. Text that is
      // no number reads as 0 and fails the range test. Coming last, a valid band replaces the one
      // chosen for a shaped equaliser.
      const int n = std::atoi(band->c_str());
      if (n >= 1 && n <= dsp::eq::k_bands)
        inspector::panels::fx_panels(demo_inspector(app)).eq->ui.selected = n - 1;
    }
}

}  // namespace

DemoChainRow demo_chain_row(std::string_view type) {
  for (const ChainEntry& e : k_chain)
    if (e.type == type) return {std::string(e.target), Json::parse(e.params)};
  // "eq", for example, has no entry, so it goes on the vocal with no parameters of its own.
  return {"Lead Vox", Json::object()};
}

void demo_fx_chains(::app::app::App& app, const std::optional<std::string>& word) {
  if (!word) return;
  const std::optional<DemoWord> demo = demo_word(*word);
  if (!demo) return;
  const std::string& named = demo->name;
  // "studio" shows the Plugin Studio screen; "studio:<folder>" opens that plugin's session.
  if (named.starts_with("studio")) {
    // "studio" has 6 characters, so the colon is at index 6 and the folder starts at 7. Other
    // words with this beginning just open the screen.
    if (named.size() > 6 && named[6] == ':')
      studio_ui::load_studio_session(app, named.substr(7));
    else
      studio_ui::studio_state(app).open = true;
    return;
  }
  // Tested before the cut at colons, because the colon is part of a community plugin's type.
  if (named.starts_with("tmb:")) {
    community_demo(app, named, demo->floating);
    return;
  }
  std::vector<std::string> segments = demo_segments(named);
  // A reference into `segments`, so the renaming below changes the first segment too. The vector
  // must not grow while it is in use.
  std::string& name = segments.front();
  if (ascii_iequal(name, "derazir")) name = "videz";
  const std::vector<std::string> words(segments.begin() + 1, segments.end());
  for (const InstrumentDemo& d : k_instrument_demos)
    if (name == d.name) {
      d.run(app, words, demo->floating);
      return;
    }
  // The patch comes before builtin_demo, which looks for an existing device first, and the view's
  // words are applied after the device was selected.
  if (name == "tide") tide_demo(*app.engine, segments);
  builtin_demo(app, name, words, demo->floating);
  if (name == "tide") tide_demo_view(app, words);
}

}  // namespace app::capture
