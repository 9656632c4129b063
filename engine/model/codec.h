#pragma once
// The JSON form of records: one table per record drives writing, reading and the value form.
//
// A record type takes part by declaring, in its own namespace, a function found by argument
// lookup:
//
//   const model::codec::RecordDesc& record_desc(const Foo*);
//
// and defining it in a source file from a table:
//
//   const model::codec::RecordDesc& record_desc(const Foo*) {
//     static const auto desc = model::codec::Table<Foo>("Foo")
//         .req<&Foo::name>("name")                         // required, always written
//         .opt<&Foo::path>("path", Written::always)         // absent reads as none / empty
//         .dflt<&Foo::on>("on", true, Written::not_default) // absent reads as true
//         .build();
//     return desc;
//   }
//
// Enumerations take part through `enum_spellings(E)` returning their array of spellings,
// indexed by the enumerator's value.
//
// Sections: writer primitives; reader machinery; value codecs per type; record tables;
// the entry points write_record, append_record, read_record, to_value and from_value.
//
// This header includes nlohmann: include it only from source files and codec headers.

#include <algorithm>
#include <array>
#include <cassert>
#include <charconv>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/model/boxed.h"
#include "engine/model/param_map.h"
#include "engine/util/json_depth.h"
#include "engine/util/quote.h"
#include "engine/util/result.h"

namespace model::codec {

// ---------------------------------------------------------------------------------------
// Writer primitives

// pretty: two-space indentation, as in files. compact: no white space. sorted: compact, with
// the members of every object in byte order of their keys and each broken UTF-8 sequence
// written as one U+FFFD, which is how the JSON library dumps the value form: answers written
// this way read back as the same value as the library's dump of to_value.
enum class Style : std::uint8_t { pretty, compact, sorted };

struct RecordDesc;

// A member that a writer adds to a record beside the record's own fields (an answer that
// carries live state the document does not hold).
struct ExtraMember {
  std::string_view key;
  std::string value;  // JSON text
};

// Chooses the extra members of records as the sorted style writes them.
class ExtraMembers {
 public:
  virtual ~ExtraMembers() = default;
  // The members to add to `rec`, a record of table `desc`, in byte order of their keys; they
  // stay in place until the write ends. A member whose key the record has replaces its field.
  virtual std::span<const ExtraMember> members(const RecordDesc& desc, const void* rec) const = 0;
};

struct Out {
  std::string text;
  bool pretty = true;
  bool sorted = false;                   // the sorted style (pretty is then false)
  const ExtraMembers* extras = nullptr;  // sorted style only

  void newline(int depth) {
    if (!pretty) return;
    // A line break and the indentation in one copy; deeper levels than the reader accepts
    // never occur in a document that was read, and are indented in steps otherwise.
    static constexpr std::string_view k_lines =
        "\n                                                                "
        "                                                                "
        "                                                                "
        "                                                                ";
    std::size_t n = static_cast<std::size_t>(depth) * 2;
    const std::size_t first = std::min(n, k_lines.size() - 1);
    text.append(k_lines.data(), first + 1);
    for (n -= first; n > 0;) {
      const std::size_t step = std::min(n, k_lines.size() - 1);
      text.append(k_lines.data() + 1, step);
      n -= step;
    }
  }
};

// Shortest round-trip digits, plain between 1e-5 and 1e16, else d.ddde±x; null when not finite.
void write_double(Out& out, double v);
void write_float(Out& out, float v);
void write_string(Out& out, std::string_view s);
void write_unsigned(Out& out, std::uint64_t v);
void write_signed(Out& out, std::int64_t v);
// A float as the double its shortest text spells (0.1f becomes 0.1, not 0.10000000149...).
double float_as_double(float v);

// ---------------------------------------------------------------------------------------
// Reader machinery: a stack of frames fed by JSON events, each frame streaming into the
// record, list, map or value it stands for.

enum class Kind : std::uint8_t { null, boolean, integer, unsigned_, floating, string, object, array };

struct Event {
  Kind kind = Kind::null;
  bool b = false;
  std::int64_t i = 0;
  std::uint64_t u = 0;
  double d = 0.0;
  std::string* s = nullptr;  // string events; the reader may move from it
  std::string_view raw;      // floating events: the number as written, when known
};

// What a value was, in the words of reading errors ("string \"x\"", "integer `3`", "map").
std::string describe(const Event& ev);

class Reader;
struct Frame;

struct FrameOps {
  bool (*key)(Reader&, Frame&, std::string& key);
  bool (*value)(Reader&, Frame&, Event& ev);  // a value, or the start of an object or array
  bool (*end)(Reader&, Frame&);               // the end of this frame's object or array
};

struct Frame {
  const FrameOps* ops = nullptr;
  void* target = nullptr;
  const void* desc = nullptr;
  std::uint64_t seen = 0;     // records: the fields met so far, one bit each
  std::uint32_t index = 0;    // records: array position; lists of pairs: element; skips: depth
  std::uint32_t pending = 0;  // records: the field whose value comes next
  bool array_form = false;
  std::string key;                   // maps: the key whose value comes next
  std::vector<std::string> skipped;  // records: the unknown keys met so far
};

class Reader {
 public:
  Reader() { stack_.reserve(k_max_depth + 2); }

