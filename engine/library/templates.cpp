/*
 * Builds new projects from built-in track plans or from project files in the templates folder, and
 * lists, saves and trashes the saved ones. build_template tries the built-in keys first and then
 * the saved names; a built-in plan becomes a project in two passes, tracks first and routing
 * second. Saved templates are ordinary project documents without clips, assets or a folder, so the
 * normal project reader loads them. They need a settings folder: without one the saved list is
 * empty and saving is refused.
 */
#include "engine/library/templates.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/catalog/args.h"
#include "engine/library/atomic_write.h"
#include "engine/library/host.h"
#include "engine/library/listings.h"
#include "engine/library/paths.h"
#include "engine/library/project_io.h"
#include "engine/library/project_lookup.h"
#include "engine/library/settings_store.h"
#include "engine/library/trash_ops.h"
#include "engine/model/project_file.h"
#include "engine/platform/regular_file.h"
#include "engine/util/ascii.h"
#include "engine/util/unicode.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace library {

namespace {

using BuiltIn = TemplateRow;

// These rows are what templates_list shows, and their first column is the key that is_builtin_key
// compares. The tracks themselves come from plan_of, so the names here and there have to be kept
// equal by hand.
const std::vector<BuiltIn>& builtins() {
  static const std::vector<BuiltIn> table = {
      {"empty", "Empty", "No tracks. Start from nothing.", {}},
      {"singer-songwriter",
       "Singer-songwriter",
       "A vocal and a guitar, both feeding a reverb bus.",
       {"Vocal", "Guitar", "Reverb"}},
      {"band",
       "Band",
       "Kick, snare, overheads, bass, two guitars and a lead vocal, with drum, guitar and reverb buses.",
       {"Kick", "Snare", "Overheads", "Bass", "Guitar L", "Guitar R", "Lead Vocal", "Drums", "Guitars",
        "Reverb"}},
      {"beat", "Beat", "Drum, bass and keys instrument tracks, ready for MIDI.", {"Drums", "Bass", "Keys"}},
  };
  return table;
}

// One track of a built-in template. Outputs and sends name bus tracks by name here; they are
// turned into ids once every track exists.
struct TrackPlan {
  const char* name;
  model::TrackKind kind;
  // Copied to the track as it stands; Overheads in the band plan takes two entries, 2 and 3.
  std::vector<std::uint64_t> input;
  bool armed = false;
  // Null leaves the output that model::Track::new_ gave the track.
  const char* output = nullptr;
  double pan = 0.0;
  // Bus name and send level.
  std::vector<std::pair<const char*, double>> sends;
  // Device type and parameters, in the order in which they go into the track's chain.
  std::vector<std::pair<const char*, dsp::ParamMap>> devices;
  // Empty for a track that gets no instrument.
  std::optional<dsp::ParamMap> synth;
};

// Any key other than the two tested here yields the beat plan, so the caller must already have
// made sure that the key is a built-in one other than "empty".
std::vector<TrackPlan> plan_of(const std::string& key) {
  using K = model::TrackKind;
  // Shared by the vocal tracks of the two plans that have one.
  const dsp::ParamMap vocal_comp{{"threshold_db", -20}, {"ratio", 3}, {"attack_ms", 12}, {"release_ms", 140}};
  if (key == "singer-songwriter") {
    // The rows fill TrackPlan by position: name, kind, input, armed, output, pan, sends, devices,
    // synth. A field added in the middle of the struct shifts the values in every row.
    return {
        {"Vocal", K::audio, {0}, true, nullptr, 0.0, {{"Reverb", -14}}, {{"compressor", vocal_comp}}, {}},
        {"Guitar", K::audio, {1}, false, nullptr, 0.0, {{"Reverb", -18}}, {}, {}},
        {"Reverb",
         K::bus,
         {0},
         false,
         nullptr,
         0.0,
         {},
         {{"reverb", {{"mix", 1.0}, {"size", 0.55}, {"predelay_ms", 28}}}},
         {}},
    };
  }
  if (key == "band") {
    // Kick, Snare and Overheads go to the Drums bus and the two guitars, panned to opposite sides,
    // to Guitars. Every bus named as an output or a send must have its own row, or id_of falls
    // back to the master.
    return {
        {"Kick", K::audio, {0}, false, "Drums", 0.0, {}, {}, {}},
        {"Snare", K::audio, {1}, false, "Drums", 0.0, {{"Reverb", -16}}, {}, {}},
        {"Overheads", K::audio, {2, 3}, false, "Drums", 0.0, {}, {}, {}},
        {"Bass", K::audio, {4}, false, nullptr, 0.0, {}, {}, {}},
        {"Guitar L", K::audio, {5}, false, "Guitars", -0.7, {}, {}, {}},
        {"Guitar R", K::audio, {6}, false, "Guitars", 0.7, {}, {}, {}},
        {"Lead Vocal",
         K::audio,
         {7},
         false,
         nullptr,
         0.0,
         {{"Reverb", -14}},
         {{"compressor", vocal_comp}},
         {}},
        {"Drums",
         K::bus,
         {0},
         false,
         nullptr,
         0.0,
         {},
         {{"compressor", {{"threshold_db", -14}, {"ratio", 2}, {"attack_ms", 30}, {"release_ms", 160}}}},
         {}},
        {"Guitars", K::bus, {0}, false, nullptr, 0.0, {}, {}, {}},
        {"Reverb",
         K::bus,
         {0},
         false,
         nullptr,
         0.0,
         {},
         {{"reverb", {{"mix", 1.0}, {"size", 0.6}, {"predelay_ms", 24}}}},
         {}},
    };
  }
  // beat
  return {
      {"Drums",
       K::instrument,
       {0},
       true,
       nullptr,
       0.0,
       {},
       {},
       dsp::ParamMap{{"wave", 1},
                     {"attack_ms", 0.5},
                     {"decay_ms", 90},
                     {"sustain", 0},
                     {"release_ms", 60},
                     {"cutoff", 3200}}},
      {"Bass",
       K::instrument,
       {0},
       false,
       nullptr,
       0.0,
       {},
       {},
       dsp::ParamMap{{"wave", 0},
                     {"attack_ms", 3},
                     {"decay_ms", 180},
                     {"sustain", 0.8},
                     {"release_ms", 120},
                     {"cutoff", 700}}},
      {"Keys",
       K::instrument,
       {0},
       false,
       nullptr,
       0.0,
       {},
       {},
       dsp::ParamMap{{"wave", 3},
                     {"attack_ms", 8},
                     {"decay_ms", 400},
                     {"sustain", 0.6},
                     {"release_ms", 600},
                     {"cutoff", 5200}}},
  };
}

util::Result<model::Project> build_builtin(StateAccess& access, const std::string& key) {
  model::Project project = model::Project::new_("Untitled", access.sample_rate());
  // `plan` owns the lists that both passes read and has to outlive them; the names in it are
  // string literals.
  const std::vector<TrackPlan> plan = plan_of(key);
  for (std::size_t i = 0; i < plan.size(); ++i) {
    model::Track track = model::Track::new_(plan[i].kind, plan[i].name, i);
    track.input = plan[i].input;
    track.armed = plan[i].armed;
    track.pan = plan[i].pan;
    for (const auto& [type, params] : plan[i].devices) {
      auto device = access.builtin_device(type, params);
      // One device that cannot be made refuses the whole template. The project is still local, so
      // nothing is left half built.
      if (!device) return util::fail(device.error());
      track.chain.push_back(std::move(*device));
    }
    if (plan[i].synth) {
      auto synth = access.builtin_device("synth", *plan[i].synth);
      if (!synth) return util::fail(synth.error());
      track.instrument = std::move(*synth);
    }
    // Each plan row adds exactly one track or the function returns, so tracks[i] belongs to
    // plan[i] in the second pass.
    project.tracks.push_back(std::move(track));
  }
  auto id_of = [&project](const char* name) {
    for (const model::Track& t : project.tracks) {
      // The kind is tested along with the name, so an audio or instrument track cannot become a
      // routing target. A name without a bus gives "master".
      if (t.kind == model::TrackKind::bus && t.name == name) return t.id;
    }
    return std::string("master");
  };
  // A second pass is needed because the buses stand after the tracks that name them: when Kick is
  // created, the Drums bus has no id yet.
  for (std::size_t i = 0; i < plan.size(); ++i) {
    if (plan[i].output) project.tracks[i].output = id_of(plan[i].output);
    for (const auto& [bus, level] : plan[i].sends) project.tracks[i].sends.push_back({id_of(bus), level});
  }
  return project;
}

bool is_builtin_key(const std::string& key) {
  // The comparison is exact, so callers pass the result of template_key and not the user's text.
  return std::any_of(builtins().begin(), builtins().end(), [&](const BuiltIn& b) { return key == b.name; });
}

}  // namespace

