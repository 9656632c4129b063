/*
 * Builds rigs and converts them to and from their stored JSON. Reading goes through read_marked,
 * which flags objects that repeat a key, then through Fields and the small typed readers, which
 * throw BadRig on a broken rule; Rig::parse and Report::parse turn that into an empty result.
 * Writing uses ordered JSON, so keys come out in the order they are assigned. Starter rigs,
 * presets and the linear rig are assembled from the voicing and starter tables, joined by voicing
 * key.
 */
#include "engine/dsp/tonecast/rig.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>

#include "engine/dsp/tonecast/cab.h"
#include "engine/model/codec.h"
#include "engine/model/project.h"
#include "engine/util/json_depth.h"
#include "engine/util/unicode.h"

namespace tonecast {
namespace {

using nlohmann::json;
using ojson = nlohmann::ordered_json;

// The number after the description is the stage count, and the triples hold one value per stage
// with zeros for stages not in use. In each row the first triple adds up to 1, as in 0.4 + 0.35 +
// 0.25 for high_gain. Voicing::find falls back to the third row, so moving rows changes what an
// unknown key plays.
constexpr Voicing k_voicings_guitar[] = {
    {"clean",
     "Clean",
     "one soft stage; headroom, a little warmth when hit",
     1,
     {1, 0, 0},
     {0.1f, 0, 0},
     {0, 0, 0},
     30,
     12000,
     0.5f},
    {"edge",
     "Edge",
     "one stage on the edge of breakup; cleans up when played softly",
     1,
     {1, 0, 0},
     {0.22f, 0, 0},
     {0.2f, 0, 0},
     40,
     10000,
     1.0f},
    {"crunch",
     "Crunch",
     "two stages; chords stay readable, single notes sing",
     2,
     {0.6f, 0.4f, 0},
     {0.15f, -0.1f, 0},
     {0.1f, 0.25f, 0},
     120,
     7500,
     1.0f},
    {"high_gain",
     "High gain",
     "three cascaded stages with tight coupling; saturated and compressed",
     3,
     {0.4f, 0.35f, 0.25f},
     {0.1f, -0.1f, 0.05f},
     {0.1f, 0.3f, 0.5f},
     180,
     6500,
     0.8f},
    {"fuzz",
     "Fuzz",
     "two hard, lopsided stages; squared-off and buzzy",
     2,
     {0.55f, 0.45f, 0},
     {0.35f, 0.3f, 0},
     {0.6f, 0.9f, 0},
     40,
     9000,
     0.6f},
};
// The third row, driven, is the fallback for an unknown bass voicing. The keys clean, grit and
// driven also select rows in k_starter_bass.
constexpr Voicing k_voicings_bass[] = {
    {"clean",
     "Clean",
     "one soft stage; full lows, gentle levelling",
     1,
     {1, 0, 0},
     {0.08f, 0, 0},
     {0, 0, 0},
     20,
     9000,
     0.6f},
    {"grit",
     "Grit",
     "one stage breaking up; growl on the attack",
     1,
     {1, 0, 0},
     {0.2f, 0, 0},
     {0.25f, 0, 0},
     25,
     7000,
     1.0f},
    {"driven",
     "Driven",
     "two stages; sustained, harmonically dense",
     2,
     {0.6f, 0.4f, 0},
     {0.15f, -0.12f, 0},
     {0.15f, 0.4f, 0},
     60,
     6000,
     1.0f},
};
// Belongs to neither instrument table: Voicing::find returns it for the key "linear" before it
// looks at any row, so a table row with that key could not be reached.
constexpr Voicing k_voicing_linear = {
    "linear", "EQ only", "no gain stages", 0, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 20, 20000, 0};

// Starting values for one voicing, matched to a voicing row by `key` and not by position.
// Rig::starter copies them into a new rig.
struct StarterValues {
  std::string_view key;
  double gain_db, tight_hz, push_db, sag, low_clean, level_db;
};

// A voicing added to the guitar table needs a row here too; without one Rig::starter silently
// takes the last row, fuzz.
constexpr StarterValues k_starter_guitar[] = {{"clean", 10, 70, 1, 0.15, 0, 6},
                                              {"edge", 18, 80, 3, 0.3, 0, 0},
                                              {"crunch", 30, 95, 5, 0.3, 0, -4},
                                              {"high_gain", 46, 130, 7, 0.2, 0, -4},
                                              {"fuzz", 40, 60, 2, 0.1, 0, -4}};
constexpr StarterValues k_starter_bass[] = {
    {"clean", 8, 30, 0, 0.3, 0, 6}, {"grit", 18, 35, 2, 0.3, 0.5, 0}, {"driven", 28, 40, 3, 0.25, 0.5, -4}};

// A stored record that breaks the rules of the rig's JSON form; caught by Rig::parse.
struct BadRig {};

// The key that reading puts into an object whose text names some key twice. A record holding
// it is refused; a map (knob values) or a capture's `config` keeps the last value and drops it.
// No stored text names it: a JSON key holding a NUL character is nothing a rig writes.
const std::string k_repeated_mark("\0repeated", 9);

// The text as JSON, every object that names a key twice carrying k_repeated_mark, or a
// discarded value when the text is not JSON or nests too deep.
json read_marked(std::string_view text) {
  // Depth is checked before anything else because unmarked() calls itself once per nesting level,
  // so the text's depth becomes stack depth.
  if (util::json_too_deep(text) != std::string_view::npos) return json(json::value_t::discarded);
  // A stack with one entry per object still being read, so a key counts as repeated only within
  // its own object: {"a":{"a":1}} is fine, {"a":1,"a":2} is not.
  std::vector<std::pair<std::set<std::string>, bool>> open;  // (keys named, one named twice)
  const auto mark = [&open](int, json::parse_event_t event, json& parsed) {
    using E = json::parse_event_t;
    if (event == E::object_start) open.emplace_back();
    // insert reports false when the set already holds the key, which is how the second naming is
    // noticed.
    if (event == E::key && !open.empty() && !open.back().first.insert(parsed.get<std::string>()).second)
      open.back().second = true;
    if (event == E::object_end && !open.empty()) {
      // The mark can only be added at the end of the object, when `parsed` is the finished object;
      // at a key event it is just the key's text.
      if (open.back().second) parsed[k_repeated_mark] = true;
      open.pop_back();
    }
    // Returning true keeps the value; false would make the parser drop it.
    return true;
  };
  // The last argument turns exceptions off, so bad text gives a discarded value that the callers
  // test for.
  return json::parse(text, mark, false);
}

// `j` without the marks of read_marked, at every depth.
json unmarked(json j) {
  if (j.is_object()) j.erase(k_repeated_mark);
  // Only arrays and objects are walked. Iterating a plain number or text visits that value itself,
  // so without this test the recursion would never end.
  if (j.is_structured())
    for (json& e : j) e = unmarked(std::move(e));
  return j;
}

// A record read either as an object by key or as an array of values in field order. A record
// object that names a key twice is refused.
class Fields {
 public:
  // Holds a reference to `j` and views of the key names, so both must outlive this object. The
  // order of `keys` defines the array form: reordering them changes the meaning of records stored
  // as arrays.
  Fields(const json& j, std::initializer_list<std::string_view> keys) : j_(j), keys_(keys) {
    if (!j.is_object() && !j.is_array()) throw BadRig{};
    if (j.is_object() && j.contains(k_repeated_mark)) throw BadRig{};
  }