  // Objects and arrays nested deeper than this are refused (the top record is level 1).
  static constexpr int k_max_depth = util::k_json_max_depth;

  void push(const FrameOps* ops, void* target, const void* desc = nullptr, bool array_form = false) {
    Frame& f = stack_.emplace_back();
    f.ops = ops;
    f.target = target;
    f.desc = desc;
    f.array_form = array_form;
  }
  void pop() { stack_.pop_back(); }
  Frame& top() { return stack_.back(); }
  bool empty() const { return stack_.empty(); }

  bool fail(std::string message) {
    if (error_.empty()) error_ = std::move(message);
    return false;
  }
  bool invalid_type(const Event& ev, std::string_view expected) {
    return fail("invalid type: " + describe(ev) + ", expected " + std::string(expected));
  }
  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }

 private:
  std::vector<Frame> stack_;
  std::string error_;
};

// Parses `text` (or walks `value`), feeding the events to the frame of the root value.
// Gives the error text with its line and column (none for a value).
util::Status parse_text(std::string_view text, Reader& reader);
util::Status parse_value(const nlohmann::json& value, Reader& reader);

// A frame that swallows one unknown value of any shape.
extern const FrameOps k_skip_ops;

// ---------------------------------------------------------------------------------------
// Record tables

enum class Written : std::uint8_t { always, not_default };
enum class Absent : std::uint8_t { required, fallback, never_read };

struct FieldDesc {
  std::string_view key;
  Absent absent = Absent::required;
  bool required_in_array = false;
  Written written = Written::always;
  std::string pretty_key;                // "\"key\": "
  std::string compact_key;               // "\"key\":"
  std::shared_ptr<const void> fallback;  // the value an absent key reads as
  bool (*is_default)(const FieldDesc&, const void* rec) = nullptr;
  void (*set_default)(const FieldDesc&, void* rec) = nullptr;
  void (*write)(Out&, const void* rec, int depth) = nullptr;
  void (*value)(nlohmann::json& out, const void* rec) = nullptr;
  bool (*read)(Reader&, void* rec, Event& ev) = nullptr;
};

struct RecordDesc {
  std::string name;  // "struct Project"
  std::vector<FieldDesc> fields;
  std::size_t min_array = 0;         // values the array form must hold
  std::vector<std::uint8_t> by_key;  // field indices in byte order of their keys
  void (*after_read)(void* rec) = nullptr;

  // The field with this key, or -1.
  int find(std::string_view key) const {
    for (std::size_t i = 0; i < fields.size(); ++i)
      if (fields[i].key == key) return static_cast<int>(i);
    return -1;
  }
};

template <class T>
concept Record = requires(const T* p) {
  { record_desc(p) } -> std::same_as<const RecordDesc&>;
};