std::optional<fs::path> templates_dir(Host& host) {
  // Only the path is formed here; the folder need not exist yet.
  if (auto folder = settings_folder(host)) return *folder / "templates";
  return std::nullopt;
}

std::vector<std::pair<std::string, fs::path>> saved_templates(Host& host) {
  std::vector<std::pair<std::string, fs::path>> out;
  std::optional<fs::path> folder = templates_dir(host);
  if (!folder) return out;
  out = json_files(*folder);
  // Sorted by name and then by path. The lookups take the first match, so this order decides
  // between two names that differ only in case.
  std::sort(out.begin(), out.end());
  return out;
}

std::string template_key(std::string_view name) {
  // Trimming comes first, since outer spaces would otherwise turn into hyphens. "Singer
  // Songwriter" and "singer_songwriter" both become "singer-songwriter".
  std::string key = util::unicode_lower(util::trim_ascii(name));
  std::replace(key.begin(), key.end(), '_', '-');
  std::replace(key.begin(), key.end(), ' ', '-');
  return key;
}

util::Result<model::Project> build_template(Host& host, StateAccess& access, const std::string& argument) {
  const std::string key = template_key(argument);
  // "empty" must not reach build_builtin, where plan_of would answer it with the beat tracks. As
  // the built-in keys are tried first, a saved file named "Band" cannot be reached through this
  // function.
  if (key != "empty" && is_builtin_key(key)) return build_builtin(access, key);
  const auto saved = saved_templates(host);
  // Saved names are matched without regard to case, but spaces, underscores and hyphens stay
  // distinct, unlike in template_key: "my band" does not find "my_band".
  const std::string wanted = util::unicode_lower(util::trim_ascii(argument));
  for (const auto& [name, file] : saved) {
    if (util::unicode_lower(name) != wanted) continue;
    // The system's reading error as it stands, without the file's path.
    auto text = platform::read_regular_file(file);
    // A matching file that cannot be read or parsed ends the search with its error; no later match
    // is tried.
    if (!text) return util::fail(text.error());
    auto project = model::read_project(*text);
    if (!project) return util::fail("template '" + argument + "' cannot be read: " + project.error());
    return std::move(*project);
  }
  std::string message = "no template '" + argument + "'. Built-in: empty, singer-songwriter, band, beat";
  if (!saved.empty()) {
    std::vector<std::string> names;
    for (const auto& [name, file] : saved) names.push_back(name);
    message += ". Saved: " + join_list(names);
  }
  return util::fail(message);
}