  // The value of a field, or null when absent.
  const json* get(std::string_view key) const {
    if (j_.is_object()) {
      const auto it = j_.find(std::string(key));
      return it == j_.end() ? nullptr : &*it;
    }
    // In the array form a field's position in keys_ is its index, so a slot stored as [7, "x"] has
    // id 7 and kind "x", while "on" and "v" count as absent. Each key asked for must therefore be
    // listed in the constructor call.
    std::size_t index = 0;
    for (std::string_view k : keys_) {
      if (k == key) break;
      ++index;
    }
    return index < j_.size() ? &j_[index] : nullptr;
  }

  // A null that is present is passed on, not treated as missing; rig_text, rig_f64 and the other
  // strict readers then refuse it.
  const json& req(std::string_view key) const {
    const json* v = get(key);
    if (v == nullptr) throw BadRig{};
    return *v;
  }

  // Absent or null (for optional fields): none.
  const json* opt(std::string_view key) const {
    // Used where null and a missing key mean the same, such as a rig without a report or a chain
    // without a chosen cabinet.
    const json* v = get(key);
    return v == nullptr || v->is_null() ? nullptr : v;
  }

 private:
  const json& j_;
  std::vector<std::string_view> keys_;
};

double rig_f64(const json& v) {
  // Whole numbers pass as well, so 10 and 10.0 read alike.
  if (!v.is_number()) throw BadRig{};
  return v.get<double>();
}

std::uint64_t rig_u64(const json& v, std::uint64_t max) {
  // The parser marks only whole numbers without a minus sign as unsigned, so -1 and 3.0 are both
  // refused. `max` lets a 32-bit field reject a value that the later cast would cut short.
  if (!v.is_number_unsigned()) throw BadRig{};
  const auto value = v.get<std::uint64_t>();
  if (value > max) throw BadRig{};
  return value;
}

std::string rig_text(const json& v) {
  if (!v.is_string()) throw BadRig{};
  return v.get<std::string>();
}

bool rig_bool(const json& v) {
  if (!v.is_boolean()) throw BadRig{};
  return v.get<bool>();
}

// An array of numbers, each read by `read`.
template <double (*read)(const json&)>
std::vector<float> f32_list(const json& v) {
  // The element reader is a template argument so that one loop serves both the strict lists and
  // the report's lists, where null reads as 0.
  if (!v.is_array()) throw BadRig{};
  std::vector<float> out;
  out.reserve(v.size());
  for (const json& e : v) out.push_back(static_cast<float>(read(e)));
  return out;
}

std::vector<float> rig_f32_list(const json& v) { return f32_list<rig_f64>(v); }

// An enumeration value: its name as a text, or the one-key object {name: null}.
std::string rig_enum(const json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_object() && v.size() == 1 && v.begin().value().is_null()) return v.begin().key();
  throw BadRig{};
}

chain::Slot read_slot(const json& j) {
  const Fields f(j, {"id", "kind", "on", "v"});
  chain::Slot s;
  s.id = static_cast<std::uint32_t>(rig_u64(f.req("id"), std::numeric_limits<std::uint32_t>::max()));
  s.kind = rig_text(f.req("kind"));
  // An absent key leaves the default of the Slot, while a null is refused, because get() hands it
  // to rig_bool.
  if (const json* on = f.get("on")) s.on = rig_bool(*on);
  if (const json* v = f.get("v")) {
    // The knob map must be an object even when the slot around it is an array, since its keys are
    // data and not fields from a fixed list.
    if (!v->is_object()) throw BadRig{};
    for (const auto& [key, value] : v->items())
      if (key != k_repeated_mark) s.v[key] = rig_f64(value);
  }
  return s;
}

std::vector<chain::Slot> read_slots(const json& j) {
  if (!j.is_array()) throw BadRig{};
  std::vector<chain::Slot> slots;
  for (const json& e : j) slots.push_back(read_slot(e));
  return slots;
}

chain::Chain read_chain(const json& j) {
  const Fields f(j, {"pre", "post", "mic", "cab", "mic_pos", "mic_dist"});
  chain::Chain c;
  if (const json* v = f.get("pre")) c.pre = read_slots(*v);
  if (const json* v = f.get("post")) c.post = read_slots(*v);
  // Only the cabinet may be null, meaning none chosen; a null microphone or position refuses the
  // whole rig.
  if (const json* v = f.opt("cab")) c.cab = rig_text(*v);
  if (const json* v = f.get("mic")) c.mic = rig_text(*v);
  if (const json* v = f.get("mic_pos")) c.mic_pos = rig_f64(*v);
  if (const json* v = f.get("mic_dist")) c.mic_dist = rig_f64(*v);
  return c;
}

tonecast::nam::Capture read_capture(const json& j) {
  const Fields f(j, {"name", "file", "architecture", "config", "weights", "sample_rate", "version",
                     "gear_type", "gear", "tone_type", "modeled_by", "loudness"});
  tonecast::nam::Capture c;
  c.name = rig_text(f.req("name"));
  if (const json* v = f.get("file")) c.file = rig_text(*v);
  c.architecture = rig_text(f.req("architecture"));
  // The configuration is kept as JSON text, whatever its shape. The marks come off first, or they
  // would be stored as real keys. This JSON type sorts object keys, so the text can differ in key
  // order from what was read.
  c.config = unmarked(f.req("config")).dump();
  c.weights = rig_text(f.req("weights"));
  c.sample_rate = rig_f64(f.req("sample_rate"));
  const auto text = [&f](std::string_view key, std::string& out) {
    if (const json* v = f.get(key)) out = rig_text(*v);
  };
  text("version", c.version);
  text("gear_type", c.gear_type);
  text("gear", c.gear);
  text("tone_type", c.tone_type);
  text("modeled_by", c.modeled_by);
  if (const json* v = f.opt("loudness")) c.loudness = rig_f64(*v);
  return c;
}

Learned read_learned(const json& j) {
  const Fields f(j, {"arch", "in_gain", "cab_taps", "weights", "solo"});
  // The architecture is a record of its own and may be an object or an array independently of the
  // record around it.
  const Fields a(f.req("arch"), {"kind", "inputs", "width", "kernel", "dilations"});
  // Sizes only have to be unsigned integers here; nothing in this reader limits them or compares
  // them with the length of the weights.
  constexpr auto k_max = std::numeric_limits<std::uint64_t>::max();
  Learned l;
  l.kind = rig_enum(a.req("kind"));
  if (l.kind != "tcn" && l.kind != "gru") throw BadRig{};
  l.inputs = rig_u64(a.req("inputs"), k_max);
  l.width = rig_u64(a.req("width"), k_max);
  if (const json* v = a.get("kernel")) l.kernel = rig_u64(*v, k_max);
  if (const json* v = a.get("dilations")) {
    if (!v->is_array()) throw BadRig{};
    for (const json& d : *v) l.dilations.push_back(rig_u64(d, k_max));
  }
  l.in_gain = rig_f32_list(f.req("in_gain"));
  l.cab_taps = rig_u64(f.req("cab_taps"), k_max);
  l.weights = rig_text(f.req("weights"));
  if (const json* v = f.get("solo")) l.solo = rig_bool(*v);
  return l;
}

std::vector<std::string> rig_texts(const json& v) {
  if (!v.is_array()) throw BadRig{};
  std::vector<std::string> out;
  for (const json& e : v) out.push_back(rig_text(e));
  return out;
}

// A number of the report, or null where the writer met a value that is not finite: a NaN in
// one figure of a capture must not make the whole rig unreadable, so null reads as 0.
double report_f64(const json& v) { return v.is_null() ? 0.0 : rig_f64(v); }

std::vector<float> report_f32_list(const json& v) { return f32_list<report_f64>(v); }

Report read_report(const json& j) {
  // The order here matches write_report and fixes the array form, so a new field goes at the end
  // of both.
  const Fields f(j,
                 {"score",           "confidence",     "target_env",       "result_env", "env_err_db",
                  "dyn_err_db",      "density_err_db", "eq_only_loss",     "loss",       "isolation",
                  "fitted_with",     "limits",         "used_seconds",     "source",     "fit_seconds",
                  "engine",          "learn",          "score_parametric", "scored",     "closeness",
                  "score_learned",   "learn_steps",    "learn_seconds",    "learn_mode", "heldout_parametric",
                  "heldout_learned", "squash_db"});
  Report r;
  // A required key must be present but may be null, which reads as 0; an optional one that is
  // absent keeps the default in Report, so `scored` stays true.
  const auto num = [&f](std::string_view key, double& out, bool required) {
    const json* v = required ? &f.req(key) : f.get(key);
    if (v != nullptr) out = report_f64(*v);
  };
  const auto text = [&f](std::string_view key, std::string& out, bool required) {
    const json* v = required ? &f.req(key) : f.get(key);
    if (v != nullptr) out = rig_text(*v);
  };
  num("score", r.score, true);
  num("confidence", r.confidence, true);
  if (const json* v = f.get("target_env")) r.target_env = report_f32_list(*v);
  if (const json* v = f.get("result_env")) r.result_env = report_f32_list(*v);
  num("env_err_db", r.env_err_db, true);
  num("dyn_err_db", r.dyn_err_db, true);
  num("density_err_db", r.density_err_db, true);
  num("eq_only_loss", r.eq_only_loss, true);
  num("loss", r.loss, true);
  text("isolation", r.isolation, true);
  text("fitted_with", r.fitted_with, true);
  if (const json* v = f.get("limits")) r.limits = rig_texts(*v);
  num("used_seconds", r.used_seconds, true);
  text("source", r.source, true);
  num("fit_seconds", r.fit_seconds, true);
  text("engine", r.engine, false);
  text("learn", r.learn, false);
  num("score_parametric", r.score_parametric, false);
  if (const json* v = f.get("scored")) r.scored = rig_bool(*v);
  text("closeness", r.closeness, false);
  num("score_learned", r.score_learned, false);
  if (const json* v = f.get("learn_steps"))
    r.learn_steps = rig_u64(*v, std::numeric_limits<std::uint64_t>::max());
  num("learn_seconds", r.learn_seconds, false);
  text("learn_mode", r.learn_mode, false);
  num("heldout_parametric", r.heldout_parametric, false);
  num("heldout_learned", r.heldout_learned, false);
  num("squash_db", r.squash_db, false);
  return r;
}

Rig read_rig(const json& j) {
  const Fields f(
      j, {"format", "name", "instrument", "voicing", "gain_db", "tight_hz", "push_db", "sag", "low_clean",
          "cab_db", "level_db", "report", "target", "target_rms", "learned", "nam", "chain"});
  Rig r;
  r.format = static_cast<std::uint32_t>(rig_u64(f.req("format"), std::numeric_limits<std::uint32_t>::max()));
  r.name = rig_text(f.req("name"));
  // The two words accepted below are exactly those instrument_word returns. The looser spellings
  // of parse_instrument, such as "gtr", are not valid in a stored rig.
  const std::string instrument = rig_enum(f.req("instrument"));
  if (instrument == "guitar") {
    r.instrument = Instrument::guitar;
  } else if (instrument == "bass") {
    r.instrument = Instrument::bass;
  } else {
    throw BadRig{};
  }
  // Any text is accepted. An unknown voicing does not make the rig unreadable; it is resolved at
  // playing time by the fallback in Voicing::find.
  r.voicing = rig_text(f.req("voicing"));
  r.gain_db = rig_f64(f.req("gain_db"));
  r.tight_hz = rig_f64(f.req("tight_hz"));
  r.push_db = rig_f64(f.req("push_db"));
  r.sag = rig_f64(f.req("sag"));
  if (const json* v = f.get("low_clean")) r.low_clean = rig_f64(*v);
  r.cab_db = rig_f32_list(f.req("cab_db"));
  r.level_db = rig_f64(f.req("level_db"));
  // Report, target, learned and nam may each be null or absent, but when present they must read
  // correctly: one bad field inside them refuses the whole rig.
  if (const json* v = f.opt("report")) r.report = read_report(*v);
  if (const json* v = f.opt("target")) r.target = rig_text(*v);
  if (const json* v = f.get("target_rms")) r.target_rms = rig_f64(*v);
  if (const json* v = f.opt("learned")) r.learned = read_learned(*v);
  if (const json* v = f.opt("nam")) r.nam = read_capture(*v);
  if (const json* v = f.get("chain")) r.chain = read_chain(*v);
  return r;
}

// A finite 64-bit value as itself (the library writes the shortest form), else null.
ojson rig_num(double v) { return std::isfinite(v) ? ojson(v) : ojson(nullptr); }

// A 32-bit value as the double of its shortest decimal form, so it is written as briefly as
// the float reads back.
ojson rig_num32(float v) {
  // Widened directly, 0.1f would be written as 0.10000000149011612; this way it is written as 0.1.
  return std::isfinite(v) ? ojson(model::codec::float_as_double(v)) : ojson(nullptr);
}

ojson rig_list32(const std::vector<float>& values) {
  ojson out = ojson::array();
  for (const float v : values) out.push_back(rig_num32(v));
  return out;
}

ojson write_slots(const std::vector<chain::Slot>& slots) {
  ojson out = ojson::array();
  for (const chain::Slot& s : slots) {
    ojson v = ojson::object();
    for (const auto& [key, value] : s.v) v[key] = rig_num(value);
    ojson slot = ojson::object();
    slot["id"] = s.id;
    slot["kind"] = s.kind;
    slot["on"] = s.on;
    slot["v"] = std::move(v);
    out.push_back(std::move(slot));
  }
  return out;
}

ojson write_chain(const chain::Chain& c) {
  ojson out = ojson::object();
  // Empty slot lists are left out, and read_chain gives empty lists for absent keys, so nothing is
  // lost on the way back.
  if (!c.pre.empty()) out["pre"] = write_slots(c.pre);
  if (!c.post.empty()) out["post"] = write_slots(c.post);
  if (c.cab) out["cab"] = *c.cab;
  out["mic"] = c.mic;
  out["mic_pos"] = rig_num(c.mic_pos);
  out["mic_dist"] = rig_num(c.mic_dist);
  return out;
}

ojson write_capture(const tonecast::nam::Capture& c) {
  ojson out = ojson::object();
  out["name"] = c.name;
  out["file"] = c.file;
  out["architecture"] = c.architecture;
  // The stored text becomes nested JSON again instead of a quoted string, reversing what
  // read_capture does. An empty configuration is written as null.
  out["config"] = ojson::parse(c.config.empty() ? std::string("null") : c.config, nullptr, false);
  out["weights"] = c.weights;
  out["sample_rate"] = rig_num(c.sample_rate);
  // The descriptive texts are written only when filled; read_capture does not touch a field whose
  // key is absent.
  if (!c.version.empty()) out["version"] = c.version;
  if (!c.gear_type.empty()) out["gear_type"] = c.gear_type;
  if (!c.gear.empty()) out["gear"] = c.gear;
  if (!c.tone_type.empty()) out["tone_type"] = c.tone_type;
  if (!c.modeled_by.empty()) out["modeled_by"] = c.modeled_by;
  if (c.loudness) out["loudness"] = rig_num(*c.loudness);
  return out;
}

ojson write_report(const Report& r) {
  ojson out = ojson::object();
  out["score"] = rig_num(r.score);
  out["confidence"] = rig_num(r.confidence);
  out["target_env"] = rig_list32(r.target_env);
  out["result_env"] = rig_list32(r.result_env);
  out["env_err_db"] = rig_num(r.env_err_db);
  out["dyn_err_db"] = rig_num(r.dyn_err_db);
  out["density_err_db"] = rig_num(r.density_err_db);
  out["eq_only_loss"] = rig_num(r.eq_only_loss);
  out["loss"] = rig_num(r.loss);
  out["isolation"] = r.isolation;
  out["fitted_with"] = r.fitted_with;
  out["limits"] = r.limits;
  out["used_seconds"] = rig_num(r.used_seconds);
  out["source"] = r.source;
  out["fit_seconds"] = rig_num(r.fit_seconds);
  out["engine"] = r.engine;
  out["learn"] = r.learn;
  out["score_parametric"] = rig_num(r.score_parametric);
  out["scored"] = r.scored;
  out["closeness"] = r.closeness;
  out["score_learned"] = rig_num(r.score_learned);
  out["learn_steps"] = r.learn_steps;
  out["learn_seconds"] = rig_num(r.learn_seconds);
  out["learn_mode"] = r.learn_mode;
  out["heldout_parametric"] = rig_num(r.heldout_parametric);
  out["heldout_learned"] = rig_num(r.heldout_learned);
  out["squash_db"] = rig_num(r.squash_db);
  return out;
}

ojson write_learned(const Learned& l) {
  ojson arch = ojson::object();
  arch["kind"] = l.kind;
  arch["inputs"] = l.inputs;
  arch["width"] = l.width;
  arch["kernel"] = l.kernel;
  arch["dilations"] = l.dilations;
  ojson out = ojson::object();
  out["arch"] = std::move(arch);
  out["in_gain"] = rig_list32(l.in_gain);
  out["cab_taps"] = l.cab_taps;
  out["weights"] = l.weights;
  if (l.solo) out["solo"] = true;  // a correction (solo false) is written without the key
  return out;
}

}  // namespace

