/*
 * Reads, writes, checks and orders the instrument manifest, a JSON document. Manifest::read loads
 * the file and hands its text to parse, which builds a tree, looks for repeated keys and lets the
 * read_* functions turn the tree into structs; read then fills defaults and calls normalise.
 * Reading errors are thrown through bad, and parse turns them into a failed result with a place in
 * the text. The table in fields_of serves both records given as arrays and the search for repeated
 * keys, so it must agree with the read_* functions. Writing runs the other way through to_json.
 */
#include "engine/dsp/sampled/format.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string_view>

#include "engine/dsp/sampled/text.h"
#include "engine/platform/folders.h"
#include "engine/platform/regular_file.h"
#include "engine/platform/temp_file.h"
#include "engine/util/json_depth.h"
#include "engine/util/json_message.h"
#include "engine/util/json_repeated_key.h"
#include "engine/util/text_place.h"
#include "engine/util/utf8.h"

namespace dsp::sampled::format {

namespace {

using nlohmann::json;
using ojson = nlohmann::ordered_json;

// The reader works on the document-ordered form, so that records can be matched with their
// places in the text for error positions.
using Value = nlohmann::ordered_json;

// Thrown by bad and caught in Manifest::parse. It does not derive from std::exception, so it needs
// its own handler there. `where` points into the parsed tree, which has to outlive the throw.
struct ReadError {
  std::string message;
  const Value* where = nullptr;  // the record being read when the error arose
};

// The records being read, innermost last (the reader runs on one thread at a time per call).
thread_local std::vector<const Value*> t_records;

// The innermost record is looked up before the throw starts unwinding, because unwinding runs the
// Fields destructors that empty the stack.
[[noreturn]] void bad(std::string message) {
  throw ReadError{std::move(message), t_records.empty() ? nullptr : t_records.back()};
}

// Where each container of the text ends (just past its closing bracket), in the order the
// containers open; strings are skipped.
std::vector<std::size_t> container_ends(const std::string& text) {
  // `open` holds indexes into `ends`, so a closing bracket fills the slot its opener reserved. For
  // {"a":[1]} the result is 9 for the object and 8 for the array.
  std::vector<std::size_t> ends, open;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      // The character after a backslash is passed over, so an escaped quote does not end the
      // string and expose its brackets to the count.
      if (c == '\\')
        ++i;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '{' || c == '[') {
      open.push_back(ends.size());
      // The slot is reserved at the opening bracket, which fixes the order; the text size stands
      // in until the closing bracket is met.
      ends.push_back(text.size());
    } else if ((c == '}' || c == ']') && !open.empty()) {
      ends[open.back()] = i + 1;
      open.pop_back();
    }
  }
  return ends;
}

// The containers of a parsed value in the order they open in the text.
void containers(const Value& v, std::vector<const Value*>& out) {
  if (!v.is_object() && !v.is_array()) return;
  // The parent goes in before its children, as its bracket comes first in the text. parse pairs
  // this list with container_ends by index. The recursion is as deep as the nesting, which parse
  // checks beforehand.
  out.push_back(&v);
  for (const auto& e : v) containers(e, out);
}

// Names a value for an error message: scalars with their content, containers by kind alone.
// Strings pass through dump, so quotes and line breaks in them come out escaped.
std::string describe(const Value& v) {
  switch (v.type()) {
    case Value::value_t::null:
      return "null";
    case Value::value_t::boolean:
      return fmt::format("boolean `{}`", v.get<bool>());
    case Value::value_t::string:
      return "string " + Value(v.get<std::string>()).dump();
    case Value::value_t::number_unsigned:
      return fmt::format("integer `{}`", v.get<std::uint64_t>());
    case Value::value_t::number_integer:
      return fmt::format("integer `{}`", v.get<std::int64_t>());
    case Value::value_t::number_float:
      return fmt::format("floating point `{}`", v.get<double>());
    case Value::value_t::array:
      return "sequence";
    case Value::value_t::object:
      return "map";
    default:
      return "value";
  }
}

// What an object or array of the text stands for, as the keys that lead to it say.
enum class Node {
  manifest,
  fretted,
  string_def,
  articulation,
  zone,
  position,
  layer,
  sample,
  art,
  map,
  // The value of a key that names no field; the search for repeated keys stops there.
  skipped,
  // Scalars and plain lists, as well as whatever lies inside a map.
  other
};