template <class T>
concept Enum = std::is_enum_v<T> && requires(T e) {
  enum_spellings(e);
};

// ---------------------------------------------------------------------------------------
// Value codecs: write, value form and read for each kind of value.

template <class T>
struct Codec;

template <>
struct Codec<bool> {
  static void write(Out& o, bool v, int) { o.text.append(v ? "true" : "false"); }
  static void value(nlohmann::json& j, bool v) { j = v; }
  static bool read(Reader& r, bool& v, Event& ev) {
    if (ev.kind != Kind::boolean) return r.invalid_type(ev, "a boolean");
    v = ev.b;
    return true;
  }
};

template <class T>
inline constexpr std::string_view k_unsigned_name = sizeof(T) == 1   ? "u8"
                                                    : sizeof(T) == 2 ? "u16"
                                                    : sizeof(T) == 4 ? "u32"
                                                                     : "u64";

template <std::unsigned_integral T>
requires(!std::same_as<T, bool>) struct Codec<T> {
  static void write(Out& o, T v, int) { write_unsigned(o, v); }
  static void value(nlohmann::json& j, T v) { j = static_cast<std::uint64_t>(v); }
  static bool read(Reader& r, T& v, Event& ev) {
    if (ev.kind == Kind::unsigned_) {
      if (ev.u > std::numeric_limits<T>::max())
        return r.fail("invalid value: integer `" + std::to_string(ev.u) + "`, expected " +
                      std::string(k_unsigned_name<T>));
      v = static_cast<T>(ev.u);
      return true;
    }
    if (ev.kind == Kind::integer) {
      if (ev.i < 0)
        return r.fail("invalid value: integer `" + std::to_string(ev.i) + "`, expected " +
                      std::string(k_unsigned_name<T>));
      v = static_cast<T>(ev.i);
      return true;
    }
    return r.invalid_type(ev, k_unsigned_name<T>);
  }
};

// A null where a number is required reads as 0, the default of every float key: the
// writer turns a number that is not finite into null, and one such value must not make a
// whole document unreadable.
template <>
struct Codec<double> {
  static void write(Out& o, double v, int) { write_double(o, v); }
  static void value(nlohmann::json& j, double v) {
    if (std::isfinite(v))
      j = v;
    else
      j = nullptr;
  }
  static bool read(Reader& r, double& v, Event& ev) {
    switch (ev.kind) {
      case Kind::floating:
        v = ev.d;
        return true;
      case Kind::unsigned_:
        v = static_cast<double>(ev.u);
        return true;
      case Kind::integer:
        v = static_cast<double>(ev.i);
        return true;
      case Kind::null:
        v = 0.0;
        return true;
      default:
        return r.invalid_type(ev, "f64");
    }
  }
};

template <>
struct Codec<float> {
  static void write(Out& o, float v, int) { write_float(o, v); }
  static void value(nlohmann::json& j, float v) {
    if (std::isfinite(v))
      j = float_as_double(v);
    else
      j = nullptr;
  }
  static bool read(Reader& r, float& v, Event& ev) {
    switch (ev.kind) {
      case Kind::floating:
        // Rounded once, from the text, to the nearest float.
        if (!ev.raw.empty()) {
          auto res = std::from_chars(ev.raw.data(), ev.raw.data() + ev.raw.size(), v);
          if (res.ec == std::errc()) return true;
        }
        v = static_cast<float>(ev.d);
        return true;
      case Kind::unsigned_:
        v = static_cast<float>(ev.u);
        return true;
      case Kind::integer:
        v = static_cast<float>(ev.i);
        return true;
      case Kind::null:
        v = 0.0f;
        return true;
      default:
        return r.invalid_type(ev, "f32");
    }
  }
};

template <>
struct Codec<std::string> {
  static void write(Out& o, const std::string& v, int) { write_string(o, v); }
  static void value(nlohmann::json& j, const std::string& v) { j = v; }
  static bool read(Reader& r, std::string& v, Event& ev) {
    if (ev.kind != Kind::string) return r.invalid_type(ev, "a string");
    v = std::move(*ev.s);
    return true;
  }
};