std::size_t Learned::stored_bytes() const {
  // Measures the compact JSON by building all of it, so the cost grows with the weights. The
  // `replace` handler puts a substitute character in place of invalid UTF-8, where the default
  // handler would throw.
  return write_learned(*this).dump(-1, ' ', false, ojson::error_handler_t::replace).size();
}

std::string Report::to_text() const {
  return write_report(*this).dump(-1, ' ', false, ojson::error_handler_t::replace);
}

std::optional<Report> Report::parse(std::string_view text) {
  const json j = read_marked(text);
  // A discarded value covers text that is not JSON as well as text nested too deep.
  if (j.is_discarded()) return std::nullopt;
  try {
    return read_report(j);
  } catch (const BadRig&) {
    // BadRig comes from the field checks here and json::exception from the library; both mean an
    // unreadable record. Other exceptions, such as running out of memory, still reach the caller.
    return std::nullopt;
  } catch (const json::exception&) {
    return std::nullopt;
  }
}

double match_score(double loss, double confidence) noexcept {
  // In single precision, as the job's score and the capture figures are kept.
  const float w = 0.55f + 0.45f * std::clamp(float(confidence), 0.0f, 1.0f);
  // A loss of 4.5 gives 100 * e^-0.5, about 60.7: with confidence 1 the score is 61, with
  // confidence 0 the weight is 0.55 and the score 33.
  return std::round(100.0f * std::exp(-float(loss) / 9.0f) * w);
}