// One row of the table. `key` is the JSON spelling, which can differ from the struct member: `for`
// is read into `for_`.
struct Field {
  std::string_view key;
  Node node = Node::other;  // a record, a map, or other values
  bool list = false;        // a list of such records
};

// The fields of each record, in declaration order (the order of a record's array form).
const std::vector<Field>& fields_of(Node record) {
  // The order is part of the file format: a record given as an array knows its fields by place
  // alone. Moving or inserting an entry would change the meaning of such files, so a new field
  // belongs at the end, together with a read in the matching read_* function.
  static const std::map<Node, std::vector<Field>> fields = {
      {Node::manifest,
       {{"format"},
        {"id"},
        {"name"},
        {"profile"},
        {"family"},
        {"tags"},
        {"about"},
        {"license"},
        {"credit"},
        {"source"},
        {"outputs"},
        {"range"},
        {"level_db"},
        {"fretted", Node::fretted},
        {"articulations", Node::articulation, true},
        {"play", Node::map},
        {"made", Node::map},
        {"art", Node::art}}},
      {Node::fretted, {{"strings", Node::string_def, true}, {"frets"}}},
      {Node::string_def, {{"name"}, {"open"}}},
      {Node::articulation,
       {{"id"},
        {"name"},
        {"kind"},
        {"mode"},
        {"keyswitch"},
        {"for"},
        {"on"},
        {"via"},
        {"zones", Node::zone, true}}},
      {Node::zone,
       {{"root"},
        {"keys"},
        {"position", Node::position},
        {"pedal"},
        {"from"},
        {"layers", Node::layer, true}}},
      {Node::position, {{"string"}, {"fret"}}},
      {Node::layer, {{"vel"}, {"rr", Node::sample, true}}},
      {Node::sample,
       {{"files", Node::map},
        {"gain_db"},
        {"tune_cents"},
        {"loop_frames"},
        {"peak_db"},
        {"heard_vel"},
        {"root"},
        {"offset"},
        {"end"}}},
      {Node::art, {{"hero"}, {"thumb"}, {"backdrop"}, {"accent"}, {"palette"}, {"credit"}, {"about"}}},
  };
  // Nodes that are not records get this empty list; it is static because the function returns a
  // reference.
  static const std::vector<Field> none;
  const auto it = fields.find(record);
  return it == fields.end() ? none : it->second;
}

// The fields of one record given as an object or as an array in declared order.
class Fields {
 public:
  // The shape is checked before the record goes on the stack, so a value of the wrong type is
  // reported at the record around it. A throw here also leaves the stack balanced, as no
  // destructor runs for an object whose constructor failed. Short arrays are accepted, and the
  // fields past their end count as absent.
  Fields(const Value& v, const char* record, Node node) : v_(v), fields_(fields_of(node)) {
    if (!v.is_object() && !v.is_array()) bad("invalid type: " + describe(v) + ", expected struct " + record);
    if (v.is_array() && v.size() > fields_.size())
      bad(fmt::format("invalid length: more than {0} elements, expected {1} with {0} elements",
                      fields_.size(), record));
    t_records.push_back(&v);
  }
  // Runs during unwinding too, so a failed read leaves no stale pointers for the next one on this
  // thread.
  ~Fields() { t_records.pop_back(); }
  // A copy would pop the shared stack a second time.
  Fields(const Fields&) = delete;
  Fields& operator=(const Fields&) = delete;
  // The field's value, or null when absent.
  const Value* get(const char* name) const {
    if (v_.is_object()) {
      // Readers ask for the names they know, so unknown keys in an object pass without an error.
      auto it = v_.find(name);
      return it == v_.end() ? nullptr : &*it;
    }
    const auto at =
        std::find_if(fields_.begin(), fields_.end(), [&](const Field& f) { return f.key == name; });
    // The place in the table is the place in the array: in the string definition ["E", 28], `open`
    // has index 1 and gives 28. A name the table lacks gets the table's size as index, which is
    // past the end of an accepted array, so the result is null.
    const std::size_t i = std::size_t(at - fields_.begin());
    return i < v_.size() ? &v_[i] : nullptr;
  }
  // A null value counts as present here and is left to the caller's type check.
  const Value& need(const char* name) const {
    const Value* f = get(name);
    if (f == nullptr) bad(fmt::format("missing field `{}`", name));
    return *f;
  }
  // Present and not null: for the optional values, where null stands for absent.
  const Value* opt(const char* name) const {
    const Value* f = get(name);
    return f == nullptr || f->is_null() ? nullptr : f;
  }

