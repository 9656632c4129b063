/*
 * Answers questions about sampled instruments: which ones are installed, and what a sampled device
 * on a track holds right now. The replies are built from the installed library or from the
 * manifest in the instrument's folder, then completed with the load status looked up by folder and
 * sample rate, so an instrument can be described before its samples are in memory. Finding a track
 * or an articulation by name is done here too, as is the JSON for one installed instrument, which
 * the import command reuses. Nothing here changes the project.
 */
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/catalog/args.h"
#include "engine/commands/track_ref.h"
#include "engine/dsp/registry.h"
#include "engine/dsp/sampled/state.h"
#include "engine/dsp/sampled/text.h"
#include "engine/dsp/words.h"
#include "engine/engine/engine.h"
#include "engine/modules/sampled/sampled_cmds.h"
#include "engine/util/json_number.h"
#include "engine/util/unicode.h"

namespace commands::sampled {

namespace fmt_ = dsp::sampled::format;
using dsp::sampled::note_name;
using dsp::sampled::path_text;

namespace {

// Other kinds still appear in articulations_json, but find_articulation can't return them and
// describe won't pick them as the default.
bool is_playable(const fmt_::Articulation& a) { return a.kind == "sustain" || a.kind == "oneshot"; }

// The layer and round-robin counts are the largest found anywhere in the articulation, not totals,
// and the two may come from different zones. Zones with 3 and 4 layers give 4, and if the longest
// round robin among them has 5 entries, round_robins is 5. An articulation without zones reports 0
// for both.
Json articulations_json(const fmt_::Manifest& m) {
  Json out = Json::array();
  for (const auto& a : m.articulations) {
    std::size_t layers = 0, rrs = 0;
    for (const auto& z : a.zones) {
      layers = std::max(layers, z.layers.size());
      for (const auto& l : z.layers) rrs = std::max(rrs, l.rr.size());
    }
    Json e = {{"id", a.id},       {"name", a.name.empty() ? a.id : a.name},
              {"kind", a.kind},   {"zones", a.zones.size()},
              {"layers", layers}, {"round_robins", rrs}};
    // From here on a key is written only when it has something to say, so readers must expect it
    // to be absent. A mode other than stack isn't reported.
    if (a.mode == "stack") e["mode"] = "stack";
    if (a.keyswitch) {
      e["keyswitch"] = *a.keyswitch;
      e["keyswitch_name"] = note_name(*a.keyswitch);
    }
    if (a.for_) e["for"] = *a.for_;
    if (a.via) e["via"] = *a.via;
    if (a.on) e["on"] = *a.on;
    out.push_back(std::move(e));
  }
  return out;
}

// Walks the registry's parameter list, not device.params: a parameter with no stored value shows
// its default, and a stored name the registry doesn't know is dropped. The lookup is dereferenced
// at once, so "sampled" must be registered.
Json param_values(const model::Plugin& device) {
  Json out = Json::object();
  for (const dsp::ParamSpec& row : dsp::builtin_info("sampled")->params) {
    auto it = device.params.find(row.name);
    out[std::string(row.name)] =
        util::finite_or_null(it == device.params.end() ? row.default_value : it->second);
  }
  return out;
}

// For a loaded instrument this also adds memory_mb to out, so the caller's object changes besides
// the text that is returned.
std::string status_text(const dsp::sampled::load::Status& st, Json& out) {
  using namespace dsp::sampled::load;
  if (std::holds_alternative<Missing>(st)) return "not loaded";
  // Progress is a fraction: 0.426 becomes 42.6, rounds to 43 and reads "loading 43%".
  if (const auto* l = std::get_if<Loading>(&st))
    return "loading " + std::to_string(int(std::lround(l->progress * 100))) + "%";
  if (const auto* r = std::get_if<Ready>(&st)) {
    out["memory_mb"] = megabytes(double(r->inst->bytes));
    return "loaded";
  }
  // Failed is what remains after the three checks above. A new alternative in Status needs its own
  // branch before this line, or std::get throws.
  return "failed: " + std::get<Failed>(st).message;
}

// Every query word is in the instrument's id, name, family, profile, tags and about text.
bool matches_query(const dsp::sampled::library::Info& i, const std::vector<std::string>& words) {
  // The spaces keep the end of one field from running into the start of the next. A word matches
  // as a substring, so "vio" finds "violin", and an empty word list matches any instrument. Only
  // the text is lowered here, so the words must arrive in lower case.
  std::string text = i.id + " " + i.name + " " + i.family + " " + i.profile;
  for (const auto& t : i.tags) text += " " + t;
  text = util::unicode_lower(text + " " + i.about);
  return std::all_of(words.begin(), words.end(),
                     [&](const std::string& w) { return text.find(w) != std::string::npos; });
}

}  // namespace

// Rounds to a tenth of a megabyte, counted as 1024 * 1024 bytes: 1572864 bytes give 1.5 and 50000
// bytes give 0. JSON has no NaN or infinity, hence the last step.
Json megabytes(double bytes) {
  const double mb = std::round(bytes / 1048576.0 * 10) / 10;
  return util::finite_or_null(mb);
}

// Null means no instrument, or one that isn't the built-in sampled device. The kind is tested as
// well as the type, so an external plugin whose type reads "sampled" isn't taken for it. The
// pointer leads into the track and is valid only as long as the track's instrument stays in place.
const model::Plugin* core_of(const model::Track& track) {
  if (!track.instrument) return nullptr;
  const model::Plugin& p = *track.instrument;
  return p.kind == model::PluginKind::builtin && p.type == "sampled" ? &p : nullptr;
}

// On success the pointer is never null. It points into project, so that project must outlive its
// use.
util::Result<const model::Track*> named_track(const model::Project& project, const Json& args) {
  auto track = req_str(args, "track");
  if (!track) return util::fail(track.error());
  auto resolved = resolve_track(project, track.value());
  if (!resolved) return util::fail(resolved.error());
  const model::Track* t = project.track(resolved.value());
  if (t == nullptr) return util::fail("track vanished");
  return t;
}

// Looks twice through the playable articulations. An equal id or name wins at once, even if other
// articulations contain the same key. After that a partial match counts only when exactly one
// articulation fits; none and several give the same error, which lists the playable ids. The
// result points into m.
util::Result<const fmt_::Articulation*> find_articulation(const fmt_::Manifest& m, const std::string& query) {
  using dsp::sampled::library::match_key;
  const std::string key = match_key(query);
  std::vector<const fmt_::Articulation*> playable;
  for (const auto& a : m.articulations)
    if (is_playable(a)) playable.push_back(&a);
  for (const auto* a : playable)
    if (match_key(a->id) == key || match_key(a->name) == key) return a;
  // Partial matches run both ways: the key may be part of an id or name, or may itself contain an
  // id, as "sustainlong" contains "sustain". The tests for empty strings matter because an empty
  // string is found inside any other, which would make unrelated articulations candidates.
  std::vector<const fmt_::Articulation*> candidates;
  if (!key.empty())
    for (const auto* a : playable) {
      const std::string id = match_key(a->id), name = match_key(a->name);
      if (id.find(key) != std::string::npos || name.find(key) != std::string::npos ||
          (!id.empty() && key.find(id) != std::string::npos))
        candidates.push_back(a);
    }
  if (candidates.size() == 1) return candidates.front();
  std::string ids;
  for (const auto* a : playable) ids += (ids.empty() ? "" : ", ") + a->id;
  return util::fail(m.name + " has no articulation '" + query + "'. Articulations: " + ids);
}

Json instrument_json(const dsp::sampled::library::Info& i, double sample_rate) {
  Json e = {{"id", i.id},
            {"name", i.name},
            {"family", i.family},
            {"profile", i.profile},
            {"about", i.about},
            {"tags", i.tags},
            {"license", i.license},
            {"credit", i.credit},
            {"outputs", i.outputs},
            {"range", Json::array({note_name(i.range[0]), note_name(i.range[1])})},
            {"articulations", i.articulations},
            {"strings", i.strings},
            {"samples", i.samples},
            {"disk_mb", megabytes(double(i.disk_bytes))},
            {"path", path_text(i.path)}};
  // A count here, while describe and import_sfz put the list of problems under the same key.
  if (i.problems > 0) e["problems"] = i.problems;
  if (i.thumb) e["thumb"] = path_text(*i.thumb);
  // By the load's key, never by name: another folder may hold an instrument of the same name.
  const dsp::sampled::load::Status loaded =
      dsp::sampled::load::status(dsp::sampled::load::LoadSpec{i.path, sample_rate}.key());
  if (const auto* ready = std::get_if<dsp::sampled::load::Ready>(&loaded))
    e["memory_mb"] = megabytes(double(ready->inst->bytes));
  return e;
}

// The family has to be equal apart from case, while query words may match parts of several fields.
// The engine state is read just for its sample rate, which instrument_json needs to look up the
// load.
CmdResult instruments(engine::Engine& engine, const Json& args) {
  const auto root = fmt_::instruments_root();
  const auto words = dsp::lowercase_words(arg_str(args, "query").value_or(""));
  const auto family = arg_str(args, "family");
  const std::optional<std::string> fam = family ? std::optional(util::unicode_lower(*family)) : std::nullopt;
  const double rate = engine.read_state()->sample_rate;
  Json list = Json::array();
  for (const auto& i : dsp::sampled::library::installed(root)) {
    if (fam && util::unicode_lower(i.family) != *fam) continue;
    if (!matches_query(i, words)) continue;
    list.push_back(instrument_json(i, rate));
  }
  return Json{{"installed", std::move(list)}, {"folder", path_text(root)}};
}

CmdResult describe(const model::Plugin& device, const std::string& track_name, double sample_rate) {
  const auto state = dsp::sampled::state::State::parse(device.state);
  const auto dir = dsp::sampled::resolve_dir(state);
  // A device with no folder to read is a normal answer, not an error; "wanted" then gives the id
  // in its state, or null. A folder whose manifest can't be read does fail.
  if (!dir)
    return Json{{"track", track_name},
                {"status", "empty"},
                {"note", "no instrument loaded (sampled_instruments lists them; sampled_load loads one)"},
                {"wanted", state.id ? Json(*state.id) : Json(nullptr)}};
  auto m = fmt_::Manifest::read(*dir);
  if (!m) return util::fail(m.error());
  Json out = {{"track", track_name},   {"instrument", m->name}, {"id", m->id},
              {"family", m->family},   {"profile", m->profile}, {"about", m->about},
              {"license", m->license}, {"credit", m->credit},   {"outputs", m->outputs}};
  const dsp::sampled::load::LoadSpec spec{*dir, sample_rate};
  out["status"] = status_text(dsp::sampled::load::status(spec.key()), out);
  out["range"] = {{"low", m->range[0]}, {"high", m->range[1]}};
  out["low_name"] = note_name(m->range[0]);
  out["high_name"] = note_name(m->range[1]);
  // The stored choice wins while it still matches. If there is none, or find_articulation fails,
  // its error is dropped and the first playable articulation in manifest order is reported. With
  // nothing playable the value is null.
  const fmt_::Articulation* selected = nullptr;
  if (state.articulation)
    if (auto found = find_articulation(*m, *state.articulation)) selected = found.value();
  if (selected == nullptr)
    for (const auto& a : m->articulations)
      if (is_playable(a)) {
        selected = &a;
        break;
      }
  out["articulation"] = selected ? Json(selected->id) : Json(nullptr);
  out["articulations"] = articulations_json(*m);
  out["params"] = param_values(device);
  out["path"] = path_text(*dir);
  if (m->fretted) {
    Json strings = Json::array();
    const auto& list = m->fretted->strings;
    // Strings are numbered from 1 starting at the end of the manifest's list: with six strings,
    // string 1 is list[5] and string 6 is list[0].
    for (std::size_t k = 0; k < list.size(); ++k) {
      const auto& s = list[list.size() - 1 - k];
      strings.push_back(
          {{"string", k + 1}, {"name", s.name}, {"open", s.open}, {"open_name", note_name(s.open)}});
    }
    out["strings"] = std::move(strings);
    out["frets"] = m->fretted->frets;
  }
  if (auto problems = m->problems(*dir); !problems.empty()) out["problems"] = problems;
  return out;
}

}  // namespace commands::sampled
