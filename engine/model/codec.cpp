/*
 * Writes JSON with its own number and string forms, and reads it through one stream of events
 * whether the source is text or a json value. parse_text and parse_value each drive a Sax, which
 * turns values, keys and closings into calls on the frame at the top of the Reader's stack. For a
 * record, a key stores its field in the frame's pending slot, the value that follows goes to that
 * field's read function, and the end checks for missing fields, fills in defaults and pops the
 * frame. Unknown keys are skipped together with whatever is nested under them.
 */
#include "engine/model/codec.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "engine/util/quote.h"
#include "engine/util/text_place.h"

namespace model::codec {

// ---------------------------------------------------------------------------------------
// Numbers and texts

namespace {

// Puts shortest scientific digits ("d.ddde±x" from to_chars) into the file's forms: plain
// for exponents -5..15 with a whole value keeping ".0", else the first digit, the further
// digits and an exponent with its sign and no leading zeros.
void put_scientific(Out& o, const char* first, const char* last) {
  std::string& t = o.text;
  const char* p = first;
  if (*p == '-') {
    t.push_back('-');
    ++p;
  }
  // The shortest form of a double has at most 17 significant digits, so 32 is ample.
  char digits[32];
  int n = 0;
  while (p < last && *p != 'e') {
    if (*p != '.') digits[n++] = *p;
    ++p;
  }
  int exp = 0;
  // from_chars takes a leading minus but no plus, so a plus is stepped over.
  if (p < last) std::from_chars(*(p + 1) == '+' ? p + 2 : p + 1, last, exp);
  // With n digits and the point after the first: 1.25e-03 gives "0." + "00" + "125" = 0.00125;
  // 1.5e+03 gives "15" + "00" + ".0" = 1500.0; 1.2345e+02 splits after exp + 1 = 3 digits into
  // 123.45.
  if (exp >= -5 && exp <= 15) {
    if (exp < 0) {
      t.append("0.");
      t.append(static_cast<std::size_t>(-exp - 1), '0');
      t.append(digits, static_cast<std::size_t>(n));
    } else if (n <= exp + 1) {
      t.append(digits, static_cast<std::size_t>(n));
      t.append(static_cast<std::size_t>(exp + 1 - n), '0');
      t.append(".0");
    } else {
      t.append(digits, static_cast<std::size_t>(exp + 1));
      t.push_back('.');
      t.append(digits + exp + 1, static_cast<std::size_t>(n - exp - 1));
    }
    return;
  }
  // Outside the plain range 1.5e-07 becomes 1.5e-7, and 1e+16 stays 1e+16 with no point, as it has
  // a single digit.
  t.push_back(digits[0]);
  if (n > 1) {
    t.push_back('.');
    t.append(digits + 1, static_cast<std::size_t>(n - 1));
  }
  t.push_back('e');
  t.push_back(exp < 0 ? '-' : '+');
  char buf[8];
  auto r = std::to_chars(buf, buf + sizeof buf, exp < 0 ? -exp : exp);
  t.append(buf, r.ptr);
}

template <class F>
void write_floating(Out& o, F v) {
  // JSON has no spelling for NaN or the infinities.
  if (!std::isfinite(v)) {
    o.text.append("null");
    return;
  }
  // Negative zero compares equal to 0, so the sign bit has to tell the two apart.
  if (v == 0) {
    o.text.append(std::signbit(v) ? "-0.0" : "0.0");
    return;
  }
  char buf[64];
  // The digits are the shortest that read back to the same F, so a float 0.1 is written 0.1 and
  // not with the tail it would show as a double.
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  put_scientific(o, buf, r.ptr);
}

}  // namespace

void write_double(Out& o, double v) { write_floating(o, v); }
void write_float(Out& o, float v) { write_floating(o, v); }

// Goes through the float's shortest decimal text: 0.1f gives the double 0.1, where a plain cast
// gives 0.10000000149011612. The cast value stands if the text does not parse.
double float_as_double(float v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  double d = v;
  std::from_chars(buf, r.ptr, d);
  return d;
}

void write_unsigned(Out& o, std::uint64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  o.text.append(buf, r.ptr);
}

void write_signed(Out& o, std::int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  o.text.append(buf, r.ptr);
}

namespace {

// What a UTF-8 lead byte promises: the length of its sequence (0 for a byte that cannot lead
// one) and the allowed range of the second byte.
struct Lead {
  std::size_t n = 0;
  unsigned char lo = 0x80, hi = 0xbf;
};

// Bytes 0xc0 and 0xc1 could only begin overlong forms, and those above 0xf4 would pass U+10FFFF,
// so they keep n = 0, as continuation bytes do.
Lead lead_of(unsigned char c) {
  Lead l;
  if (c >= 0xc2 && c <= 0xdf) {
    l.n = 2;
  } else if (c >= 0xe0 && c <= 0xef) {
    l.n = 3;
    // A lower second byte would spell a code point that fits in two bytes; the 0x90 bound below
    // does the same for four-byte sequences, and 0x8f ends the range at U+10FFFF.
    if (c == 0xe0) l.lo = 0xa0;
    if (c == 0xed) l.hi = 0x9f;  // no surrogates
  } else if (c >= 0xf0 && c <= 0xf4) {
    l.n = 4;
    if (c == 0xf0) l.lo = 0x90;
    if (c == 0xf4) l.hi = 0x8f;
  }
  return l;
}

// How many bytes from s[i] on fit the sequence s[i] begins: at most its length.
std::size_t fitting_bytes(std::string_view s, std::size_t i, const Lead& l) {
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  if (l.n == 0) return 0;
  // Only the second byte has a range that depends on the lead; the later ones need just the
  // 10xxxxxx pattern.
  if (i + 1 >= s.size() || at(i + 1) < l.lo || at(i + 1) > l.hi) return 1;
  std::size_t k = 2;
  while (k < l.n && i + k < s.size() && (at(i + k) & 0xc0) == 0x80) ++k;
  return k;
}

// The bytes of the broken sequence at s[i] that the JSON library's dump turns into one
// U+FFFD: the lead byte with the continuation bytes that fit it, or the one byte.
std::size_t broken_length(std::string_view s, std::size_t i) {
  // At least 1, so that a byte that cannot lead a sequence still moves the caller forward. For E2
  // 82 followed by "a" the result is 2: the sorted style writes one U+FFFD there, the other style
  // two.
  return std::max<std::size_t>(1, fitting_bytes(s, i, lead_of(static_cast<unsigned char>(s[i]))));
}

}  // namespace

// Length of the well-formed UTF-8 sequence that starts at s[i] (a byte of 0x80 or above),
// or 0 when the bytes there are not UTF-8.
std::size_t utf8_sequence(std::string_view s, std::size_t i) {
  const Lead l = lead_of(static_cast<unsigned char>(s[i]));
  return l.n != 0 && fitting_bytes(s, i, l) == l.n ? l.n : 0;
}

// Texts are written as UTF-8. A byte that is not part of well-formed UTF-8 (a file name from
// a foreign disk, say) is written as U+FFFD, so the file always reads back; the sorted style
// writes one U+FFFD per broken sequence instead, as the JSON library does.
void write_string(Out& o, std::string_view s) {
  static constexpr char k_hex[] = "0123456789abcdef";
  std::string& t = o.text;
  t.push_back('"');
  // Start of the stretch not copied yet. Bytes that need no change are only passed over, then
  // appended in one go before the next escape or at the end.
  std::size_t run = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      if (const std::size_t n = utf8_sequence(s, i); n != 0) {
        // The loop's own ++i supplies the last step; the sequence stays part of the pending run.
        i += n - 1;
        continue;
      }
      t.append(s.data() + run, i - run);
      // Stops on the last broken byte, so that run and the loop's ++i both continue right after
      // it.
      if (o.sorted) i += broken_length(s, i) - 1;
      run = i + 1;
      t.append("\xEF\xBF\xBD");
      continue;
    }
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    t.append(s.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"':
        t.append("\\\"");
        break;
      case '\\':
        t.append("\\\\");
        break;
      case '\b':
        t.append("\\b");
        break;
      case '\t':
        t.append("\\t");
        break;
      case '\n':
        t.append("\\n");
        break;
      case '\f':
        t.append("\\f");
        break;
      case '\r':
        t.append("\\r");
        break;
      default:
        // Only control bytes below 0x20 get here, so the first two hex digits are always 00: 0x1b
        // ends in 1b.
        t.append("\\u00");
        t.push_back(k_hex[c >> 4]);
        t.push_back(k_hex[c & 15]);
    }
  }
  t.append(s.data() + run, s.size() - run);
  t.push_back('"');
}