 private:
  const Value& v_;
  const std::vector<Field>& fields_;
};

std::string text(const Value& v) {
  if (!v.is_string()) bad("invalid type: " + describe(v) + ", expected a string");
  return v.get<std::string>();
}

// `what` is the type named in the message. For u8, 300 fails on the range, -3 reaches the signed
// branch, and 1.5 or 28.0 is a wrong type, since the parser stores both as floating point.
std::uint64_t unsigned_of(const Value& v, std::uint64_t max, const char* what) {
  if (v.is_number_unsigned()) {
    const auto x = v.get<std::uint64_t>();
    if (x > max) bad(fmt::format("invalid value: integer `{}`, expected {}", x, what));
    return x;
  }
  // is_number_integer is true for unsigned values as well, so this test has to come after the one
  // above and then means a negative number.
  if (v.is_number_integer())
    bad(fmt::format("invalid value: integer `{}`, expected {}", v.get<std::int64_t>(), what));
  bad("invalid type: " + describe(v) + ", expected " + what);
}

std::uint8_t u8(const Value& v) { return std::uint8_t(unsigned_of(v, 255, "u8")); }
std::uint64_t u64(const Value& v) { return unsigned_of(v, UINT64_MAX, "u64"); }

// Whole numbers are accepted along with fractions. Callers that store 32 bits narrow the result
// themselves.
double number(const Value& v) {
  if (!v.is_number()) bad("invalid type: " + describe(v) + ", expected f32");
  return v.get<double>();
}

std::array<std::uint8_t, 2> pair(const Value& v) {
  if (!v.is_array()) bad("invalid type: " + describe(v) + ", expected a tuple of size 2");
  // The length is checked before indexing, because operator[] on a const array does no range check
  // of its own.
  if (v.size() != 2) bad(fmt::format("invalid length {}, expected a tuple of size 2", v.size()));
  return {u8(v[0]), u8(v[1])};
}

std::vector<std::string> texts(const Value& v) {
  if (!v.is_array()) bad("invalid type: " + describe(v) + ", expected a sequence");
  std::vector<std::string> out;
  for (const Value& e : v) out.push_back(text(e));
  return out;
}

// Elements are read in document order and the first bad one ends the read by throwing.
template <class T, class F>
std::vector<T> list(const Value& v, F read) {
  if (!v.is_array()) bad("invalid type: " + describe(v) + ", expected a sequence");
  std::vector<T> out;
  out.reserve(v.size());
  for (const Value& e : v) out.push_back(read(e));
  return out;
}

// Takes an object and nothing else, unlike the records, which may also be arrays. `read` converts
// one value.
template <class V, class F>
std::map<std::string, V> map_of(const Value& v, F read) {
  if (!v.is_object()) bad("invalid type: " + describe(v) + ", expected a map");
  std::map<std::string, V> out;
  for (const auto& [k, e] : v.items()) out.insert_or_assign(k, read(e));
  return out;
}

StringDef read_string(const Value& v) {
  // This object must live until the function returns: while it does, errors in the nested reads
  // carry this record's place. The braces below evaluate from left to right, so with both fields
  // missing `name` is the one reported.
  Fields f(v, "StringDef", Node::string_def);
  return {text(f.need("name")), u8(f.need("open"))};
}

Fretted read_fretted(const Value& v) {
  Fields f(v, "Fretted", Node::fretted);
  Fretted out;
  out.strings = list<StringDef>(f.need("strings"), read_string);
  // Read through get and not opt, so a null is an error here; the struct's own default holds when
  // the key is missing.
  if (const Value* x = f.get("frets")) out.frets = u8(*x);
  return out;
}

Position read_position(const Value& v) {
  Fields f(v, "Position", Node::position);
  return {u8(f.need("string")), u8(f.need("fret"))};
}

Sample read_sample(const Value& v) {
  Fields f(v, "Sample", Node::sample);
  Sample s;
  s.files = map_of<std::string>(f.need("files"), text);
  if (const Value* x = f.get("gain_db")) s.gain_db = float(number(*x));
  if (const Value* x = f.get("tune_cents")) s.tune_cents = float(number(*x));
  if (const Value* x = f.opt("loop_frames")) {
    // Not read through pair, whose numbers end at 255: frame positions need 64 bits.
    if (!x->is_array() || x->size() != 2)
      bad("invalid type: " + describe(*x) + ", expected a tuple of size 2");
    s.loop_frames = std::array<std::uint64_t, 2>{u64((*x)[0]), u64((*x)[1])};
  }
  if (const Value* x = f.opt("peak_db")) s.peak_db = float(number(*x));
  if (const Value* x = f.opt("heard_vel")) s.heard_vel = u8(*x);
  if (const Value* x = f.opt("root")) s.root = u8(*x);
  if (const Value* x = f.opt("offset")) s.offset = u64(*x);
  if (const Value* x = f.opt("end")) s.end = u64(*x);
  return s;
}

