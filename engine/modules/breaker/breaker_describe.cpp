// breaker_describe and breaker_mix, and the rows and settings both answer with.

#include <fmt/format.h>

#include <cmath>

#include "engine/dsp/breaker/kit/table.h"
#include "engine/dsp/breaker/library/names.h"
#include "engine/model/project.h"
#include "engine/modules/breaker/breaker_cmds.h"
#include "engine/util/ascii.h"
#include "engine/util/json_number.h"
#include "engine/util/rounding.h"
#include "engine/util/unicode.h"
#include "engine/util/utf8.h"

namespace commands::breaker {
namespace br = dsp::breaker;

namespace {

// Turns a Breaker device's saved state and its kit's manifest into JSON answers, and changes its
// mix, raw flag and bus settings. describe parses the state, finds the kit's folder, lays the
// user's samples over the manifest and builds a base view; the value heard is that base with the
// user's pad or mic entries on top. Without a kit folder it answers through no_kit. mix works on a
// parsed copy of the state and writes to the device once its arguments have passed. The row
// helpers round for the answer and leave the state alone.
Json kit_object(const br::kit::Manifest& m, const std::filesystem::path& dir) {
  return Json{{"id", m.id},
              {"name", m.name},
              {"category", m.category},
              {"about", m.about},
              {"license", m.license},
              {"credit", m.credit},
              {"source", m.source},
              {"tags", m.tags},
              {"path", dsp::breaker::library::valid_text(dir.string())}};
}

// The pad's effective choke: the user's or the mix's, else the kit's (0 reads as 100).
int64_t choke_of(double value, const br::kit::PadDef& pad) {
  const int64_t c = static_cast<int64_t>(std::round(value));
  // -1 leaves the choice to the kit when the pad has a choke of its own: a pad choke of 3 gives 3,
  // one of 0 gives 100. A pad without one keeps -1 in the answer, and other values pass through
  // rounded, so 2.0 gives 2.
  if (c == -1 && pad.choke) return *pad.choke == 0 ? 100 : *pad.choke;
  return c;
}

// `v` with a sign and `decimals` places, halves away from zero; a value that rounds to zero
// reads as +0.
std::string signed_fixed(double v, int decimals) {
  // Adding 0.0 turns a negative zero into a positive one: with one decimal, -0.04 rounds to -0.0
  // and would otherwise print with a minus sign.
  return fmt::format("{:+.{}f}", util::round_to(v, decimals) + 0.0, decimals);
}

}  // namespace

// Goes by the effective kit's mic list, so an untouched mic still gets a row, while a mic known
// only to the view or the state gets none.
Json mic_rows(const br::state::State& st, const br::kit::Manifest& eff, const br::Base& view) {
  Json mics = Json::array();
  for (const std::string& mic : eff.mics) {
    const auto v = view.mics.find(mic);
    // The view may hold no entry for a mic; zeros then stand for level, pan and mute before the
    // state's own values go on top.
    const br::MicValues m = st.mic_over(mic, v == view.mics.end() ? br::MicValues{0, 0, 0} : v->second);
    mics.push_back({{"mic", mic},
                    {"level_db", util::rounded(m[0], 2)},
                    {"pan", util::rounded(m[1], 2)},
                    {"mute", m[2] > 0.5}});
  }
  return mics;
}

std::string join(const std::vector<std::string>& items, std::string_view sep) {
  std::string out;
  for (const auto& s : items) {
    // Tests the text built so far, not the position, so empty items at the front leave no
    // separator behind: "", "a", "b" gives "a, b".
    if (!out.empty()) out += sep;
    out += s;
  }
  return out;
}

std::string param_names(std::span<const dsp::ParamSpec> rows) {
  std::vector<std::string> names;
  for (const auto& r : rows) names.emplace_back(r.name);
  return join(names);
}

std::vector<std::string> pad_list(const std::vector<br::kit::PadDef>& pads) {
  std::vector<std::string> out;
  for (const auto& p : pads) out.push_back(fmt::format("{} ({})", p.name, p.note));
  return out;
}

Json kit_settings(const br::Base& view, const dsp::ParamMap& params) {
  Json o = Json::object();
  // Rounding to two places touches the answer only; the view and params keep their full values.
  for (const auto& [name, value] : br::kit_level_param(view, params, 0, br::kKitRows))
    o[name] = util::rounded(value, 2);
  return o;
}

// The mixes' names, in order.
std::vector<std::string> mix_names(const std::vector<br::kit::MixDef>& mixes) {
  std::vector<std::string> names;
  for (const auto& x : mixes) names.push_back(x.name);
  return names;
}

Json mix_rows(const std::vector<br::kit::MixDef>& mixes) {
  Json rows = Json::array();
  for (const auto& m : mixes) rows.push_back({{"name", m.name}, {"about", m.about}});
  return rows;
}

// With changed_only, a control is listed when it differs from its default in PAD_PARAMS, not from
// the mix, so shaping that comes from the mix is listed as well.
Json pad_values(const br::PadValues& values, bool changed_only) {
  Json o = Json::object();
  for (std::size_t i = 0; i < br::kPadRows; ++i) {
    // The test uses the full value and the answer the rounded one: with a default of 0, a value of
    // 0.001 is listed, but as 0.0.
    if (changed_only && !(std::fabs(values[i] - br::PAD_PARAMS[i].default_value) > 1e-9)) continue;
    o[std::string(br::PAD_PARAMS[i].name)] = util::rounded(values[i], 2);
  }
  return o;
}

std::string kit_state(const std::optional<std::string>& previous, const std::filesystem::path& dir,
                      const br::kit::Manifest& manifest, bool keep_shaping) {
  const br::state::State old = br::state::State::parse(previous);
  // Starts from a fresh state, so what is not copied below is left behind: the old user samples
  // and the chosen mix are not carried over even when shaping is kept.
  br::state::State s;
  s.kit = dsp::breaker::library::valid_text(dir.string());
  s.kit_id = manifest.id;
  if (keep_shaping) {
    // Pad edits are keyed by note and mic edits by name, so they apply to whatever pad or mic of
    // the new kit has the same note or name.
    s.pads = old.pads;
    s.mics = old.mics;
    s.raw = old.raw;
  }
  return *s.encode();
}

namespace {

// The answer while no kit is loaded: none chosen, or the chosen one missing or downloading.
Json no_kit(const br::state::State& st, const std::string& track_name) {
  // An empty result is read as no kit chosen; otherwise it describes the chosen kit and how its
  // download stands.
  const auto missing = br::missing_kit(st);
  if (!missing)
    return Json{{"track", track_name},
                {"kit", nullptr},
                {"note", "No kit loaded: breaker_kits lists them, breaker_kit_load loads one."}};
  const auto& m = *missing;
  std::string status = m.stage == "failed"        ? "download failed"
                       : m.stage == "unavailable" ? "missing"
                                                  : "downloading " + m.id;
  std::string note;
  // A stage other than the three tested here reads as a download under way. Sizes are counted in
  // units of 1048576 bytes and rounded to whole numbers, so 13000000 bytes show as 12 MB.
  if (m.stage == "unavailable")
    note = fmt::format(
        "The kit '{}' is not installed on this machine and is not in the downloadable library. Load "
        "another kit (breaker_kits lists them).",
        m.name);
  else if (m.stage == "failed")
    note = fmt::format(
        "Couldn't download {}{}. Check the connection, then retry with breaker_pack_install {{id: "
        "\"{}\"}}.",
        m.starter ? "the starter kit, " : "", m.name, m.id);
  else if (m.stage == "done")
    note = m.name + " is installed; it is loading.";
  else
    note = fmt::format("Getting {}: {} / {} MB. It loads by itself when the download finishes.", m.name,
                       std::llround(m.bytes / 1048576.0), std::llround(m.total / 1048576.0));
  // The download object has the same keys at each stage, with error null when there is none, so a
  // caller need not test whether a key exists.
  return Json{{"track", track_name},
              {"kit", nullptr},
              {"status", status},
              {"download",
               {{"id", m.id},
                {"name", m.name},
                {"stage", m.stage},
                {"bytes", m.bytes},
                {"total", m.total},
                {"error", m.error ? Json(*m.error) : Json(nullptr)},
                {"starter", m.starter}}},
              {"note", note}};
}

// Whether the kit's samples are loaded at `sample_rate`, with their memory, time and the files
// that were missing.
struct LoadState {
  // Stays as the answer when spec_for yields no spec, or when request returns none of the three
  // states load_state tests for.
  std::string status = "not loaded";
  // memory counts units of 1048576 bytes and load_ms milliseconds; both stay 0 unless the kit is
  // ready.
  double memory = 0, load_ms = 0;
  std::vector<std::string> missing_files;
};

// Makes a spec from the state and the sample rate, passes it to request and turns the variant that
// comes back into text and figures. A failed load is reported in the status text, so describe can
// still answer with the rest of the kit.
LoadState load_state(const br::state::State& st, double sample_rate) {
  LoadState got;
  if (auto spec = br::spec_for(st, sample_rate)) {
    const br::kit::Status s = br::kit::request(*spec);
    if (const auto* l = std::get_if<br::kit::Loading>(&s)) {
      // progress is a fraction of one: 0.426 reads as 43%.
      got.status = fmt::format("loading {}%", std::lround(l->progress * 100));
    } else if (const auto* r = std::get_if<br::kit::Ready>(&s)) {
      got.status = "loaded";
      got.memory = util::round_to(static_cast<double>(r->kit->bytes) / 1048576.0, 1);
      got.load_ms = util::round_to(r->kit->load_ms, 1);
      got.missing_files = r->kit->missing_files;
    } else if (const auto* f = std::get_if<br::kit::Failed>(&s)) {
      got.status = "failed: " + f->message;
    }
  }
  return got;
}

// The pad's velocity layers, in order, with the files of each round robin.
Json layer_rows(const br::kit::PadDef& pad) {
  Json layers = Json::array();
  for (std::size_t i = 0; i < pad.layers.size(); ++i) {
    const auto& l = pad.layers[i];
    Json files = Json::array();
    for (const auto& rr : l.rr) files.push_back(rr.files);
    // Layers are numbered from 1, the way breaker_sample_assign counts its layer argument, so a
    // number read here can be handed back there.
    layers.push_back(
        {{"layer", i + 1}, {"vel", {l.vel[0], l.vel[1]}}, {"round_robins", l.rr.size()}, {"files", files}});
  }
  return layers;
}

// Every pad control with the value heard, the mix's value and whether the user edited it.
Json control_rows(const br::state::State& st, std::uint8_t note, const br::PadValues& base,
                  const br::PadValues& values) {
  // A control counts as edited when the user has an entry for it, even one equal to the mix's
  // value. A pad without entries has no edited controls.
  const auto over = st.pads.find(note);
  Json controls = Json::array();
  for (std::size_t i = 0; i < br::kPadRows; ++i) {
    const auto& row = br::PAD_PARAMS[i];
    controls.push_back({{"name", row.name},
                        {"value", util::rounded(values[i], 2)},
                        {"mix", util::rounded(base[i], 2)},
                        {"edited", over != st.pads.end() && over->second.count(std::string(row.name)) > 0},
                        {"min", row.min},
                        {"max", row.max},
                        {"default", row.default_value},
                        {"unit", row.unit},
                        {"help", row.help}});
  }
  return controls;
}

// One pad: its layers and files, and every control with the mix's value and the user's edit.
CmdResult pad_answer(const br::state::State& st, const br::kit::Manifest& eff, const br::Base& view,
                     const std::string& pad, const std::string& track_name) {
  // pad_note only turns the text into a note; the pad is then looked up by that note, because its
  // name, group, layers and choke come from the record.
  const auto note = br::pad_note(eff, pad);
  if (!note)
    return util::fail(fmt::format("no pad '{}' in {}. Pads: {}", pad, eff.name, join(pad_list(eff.pads))));
  const auto it =
      std::find_if(eff.pads.begin(), eff.pads.end(), [&](const auto& p) { return p.note == *note; });
  if (it == eff.pads.end()) return util::fail("pad vanished");
  const br::PadValues base = view.pad(*note);
  // base is what the mix gives this pad, and values lays the user's entries over it. control_rows
  // needs both to show the mix's value beside the one heard.
  const br::PadValues values = st.pad_over(*note, base);
  const Json layers = layer_rows(*it);
  const Json controls = control_rows(st, *note, base, values);
  const bool user =
      std::any_of(st.samples.begin(), st.samples.end(), [&](const auto& a) { return a.note == *note; });
  return Json{{"track", track_name}, {"kit", eff.name},      {"pad", it->name},
              {"note", *note},       {"group", it->group},   {"choke", choke_of(values[br::pad::choke], *it)},
              {"layers", layers},    {"controls", controls}, {"user_samples", user}};
}

// The rows of the effective pads, ascending note: their layers, choke, shaping and the user's
// samples and edits.
Json pad_rows(const br::state::State& st, const br::kit::Manifest& eff, const br::Base& view) {
  Json pads = Json::array();
  for (const auto& p : eff.pads) {
    const br::PadValues values = st.pad_over(p.note, view.pad(p.note));
    const auto over = st.pads.find(p.note);
    Json row{{"note", p.note}, {"name", p.name}, {"group", p.group}, {"layers", p.layers.size()}};
    // One count for each velocity layer, in layer order: a pad with three layers may answer [4, 4,
    // 2].
    Json rrs = Json::array();
    for (const auto& l : p.layers) rrs.push_back(l.rr.size());
    row["round_robins"] = rrs;
    row["choke"] = choke_of(values[br::pad::choke], p);
    // Holds differences from the defaults, whoever made them; your_edits below holds the user's
    // entries alone.
    const Json shaped = pad_values(values, true);
    // shaped, user_samples and your_edits appear only when there is something to show, so a reader
    // of the rows must allow for missing keys.
    if (!shaped.empty()) row["shaped"] = shaped;
    if (std::any_of(st.samples.begin(), st.samples.end(), [&](const auto& a) { return a.note == p.note; }))
      row["user_samples"] = true;
    if (over != st.pads.end() && !over->second.empty()) row["your_edits"] = over->second;
    pads.push_back(std::move(row));
  }
  return pads;
}

// The summary's lines, joined with line feeds: the kit, the mix, kit settings, mics, each shaped
// pad, the user's samples.
std::string summary_text(const model::Plugin& device, const br::state::State& st,
                         const br::kit::Manifest& eff, const br::Base& view) {
  std::vector<std::string> lines;
  lines.push_back(fmt::format("{} ({}), {} pads, mics: {}", eff.name, eff.category, eff.pads.size(),
                              join(eff.mics, " ")));
  // Raw is tested first, so while it is on the summary does not name a mix, even if the view has
  // one.
  if (view.raw) {
    lines.push_back("RAW: samples as recorded (no pad processing, no kit bus)");
  } else if (view.mix_name) {
    std::vector<std::string> others;
    for (const auto& m : eff.mixes)
      if (m.name != *view.mix_name) others.push_back(m.name);
    // With mixes A, B and C and B in use, the line reads "mix: B (also: A, C)"; a kit with a
    // single mix gets no brackets.
    lines.push_back("mix: " + *view.mix_name + (eff.mixes.size() > 1 ? " (also: " + join(others) + ")" : ""));
  }
  std::vector<std::string> kit_changes;
  for (std::size_t i = 0; i < br::kKitRows; ++i) {
    const double v = view.param(device.params, i);
    // The small tolerance keeps a floating-point remainder from being listed as a change.
    if (std::fabs(v - br::KIT_PARAMS()[i].default_value) > 1e-9)
      kit_changes.push_back(fmt::format("{} {}", br::KIT_PARAMS()[i].name, util::round_to(v, 2)));
  }
  if (!kit_changes.empty()) lines.push_back("kit: " + join(kit_changes));
  // Takes the view's mics first, then those only the user has changed. A mic with neither is left
  // out, unlike in mic_rows, which lists the kit's mics.
  std::vector<std::string> mic_names;
  for (const auto& [name, v] : view.mics) mic_names.push_back(name);
  for (const auto& [name, v] : st.mics)
    if (std::find(mic_names.begin(), mic_names.end(), name) == mic_names.end()) mic_names.push_back(name);
  for (const std::string& name : mic_names) {
    const auto v = view.mics.find(name);
    const br::MicValues m = st.mic_over(name, v == view.mics.end() ? br::MicValues{0, 0, 0} : v->second);
    // Level, pan and mute of -3, 0.25 and 1 on a mic named room read "mic room: -3.0 dB pan +0.25
    // muted". A pan within 0.01 of the centre is not mentioned.
    lines.push_back(fmt::format("mic {}: {} dB{}{}", name, signed_fixed(m[0], 1),
                                std::fabs(m[1]) > 0.01 ? " pan " + signed_fixed(m[1], 2) : "",
                                m[2] > 0.5 ? " muted" : ""));
  }
  for (const auto& p : eff.pads) {
    const br::PadValues values = st.pad_over(p.note, view.pad(p.note));
    const auto over = st.pads.find(p.note);
    std::vector<std::string> changes;
    // Lists the controls whose heard value is off its default and stars those the user has an
    // entry for, so an edited control x at 2.5 reads "x 2.5*". One the user set back to its
    // default is not listed.
    for (std::size_t i = 0; i < br::kPadRows; ++i)
      if (std::fabs(values[i] - br::PAD_PARAMS[i].default_value) > 1e-9)
        changes.push_back(fmt::format(
            "{} {}{}", br::PAD_PARAMS[i].name, util::round_to(values[i], 2),
            over != st.pads.end() && over->second.count(std::string(br::PAD_PARAMS[i].name)) ? "*" : ""));
    if (!changes.empty()) lines.push_back(fmt::format("{} ({}): {}", p.name, p.note, join(changes)));
  }
  if (std::any_of(st.pads.begin(), st.pads.end(), [](const auto& e) { return !e.second.empty(); }))
    lines.push_back("(* = your own edit on top of the mix)");
  if (!st.samples.empty()) {
    std::vector<std::string> names;
    // Goes sample by sample, so a pad holding two of them is named twice. A sample whose note has
    // no pad is shown by its note number.
    for (const auto& a : st.samples) {
      const auto it =
          std::find_if(eff.pads.begin(), eff.pads.end(), [&](const auto& p) { return p.note == a.note; });
      names.push_back(it == eff.pads.end() ? std::to_string(a.note) : it->name);
    }
    lines.push_back("user samples on: " + join(names));
  }
  return join(lines, "\n");
}

}  // namespace

// With a pad text the answer covers that pad, without one the whole kit. The kit is described from
// its manifest, so the answer does not depend on the samples being loaded; status tells how far
// they are.
CmdResult describe(const model::Plugin& device, const std::string& track_name,
                   const std::optional<std::string>& pad, double sample_rate) {
  const br::state::State st = br::state::State::parse(device.state);
  const auto dir = br::resolve_dir(st);
  // A missing kit is an answer here and not an error, so a caller can follow its download; mix and
  // edit fail in the same case.
  if (!dir) return no_kit(st, track_name);
  auto manifest = br::kit::manifest(*dir);
  if (!manifest) return util::fail(manifest.error());
  // The user's samples go in before the view and the rows are built, so the pads, layers and files
  // answered below take them into account.
  const br::kit::Manifest eff = br::kit::effective(**manifest, st.samples);
  const br::Base view = br::base(st, eff);

  const LoadState load = load_state(st, sample_rate);
  if (pad) return pad_answer(st, eff, view, *pad, track_name);
  const Json mics = mic_rows(st, eff, view);
  Json out{{"track", track_name},
           {"kit", kit_object(eff, *dir)},
           {"status", load.status},
           {"memory_mb", load.memory},
           {"load_ms", load.load_ms},
           {"mix", view.mix_name ? Json(*view.mix_name) : Json(nullptr)},
           {"raw", view.raw},
           {"mixes", mix_rows(eff.mixes)},
           {"level_db_calibration", static_cast<double>(eff.level_db)},
           {"mics", mics},
           {"kit_settings", kit_settings(view, device.params)},
           {"pads", pad_rows(st, eff, view)},
           {"summary", summary_text(device, st, eff, view)}};
  // Only a ready kit fills this list, so the key is absent while the samples are still loading.
  if (!load.missing_files.empty()) out["missing_files"] = load.missing_files;
  return out;
}

// Takes mix, then raw, then bus. Arguments that are absent or of another type are passed over, so
// a call with none of the three changes no setting and reports the current ones.
CmdResult mix(const Json& args, model::Plugin& device, const std::string& track_name) {
  br::state::State st = br::state::State::parse(device.state);
  const auto dir = br::resolve_dir(st);
  if (!dir) return util::fail("this Breaker has no kit loaded (breaker_kit_load)");
  auto manifest = br::kit::manifest(*dir);
  if (!manifest) return util::fail(manifest.error());
  const br::kit::Manifest& m = **manifest;
  if (args.is_object()) {
    if (auto it = args.find("mix"); it != args.end() && it->is_string()) {
      const std::string given = it->get<std::string>();
      if (m.mixes.empty()) return util::fail(m.name + " has no mixes");
      const std::string trimmed(util::unicode_trim(given));
      // Names match without regard to ASCII case or outer spaces, so " Dry " finds "dry"; the
      // error below quotes the text as it was given.
      const auto found = std::find_if(m.mixes.begin(), m.mixes.end(),
                                      [&](const auto& x) { return util::ascii_equal_ci(x.name, trimmed); });
      if (found == m.mixes.end()) {
        return util::fail(
            fmt::format("{} has no mix '{}'. Mixes: {}", m.name, given, join(mix_names(m.mixes))));
      }
      // The kit's first mix is stored as an empty choice. With mixes A and B, picking B stores "B"
      // and picking A clears the field.
      st.mix = found->name == m.mixes.front().name ? std::nullopt : std::optional<std::string>(found->name);
      // Choosing a mix leaves raw mode. The raw argument is read after this, so raw: true in the
      // same call still turns it on.
      st.raw = false;
    }
    if (auto it = args.find("raw"); it != args.end() && it->is_boolean()) st.raw = it->get<bool>();
    if (auto it = args.find("bus"); it != args.end() && it->is_object()) {
      // Built after mix and raw have been applied, so a relative value moves from the setting
      // under the new mix: where that reads -2, "+3" asks for 1.
      const br::Base view = br::base(st, m);
      // Edits go to a copy, so an unknown name or a bad value partway through the object leaves
      // the device's params as they were.
      dsp::ParamMap params = device.params;
      for (auto e = it->begin(); e != it->end(); ++e) {
        const auto row = br::row_named(br::KIT_PARAMS(), e.key());
        if (!row)
          return util::fail(
              fmt::format("the kit bus has no '{}'. Bus: {}", e.key(), param_names(br::KIT_PARAMS())));
        auto wanted = control_value(e.key(), e.value(), view.param(params, *row));
        if (!wanted) return util::fail(wanted.error());
        // What is stored is user_for's result for the wanted value, not the value itself, because
        // view.param reads params through the view.
        params.insert_or_assign(e.key(), view.user_for(*row, *wanted));
      }
      device.params = std::move(params);
    }
  }
  // No check that can refuse the call comes after this, so a refused call has changed neither
  // state nor params.
  device.state = st.encode();
  // The answer needs a view of the changed state; the one made for the bus exists only inside that
  // step.
  const br::Base view = br::base(st, m);
  return Json{{"track", track_name},
              {"mix", view.mix_name ? Json(*view.mix_name) : Json(nullptr)},
              {"raw", st.raw},
              {"mixes", mix_rows(m.mixes)},
              {"kit_settings", kit_settings(view, device.params)}};
}

}  // namespace commands::breaker