// The enumeration spellings as the error lists them: `a`, `b`, `c`.
template <Enum E>
std::string spelling_list() {
  std::string out;
  for (std::string_view s : enum_spellings(E{})) {
    if (!out.empty()) out += ", ";
    out += '`';
    out += s;
    out += '`';
  }
  return out;
}

template <Enum E>
bool read_spelling(Reader& r, E& v, std::string_view s) {
  const auto& names = enum_spellings(E{});
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == s) {
      v = static_cast<E>(i);
      return true;
    }
  return r.fail("unknown variant `" + util::quoted_part(s) + "`, expected one of " + spelling_list<E>());
}

// {"spelling": null}: the one-member object form of an enumeration value.
template <Enum E>
struct EnumObjectFrame {
  static bool key(Reader& r, Frame& f, std::string& k) {
    if (f.index++ > 0) return r.fail("invalid length 2, expected map with a single key");
    return read_spelling(r, *static_cast<E*>(f.target), k);
  }
  static bool value(Reader& r, Frame&, Event& ev) {
    if (ev.kind != Kind::null) return r.invalid_type(ev, "unit variant");
    return true;
  }
  static bool end(Reader& r, Frame& f) {
    if (f.index == 0) return r.fail("invalid length 0, expected map with a single key");
    r.pop();
    return true;
  }
  static constexpr FrameOps ops{&key, &value, &end};
};

template <Enum E>
struct Codec<E> {
  static void write(Out& o, E v, int) {
    o.text.push_back('"');
    o.text.append(enum_spellings(E{})[static_cast<std::size_t>(v)]);
    o.text.push_back('"');
  }
  static void value(nlohmann::json& j, E v) {
    j = std::string(enum_spellings(E{})[static_cast<std::size_t>(v)]);
  }
  static bool read(Reader& r, E& v, Event& ev) {
    if (ev.kind == Kind::string) return read_spelling(r, v, *ev.s);
    if (ev.kind == Kind::object) {
      r.push(&EnumObjectFrame<E>::ops, &v);
      return true;
    }
    return r.invalid_type(ev, "variant identifier");
  }
};

// Optional values: null reads as none; none writes as null.
template <class Opt, class T>
struct OptionalCodec {
  static void write(Out& o, const Opt& v, int depth) {
    if (v.has_value())
      Codec<T>::write(o, *v, depth);
    else
      o.text.append("null");
  }
  static void value(nlohmann::json& j, const Opt& v) {
    if (v.has_value())
      Codec<T>::value(j, *v);
    else
      j = nullptr;
  }
  static bool read(Reader& r, Opt& v, Event& ev) {
    if (ev.kind == Kind::null) {
      v = std::nullopt;
      return true;
    }
    v.emplace();
    return Codec<T>::read(r, *v, ev);
  }
};

template <class T>
struct Codec<std::optional<T>> : OptionalCodec<std::optional<T>, T> {};
template <class T>
struct Codec<model::Boxed<T>> : OptionalCodec<model::Boxed<T>, T> {};

template <class T>
struct ListFrame {
  static bool key(Reader&, Frame&, std::string&) { return true; }
  static bool value(Reader& r, Frame& f, Event& ev) {
    auto& list = *static_cast<std::vector<T>*>(f.target);
    return Codec<T>::read(r, list.emplace_back(), ev);
  }
  static bool end(Reader& r, Frame&) {
    r.pop();
    return true;
  }
  static constexpr FrameOps ops{&key, &value, &end};
};