Layer read_layer(const Value& v) {
  Fields f(v, "Layer", Node::layer);
  return {pair(f.need("vel")), list<Sample>(f.need("rr"), read_sample)};
}

Zone read_zone(const Value& v) {
  Fields f(v, "Zone", Node::zone);
  Zone z;
  z.root = u8(f.need("root"));
  if (const Value* x = f.opt("keys")) z.keys = pair(*x);
  if (const Value* x = f.opt("position")) z.position = read_position(*x);
  if (const Value* x = f.opt("pedal")) z.pedal = text(*x);
  if (const Value* x = f.opt("from")) z.from = u8(*x);
  // The key is required but its list may be empty; normalise later drops a zone without layers.
  z.layers = list<Layer>(f.need("layers"), read_layer);
  return z;
}

Articulation read_articulation(const Value& v) {
  Fields f(v, "Articulation", Node::articulation);
  Articulation a;
  a.id = text(f.need("id"));
  if (const Value* x = f.get("name")) a.name = text(*x);
  // Taken as free text. An unknown kind does not fail the read; problems reports it.
  a.kind = text(f.need("kind"));
  if (const Value* x = f.get("mode")) a.mode = text(*x);
  if (const Value* x = f.opt("keyswitch")) a.keyswitch = u8(*x);
  if (const Value* x = f.opt("for")) a.for_ = text(*x);
  if (const Value* x = f.opt("on")) a.on = text(*x);
  if (const Value* x = f.opt("via")) a.via = text(*x);
  if (const Value* x = f.get("zones")) a.zones = list<Zone>(*x, read_zone);
  return a;
}

Art read_art(const Value& v) {
  Fields f(v, "Art", Node::art);
  Art a;
  if (const Value* x = f.get("hero")) a.hero = text(*x);
  if (const Value* x = f.get("thumb")) a.thumb = text(*x);
  if (const Value* x = f.get("backdrop")) a.backdrop = text(*x);
  if (const Value* x = f.get("accent")) a.accent = text(*x);
  if (const Value* x = f.get("palette")) a.palette = texts(*x);
  if (const Value* x = f.get("credit")) a.credit = text(*x);
  if (const Value* x = f.get("about")) a.about = text(*x);
  return a;
}

// No field is required at this level, so an empty object is accepted. Manifest::read fills in the
// id, name and outputs afterwards.
Manifest read_manifest(const Value& v) {
  Fields f(v, "Manifest", Node::manifest);
  Manifest m;
  if (const Value* x = f.get("format")) m.format = std::uint32_t(unsigned_of(*x, UINT32_MAX, "u32"));
  if (const Value* x = f.get("id")) m.id = text(*x);
  if (const Value* x = f.get("name")) m.name = text(*x);
  if (const Value* x = f.get("profile")) m.profile = text(*x);
  if (const Value* x = f.get("family")) m.family = text(*x);
  if (const Value* x = f.get("tags")) m.tags = texts(*x);
  if (const Value* x = f.get("about")) m.about = text(*x);
  if (const Value* x = f.get("license")) m.license = text(*x);
  if (const Value* x = f.get("credit")) m.credit = text(*x);
  if (const Value* x = f.get("source")) m.source = text(*x);
  if (const Value* x = f.get("outputs")) m.outputs = texts(*x);
  if (const Value* x = f.get("range")) m.range = pair(*x);
  if (const Value* x = f.get("level_db")) m.level_db = float(number(*x));
  if (const Value* x = f.opt("fretted")) m.fretted = read_fretted(*x);
  if (const Value* x = f.get("articulations")) m.articulations = list<Articulation>(*x, read_articulation);
  if (const Value* x = f.get("play")) m.play = map_of<double>(*x, number);
  if (const Value* x = f.get("made")) m.made = map_of<std::string>(*x, text);
  if (const Value* x = f.opt("art")) m.art = read_art(*x);
  return m;
}