std::optional<Instrument> parse_instrument(std::string_view text) {
  // Trimming and lowering come first, so " GTR " reads as guitar. Other words give none instead of
  // a default, leaving the choice to the caller.
  const std::string t = util::unicode_lower(util::unicode_trim(text));
  if (t == "guitar" || t == "gtr" || t == "electric guitar") return Instrument::guitar;
  if (t == "bass" || t == "bass guitar") return Instrument::bass;
  return std::nullopt;
}

// These words are written into stored rigs and must stay equal to those read_rig accepts; they
// also end the names of starter rigs.
std::string_view instrument_word(Instrument instrument) noexcept {
  return instrument == Instrument::bass ? "bass" : "guitar";
}

// Never fails: an unknown key gives crunch for guitar and driven for bass. The result refers to a
// constant table, so it stays valid for the whole run.
const Voicing& Voicing::find(Instrument instrument, std::string_view key) noexcept {
  if (key == "linear") return k_voicing_linear;
  const std::span<const Voicing> rows =
      instrument == Instrument::bass ? std::span<const Voicing>(k_voicings_bass) : k_voicings_guitar;
  for (const Voicing& v : rows)
    if (v.key == key) return v;
  return rows[2];
}

// Six points per octave upward from 25 Hz: index 0 is 25 Hz, 6 is 50 Hz and 12 is 100 Hz.
float curve_freq(std::size_t i) noexcept { return std::exp2(static_cast<float>(i) / 6.0f) * 25.0f; }