json templates_list(Host& host) {
  json list = json::array();
  for (const BuiltIn& b : builtins()) list.push_back(template_json(b));
  for (const auto& [name, file] : saved_templates(host)) {
    std::string about;
    json tracks = json::array();
    // A file that cannot be read or parsed is still listed, with an empty description and no
    // tracks, so its name stays visible.
    if (auto text = read_text_file(file)) {
      if (auto project = model::read_project(*text)) {
        char bpm[32];
        // Rounds to a whole number for display, so 119.6 shows as 120. snprintf cuts a longer text
        // to the buffer.
        std::snprintf(bpm, sizeof bpm, "%.0f", project->bpm);
        about = std::to_string(project->tracks.size()) + " tracks \u00b7 " + bpm + " bpm \u00b7 " +
                project->key + " " + project->scale;
        for (const model::Track& t : project->tracks) tracks.push_back(t.name);
      }
    }
    list.push_back(
        json{{"name", name}, {"title", name}, {"about", about}, {"tracks", tracks}, {"builtin", false}});
  }
  return json{{"templates", std::move(list)}};
}

util::Result<json> template_save(Host& host, const json& args) {
  // An empty text counts as no name, as for every library command; a name with nothing
  // folder-safe in it takes the safe form "Untitled".
  std::optional<std::string> given = commands::arg_str(args, "name", commands::Blank::empty_absent);
  if (!given) return util::fail("missing 'name'");
  // The built-in check below uses the safe form because that is the name the file gets. "Band" has
  // the key "band" and is refused.
  const std::string name = safe_name(*given);
  if (is_builtin_key(template_key(name)))
    return util::fail("'" + name + "' is a built-in template \u2014 pick another name");
  std::optional<fs::path> folder = templates_dir(host);
  if (!folder) return util::fail("templates need the settings folder, which is not in use in this run");
  model::Project copy;
  {
    auto access = host.lock_state();
    // This has to come before the copy, which would otherwise hold the plugin states from before
    // the call. The state lock covers both steps; the trimming and writing below run on the copy
    // without it.
    access->capture_plugin_states();
    copy = access->project();
  }
  // Devices, instruments, sends, outputs, pan and arming are left in place; the recorded content
  // and the solo switch go.
  for (model::Track& track : copy.tracks) {
    track.clips.clear();
    track.solo = false;
  }
  copy.assets.clear();
  // Otherwise the template would carry the folder of the project it was made from.
  copy.path.reset();
  copy.name = name;
  copy.references.clear();
  // The file name is the template's name, so saving again under the same name targets the same
  // file.
  const fs::path file = *folder / (name + ".json");
  auto written = write_atomic(file, model::write_project(copy));
  if (!written) return util::fail(written.error());
  json tracks = json::array();
  for (const model::Track& t : copy.tracks) tracks.push_back(t.name);
  return json{{"saved", name}, {"file", file.string()}, {"tracks", std::move(tracks)}};
}

util::Result<json> trash_template(Host& host, const json& args) {
  std::optional<std::string> given = commands::arg_str(args, "name", commands::Blank::empty_absent);
  if (!given) return util::fail("missing 'name'");
  const std::string wanted = util::unicode_lower(*given);
  for (const auto& [name, file] : saved_templates(host)) {
    if (util::unicode_lower(name) != wanted) continue;
    // A missing confirm and confirm=false are both refused. The test comes after the match, so an
    // unknown name is reported as such, and the refusal shows the name as stored.
    if (commands::arg_bool(args, "confirm") != true) {
      return util::fail("not moved: template_trash needs confirm=true to move the template '" + name +
                        "' to the Trash");
    }
    auto moved = move_to_trash(file, trash_override(host));
    if (!moved) return util::fail(moved.error());
    return json{{"trashed", name}};
  }
  // Built-in templates are not files in the folder, so their names normally end here as well.
  return util::fail("no saved template '" + *given + "' (built-in templates cannot be removed)");
}

}  // namespace library