// A 32-bit value as the shortest decimal that reads back to it.
double shortest(float x) { return std::stod(fmt::format("{}", x)); }

// JSON has no infinity or NaN, and a null in a number field fails the read: a value that is not
// finite is left out and reads back as the field's absent value.
bool written(float x) { return x != 0 && std::isfinite(x); }

ojson sample_json(const Sample& s) {
  ojson o = ojson::object();
  o["files"] = ojson(s.files);
  // Widened directly, a gain of 0.1 would appear in the file as 0.10000000149011612.
  if (written(s.gain_db)) o["gain_db"] = shortest(s.gain_db);
  if (written(s.tune_cents)) o["tune_cents"] = shortest(s.tune_cents);
  if (s.loop_frames) o["loop_frames"] = ojson::array({(*s.loop_frames)[0], (*s.loop_frames)[1]});
  // A peak of 0 dB is written, unlike a zero gain: this member is optional, and leaving it out
  // would read back as no peak at all.
  if (s.peak_db && std::isfinite(*s.peak_db)) o["peak_db"] = shortest(*s.peak_db);
  if (s.heard_vel) o["heard_vel"] = *s.heard_vel;
  if (s.root) o["root"] = *s.root;
  if (s.offset) o["offset"] = *s.offset;
  if (s.end) o["end"] = *s.end;
  return o;
}

ojson pair_json(const std::array<std::uint8_t, 2>& p) { return ojson::array({p[0], p[1]}); }

ojson zone_json(const Zone& z) {
  ojson o = ojson::object();
  o["root"] = z.root;
  if (z.keys) o["keys"] = pair_json(*z.keys);
  // Inner braces that pair a string with a value build an object here, not an array of arrays.
  if (z.position) o["position"] = ojson{{"string", z.position->string}, {"fret", z.position->fret}};
  if (z.pedal) o["pedal"] = *z.pedal;
  if (z.from) o["from"] = *z.from;
  ojson layers = ojson::array();
  for (const Layer& l : z.layers) {
    ojson rr = ojson::array();
    for (const Sample& s : l.rr) rr.push_back(sample_json(s));
    ojson lo = ojson::object();
    lo["vel"] = pair_json(l.vel);
    lo["rr"] = std::move(rr);
    layers.push_back(std::move(lo));
  }
  o["layers"] = std::move(layers);
  return o;
}

// Counterpart of read_articulation. The id, name, kind, mode and zones are written whatever they
// hold, the optional members just when they are set.
ojson articulation_json(const Articulation& a) {
  ojson o = ojson::object();
  o["id"] = a.id;
  o["name"] = a.name;
  o["kind"] = a.kind;
  o["mode"] = a.mode;
  if (a.keyswitch) o["keyswitch"] = *a.keyswitch;
  if (a.for_) o["for"] = *a.for_;
  if (a.on) o["on"] = *a.on;
  if (a.via) o["via"] = *a.via;
  ojson zones = ojson::array();
  for (const Zone& z : a.zones) zones.push_back(zone_json(z));
  o["zones"] = std::move(zones);
  return o;
}

// Records may not repeat a key; the maps (files, play, made) keep the last value, and the value
// of a key that names no field is skipped whatever it holds.
std::optional<util::RepeatedKey> duplicate_key(const std::string& text) {
  // The callback walks the open levels from the manifest inwards, one step per level, and answers
  // whether a repeated key counts at the place it reaches.
  util::RepeatedKeyFinder finder([](const std::vector<util::JsonLevel>& open) {
    struct At {
      Node node;
      bool list;  // an array whose elements are `node`
    };
    // The top is the manifest. A record is either an object, whose fields go by key, or an
    // array of its values, whose fields go by place.
    At at{Node::manifest, false};
    // Inside `articulations` the walk goes from the manifest to a list of articulations and then
    // to one of them, whose keys must be unique. Inside the `files` of a sample it ends at a map,
    // whose keys may repeat.
    for (std::size_t i = 0; i < open.size(); ++i) {
      const util::JsonLevel& level = open[i];
      // Nothing below an unknown key leads back to a known record.
      if (at.node == Node::skipped) break;
      if (at.list) {
        // The array of a list field uses up one level: the node stays the same but now means a
        // single record.
        at = {at.node, false};
      } else if (at.node == Node::map || at.node == Node::other) {
        // No table describes what lies inside a map or a plain value, so deeper levels become
        // `other`, where repeated keys still count.
        at = {Node::other, false};
      } else {
        const std::vector<Field>& fields = fields_of(at.node);
        auto f = fields.end();
        if (level.object) {
          f = std::find_if(fields.begin(), fields.end(), [&](const Field& x) { return x.key == level.key; });
        } else {
          // The innermost array has not yet counted the value now opening; outer ones have.
          const std::size_t place = i + 1 == open.size() ? level.elements : level.elements - 1;
          if (place < fields.size()) f = fields.begin() + std::ptrdiff_t(place);
        }
        at = f == fields.end() ? At{Node::skipped, false} : At{f->node, f->list};
      }
    }
    return at.node != Node::map && at.node != Node::skipped;
  });
  // The caller has parsed this text already, so this pass serves the callback alone and its tree
  // is dropped. The last argument turns parse exceptions off.
  const json ignored = json::parse(text, finder.callback(), false);
  (void)ignored;
  return finder.found();
}