template <class T>
struct Codec<std::vector<T>> {
  static void write(Out& o, const std::vector<T>& v, int depth) {
    if (v.empty()) {
      o.text.append("[]");
      return;
    }
    o.text.push_back('[');
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (i > 0) o.text.push_back(',');
      o.newline(depth + 1);
      Codec<T>::write(o, v[i], depth + 1);
    }
    o.newline(depth);
    o.text.push_back(']');
  }
  static void value(nlohmann::json& j, const std::vector<T>& v) {
    j = nlohmann::json::array();
    auto& arr = j.get_ref<nlohmann::json::array_t&>();
    arr.resize(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) Codec<T>::value(arr[i], v[i]);
  }
  static bool read(Reader& r, std::vector<T>& v, Event& ev) {
    if (ev.kind != Kind::array) return r.invalid_type(ev, "a sequence");
    v.clear();
    r.push(&ListFrame<T>::ops, &v);
    return true;
  }
};

// A list of numbers that refuses null elements (the plain list reads a null number as 0).
template <class T>
struct StrictListFrame {
  static bool value(Reader& r, Frame& f, Event& ev) {
    if (ev.kind == Kind::null) return r.invalid_type(ev, "a number");
    return ListFrame<T>::value(r, f, ev);
  }
  static constexpr FrameOps ops{&ListFrame<T>::key, &value, &ListFrame<T>::end};
};

template <class T>
inline constexpr bool k_is_list = false;
template <class T>
inline constexpr bool k_is_list<std::vector<T>> = true;

template <class A, class B>
struct PairFrame {
  static bool key(Reader&, Frame&, std::string&) { return true; }
  static bool value(Reader& r, Frame& f, Event& ev) {
    auto& p = *static_cast<std::pair<A, B>*>(f.target);
    switch (f.index++) {
      case 0:
        return Codec<A>::read(r, p.first, ev);
      case 1:
        return Codec<B>::read(r, p.second, ev);
      default:
        return r.fail("invalid length 3, expected a tuple of size 2");
    }
  }
  static bool end(Reader& r, Frame& f) {
    if (f.index != 2)
      return r.fail("invalid length " + std::to_string(f.index) + ", expected a tuple of size 2");
    r.pop();
    return true;
  }
  static constexpr FrameOps ops{&key, &value, &end};
};

template <class A, class B>
struct Codec<std::pair<A, B>> {
  static void write(Out& o, const std::pair<A, B>& v, int depth) {
    o.text.push_back('[');
    o.newline(depth + 1);
    Codec<A>::write(o, v.first, depth + 1);
    o.text.push_back(',');
    o.newline(depth + 1);
    Codec<B>::write(o, v.second, depth + 1);
    o.newline(depth);
    o.text.push_back(']');
  }
  static void value(nlohmann::json& j, const std::pair<A, B>& v) {
    j = nlohmann::json::array({nullptr, nullptr});
    Codec<A>::value(j[0], v.first);
    Codec<B>::value(j[1], v.second);
  }
  static bool read(Reader& r, std::pair<A, B>& v, Event& ev) {
    if (ev.kind != Kind::array) return r.invalid_type(ev, "a tuple of size 2");
    r.push(&PairFrame<A, B>::ops, &v);
    return true;
  }
};

// Maps from text: members in byte order of the keys; a key given twice keeps its later value.
template <class T>
using TextMap = std::map<std::string, T, std::less<>>;

template <class T>
struct MapFrame {
  static bool key(Reader&, Frame& f, std::string& k) {
    f.key = std::move(k);
    return true;
  }
  static bool value(Reader& r, Frame& f, Event& ev) {
    auto& m = *static_cast<TextMap<T>*>(f.target);
    auto it = m.insert_or_assign(std::move(f.key), T{}).first;
    return Codec<T>::read(r, it->second, ev);
  }
  static bool end(Reader& r, Frame&) {
    r.pop();
    return true;
  }
  static constexpr FrameOps ops{&key, &value, &end};
};

// Any map from text to T, in its own iteration order (which is the names' byte order).
template <class T, class Map>
void write_map(Out& o, const Map& v, int depth) {
  if (v.empty()) {
    o.text.append("{}");
    return;
  }
  o.text.push_back('{');
  bool first = true;
  for (const auto& [k, x] : v) {
    if (!first) o.text.push_back(',');
    first = false;
    o.newline(depth + 1);
    write_string(o, k);
    o.text.append(o.pretty ? ": " : ":");
    Codec<T>::write(o, x, depth + 1);
  }
  o.newline(depth);
  o.text.push_back('}');
}

