/*
 * Reads and writes the JSON of kits and sample assignments. Reading has two stages: parse_strict
 * checks the text's depth, syntax and repeated keys, then the `_from` functions turn the tree into
 * structs, taking a record either as an object or as an array of its values in table order. A
 * failure is thrown as a ReadError with the stack of records being read, and the parse functions
 * catch it and let error_at add the place in the text. Manifest::read also fills gaps and
 * normalises, and manifest() caches its results against the modification time of kit.json.
 */
#include "engine/dsp/breaker/kit/manifest.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <unordered_map>

#include "engine/dsp/breaker/kit/manifest_json.h"
#include "engine/dsp/breaker/library/names.h"
#include "engine/model/codec.h"
#include "engine/platform/regular_file.h"
#include "engine/util/json_depth.h"
#include "engine/util/json_message.h"
#include "engine/util/json_repeated_key.h"
#include "engine/util/text_place.h"
#include "engine/util/utf8.h"

namespace dsp::breaker::kit {

namespace json {
namespace {

using nlohmann::json;

// What a value of the text is to the reader: a record (which refuses a key given twice, in
// object form) or a list of records, by kind; anything else is `other`.
enum class Holds { other, manifest, state, pad, layer, leaf, pads, layers, rrs, leaves };

// The list of records under a key of a record: a manifest's pads and mixes, a pad's layers, a
// layer's round robins and a device state's sample assignments. Mixes, round robins and
// assignments hold no further lists. Any other key is one the record does not know, or a
// value that holds no records: its value is skipped or read as a map, repeated keys and all.
Holds list_under(Holds record, std::string_view key) {
  switch (record) {
    case Holds::manifest:
      if (key == "pads") return Holds::pads;
      if (key == "mixes") return Holds::leaves;
      return Holds::other;
    case Holds::state:
      return key == "samples" ? Holds::leaves : Holds::other;
    case Holds::pad:
      return key == "layers" ? Holds::layers : Holds::other;
    case Holds::layer:
      return key == "rr" ? Holds::rrs : Holds::other;
    default:
      return Holds::other;
  }
}

bool is_list(Holds h) {
  return h == Holds::pads || h == Holds::layers || h == Holds::rrs || h == Holds::leaves;
}

// Round robins, mixes and assignments share `leaf`, because none of them holds a further list of
// records.
Holds element_of(Holds list) {
  switch (list) {
    case Holds::pads:
      return Holds::pad;
    case Holds::layers:
      return Holds::layer;
    default:
      return Holds::leaf;
  }
}

// The list at a place of a record written as an array of its values.
Holds list_at(Holds record, std::size_t index) {
  // These numbers are places in the key tables passed to record_object: in manifest_from "pads" is
  // at 11 and "mixes" at 13, in pad_from "layers" is at 4, in layer_from "rr" is at 1. Inserting
  // or moving a key there means changing the number here, or repeated keys go unchecked in
  // array-form records.
  if (record == Holds::manifest && index == 11) return Holds::pads;
  if (record == Holds::manifest && index == 13) return Holds::leaves;
  if (record == Holds::pad && index == 4) return Holds::layers;
  if (record == Holds::layer && index == 1) return Holds::rrs;
  return Holds::other;
}

// What the innermost open level holds, from the root down.
Holds innermost(const std::vector<util::JsonLevel>& open, Root root) {
  // Each level's kind follows from its parent's kind and the key or place it sits under. For
  // `{"pads":[{"layers":[` the kinds run manifest, pads, pad, layers, so an object opened next is
  // a layer.
  Holds h = root == Root::manifest ? Holds::manifest : root == Root::state ? Holds::state : Holds::leaves;
  for (std::size_t i = 1; i < open.size(); ++i) {
    const util::JsonLevel& parent = open[i - 1];
    // An object whose keys are not held unique is a plain map, and nothing below it counts as a
    // record. In an array-form record the element count includes the one now open, so its index is
    // the count less one.
    if (parent.object)
      h = parent.unique ? list_under(h, parent.key) : Holds::other;
    else if (is_list(h))
      h = element_of(h);
    else
      h = h == Holds::other ? h : list_at(h, parent.elements - 1);
  }
  return h;
}

// The records being read, innermost last (one reader per thread at a time).
thread_local std::vector<const json*> t_records;

// Keeps a record on the stack while it is being read, also when an exception unwinds. It stores
// only the address, so the record must outlive the scope.
struct RecordScope {
  explicit RecordScope(const json& record) { t_records.push_back(&record); }
  ~RecordScope() { t_records.pop_back(); }
  RecordScope(const RecordScope&) = delete;
  RecordScope& operator=(const RecordScope&) = delete;
};

// The stack has to go into the error at the throw: by the time a handler runs, the scopes have
// popped their records.
[[noreturn]] void fail(std::string message) { throw ReadError(message, t_records); }

// The record read positionally from an array, as an object with the table's keys.
json positional(const json& v, std::initializer_list<std::string_view> keys, std::size_t required,
                std::string_view record) {
  // Trailing values may be left out down to `required`. For a layer (two keys, one required)
  // `[[1,64]]` becomes `{"vel":[1,64]}`, while `[]` fails with length 0 and three values fail as
  // too many.
  if (v.size() < required || v.size() > keys.size())
    fail(
        fmt::format("invalid length {}, expected struct {} with {} elements", v.size(), record, keys.size()));
  json out = json::object();
  std::size_t i = 0;
  for (std::string_view k : keys) {
    if (i >= v.size()) break;
    out[std::string(k)] = v[i++];
  }
  return out;
}

// Null means the key is absent. A key present with a JSON null gives a pointer to that null, so
// callers that take null as "not set" have to test for it themselves.
const json* field(const json& o, std::string_view key) {
  auto it = o.find(std::string(key));
  return it == o.end() ? nullptr : &*it;
}

const json& required(const json& o, std::string_view key) {
  const json* f = field(o, key);
  if (f == nullptr) fail(fmt::format("missing field `{}`", key));
  return *f;
}

// Accepts 0 to 255, so a note of 200 passes reading and is removed later by normalise.
uint8_t u8_from(const json& v, std::string_view what) {
  const uint64_t n = u64_from(v, what);
  if (n > 255) fail(fmt::format("invalid value: integer `{}`, expected u8", n));
  return static_cast<uint8_t>(n);
}

std::array<uint8_t, 2> vel_from(const json& v) {
  if (!v.is_array()) fail(fmt::format("invalid type: {}, expected an array of length 2", type_name(v)));
  if (v.size() != 2) fail(fmt::format("invalid length {}, expected an array of length 2", v.size()));
  return {u8_from(v[0], "u8"), u8_from(v[1], "u8")};
}

std::vector<std::string> texts_from(const json& v) {
  if (!v.is_array()) fail(fmt::format("invalid type: {}, expected a sequence", type_name(v)));
  std::vector<std::string> out;
  for (const json& e : v) out.push_back(text_from(e, "a string"));
  return out;
}

template <class T, class F>
std::vector<T> list_from(const json& v, F&& each) {
  if (!v.is_array()) fail(fmt::format("invalid type: {}, expected a sequence", type_name(v)));
  std::vector<T> out;
  for (const json& e : v) out.push_back(each(e));
  return out;
}

std::map<std::string, Settings> nested_from(const json& v) {
  if (!v.is_object()) fail(fmt::format("invalid type: {}, expected a map", type_name(v)));
  std::map<std::string, Settings> out;
  for (auto it = v.begin(); it != v.end(); ++it) out[it.key()] = settings_from(it.value());
  return out;
}

RrDef rr_from(const json& raw) {
  // Opened before the shape check, so a record of the wrong type is itself the innermost one in
  // the error. It takes `raw` and not the `scratch` copy, because only `raw` can be a node of the
  // parsed tree that error_at searches.
  const RecordScope scope(raw);
  json scratch;
  const json& o = record_object(raw, "RrDef", scratch, {"files", "gain_db"}, 0);
  RrDef r;
  if (const json* f = field(o, "files")) {
    if (!f->is_object()) fail(fmt::format("invalid type: {}, expected a map", type_name(*f)));
    for (auto it = f->begin(); it != f->end(); ++it) r.files[it.key()] = text_from(it.value(), "a string");
  }
  if (const json* f = field(o, "gain_db")) r.gain_db = static_cast<float>(number_from(*f, "f32"));
  return r;
}

LayerDef layer_from(const json& raw) {
  const RecordScope scope(raw);
  json scratch;
  const json& o = record_object(raw, "LayerDef", scratch, {"vel", "rr"}, 1);
  LayerDef l;
  l.vel = vel_from(required(o, "vel"));
  if (const json* f = field(o, "rr")) l.rr = list_from<RrDef>(*f, rr_from);
  return l;
}

PadDef pad_from(const json& raw) {
  const RecordScope scope(raw);
  json scratch;
  const json& o =
      record_object(raw, "PadDef", scratch, {"note", "name", "group", "choke", "layers", "settings"}, 1);
  PadDef p;
  p.note = u8_from(required(o, "note"), "u8");
  if (const json* f = field(o, "name")) p.name = text_from(*f, "a string");
  if (const json* f = field(o, "group")) p.group = text_from(*f, "a string");
  // Absent and null both leave the pad without a choke. The parser stores non-negative integers as
  // unsigned, so a value above INT64_MAX has to be refused before the conversion, which would
  // otherwise turn it negative.
  if (const json* f = field(o, "choke"); f != nullptr && !f->is_null()) {
    if (!f->is_number_integer()) fail(fmt::format("invalid type: {}, expected i64", type_name(*f)));
    if (f->is_number_unsigned() && f->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX))
      fail(fmt::format("invalid value: integer `{}`, expected i64", f->get<uint64_t>()));
    p.choke = f->get<int64_t>();
  }
  if (const json* f = field(o, "layers")) p.layers = list_from<LayerDef>(*f, layer_from);
  if (const json* f = field(o, "settings")) p.settings = settings_from(*f);
  return p;
}

MixDef mix_from(const json& raw) {
  const RecordScope scope(raw);
  json scratch;
  const json& o = record_object(raw, "MixDef", scratch, {"name", "about", "pads", "mics", "bus"}, 1);
  MixDef m;
  m.name = text_from(required(o, "name"), "a string");
  if (const json* f = field(o, "about")) m.about = text_from(*f, "a string");
  if (const json* f = field(o, "pads")) m.pads = nested_from(*f);
  if (const json* f = field(o, "mics")) m.mics = nested_from(*f);
  if (const json* f = field(o, "bus")) m.bus = settings_from(*f);
  return m;
}

nlohmann::ordered_json settings_to(const Settings& s) {
  nlohmann::ordered_json o = nlohmann::ordered_json::object();
  for (const auto& [k, v] : s)
    o[k] = std::isfinite(v) ? nlohmann::ordered_json(v) : nlohmann::ordered_json(nullptr);
  return o;
}

nlohmann::ordered_json nested_to(const std::map<std::string, Settings>& m) {
  nlohmann::ordered_json o = nlohmann::ordered_json::object();
  for (const auto& [k, v] : m) o[k] = settings_to(v);
  return o;
}

nlohmann::ordered_json f32_to(float v) {
  // The shortest text of the 32-bit value, so 0.1f is written as 0.1, and a whole value with
  // ".0", as every float of the file is.
  if (!std::isfinite(v)) return nullptr;
  return model::codec::float_as_double(v);
}

}  // namespace

// Describes a value for an error message: scalars are quoted with their content, as in "integer
// `-3`", while arrays and objects are named by kind alone.
std::string type_name(const json& v) {
  switch (v.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return fmt::format("boolean `{}`", v.get<bool>());
    case json::value_t::string:
      return fmt::format("string \"{}\"", v.get<std::string>());
    case json::value_t::number_integer:
      return fmt::format("integer `{}`", v.get<int64_t>());
    case json::value_t::number_unsigned:
      return fmt::format("integer `{}`", v.get<uint64_t>());
    case json::value_t::number_float:
      return fmt::format("floating point `{}`", v.get<double>());
    case json::value_t::array:
      return "sequence";
    case json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

// Gives the record in object form: `v` itself, or `scratch` filled from an array. The result
// refers to one of the two, so callers keep `scratch` alive next to it. `required` counts only for
// the array form; an object's missing keys are found by the caller's own required() calls, and
// keys it does not know are ignored.
const json& record_object(const json& v, std::string_view record, json& scratch,
                          std::initializer_list<std::string_view> keys, std::size_t required) {
  if (v.is_object()) return v;
  if (v.is_array()) {
    scratch = positional(v, keys, required, record);
    return scratch;
  }
  fail(fmt::format("invalid type: {}, expected struct {}", type_name(v), record));
}

namespace {

// Walks `text` from `at` over the value that `node` was parsed from; sets `end` to the place
// just past the container `target` when it is met. The offset just past the walked value.
std::size_t walk(std::string_view text, std::size_t at, const json* node, const json* target,
                 std::optional<std::size_t>& end) {
  // The walk is for text that has already parsed, since it checks no syntax and relies on meeting
  // the right closing bracket. It re-reads the text because the parsed tree holds no offsets.
  const auto skip_space = [&] {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r'))
      ++at;
  };
  const auto skip_string = [&] {
    // Starts on the opening quote and ends just past the closing one. A backslash is skipped
    // together with the character after it, so `\"` does not end the string; the std::min bounds
    // the length if the text stops inside one.
    std::size_t from = ++at;
    while (at < text.size() && text[at] != '"') at += text[at] == '\\' ? 2 : 1;
    return text.substr(from, std::min(at++, text.size()) - from);
  };
  skip_space();
  if (at >= text.size()) return at;
  const char c = text[at];
  if (c == '"') {
    skip_string();
    return at;
  }
  if (c != '{' && c != '[') {
    while (at < text.size() && std::string_view(",]} \t\n\r").find(text[at]) == std::string_view::npos) ++at;
    return at;
  }
  const bool object = c == '{';
  ++at;
  for (std::size_t i = 0;; ++i) {
    skip_space();
    if (at >= text.size()) return at;
    if (text[at] == (object ? '}' : ']')) break;
    // Stays null for a value with no matching node; the walk still has to pass over its text to
    // reach what follows.
    const json* child = nullptr;
    if (object) {
      // Keys hold no escapes in the files this reads; one that does is only not found.
      const std::string key(skip_string());
      skip_space();
      if (at < text.size() && text[at] == ':') ++at;
      if (node != nullptr && node->is_object())
        if (auto it = node->find(key); it != node->end()) child = &*it;
    } else if (node != nullptr && node->is_array() && i < node->size()) {
      child = &(*node)[i];
    }
    at = walk(text, at, child, target, end);
    skip_space();
    if (at < text.size() && text[at] == ',') ++at;
  }
  ++at;
  // Only objects and arrays get this far, scalars having returned above, so a scalar is never
  // found as a target. The first match is kept.
  if (node == target && !end) end = at;
  return at;
}

}  // namespace

std::string error_at(const ReadError& error, std::string_view text, const json& root) {
  // A record read from an array copy is not in the parsed tree; the one around it is.
  for (auto it = error.where.rbegin(); it != error.where.rend(); ++it) {
    // The search goes from the innermost record outwards. If a pad is written as an array and one
    // of its layers fails, the layer lives in the pad's scratch copy and is not found, so the
    // place given is just past the pad's closing bracket. The stored addresses may belong to
    // copies that are gone by now; they are compared and never read through.
    std::optional<std::size_t> end;
    walk(text, 0, &root, *it, end);
    if (end) return error.what() + util::text_place(text, *end);
  }
  // A top-level value that is neither an object nor an array, where a record or a list was
  // wanted: placed just past that value.
  if (!error.where.empty() && error.where.front() == &root) {
    // With a null target the marker has no meaning; what counts is the returned offset, just past
    // the value.
    std::optional<std::size_t> unused;
    return error.what() + util::text_place(text, walk(text, 0, &root, nullptr, unused));
  }
  return error.what();
}

std::string text_from(const json& v, std::string_view what) {
  if (!v.is_string()) fail(fmt::format("invalid type: {}, expected {}", type_name(v), what));
  return v.get<std::string>();
}

// Non-negative integers are stored as unsigned, so a signed one here is negative and gets the
// "invalid value" message. 36.0 is a float and is refused as a wrong type.
uint64_t u64_from(const json& v, std::string_view what) {
  if (v.is_number_unsigned()) return v.get<uint64_t>();
  if (v.is_number_integer())
    fail(fmt::format("invalid value: integer `{}`, expected {}", v.get<int64_t>(), what));
  fail(fmt::format("invalid type: {}, expected {}", type_name(v), what));
}

double number_from(const json& v, std::string_view what) {
  if (v.is_number()) return v.get<double>();
  fail(fmt::format("invalid type: {}, expected {}", type_name(v), what));
}

Settings settings_from(const json& v) {
  if (!v.is_object()) fail(fmt::format("invalid type: {}, expected a map", type_name(v)));
  Settings out;
  for (auto it = v.begin(); it != v.end(); ++it) out[it.key()] = number_from(it.value(), "f64");
  return out;
}

// Parses the text and refuses a key given twice in a record. No record is open yet, so its errors
// carry an empty stack and error_at returns their message as it is, without walking text that may
// not have parsed.
json parse_strict(std::string_view text, Root root) {
  // Asked with the levels around an object, to tell whether its keys must be unique. An object
  // directly under another object's key is a map, such as a settings or files map, and may repeat
  // keys.
  util::RepeatedKeyFinder finder([root](const std::vector<util::JsonLevel>& open) {
    if (open.empty()) return root != Root::list;
    if (open.back().object) return false;
    // An element of a list of records: a list under a record's key, the top-level list, or a
    // list at its place in a record written as an array.
    return is_list(innermost(open, root));
  });
  // Has to come before the parse. The limit also bounds walk, which calls itself once per nesting
  // level.
  if (util::json_too_deep(text) != std::string_view::npos) fail(util::json_depth_error());
  json v;
  try {
    v = json::parse(text.begin(), text.end(), finder.callback());
  } catch (const json::exception& e) {  // a syntax error, or a number beyond a double
    std::string what = e.what();
    // "[json.exception.parse_error.101] parse error at line 1, column 2: ..." -> the part after the tag.
    if (auto p = what.find("] "); p != std::string::npos) what = what.substr(p + 2);
    fail(what);
  }
  // Asked once the parse has succeeded, so a syntax error is reported in preference to a repeated
  // key.
  if (const auto& duplicate = finder.found())
    fail(fmt::format("duplicate field `{}`{}", duplicate->key,
                     util::text_place(text, util::json_key_end(text, duplicate->ordinal))));
  return v;
}

Manifest manifest_from(const json& raw) {
  const RecordScope scope(raw);
  json scratch;
  // The order of these keys is the file format of an array-form manifest. None is required, so
  // `{}` and `[]` both give a manifest with the struct's defaults.
  const json& o = record_object(raw, "Manifest", scratch,
                                {"format", "id", "name", "category", "tags", "about", "license", "credit",
                                 "source", "mics", "level_db", "pads", "mix", "mixes"},
                                0);
  Manifest m;
  if (const json* f = field(o, "format")) {
    const uint64_t n = u64_from(*f, "u32");
    if (n > UINT32_MAX) fail(fmt::format("invalid value: integer `{}`, expected u32", n));
    m.format = static_cast<uint32_t>(n);
  }
  if (const json* f = field(o, "id")) m.id = text_from(*f, "a string");
  if (const json* f = field(o, "name")) m.name = text_from(*f, "a string");
  if (const json* f = field(o, "category")) m.category = text_from(*f, "a string");
  if (const json* f = field(o, "tags")) m.tags = texts_from(*f);
  if (const json* f = field(o, "about")) m.about = text_from(*f, "a string");
  if (const json* f = field(o, "license")) m.license = text_from(*f, "a string");
  if (const json* f = field(o, "credit")) m.credit = text_from(*f, "a string");
  if (const json* f = field(o, "source")) m.source = text_from(*f, "a string");
  if (const json* f = field(o, "mics")) m.mics = texts_from(*f);
  if (const json* f = field(o, "level_db")) m.level_db = static_cast<float>(number_from(*f, "f32"));
  if (const json* f = field(o, "pads")) m.pads = list_from<PadDef>(*f, pad_from);
  if (const json* f = field(o, "mix")) m.mix = nested_from(*f);
  if (const json* f = field(o, "mixes")) m.mixes = list_from<MixDef>(*f, mix_from);
  return m;
}

// Needs a note and a file: `[36,"kick.wav"]` is complete, `[36]` fails on its length. Null counts
// as not set for layer, vel, mic and name, but is refused for mode.
Assign assign_from(const json& raw) {
  const RecordScope scope(raw);
  json scratch;
  const json& o =
      record_object(raw, "Assign", scratch, {"note", "file", "mode", "layer", "vel", "mic", "name"}, 2);
  Assign a;
  a.note = u8_from(required(o, "note"), "u8");
  a.file = text_from(required(o, "file"), "a string");
  if (const json* f = field(o, "mode")) a.mode = text_from(*f, "a string");
  if (const json* f = field(o, "layer"); f != nullptr && !f->is_null()) a.layer = u64_from(*f, "u64");
  if (const json* f = field(o, "vel"); f != nullptr && !f->is_null()) a.vel = vel_from(*f);
  if (const json* f = field(o, "mic"); f != nullptr && !f->is_null()) a.mic = text_from(*f, "a string");
  if (const json* f = field(o, "name"); f != nullptr && !f->is_null()) a.name = text_from(*f, "a string");
  return a;
}

// Writes all seven keys; what is not set becomes null, which assign_from reads back as not set.
nlohmann::ordered_json assign_to(const Assign& a) {
  nlohmann::ordered_json o = nlohmann::ordered_json::object();
  o["note"] = a.note;
  o["file"] = a.file;
  o["mode"] = a.mode;
  o["layer"] = a.layer ? nlohmann::ordered_json(*a.layer) : nlohmann::ordered_json(nullptr);
  o["vel"] =
      a.vel ? nlohmann::ordered_json::array({(*a.vel)[0], (*a.vel)[1]}) : nlohmann::ordered_json(nullptr);
  o["mic"] = a.mic ? nlohmann::ordered_json(*a.mic) : nlohmann::ordered_json(nullptr);
  o["name"] = a.name ? nlohmann::ordered_json(*a.name) : nlohmann::ordered_json(nullptr);
  return o;
}

}  // namespace json

// Drops empty and "." parts, so "a//b/" and "a/./b" both give "a/b". A ".." is kept, not resolved,
// and a leading "/" stays.
std::filesystem::path folder_components(const std::filesystem::path& dir) {
  std::filesystem::path out;
  for (const std::filesystem::path& part : dir)
    if (!part.empty() && part != ".") out /= part;
  return out;
}

// Dropping the empty last part first lets "kits/brushes/" give "brushes", where a bare filename()
// would be empty. A path that ends in ".." or is only the root has no usable name and gives an
// empty one.
std::string folder_name(const std::filesystem::path& dir) {
  const std::string s = folder_components(dir).filename().string();
  if (s.empty() || s == ".." || s == "/") return "";
  return library::valid_text(s);
}

util::Result<Manifest> Manifest::parse(std::string_view text) {
  // Declared outside the try because error_at compares the error's record addresses with the nodes
  // of this tree, which must still exist in the handler.
  nlohmann::json root;
  try {
    root = json::parse_strict(text, json::Root::manifest);
    return json::manifest_from(root);
  } catch (const json::ReadError& e) {
    return util::fail(json::error_at(e, text, root));
  }
}

util::Result<Manifest> Manifest::read(const std::filesystem::path& dir) {
  const std::filesystem::path path = dir / "kit.json";
  const util::Result<std::string> text = platform::read_regular_file(path);
  if (!text) return util::fail(fmt::format("cannot read {}: {}", path.string(), text.error()));
  if (!util::valid_utf8(*text))
    return util::fail(fmt::format("cannot read {}: {}", path.string(), util::k_not_utf8));
  auto parsed = parse(*text);
  if (!parsed) return util::fail(fmt::format("{} is not a valid kit: {}", path.string(), parsed.error()));
  Manifest m = std::move(parsed.value());
  // The order matters: the name falls back to the id, which may itself have just come from the
  // folder. A kit in "brushes" with neither gets "brushes" for both. parse() alone does none of
  // this and does not normalise.
  if (m.id.empty()) m.id = folder_name(dir);
  if (m.name.empty()) m.name = m.id;
  if (m.mics.empty()) m.mics = main_mic();
  if (m.mics.size() > 8) m.mics.resize(8);
  m.normalise();
  return m;
}

// Puts pads in note order, one per note from 0 to 127. The sort must come before std::unique,
// which only compares neighbours, and must be stable so that the first pad in the file wins: notes
// 38, 36 (a), 36 (b) become 36 (a), 38.
void Manifest::normalise() {
  std::stable_sort(pads.begin(), pads.end(),
                   [](const PadDef& a, const PadDef& b) { return a.note < b.note; });
  // Notes are u8 here, so "above 127" is 128..255.
  std::erase_if(pads, [](const PadDef& p) { return p.note > 127; });
  pads.erase(std::unique(pads.begin(), pads.end(),
                         [](const PadDef& a, const PadDef& b) { return a.note == b.note; }),
             pads.end());
  for (PadDef& p : pads) {
    for (LayerDef& l : p.layers) {
      // Velocities end up within 1..127 with the lower one first: {0, 200} becomes {1, 127} and
      // {100, 20} becomes {20, 100}. The layer sort below relies on this.
      for (uint8_t& v : l.vel) v = std::clamp<uint8_t>(v, 1, 127);
      if (l.vel[1] < l.vel[0]) std::swap(l.vel[0], l.vel[1]);
    }
    // Layers without round robins go, but a pad left with no layers stays in the manifest.
    std::erase_if(p.layers, [](const LayerDef& l) { return l.rr.empty(); });
    std::stable_sort(p.layers.begin(), p.layers.end(),
                     [](const LayerDef& a, const LayerDef& b) { return a.vel[0] < b.vel[0]; });
    if (p.name.empty()) p.name = fmt::format("Pad {}", p.note);
  }
}

// The ordered type keeps keys in the order they are set here, so the text has a fixed layout. A
// zero level and empty settings, mix and mixes are left out, while a missing choke is written as
// null.
std::string Manifest::write() const {
  using J = nlohmann::ordered_json;
  J o = J::object();
  o["format"] = format;
  o["id"] = id;
  o["name"] = name;
  o["category"] = category;
  o["tags"] = tags;
  o["about"] = about;
  o["license"] = license;
  o["credit"] = credit;
  o["source"] = source;
  o["mics"] = mics;
  if (level_db != 0) o["level_db"] = json::f32_to(level_db);
  J list = J::array();
  for (const PadDef& p : pads) {
    J pj = J::object();
    pj["note"] = p.note;
    pj["name"] = p.name;
    pj["group"] = p.group;
    pj["choke"] = p.choke ? J(*p.choke) : J(nullptr);
    J layers = J::array();
    for (const LayerDef& l : p.layers) {
      J lj = J::object();
      lj["vel"] = J::array({l.vel[0], l.vel[1]});
      J rrs = J::array();
      for (const RrDef& r : l.rr) {
        J rj = J::object();
        J files = J::object();
        for (const auto& [mic, file] : r.files) files[mic] = file;
        rj["files"] = std::move(files);
        rj["gain_db"] = json::f32_to(r.gain_db);
        rrs.push_back(std::move(rj));
      }
      lj["rr"] = std::move(rrs);
      layers.push_back(std::move(lj));
    }
    pj["layers"] = std::move(layers);
    if (!p.settings.empty()) pj["settings"] = json::settings_to(p.settings);
    list.push_back(std::move(pj));
  }
  o["pads"] = std::move(list);
  if (!mix.empty()) o["mix"] = json::nested_to(mix);
  if (!mixes.empty()) {
    J ms = J::array();
    for (const MixDef& m : mixes) {
      J mj = J::object();
      mj["name"] = m.name;
      mj["about"] = m.about;
      mj["pads"] = json::nested_to(m.pads);
      mj["mics"] = json::nested_to(m.mics);
      mj["bus"] = json::settings_to(m.bus);
      ms.push_back(std::move(mj));
    }
    o["mixes"] = std::move(ms);
  }
  // Indented by two spaces. dump throws if a string is not valid UTF-8; read() checks that for
  // text from disk, so text set elsewhere has to meet it too.
  return o.dump(2);
}

std::string Assign::write() const { return json::assign_to(*this).dump(); }

// All or nothing: one bad assignment fails the whole list. `v` is outside the try so that error_at
// can still search it.
util::Result<std::vector<Assign>> parse_assigns(std::string_view text) {
  nlohmann::json v;
  try {
    v = json::parse_strict(text, json::Root::list);
    if (!v.is_array())
      return util::fail(fmt::format("invalid type: {}, expected a sequence", json::type_name(v)));
    std::vector<Assign> out;
    for (const auto& e : v) out.push_back(json::assign_from(e));
    return out;
  } catch (const json::ReadError& e) {
    return util::fail(json::error_at(e, text, v));
  }
}

std::string write_assigns(const std::vector<Assign>& list) {
  nlohmann::ordered_json a = nlohmann::ordered_json::array();
  for (const Assign& x : list) a.push_back(json::assign_to(x));
  return a.dump();
}

namespace {

struct Stamp {
  int64_t sec = 0;
  uint32_t nsec = 0;
  bool operator==(const Stamp&) const = default;
};

// Empty when stat fails, for example because the file does not exist.
std::optional<Stamp> stamp_of(const std::filesystem::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return std::nullopt;
  return Stamp{static_cast<int64_t>(st.st_mtim.tv_sec), static_cast<uint32_t>(st.st_mtim.tv_nsec)};
}

struct Cache {
  std::mutex mutex;
  std::map<std::filesystem::path, std::pair<std::optional<Stamp>, ManifestRef>> entries;
};

Cache& cache() {
  static Cache* const c = new Cache;  // never destroyed: load jobs may run while the process ends
  return *c;
}

}  // namespace

util::Result<ManifestRef> manifest(const std::filesystem::path& dir) {
  // Taken before the file is read. If kit.json changes in between, the entry carries the older
  // stamp and the next call reads again; stamping afterwards could tie old content to the new
  // time.
  const std::optional<Stamp> stamp = stamp_of(dir / "kit.json");
  // Paths compare component by component ("a//b/", "a/./b" and "a/b" are one key).
  const std::filesystem::path key = folder_components(dir);
  Cache& c = cache();
  {
    std::lock_guard lock(c.mutex);
    auto it = c.entries.find(key);
    // Without a stamp, now or in the entry, there is no hit and the file is read again.
    if (it != c.entries.end() && stamp && it->second.first && *it->second.first == *stamp)
      return it->second.second;
  }
  // Read without the lock, so threads that miss together may each read the file, and the last to
  // finish sets the entry. A failure is not stored, so the next call tries again.
  auto read = Manifest::read(dir);
  if (!read) return util::fail(read.error());
  auto shared = std::make_shared<const Manifest>(std::move(read.value()));
  std::lock_guard lock(c.mutex);
  // A simple bound: the map grows to 65 entries, and the next store empties it first.
  if (c.entries.size() > 64) c.entries.clear();
  c.entries[key] = {stamp, shared};
  return ManifestRef(shared);
}

// The stamp of kit.json for load keys (seconds, nanoseconds), when the system gives one.
std::optional<std::pair<int64_t, uint32_t>> kit_json_time(const std::filesystem::path& dir) {
  // Asks the file system on each call and not the cache, so a rewritten kit.json shows its new
  // time at once.
  auto s = stamp_of(dir / "kit.json");
  if (!s) return std::nullopt;
  return std::pair{s->sec, s->nsec};
}

}  // namespace dsp::breaker::kit