bool valid_kind(const std::string& k) {
  return k == "sustain" || k == "oneshot" || k == "legato" || k == "release" || k == "noise";
}

// Quotes a string for a message, with escapes in the JSON manner, so odd characters in a manifest
// stay visible.
std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      out += fmt::format("\\u{:04x}", int(c));
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace

// to_json leaves out an art record for which this is true. A member added to Art has to be tested
// here as well, or a record holding just that member would not be written.
bool Art::empty() const {
  return hero.empty() && thumb.empty() && backdrop.empty() && accent.empty() && palette.empty() &&
         credit.empty() && about.empty();
}

std::string switch_mode() { return "switch"; }
std::string generic() { return "generic"; }
std::vector<std::string> main_out() { return {"main"}; }

std::filesystem::path manifest_path(const std::filesystem::path& folder) {
  return folder / "instrument.json";
}

// With an error code the call does not throw: a path that cannot be examined counts as no file.
bool is_file(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

// The last part of the path that can serve as a name. `bass/` and `bass/.` both give `bass`, as
// empty and dot parts are passed over; `/` and `bass/..` give an empty path.
std::filesystem::path last_name(const std::filesystem::path& path) {
  std::filesystem::path name;
  for (const std::filesystem::path& part : path.relative_path())
    if (!part.empty() && part != ".") name = part;
  return name == ".." ? std::filesystem::path() : name;
}

std::filesystem::path instruments_root() {
  // A variable that is set but empty counts as unset.
  if (const char* dir = std::getenv("TEMBRIX_INSTRUMENTS_DIR"); dir != nullptr && *dir != '\0') return dir;
  return platform::library_dir() / "Instruments";
}

util::Result<Manifest> Manifest::parse(const std::string& text) {
  // Comes first, so text nested too deeply is refused before a tree is built and before containers
  // recurses over one.
  if (util::json_too_deep(text) != std::string_view::npos) return util::fail(util::json_depth_error());
  // Declared outside the try block because the pointer in a ReadError refers into this tree, and
  // the handler below still searches it.
  Value v;
  try {
    v = Value::parse(text);
    // Runs after the parse, so syntax errors are reported first, and before read_manifest, because
    // the tree holds one value per key and no longer shows a repeat.
    if (auto dup = duplicate_key(text))
      return util::fail(fmt::format("duplicate field `{}`{}", dup->key,
                                    util::text_place(text, util::json_key_end(text, dup->ordinal))));
    return read_manifest(v);
  } catch (const ReadError& e) {
    std::vector<const Value*> order;
    containers(v, order);
    const auto ends = container_ends(text);
    // `where` is null when the manifest itself has the wrong type; it is then not found, and the
    // message goes out without a place. Otherwise the place is just past the closing bracket of
    // the record, not at the field in question.
    const auto at = std::find(order.begin(), order.end(), e.where);
    const std::size_t index = std::size_t(at - order.begin());
    if (at == order.end() || index >= ends.size()) return util::fail(e.message);
    return util::fail(e.message + util::text_place(text, ends[index]));
  } catch (const Value::parse_error& e) {
    std::string what = e.what();
    // Text after the manifest's value: said the way every other record error is said.
    if (what.find("expected end of input") != std::string::npos)
      return util::fail("trailing characters" + util::text_place(text, e.byte));
    // The library's messages begin with the exception's name in square brackets; the part after it
    // is kept.
    if (const auto at = what.find("] "); at != std::string::npos) what = what.substr(at + 2);
    return util::fail(what);
  } catch (const std::exception& e) {
    return util::fail(e.what());
  }
}

util::Result<Manifest> Manifest::read(const std::filesystem::path& folder) {
  const std::filesystem::path file = manifest_path(folder);
  const util::Result<std::string> read = platform::read_regular_file(file);
  if (!read) return util::fail("cannot read " + file.string() + ": " + read.error());
  const std::string& text = *read;
  // Checked ahead of parsing, so a wrong encoding gets its own message instead of a syntax error.
  if (!valid_utf8(text))
    return util::fail("cannot read " + file.string() + ": " + std::string(util::k_not_utf8));
  auto parsed = parse(text);
  if (!parsed) return util::fail(file.string() + " is not a valid instrument: " + parsed.error());
  Manifest m = std::move(parsed.value());
  if (m.id.empty()) {
    // The folder's name stands in for a missing id. A folder given as `..` yields no name, and the
    // id then stays empty.
    const std::filesystem::path name = last_name(folder);
    if (!name.empty()) m.id = lossy_utf8(name.native());
  }
  // Must follow the id, which may itself have just come from the folder.
  if (m.name.empty()) m.name = m.id;
  if (m.outputs.empty()) m.outputs = main_out();
  // Leaves the layers in velocity order, which the coverage check in problems depends on.
  m.normalise();
  return m;
}

// ordered_json keeps the order of assignment, so the keys appear in the file in the order set
// here, which matches the table in fields_of.
std::string Manifest::to_json() const {
  ojson o = ojson::object();
  o["format"] = format;
  o["id"] = id;
  o["name"] = name;
  o["profile"] = profile;
  o["family"] = family;
  o["tags"] = ojson(tags);
  o["about"] = about;
  o["license"] = license;
  o["credit"] = credit;
  o["source"] = source;
  o["outputs"] = ojson(outputs);
  o["range"] = pair_json(range);
  if (written(level_db)) o["level_db"] = shortest(level_db);
  if (fretted) {
    ojson strings = ojson::array();
    for (const StringDef& s : fretted->strings) strings.push_back(ojson{{"name", s.name}, {"open", s.open}});
    ojson fo = ojson::object();
    fo["strings"] = std::move(strings);
    fo["frets"] = fretted->frets;
    o["fretted"] = std::move(fo);
  }
  ojson arts = ojson::array();
  for (const Articulation& a : articulations) arts.push_back(articulation_json(a));
  o["articulations"] = std::move(arts);
  ojson defaults = ojson::object();
  // These values are doubles and need no rounding through shortest.
  for (const auto& [key, value] : play)
    if (std::isfinite(value)) defaults[key] = value;
  if (!defaults.empty()) o["play"] = std::move(defaults);
  if (!made.empty()) o["made"] = ojson(made);
  if (art && !art->empty()) {
    // A record that holds nothing says nothing: it is left out.
    ojson ao = ojson::object();
    if (!art->hero.empty()) ao["hero"] = art->hero;
    if (!art->thumb.empty()) ao["thumb"] = art->thumb;
    if (!art->backdrop.empty()) ao["backdrop"] = art->backdrop;
    if (!art->accent.empty()) ao["accent"] = art->accent;
    if (!art->palette.empty()) ao["palette"] = ojson(art->palette);
    if (!art->credit.empty()) ao["credit"] = art->credit;
    if (!art->about.empty()) ao["about"] = art->about;
    o["art"] = std::move(ao);
  }
  // Indents by two spaces and leaves non-ASCII text as it is. The replace handler puts U+FFFD in
  // place of invalid UTF-8, where the default handler would throw.
  return o.dump(2, ' ', false, json::error_handler_t::replace);
}

// The text goes to a temporary file that is then renamed over the manifest, so a write that fails
// part way leaves the previous manifest in place.
util::Status Manifest::write(const std::filesystem::path& folder) const {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return util::fail(ec.message());
  const std::string text = to_json();
  const std::filesystem::path file = manifest_path(folder);
  std::filesystem::path tmp = file;
  // Appends to the file name, giving instrument.json.tmp in the same folder; a rename cannot move
  // a file to another file system.
  tmp += ".tmp";
  if (util::Status written = platform::write_temporary(tmp, text); !written.ok()) return written;
  std::filesystem::rename(tmp, file, ec);
  if (ec) return util::fail(ec.message());
  return {};
}

// Gathers its findings in a list instead of stopping at the first, and changes nothing. Sample
// files are looked up when a folder is given.
std::vector<std::string> Manifest::problems(const std::optional<std::filesystem::path>& folder) const {
  std::vector<std::string> out;
  if (profile != "generic" && profile != "fretted" && profile != "keys" && profile != "organ")
    out.push_back("unknown profile " + quoted(profile) + " (plays as generic)");
  if (profile == "fretted" && (!fretted || fretted->strings.empty()))
    out.push_back("fretted profile without strings");
  for (const Articulation& a : articulations) {
    if (!valid_kind(a.kind)) out.push_back(a.id + ": unknown kind " + quoted(a.kind));
    // The search covers the whole list, so `for` may name an articulation that comes later in the
    // file.
    if (a.for_ && std::none_of(articulations.begin(), articulations.end(),
                               [&](const Articulation& b) { return b.id == *a.for_; }))
      out.push_back(a.id + ": `for` names missing articulation " + *a.for_);
    for (const Zone& z : a.zones) {
      const std::string prefix = fmt::format("{} zone {}:", a.id, z.root);
      // A zone without keys is treated as covering its root alone.
      const int lo = z.keys ? (*z.keys)[0] : z.root;
      const int hi = z.keys ? (*z.keys)[1] : z.root;
      if (lo > z.root || hi < z.root)
        out.push_back(fmt::format("{} keys {}..{} do not contain the root", prefix, lo, hi));
      if (a.kind != "noise" && a.kind != "release" && !z.layers.empty()) {
        // `e` is the velocity at which the next layer must start. Layers 1..50, 51..100 and
        // 101..127 move it from 1 to 51, 101 and 128, and 128 means full cover.
        int e = 1;
        int last_high = 0;
        for (const Layer& l : z.layers) {
          if (l.vel[0] == e && l.vel[1] >= e) {
            last_high = l.vel[1];
            e = std::min(l.vel[1] + 1, 255);
          } else {
            out.push_back(prefix + " velocity layers must cover 1..127 without gaps");
            break;
          }
        }
        // The message below is held back when a problem with this prefix is already listed, such
        // as the gap found just above.
        const bool said =
            std::any_of(out.begin(), out.end(), [&](const std::string& t) { return t.starts_with(prefix); });
        // Layers that end at 100 leave `e` at 101 and are reported as stopping at 100.
        if (e != 128 && !said) out.push_back(fmt::format("{} velocity layers stop at {}", prefix, last_high));
      }
      // Positions only mean something on an instrument with strings.
      if (z.position && fretted) {
        // The string number comes from the file, so it is checked before it is used as an index.
        if (z.position->string < fretted->strings.size()) {
          // The open note plus the fret must give the root: fret 5 on a string tuned to 28 needs
          // the root 33.
          const int note = fretted->strings[z.position->string].open + z.position->fret;
          if (note != z.root)
            out.push_back(fmt::format("{} string {} fret {} is note {}", prefix, z.position->string,
                                      z.position->fret, note));
        } else {
          out.push_back(fmt::format("{} string {} does not exist", prefix, z.position->string));
        }
      }
      if (folder) {
        for (const Layer& l : z.layers)
          for (const Sample& s : l.rr)
            for (const auto& [output, path] : s.files)
              if (!is_file(*folder / path)) out.push_back("missing sample " + path);
      }
    }
  }
  return out;
}

void Manifest::normalise() {
  for (Articulation& a : articulations) {
    for (Zone& z : a.zones) {
      // Layers without samples go first, because removing them can leave a zone empty, and such
      // zones are dropped below. An articulation stays even when it loses its last zone.
      std::erase_if(z.layers, [](const Layer& l) { return l.rr.empty(); });
      // The sort is stable, so layers that start at the same velocity keep their order from the
      // file.
      std::stable_sort(z.layers.begin(), z.layers.end(),
                       [](const Layer& x, const Layer& y) { return x.vel[0] < y.vel[0]; });
    }
    std::erase_if(a.zones, [](const Zone& z) { return z.layers.empty(); });
    std::stable_sort(a.zones.begin(), a.zones.end(), [](const Zone& x, const Zone& y) {
      if (x.root != y.root) return x.root < y.root;
      // On the same root, a zone without a position sorts ahead of string 0.
      const int sx = x.position ? x.position->string : -1;
      const int sy = y.position ? y.position->string : -1;
      return sx < sy;
    });
  }
}

}  // namespace dsp::sampled::format