void Codec<nlohmann::json>::write(Out& o, const nlohmann::json& v, int depth) {
  using json = nlohmann::json;
  switch (v.type()) {
    case json::value_t::null:
    case json::value_t::discarded:
      o.text.append("null");
      break;
    case json::value_t::boolean:
      Codec<bool>::write(o, v.get<bool>(), depth);
      break;
    case json::value_t::number_integer:
      write_signed(o, v.get<std::int64_t>());
      break;
    case json::value_t::number_unsigned:
      write_unsigned(o, v.get<std::uint64_t>());
      break;
    case json::value_t::number_float:
      write_double(o, v.get<double>());
      break;
    case json::value_t::string:
      write_string(o, v.get_ref<const std::string&>());
      break;
    case json::value_t::binary:
      // Binary data has no JSON form; the value is lost, but the document stays readable.
      o.text.append("null");
      break;
    case json::value_t::array: {
      if (v.empty()) {
        o.text.append("[]");
        break;
      }
      o.text.push_back('[');
      bool first = true;
      for (const json& x : v) {
        if (!first) o.text.push_back(',');
        first = false;
        o.newline(depth + 1);
        write(o, x, depth + 1);
      }
      o.newline(depth);
      o.text.push_back(']');
      break;
    }
    case json::value_t::object: {
      if (v.empty()) {
        o.text.append("{}");
        break;
      }
      o.text.push_back('{');
      bool first = true;
      for (const auto& [k, x] : v.items()) {
        if (!first) o.text.push_back(',');
        first = false;
        o.newline(depth + 1);
        write_string(o, k);
        o.text.append(o.pretty ? ": " : ":");
        write(o, x, depth + 1);
      }
      o.newline(depth);
      o.text.push_back('}');
      break;
    }
  }
}