float curve_at(std::span<const float> curve, double freq) noexcept {
  if (curve.empty()) return 0;
  if (curve.size() == 1) return curve[0];
  // The inverse of curve_freq, giving a fractional index: 100 Hz gives 12. Raising the frequency
  // to at least 1 keeps the logarithm defined at zero and below, and the clamp holds the end
  // values outside the curve.
  const double p = std::clamp(6.0 * std::log2(std::max(freq, 1.0) / 25.0), 0.0, double(curve.size() - 1));
  // Stopping at the second-last point keeps i + 1 inside the curve. At the very top p is size - 1,
  // so the fraction is 1 and the last point comes out exactly.
  const std::size_t i = std::min<std::size_t>(static_cast<std::size_t>(p), curve.size() - 2);
  return static_cast<float>(curve[i] + (p - double(i)) * (curve[i + 1] - curve[i]));
}

Rig Rig::starter(Instrument instrument, std::string_view key) {
  // Name and voicing are taken from the row found, not from `key`, so an unknown key yields a
  // consistent rig of the fallback voicing.
  const Voicing& row = Voicing::find(instrument, key);
  Rig r;
  r.instrument = instrument;
  r.name = std::string(row.name) + " " + std::string(instrument_word(instrument));
  r.voicing = std::string(row.key);
  const std::span<const StarterValues> values =
      instrument == Instrument::bass ? std::span<const StarterValues>(k_starter_bass) : k_starter_guitar;
  // The last row stands in when no key matches, which keeps `v` from ever being null.
  const StarterValues* v = &values.back();
  for (const StarterValues& s : values)
    if (s.key == row.key) v = &s;
  r.gain_db = v->gain_db;
  r.tight_hz = v->tight_hz;
  r.push_db = v->push_db;
  r.sag = v->sag;
  r.low_clean = v->low_clean;
  r.level_db = v->level_db;
  r.cab_db = cab::curve_of(cab::starter_cab(instrument), -60.0f, 12.0f);
  return r;
}