template <class T, class Map>
void map_value(nlohmann::json& j, const Map& v) {
  j = nlohmann::json::object();
  for (const auto& [k, x] : v) Codec<T>::value(j[k], x);
}

template <class T>
struct Codec<TextMap<T>> {
  static void write(Out& o, const TextMap<T>& v, int depth) { write_map<T>(o, v, depth); }
  static void value(nlohmann::json& j, const TextMap<T>& v) { map_value<T>(j, v); }
  static bool read(Reader& r, TextMap<T>& v, Event& ev) {
    if (ev.kind != Kind::object) return r.invalid_type(ev, "a map");
    v.clear();
    r.push(&MapFrame<T>::ops, &v);
    return true;
  }
};

// Device parameters: written and read as a map from text to f64 (a name given twice keeps
// its later value).
struct ParamMapFrame {
  static bool key(Reader&, Frame& f, std::string& k) {
    f.key = std::move(k);
    return true;
  }
  static bool value(Reader& r, Frame& f, Event& ev) {
    auto& m = *static_cast<dsp::ParamMap*>(f.target);
    auto it = m.insert_or_assign(std::move(f.key), 0.0).first;
    return Codec<double>::read(r, it->second, ev);
  }
  static bool end(Reader& r, Frame&) {
    r.pop();
    return true;
  }
  static constexpr FrameOps ops{&key, &value, &end};
};

template <>
struct Codec<dsp::ParamMap> {
  static void write(Out& o, const dsp::ParamMap& v, int depth) { write_map<double>(o, v, depth); }
  static void value(nlohmann::json& j, const dsp::ParamMap& v) { map_value<double>(j, v); }
  static bool read(Reader& r, dsp::ParamMap& v, Event& ev) {
    if (ev.kind != Kind::object) return r.invalid_type(ev, "a map");
    v.clear();
    r.push(&ParamMapFrame::ops, &v);
    return true;
  }
};

// Any JSON value, written in the same conventions; only written, never read.
template <>
struct Codec<nlohmann::json> {
  static void write(Out& o, const nlohmann::json& v, int depth);
  static void value(nlohmann::json& j, const nlohmann::json& v) { j = v; }
};

// Records: an object of the table's keys, or an array of its values in table order.
extern const FrameOps k_record_ops;

// A record in the sorted style, with the extra members `o.extras` gives it.
void write_sorted(Out& o, const RecordDesc& d, const void* rec, int depth);

template <Record T>
struct Codec<T> {
  static void write(Out& o, const T& v, int depth) {
    const RecordDesc& d = record_desc(&v);
    if (o.sorted) return write_sorted(o, d, &v, depth);
    o.text.push_back('{');
    bool any = false;
    for (const FieldDesc& f : d.fields) {
      if (f.written == Written::not_default && f.is_default(f, &v)) continue;
      if (any) o.text.push_back(',');
      any = true;
      o.newline(depth + 1);
      o.text.append(o.pretty ? f.pretty_key : f.compact_key);
      f.write(o, &v, depth + 1);
    }
    if (any) o.newline(depth);
    o.text.push_back('}');
  }
  static void value(nlohmann::json& j, const T& v) {
    const RecordDesc& d = record_desc(&v);
    j = nlohmann::json::object();
    for (const FieldDesc& f : d.fields) {
      if (f.written == Written::not_default && f.is_default(f, &v)) continue;
      f.value(j[std::string(f.key)], &v);
    }
  }
  static bool read(Reader& r, T& v, Event& ev) {
    const RecordDesc& d = record_desc(&v);
    if (ev.kind != Kind::object && ev.kind != Kind::array) return r.invalid_type(ev, d.name);
    r.push(&k_record_ops, &v, &d, ev.kind == Kind::array);
    return true;
  }
};

template <class C, class M>
C class_of(M C::*);
template <class C, class M>
M member_of(M C::*);