// Merges the record's fields, walked in by_key order, with the extra members. Both must be in
// ascending key order for the output to be sorted. On equal keys the extra wins: fields a and c
// with extras b and c give a, b and the extra's c.
void write_sorted(Out& o, const RecordDesc& d, const void* rec, int depth) {
  const std::span<const ExtraMember> extra =
      o.extras != nullptr ? o.extras->members(d, rec) : std::span<const ExtraMember>();
  std::string& t = o.text;
  t.push_back('{');
  bool any = false;
  std::size_t e = 0;
  const auto put_extra = [&] {
    if (any) t.push_back(',');
    any = true;
    write_string(o, extra[e].key);
    t.push_back(':');
    // Appended as it stands, so the value must already be finished JSON text.
    t.append(extra[e].value);
    ++e;
  };
  for (const std::uint8_t i : d.by_key) {
    const FieldDesc& f = d.fields[i];
    while (e < extra.size() && extra[e].key < f.key) put_extra();
    if (e < extra.size() && extra[e].key == f.key) {
      put_extra();
      continue;
    }
    // Tested after the extras, so an extra member is written even where the field it replaces
    // holds its default.
    if (f.written == Written::not_default && f.is_default(f, rec)) continue;
    if (any) t.push_back(',');
    any = true;
    // No quotes or colon are added here; compact_key has to bring them.
    t.append(f.compact_key);
    f.write(o, rec, depth + 1);
  }
  while (e < extra.size()) put_extra();
  t.push_back('}');
}

// ---------------------------------------------------------------------------------------
// Frames of records and skipped values

std::string describe(const Event& ev) {
  switch (ev.kind) {
    case Kind::null:
      return "null";
    case Kind::boolean:
      return ev.b ? "boolean `true`" : "boolean `false`";
    case Kind::integer:
      return "integer `" + std::to_string(ev.i) + "`";
    case Kind::unsigned_:
      return "integer `" + std::to_string(ev.u) + "`";
    case Kind::floating: {
      // A number read from text is quoted as it was spelled; one from a json value has no spelling
      // and is formatted afresh.
      if (!ev.raw.empty()) return "floating point `" + util::quoted_part(ev.raw) + "`";
      Out o;
      write_double(o, ev.d);
      return "floating point `" + o.text + "`";
    }
    case Kind::string: {
      Out o;
      write_string(o, util::quoted_part(*ev.s));  // a long value is cut, never echoed whole
      return "string " + o.text;
    }
    case Kind::object:
      return "map";
    case Kind::array:
      return "sequence";
  }
  return "value";
}