Rig Rig::linear(Instrument instrument) {
  // Starting from clean supplies the instrument's cabinet curve. The name and the 6 dB level of
  // clean also stay, which is why from_nam sets both itself.
  Rig r = starter(instrument, "clean");
  r.voicing = "linear";
  r.gain_db = 0;
  r.tight_hz = 15;
  r.push_db = 0;
  r.sag = 0;
  r.low_clean = 0;
  return r;
}

Rig Rig::preset(const chain::Preset& preset) {
  // The starter supplies gain, cabinet curve and level for the preset's voicing; only the name and
  // the chain are then replaced.
  Rig r = starter(preset.instrument, preset.voicing);
  r.name = std::string(preset.name);
  r.chain = preset.chain();
  return r;
}

std::optional<Rig> Rig::parse(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  const json j = read_marked(*text);
  if (j.is_discarded()) return std::nullopt;
  try {
    Rig r = read_rig(j);
    // read_rig accepts a curve of any length, so the number of points is enforced here. from_nam
    // fills its flat curve to the same count.
    if (r.cab_db.size() != k_curve_points) return std::nullopt;
    return r;
  } catch (const BadRig&) {
    return std::nullopt;
  } catch (const json::exception&) {
    return std::nullopt;
  }
}

std::string Rig::to_state() const {
  // The counterpart of read_rig: every key it requires is written unconditionally, while report,
  // target, learned, nam and a chain with nothing in it are left out and read back as unset.
  ojson out = ojson::object();
  out["format"] = format;
  out["name"] = name;
  out["instrument"] = instrument_word(instrument);
  out["voicing"] = voicing;
  out["gain_db"] = rig_num(gain_db);
  out["tight_hz"] = rig_num(tight_hz);
  out["push_db"] = rig_num(push_db);
  out["sag"] = rig_num(sag);
  out["low_clean"] = rig_num(low_clean);
  out["cab_db"] = rig_list32(cab_db);
  out["level_db"] = rig_num(level_db);
  if (report) out["report"] = write_report(*report);
  if (target) out["target"] = *target;
  out["target_rms"] = rig_num(target_rms);
  if (learned) out["learned"] = write_learned(*learned);
  if (nam) out["nam"] = write_capture(*nam);
  if (!chain.is_empty()) out["chain"] = write_chain(chain);
  return out.dump(-1, ' ', false, ojson::error_handler_t::replace);
}

// Five guitar rigs followed by three bass rigs, in table order. Each key must exist for its
// instrument, or the fallback voicing would appear twice.
std::vector<Rig> factory() {
  std::vector<Rig> rigs;
  for (std::string_view key : {"clean", "edge", "crunch", "high_gain", "fuzz"})
    rigs.push_back(Rig::starter(Instrument::guitar, key));
  for (std::string_view key : {"clean", "grit", "driven"})
    rigs.push_back(Rig::starter(Instrument::bass, key));
  return rigs;
}

void mark_assets(const model::Project& project,
                 std::map<std::string, std::vector<std::string>, std::less<>>& marks) {
  for (const model::Plugin* p : project.all_plugins()) {
    if (p->type != "tonecast" || !p->state) continue;
    // The target is known only by parsing the device's whole state. A state that does not parse
    // marks nothing and does not stop the loop.
    const std::optional<Rig> rig = Rig::parse(*p->state);
    if (!rig || !rig->target) continue;
    // Indexing creates the entry for a target not yet marked. Two devices with the same target add
    // the reason twice, since nothing here removes duplicates.
    marks[*rig->target].push_back("a captured rig's target section");
  }
}

}  // namespace tonecast