template <auto Member>
struct FieldOps {
  using C = decltype(class_of(Member));
  using M = decltype(member_of(Member));

  static bool is_default(const FieldDesc& f, const void* rec) {
    return static_cast<const C*>(rec)->*Member == *static_cast<const M*>(f.fallback.get());
  }
  static void set_default(const FieldDesc& f, void* rec) {
    static_cast<C*>(rec)->*Member = *static_cast<const M*>(f.fallback.get());
  }
  static void write(Out& o, const void* rec, int depth) {
    Codec<M>::write(o, static_cast<const C*>(rec)->*Member, depth);
  }
  static void value(nlohmann::json& j, const void* rec) {
    Codec<M>::value(j, static_cast<const C*>(rec)->*Member);
  }
  static bool read(Reader& r, void* rec, Event& ev) {
    return Codec<M>::read(r, static_cast<C*>(rec)->*Member, ev);
  }
  // A null is of the wrong kind (a null number otherwise reads as 0); in a list of numbers,
  // also a null element.
  static bool read_strict(Reader& r, void* rec, Event& ev) {
    if constexpr (k_is_list<M>) {
      if (ev.kind != Kind::array) return r.invalid_type(ev, "a sequence");
      M& list = static_cast<C*>(rec)->*Member;
      list.clear();
      r.push(&StrictListFrame<typename M::value_type>::ops, &list);
      return true;
    } else {
      if (ev.kind == Kind::null) return r.invalid_type(ev, "a number");
      return read(r, rec, ev);
    }
  }
};

// Builds a record's table, one field per call, in the order the fields are written.
template <class T>
class Table {
 public:
  explicit Table(std::string_view name) { desc_.name = "struct " + std::string(name); }

  // Required on reading; always written.
  template <auto Member>
  Table& req(std::string_view key) {
    add<Member>(key, Absent::required, Written::always, false, decltype(member_of(Member)){});
    return *this;
  }
  // Absent reads as the type's empty value (none, empty, 0, false, the default record).
  template <auto Member>
  Table& opt(std::string_view key, Written written, bool required_in_array = false) {
    add<Member>(key, Absent::fallback, written, required_in_array, decltype(member_of(Member)){});
    return *this;
  }
  // As req and opt, for a number (or a list of numbers) that takes no null.
  template <auto Member>
  Table& req_strict(std::string_view key) {
    req<Member>(key);
    desc_.fields.back().read = &FieldOps<Member>::read_strict;
    return *this;
  }
  template <auto Member>
  Table& opt_strict(std::string_view key, Written written) {
    opt<Member>(key, written);
    desc_.fields.back().read = &FieldOps<Member>::read_strict;
    return *this;
  }
  // Absent reads as `fallback`.
  template <auto Member>
  Table& dflt(std::string_view key, decltype(member_of(Member)) fallback, Written written) {
    add<Member>(key, Absent::fallback, written, false, std::move(fallback));
    return *this;
  }
  // Written always and skipped on reading.
  template <auto Member>
  Table& write_only(std::string_view key) {
    using M = decltype(member_of(Member));
    FieldDesc& f = base(key, Absent::never_read, Written::always, false);
    f.write = &FieldOps<Member>::write;
    f.value = &FieldOps<Member>::value;
    f.fallback = std::make_shared<const M>();
    return *this;
  }
  // Runs on each record after it has been read whole.
  Table& after_read(void (*fn)(T&)) {
    after_read_ = fn;
    return *this;
  }

  RecordDesc build() {
    // Reading marks the keys met in one 64-bit word.
    assert(desc_.fields.size() <= 64);
    for (std::size_t i = 0; i < desc_.fields.size(); ++i) {
      const FieldDesc& f = desc_.fields[i];
      if (f.absent == Absent::required || f.required_in_array) desc_.min_array = i + 1;
      desc_.by_key.push_back(static_cast<std::uint8_t>(i));
    }
    std::sort(desc_.by_key.begin(), desc_.by_key.end(),
              [this](std::uint8_t a, std::uint8_t b) { return desc_.fields[a].key < desc_.fields[b].key; });
    if (after_read_) {
      // One table per record type, so the hook can live in a per-type slot.
      hook() = after_read_;
      desc_.after_read = [](void* rec) { hook()(*static_cast<T*>(rec)); };
    }
    return std::move(desc_);
  }