namespace {

// All bits set, a value that no field position reaches.
constexpr std::uint32_t k_skip_field = ~std::uint32_t{0};

bool skip_key(Reader&, Frame&, std::string&) { return true; }
// A single skip frame serves any depth: index counts the containers open inside the skipped one.
// Skipping {"a":[1]}, the bracket raises it to 1 and its end lowers it to 0, and then the closing
// brace pops the frame.
bool skip_value(Reader&, Frame& f, Event& ev) {
  if (ev.kind == Kind::object || ev.kind == Kind::array) ++f.index;
  return true;
}
bool skip_end(Reader& r, Frame& f) {
  if (f.index == 0)
    r.pop();
  else
    --f.index;
  return true;
}

bool record_key(Reader& r, Frame& f, std::string& key) {
  const auto& d = *static_cast<const RecordDesc*>(f.desc);
  const int i = d.find(key);
  if (i < 0 || d.fields[static_cast<std::size_t>(i)].absent == Absent::never_read) {
    // Skipped, but still one name once: a record that names any key twice is refused.
    if (std::find(f.skipped.begin(), f.skipped.end(), key) != f.skipped.end())
      return r.fail("duplicate field `" + key + "`");
    f.skipped.push_back(key);
    f.pending = k_skip_field;
    return true;
  }
  // One bit per field in a 64-bit mask, so a record read in object form can have at most 64
  // fields.
  const std::uint64_t bit = std::uint64_t{1} << i;
  if (f.seen & bit) return r.fail("duplicate field `" + key + "`");
  f.seen |= bit;
  f.pending = static_cast<std::uint32_t>(i);
  return true;
}

bool record_value(Reader& r, Frame& f, Event& ev) {
  const auto& d = *static_cast<const RecordDesc*>(f.desc);
  std::uint32_t i = f.pending;
  // In array form the position picks the field. The index also moves on for a field that is never
  // read, so that its element still takes up a place and later ones do not shift.
  if (f.array_form) {
    i = f.index++;
    if (i >= d.fields.size())
      return r.fail("invalid length: more than " + std::to_string(d.fields.size()) + " elements, expected " +
                    d.name + " with " + std::to_string(d.fields.size()) + " elements");
    if (d.fields[i].absent == Absent::never_read) i = k_skip_field;
  }
  if (i == k_skip_field) {
    // A skipped scalar is finished with this one event; a container needs a frame to swallow its
    // contents, or they would reach the record as its own.
    if (ev.kind == Kind::object || ev.kind == Kind::array) r.push(&k_skip_ops, nullptr);
    return true;
  }
  return d.fields[i].read(r, f.target, ev);
}

bool record_end(Reader& r, Frame& f) {
  const auto& d = *static_cast<const RecordDesc*>(f.desc);
  if (f.array_form) {
    // An array may stop early once it has min_array elements; the fields it did not reach take
    // their defaults, where they have one to set.
    if (f.index < d.min_array)
      return r.fail("invalid length " + std::to_string(f.index) + ", expected " + d.name + " with " +
                    std::to_string(d.fields.size()) + " elements");
    for (std::size_t i = f.index; i < d.fields.size(); ++i)
      if (d.fields[i].set_default) d.fields[i].set_default(d.fields[i], f.target);
  } else {
    for (std::size_t i = 0; i < d.fields.size(); ++i) {
      if (f.seen & (std::uint64_t{1} << i)) continue;
      const FieldDesc& fd = d.fields[i];
      if (fd.absent == Absent::required) return r.fail("missing field `" + std::string(fd.key) + "`");
      if (fd.set_default) fd.set_default(fd, f.target);
    }
  }
  // Runs when every field has been read or defaulted, and before the pop, because f is the frame
  // that the pop removes.
  if (d.after_read) d.after_read(f.target);
  r.pop();
  return true;
}

}  // namespace