 private:
  static void (*&hook())(T&) {
    static void (*fn)(T&) = nullptr;
    return fn;
  }

  FieldDesc& base(std::string_view key, Absent absent, Written written, bool required_in_array) {
    FieldDesc& f = desc_.fields.emplace_back();
    f.key = key;
    f.absent = absent;
    f.written = written;
    f.required_in_array = required_in_array;
    f.pretty_key = "\"" + std::string(key) + "\": ";
    f.compact_key = "\"" + std::string(key) + "\":";
    return f;
  }

  template <auto Member, class M>
  void add(std::string_view key, Absent absent, Written written, bool required_in_array, M fallback) {
    static_assert(std::is_same_v<decltype(class_of(Member)), T>, "a field of another record");
    FieldDesc& f = base(key, absent, written, required_in_array);
    f.fallback = std::make_shared<const M>(std::move(fallback));
    f.is_default = &FieldOps<Member>::is_default;
    f.set_default = &FieldOps<Member>::set_default;
    f.write = &FieldOps<Member>::write;
    f.value = &FieldOps<Member>::value;
    f.read = &FieldOps<Member>::read;
  }

  RecordDesc desc_;
  void (*after_read_)(T&) = nullptr;
};

// ---------------------------------------------------------------------------------------
// Entry points

template <class T>
struct RootFrame {
  static bool key(Reader&, Frame&, std::string&) { return true; }
  static bool value(Reader& r, Frame& f, Event& ev) {
    return Codec<T>::read(r, *static_cast<T*>(f.target), ev);
  }
  static bool end(Reader&, Frame&) { return true; }
  static constexpr FrameOps ops{&key, &value, &end};
};

// The record as JSON text in one of the styles above.
template <class T>
std::string write_record(const T& v, Style style = Style::pretty, std::size_t reserve = 256) {
  Out o;
  o.pretty = style == Style::pretty;
  o.sorted = style == Style::sorted;
  o.text.reserve(reserve);
  Codec<T>::write(o, v, 0);
  return std::move(o.text);
}

// Appends the record's text to `text`, whose capacity the caller may have reserved; in the
// sorted style `extras`, when given, adds members to chosen records.
template <class T>
void append_record(std::string& text, const T& v, Style style, const ExtraMembers* extras = nullptr) {
  Out o;
  o.text = std::move(text);
  o.pretty = style == Style::pretty;
  o.sorted = style == Style::sorted;
  o.extras = o.sorted ? extras : nullptr;
  Codec<T>::write(o, v, 0);
  text = std::move(o.text);
}

// Reads a whole text; the error names what was wrong and the line and column.
template <class T>
util::Result<T> read_record(std::string_view text) {
  T v{};
  Reader r;
  r.push(&RootFrame<T>::ops, &v);
  util::Status s = parse_text(text, r);
  if (!s) return util::fail(s.error());
  return v;
}

// A device's state text, read leniently: a missing or unreadable text gives the empty state.
template <class T>
T read_state_text(const std::optional<std::string>& text) {
  if (!text) return T{};
  util::Result<T> r = read_record<T>(*text);
  return r.ok() ? std::move(*r) : T{};
}

// The value form: the same keys and values, members in byte order of their keys.
template <class T>
nlohmann::json to_value(const T& v) {
  nlohmann::json j;
  Codec<T>::value(j, v);
  return j;
}

template <class T>
util::Result<T> from_value(const nlohmann::json& value) {
  T v{};
  Reader r;
  r.push(&RootFrame<T>::ops, &v);
  util::Status s = parse_value(value, r);
  if (!s) return util::fail(s.error());
  return v;
}

}  // namespace model::codec