const FrameOps k_skip_ops{&skip_key, &skip_value, &skip_end};
const FrameOps k_record_ops{&record_key, &record_value, &record_end};

// ---------------------------------------------------------------------------------------
// Parsing

namespace {

// Feeds the parser byte by byte and records how far it has read, so that an error raised
// by any event can say where reading stopped.
class CountingIterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  CountingIterator() = default;
  // Copies share the one reached pointer, so the position stays known to parse_text even though
  // the parser works on its own copies.
  CountingIterator(const char* p, const char** reached) : p_(p), reached_(reached) {}
  reference operator*() const { return *p_; }
  CountingIterator& operator++() {
    *reached_ = ++p_;
    return *this;
  }
  CountingIterator operator++(int) {
    CountingIterator old = *this;
    ++*this;
    return old;
  }
  bool operator==(const CountingIterator& o) const { return p_ == o.p_; }

 private:
  const char* p_ = nullptr;
  const char** reached_ = nullptr;
};

// Receives the JSON library's parser events, or the same calls from walk. A false result from any
// of them ends the reading. A frame must be on the Reader's stack before the first event, since
// each value, key and end is handed to the top one.
class Sax {
 public:
  using json = nlohmann::json;

  explicit Sax(Reader& r) : r_(r) {}

  bool null() { return emit(Event{}); }
  bool boolean(bool b) {
    Event ev;
    ev.kind = Kind::boolean;
    ev.b = b;
    return emit(ev);
  }
  bool number_integer(json::number_integer_t i) {
    Event ev;
    ev.kind = Kind::integer;
    ev.i = i;
    return emit(ev);
  }
  bool number_unsigned(json::number_unsigned_t u) {
    Event ev;
    ev.kind = Kind::unsigned_;
    ev.u = u;
    return emit(ev);
  }
  bool number_float(json::number_float_t d, const json::string_t& raw) {
    Event ev;
    ev.kind = Kind::floating;
    ev.d = d;
    ev.raw = raw;
    return emit(ev);
  }
  bool string(json::string_t& s) {
    Event ev;
    ev.kind = Kind::string;
    // Points at the caller's string, so it holds only during this call.
    ev.s = &s;
    return emit(ev);
  }
  bool binary(json::binary_t&) { return r_.fail("invalid type: binary value"); }
  // The lexer reads the character after a number to know that the number has ended.
  bool last_was_number() const { return last_was_number_; }

  bool start_object(std::size_t) { return open(Kind::object); }
  bool start_array(std::size_t) { return open(Kind::array); }
  bool key(json::string_t& k) {
    last_was_number_ = false;
    return r_.top().ops->key(r_, r_.top(), k);
  }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
    std::string what = ex.what();
    // An overflowing number also counts as a number, so that parse_text can allow for the lexer's
    // look-ahead when it reports the place.
    last_was_number_ = what.find("number overflow") != std::string::npos;
    if (last_was_number_) return r_.fail("number out of range");
    if (what.find("; expected end of input") != std::string::npos) return r_.fail("trailing characters");
    // "[json.exception.parse_error.101] parse error at line 1, column 2: syntax error ..."
    const auto colon = what.find(": ");
    std::string said = colon == std::string::npos ? what : what.substr(colon + 2);
    // "...; last read: '<the text read>'": a long text is quoted in part.
    constexpr std::string_view last_read = "last read: '";
    if (const auto at = said.find(last_read); at != std::string::npos && said.back() == '\'') {
      const std::size_t from = at + last_read.size();
      said = said.substr(0, from) +
             util::quoted_part(std::string_view(said).substr(from, said.size() - from - 1)) + "'";
    }
    return r_.fail(said);
  }

 private:
  bool emit(Event ev) {
    // Set before the value is handed on, because the field's reader may refuse it and the error
    // position depends on this flag.
    last_was_number_ = ev.kind == Kind::integer || ev.kind == Kind::unsigned_ || ev.kind == Kind::floating;
    return r_.top().ops->value(r_, r_.top(), ev);
  }
  bool open(Kind kind) {
    // Checked before a frame can see the container. Since walk stops at the first failure, the
    // limit bounds its recursion too.
    if (++depth_ > Reader::k_max_depth) return r_.fail(util::json_depth_error());
    Event ev;
    ev.kind = kind;
    return emit(ev);
  }
  bool close() {
    last_was_number_ = false;
    --depth_;
    return r_.top().ops->end(r_, r_.top());
  }

  Reader& r_;
  int depth_ = 0;
  bool last_was_number_ = false;
};

// Replays a json value as the events its text would give, so both sources meet the same field
// readers. Once ok is false the remaining calls return at once.
void walk(Sax& sax, const nlohmann::json& v, bool& ok) {
  using json = nlohmann::json;
  if (!ok) return;
  switch (v.type()) {
    case json::value_t::null:
    case json::value_t::discarded:
      ok = sax.null();
      break;
    case json::value_t::boolean:
      ok = sax.boolean(v.get<bool>());
      break;
    case json::value_t::number_integer: {
      const auto i = v.get<std::int64_t>();
      // The library's parser reports non-negative integers as unsigned; a value stored as signed 5
      // is passed the same way, so readers see one kind for it.
      ok = i >= 0 ? sax.number_unsigned(static_cast<std::uint64_t>(i)) : sax.number_integer(i);
      break;
    }
    case json::value_t::number_unsigned:
      ok = sax.number_unsigned(v.get<std::uint64_t>());
      break;
    case json::value_t::number_float:
      ok = sax.number_float(v.get<double>(), std::string());
      break;
    case json::value_t::string: {
      // A copy, because the event takes a string it may change and v is const.
      std::string s = v.get<std::string>();
      ok = sax.string(s);
      break;
    }
    case json::value_t::binary: {
      json::binary_t b;
      ok = sax.binary(b);
      break;
    }
    case json::value_t::array:
      ok = sax.start_array(v.size());
      for (const json& x : v) walk(sax, x, ok);
      if (ok) ok = sax.end_array();
      break;
    case json::value_t::object:
      ok = sax.start_object(v.size());
      for (const auto& [k, x] : v.items()) {
        // Needed before the key call, whose result would otherwise overwrite the failure of the
        // previous member.
        if (!ok) return;
        std::string key = k;
        ok = sax.key(key);
        walk(sax, x, ok);
      }
      if (ok) ok = sax.end_object();
      break;
  }
}

std::string position(std::string_view text, const char* reached) {
  return util::text_place(text, static_cast<std::size_t>(reached - text.data()));
}

}  // namespace

// The reader must already hold the frame that receives the document's outermost value. On failure
// the message ends with the place where reading stopped.
util::Status parse_text(std::string_view text, Reader& reader) {
  // Only white space may stand around the document; the JSON library would quietly skip a
  // UTF-8 byte order mark.
  if (text.starts_with("\xEF\xBB\xBF")) {
    reader.fail("byte order mark before the document");
    return util::fail(reader.error() + position(text, text.data() + 1));
  }
  const char* reached = text.data();
  Sax sax(reader);
  bool ok = false;
  try {
    ok = nlohmann::json::sax_parse(CountingIterator(text.data(), &reached),
                                   CountingIterator(text.data() + text.size(), &reached), &sax);
  } catch (const std::exception& e) {
    // Exceptions from the library or from a field's reader become an ordinary failure here.
    reader.fail(e.what());
  }
  if (ok && !reader.failed()) return {};
  // A stop that left no message still gets one.
  if (!reader.failed()) reader.fail("syntax error");
  // A number ends in a digit, so a non-digit just before the position is the lexer's
  // look-ahead: reading stopped before it.
  if (sax.last_was_number() && reached > text.data() && (reached[-1] < '0' || reached[-1] > '9')) --reached;
  // If 12 is refused in "[12]", the lexer has already read the bracket: reached is 4 and steps
  // back to 3. In a bare "12" the last byte is a digit and reached stays at 2.
  return util::fail(reader.error() + position(text, reached));
}

// Same precondition on the reader as parse_text, but there is no text, so the error carries no
// position.
util::Status parse_value(const nlohmann::json& value, Reader& reader) {
  Sax sax(reader);
  bool ok = true;
  try {
    walk(sax, value, ok);
  } catch (const std::exception& e) {
    reader.fail(e.what());
  }
  if (ok && !reader.failed()) return {};
  return util::fail(reader.error());
}

}  // namespace model::codec
