/*
 * Turns plugin uids and the native layer's JSON texts into checked values, and puts one native
 * plugin handle behind methods that hand their work to the main thread and wait for the answer. A
 * load splits the uid, creates the handle and fetches its texts in one main-thread job, then
 * parses them on the calling thread. Later queries follow the same path: the job copies native
 * text or bytes and releases them, and the caller decodes the copy. The readers collect their
 * fields first and move values out only once none has failed.
 */
#include "host/plugin.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <type_traits>

#include "engine/util/json_depth.h"
#include "engine/util/json_message.h"
#include "engine/util/text_place.h"
#include "engine/util/utf8.h"
#include "host/main_jobs.h"
#include "native/ah.h"

namespace host {
namespace {

using Json = nlohmann::json;

// Upper end of limit_block; it also keeps the block small enough that the casts to int in load and
// prepare cannot overflow.
constexpr std::uint32_t k_max_block = 1048576;

// Reads a whole hexadecimal number of at most 32 bits. One leading "+" is dropped by hand because
// from_chars does not take it. Since the end must be reached, "0x1F" is refused (reading stops at
// the x), and so are "100000000", which overflows, and an empty text.
std::optional<std::uint32_t> hex32(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint32_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 16);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// A text the native layer handed out, copied and released; empty when there was none.
std::string take_text(char* p) {
  if (p == nullptr) return {};
  std::string out(p);
  ah_free(p);
  return out;
}

// A number of T's kind: a whole number within range for an integer, any number for a float.
// The JSON reader would otherwise wrap -1 to 4294967295 and cut 2.5 or true down to a count.
template <class T>
bool fits_number(const Json& v) {
  if constexpr (std::is_floating_point_v<T>) return v.is_number();
  // bool counts as an integral type in C++, so it is left out here and falls through to the last
  // return; get<bool> then refuses anything but true or false.
  if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
    // The parser holds a whole number without a minus sign as unsigned, even when T is signed, so
    // only the upper limit matters here: 3000000000 is refused for an int32. A negative one goes
    // to the next test, where -1 is below the minimum 0 of a uint32. 2.5 is neither and ends at
    // false.
    if (v.is_number_unsigned()) return v.get<std::uint64_t>() <= std::numeric_limits<T>::max();
    if (v.is_number_integer()) {
      const std::int64_t n = v.get<std::int64_t>();
      return n >= static_cast<std::int64_t>(std::numeric_limits<T>::min()) &&
             n <= static_cast<std::int64_t>(std::numeric_limits<T>::max());
    }
    return false;
  }
  return true;
}

// Two checks that give the same message: fits_number catches the numbers get<T> would convert
// silently, and the catch covers what get<T> itself throws on, such as a number where a string is
// wanted or a list with an element of another type.
template <class T>
util::Result<T> value_of(const Json& v, const char* key) {
  if (!fits_number<T>(v)) return util::fail(fmt::format("field `{}` has the wrong type", key));
  try {
    return v.get<T>();
  } catch (const std::exception&) {
    return util::fail(fmt::format("field `{}` has the wrong type", key));
  }
}

// A required key. Unlike optional_field it does not accept null: a null that is present reaches
// value_of and is reported as a wrong type, not as missing.
template <class T>
util::Result<T> field(const Json& o, const char* key) {
  auto it = o.find(key);
  if (it == o.end()) return util::fail(fmt::format("missing field `{}`", key));
  return value_of<T>(*it, key);
}

// A key that may be missing (or null): the fallback; present, it must have the right type.
template <class T>
util::Result<T> optional_field(const Json& o, const char* key, T fallback) {
  auto it = o.find(key);
  if (it == o.end() || it->is_null()) return fallback;
  return value_of<T>(*it, key);
}

// The first error among field readings, if any.
template <class... R>
std::optional<std::string> first_error(const R&... results) {
  // The fold visits the results from left to right and stops assigning once e is set, so the order
  // of the arguments decides which fault is reported when several fields are bad.
  std::optional<std::string> e;
  ((e || results.ok() || (e = results.error(), true)), ...);
  return e;
}

}  // namespace

// Checks the nesting depth before parsing, then lets the parser's callback watch for repeated
// keys, which the parser alone would accept by keeping one value. A syntax error wins over a
// repeated key, because the latter is reported only after the whole text has parsed.
util::Result<Json> read_json_strict(std::string_view text) {
  if (util::json_too_deep(text) != std::string_view::npos) return util::fail(util::json_depth_error());
  // One set of keys per object still open, the innermost last. The same key in a parent and its
  // child is therefore no duplicate.
  std::vector<std::set<std::string>> keys;
  std::optional<std::string> twice;
  std::size_t keys_read = 0, twice_at = 0;
  Json doc;
  try {
    doc = Json::parse(text, [&](int, Json::parse_event_t event, Json& parsed) {
      if (event == Json::parse_event_t::object_start) keys.emplace_back();
      if (event == Json::parse_event_t::object_end && !keys.empty()) keys.pop_back();
      if (event == Json::parse_event_t::key) {
        // Testing `twice` before the insert keeps the first duplicate: later ones change neither
        // the name nor the position.
        if (!keys.empty() && !twice && !keys.back().insert(parsed.get<std::string>()).second) {
          twice = parsed.get<std::string>();
          // The zero-based number of this key among all keys of the text, at any depth. In
          // {"a":1,"b":{"a":2},"a":3} the last "a" is key 3, and json_key_end is given that number
          // to find its place in the text.
          twice_at = keys_read;
        }
        ++keys_read;
      }
      // True keeps the value; false would make the parser drop it from the document.
      return true;
    });
  } catch (const Json::parse_error& e) {
    return util::fail(std::string(e.what()));
  }
  if (twice)
    return util::fail(fmt::format("duplicate field `{}`{}", *twice,
                                  util::text_place(text, util::json_key_end(text, twice_at))));
  return doc;
}

// Cuts at the first four bars only and leaves the rest as the name, so
// "VST3|1A2B|0|/p/A.vst3|Bass|Lead" gives id 6699, file "/p/A.vst3" and name "Bass|Lead". With
// fewer than four bars the uid is refused; an empty name after the fourth is accepted.
util::Result<UidParts> parse_uid(std::string_view uid) {
  auto bad = [&] { return util::fail(fmt::format("tembrix-host: not a plugin uid: {}", uid)); };
  UidParts out;
  // All that follows the prefix becomes the file, bars included; the name stays empty and both ids
  // stay 0.
  if (uid.rfind("AU|", 0) == 0) {
    out.format = "AudioUnit";
    out.file = std::string(uid.substr(3));
    return out;
  }
  std::vector<std::string_view> pieces;
  std::string_view rest = uid;
  while (pieces.size() < 4) {
    const auto bar = rest.find('|');
    if (bar == std::string_view::npos) return bad();
    pieces.push_back(rest.substr(0, bar));
    rest.remove_prefix(bar + 1);
  }
  if (pieces[0] != "VST3") return bad();
  auto id = hex32(pieces[1]);
  auto dep = hex32(pieces[2]);
  if (!id || !dep) return bad();
  out.format = "VST3";
  out.unique_id = *id;
  out.deprecated_id = *dep;
  out.file = std::string(pieces[3]);
  out.name = std::string(rest);
  return out;
}

// Examples: 0 becomes 1, 512 stays, 2000000 becomes 1048576.
std::uint32_t limit_block(std::uint32_t block) { return std::clamp<std::uint32_t>(block, 1, k_max_block); }

// All or nothing: one faulty parameter fails the whole list. The six descriptive fields are
// required, whereas automatable, discrete and steps fall back to false, false and 0 when missing
// or null. A null value or default, which params_json yields for a number that is not finite, is
// refused here.
util::Result<std::vector<ParamInfo>> read_params(std::string_view json) {
  auto doc = read_json_strict(json);
  if (!doc) return util::fail(doc.error());
  if (!doc->is_array()) return util::fail("the parameter list is not a list");
  std::vector<ParamInfo> out;
  for (const Json& o : *doc) {
    if (!o.is_object()) return util::fail("a parameter is not an object");
    ParamInfo p;
    auto index = field<std::uint32_t>(o, "index");
    auto name = field<std::string>(o, "name");
    auto value = field<float>(o, "value");
    auto def = field<float>(o, "default");
    auto text = field<std::string>(o, "text");
    auto label = field<std::string>(o, "label");
    if (auto e = first_error(index, name, value, def, text, label)) return util::fail(*e);
    p.index = *index;
    p.name = std::move(*name);
    p.value = *value;
    p.default_value = *def;
    p.text = std::move(*text);
    p.label = std::move(*label);
    auto automatable = optional_field(o, "automatable", false);
    auto discrete = optional_field(o, "discrete", false);
    auto steps = optional_field<std::int32_t>(o, "steps", 0);
    if (auto e = first_error(automatable, discrete, steps)) return util::fail(*e);
    p.automatable = *automatable;
    p.discrete = *discrete;
    p.steps = *steps;
    out.push_back(std::move(p));
  }
  return out;
}

// Both keys are optional: an empty object reads as current -1 without names. The current index is
// not compared with the number of names.
util::Result<Programs> read_programs(std::string_view json) {
  auto doc = read_json_strict(json);
  if (!doc) return util::fail(doc.error());
  if (!doc->is_object()) return util::fail("the program list is not an object");
  Programs out;
  auto current = optional_field<std::int32_t>(*doc, "current", -1);
  auto names = optional_field<std::vector<std::string>>(*doc, "names", {});
  if (auto e = first_error(current, names)) return util::fail(*e);
  out.current = *current;
  out.names = std::move(*names);
  return out;
}

util::Result<LoadedInfo> read_loaded_info(std::string_view json) {
  auto doc = read_json_strict(json);
  if (!doc) return util::fail(doc.error());
  if (!doc->is_object()) return util::fail("the plugin description is not an object");
  LoadedInfo out;
  auto name = field<std::string>(*doc, "name");
  auto vendor = field<std::string>(*doc, "vendor");
  auto inst = field<bool>(*doc, "is_instrument");
  auto ins = field<std::uint32_t>(*doc, "main_inputs");
  auto outs = field<std::uint32_t>(*doc, "main_outputs");
  auto editor = field<bool>(*doc, "has_editor");
  auto midi = field<bool>(*doc, "accepts_midi");
  if (auto e = first_error(name, vendor, inst, ins, outs, editor, midi)) {
    // Said where the reader stood: past the closing brace, as the fields are checked once the
    // whole description is read.
    const std::size_t last = json.find_last_not_of(" \t\r\n");
    // Trailing white space is left out of the position: for a description of 12 characters and a
    // newline, `last` is 11 and the place is worked out for offset 12.
    return util::fail(*e + util::text_place(json, last == std::string_view::npos ? json.size() : last + 1));
  }
  out.name = std::move(*name);
  out.vendor = std::move(*vendor);
  out.is_instrument = *inst;
  out.main_inputs = *ins;
  out.main_outputs = *outs;
  out.has_editor = *editor;
  out.accepts_midi = *midi;
  return out;
}

nlohmann::ordered_json params_json(const std::vector<ParamInfo>& list) {
  // Created as an array so that an empty list is written as [] and not as null. The ordered type
  // keeps the keys in the order they are given below.
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const ParamInfo& p : list) {
    out.push_back({{"index", p.index},
                   {"name", p.name},
                   {"value", p.value},
                   {"default", p.default_value},
                   {"text", p.text},
                   {"label", p.label},
                   {"automatable", p.automatable},
                   {"discrete", p.discrete},
                   {"steps", p.steps}});
  }
  return out;
}

// The cheap checks come first, so a bad uid or a missing initialisation is reported without a trip
// to the main thread. Once a handle exists, each failure return must destroy it, as no Plugin owns
// it yet.
util::Result<std::shared_ptr<Plugin>> Plugin::load(std::string_view uid, std::uint32_t block,
                                                   double sample_rate) {
  auto parts = parse_uid(uid);
  if (!parts) return util::fail(parts.error());
  if (ah_is_initialized() == 0)
    return util::fail(std::string("tembrix-host: call init() on the main thread first"));
  // c_str() would end at an inner NUL and the native layer would look for a shorter path or name.
  // The position reported counts within the file or the name, not within the whole uid.
  for (const std::string* s : {&parts->file, &parts->name}) {
    if (auto zero = s->find('\0'); zero != std::string::npos) {
      return util::fail(fmt::format("nul byte found in provided data at position: {}", zero));
    }
  }
  const int max_block = static_cast<int>(limit_block(block));
  // Brings everything the job produced back in one answer; the strings are already copies, so no
  // native text is left to release afterwards.
  struct Loaded {
    AhPlugin* handle = nullptr;
    std::string error, info, params;
  };
  // Capturing by reference works because run_on_main does not return before the job is done. The
  // description and parameters are fetched in the same job, which saves two more waits for the
  // main thread.
  Loaded loaded = run_on_main([&] {
    Loaded l;
    char* error = nullptr;
    l.handle =
        ah_plugin_load(parts->format.c_str(), parts->file.c_str(), parts->name.c_str(),
                       static_cast<std::int32_t>(parts->unique_id),
                       static_cast<std::int32_t>(parts->deprecated_id), max_block, &error, sample_rate);
    l.error = take_text(error);
    if (l.handle != nullptr) {
      l.info = take_text(ah_plugin_bus_info(l.handle));
      l.params = take_text(ah_plugin_params_json(l.handle));
    }
    return l;
  });
  if (loaded.handle == nullptr)
    return util::fail(fmt::format("{}: {}", uid, util::mended_utf8(loaded.error)));
  auto info = read_loaded_info(loaded.info);
  if (!info) {
    AhPlugin* h = loaded.handle;
    // The handle was created on the main thread and is given back there.
    run_on_main([h] { ah_plugin_destroy(h); });
    return util::fail(fmt::format("{}: bad plugin info: {}", uid, info.error()));
  }
  // The constructor is private, so std::make_shared could not call it.
  std::shared_ptr<Plugin> p(new Plugin());
  p->uid_ = std::string(uid);
  p->info_ = std::move(*info);
  // Only the description is needed for a load to succeed: when the parameter text cannot be read,
  // the list stays empty and the plugin is still returned.
  if (auto params = read_params(loaded.params)) p->params_ = std::move(*params);
  p->handle_ = loaded.handle;
  return p;
}

Plugin::~Plugin() { ah_plugin_destroy(handle_); }

// Asks the plugin anew on each call and leaves params_ alone, so loaded_params() goes on showing
// the values from load time. A text that cannot be read gives an empty list.
std::vector<ParamInfo> Plugin::params() {
  AhPlugin* h = handle_;
  std::string text = run_on_main([h] { return take_text(ah_plugin_params_json(h)); });
  auto read = read_params(text);
  return read ? std::move(*read) : std::vector<ParamInfo>{};
}

std::optional<float> Plugin::value_for_text(std::uint32_t index, std::string_view text) {
  AhPlugin* h = handle_;
  // A string_view need not end in a zero, so the text is copied into a string whose c_str() does.
  const std::string typed(text);
  const float v = run_on_main(
      [h, index, &typed] { return ah_plugin_value_for_text(h, static_cast<int>(index), typed.c_str()); });
  // Written as a negated comparison so that NaN, for which every comparison is false, counts as no
  // value along with the negative numbers.
  if (!(v >= 0)) return std::nullopt;
  return v;
}

void Plugin::prepare(std::uint32_t block, double sample_rate) {
  AhPlugin* h = handle_;
  const int b = static_cast<int>(limit_block(block));
  run_on_main([h, b, sample_rate] { (void)ah_plugin_prepare(h, b, sample_rate); });
}

Programs Plugin::programs() {
  AhPlugin* h = handle_;
  std::string text = run_on_main([h] { return take_text(ah_plugin_programs_json(h)); });
  auto read = read_programs(text);
  // A reply that cannot be read gives current 0 without names, which differs from the -1
  // read_programs gives when the key is absent.
  if (!read) return Programs{0, {}};
  return *read;
}

// The bytes are copied inside the job, before ah_free releases them. An empty result stands both
// for a failed call and for a plugin without state bytes.
std::vector<std::uint8_t> Plugin::get_state() {
  AhPlugin* h = handle_;
  return run_on_main([h] {
    std::uint8_t* bytes = nullptr;
    std::int64_t length = 0;
    std::vector<std::uint8_t> out;
    if (ah_plugin_get_state(h, &bytes, &length) == 0 && bytes != nullptr) {
      out.assign(bytes, bytes + length);
    }
    ah_free(bytes);
    return out;
  });
}

void Plugin::set_state(std::span<const std::uint8_t> bytes) {
  AhPlugin* h = handle_;
  // The job holds only a view of the caller's bytes; they stay valid because the caller is held
  // here until the job has run.
  run_on_main(
      [h, bytes] { (void)ah_plugin_set_state(h, bytes.data(), static_cast<std::int64_t>(bytes.size())); });
}

util::Status Plugin::set_program(std::uint32_t index) {
  AhPlugin* h = handle_;
  // Capped at the largest int so that a huge index cannot turn negative: 4294967295 is passed as
  // 2147483647, not as -1. The error message still shows the index as it was asked for.
  const int n = static_cast<int>(std::min<std::uint32_t>(index, 2147483647u));
  const int r = run_on_main([h, n] { return ah_plugin_set_program(h, n); });
  if (r == 0) return {};
  return util::fail(fmt::format("{}: no program {}", info_.name, index));
}

namespace {

// A title for the driver: zero-terminated, so an inner NUL becomes a space.
std::string driver_title(std::string_view title) {
  std::string t(title);
  for (char& c : t) {
    if (c == '\0') c = ' ';
  }
  return t;
}

}  // namespace

util::Status Plugin::show_editor(std::string_view title) {
  AhPlugin* h = handle_;
  const std::string t = driver_title(title);
  if (run_on_main([h, &t] { return ah_plugin_show_editor(h, t.c_str()); }) == 0) return {};
  return util::fail(fmt::format("{}: could not open the editor", info_.name));
}

void Plugin::hide_editor() {
  AhPlugin* h = handle_;
  run_on_main([h] { ah_plugin_hide_editor(h); });
}

bool Plugin::editor_visible() {
  AhPlugin* h = handle_;
  return run_on_main([h] { return ah_plugin_editor_visible(h); }) != 0;
}

util::Status Plugin::editor_open_quiet(std::string_view title) {
  AhPlugin* h = handle_;
  const std::string t = driver_title(title);
  if (run_on_main([h, &t] { return ah_plugin_editor_open_quiet(h, t.c_str()); }) == 0) return {};
  return util::fail(fmt::format("{}: could not open the editor", info_.name));
}

void Plugin::editor_close_quiet() {
  AhPlugin* h = handle_;
  run_on_main([h] { ah_plugin_editor_close_quiet(h); });
}

// The native call answers twice, with a JSON text and with the PNG bytes. Both are copied in the
// job and the text is decoded on the calling thread; the image joins the shot only when the reply
// was good, and may be empty.
util::Result<editor::EditorShot> Plugin::editor_capture(double scale) {
  AhPlugin* h = handle_;
  struct Taken {
    std::string reply;
    std::vector<std::uint8_t> png;
  };
  Taken taken = run_on_main([h, scale] {
    Taken t;
    std::uint8_t* bytes = nullptr;
    std::int64_t length = 0;
    t.reply = take_text(ah_plugin_editor_capture(h, &bytes, &length, scale));
    if (bytes != nullptr && length > 0) t.png.assign(bytes, bytes + length);
    ah_free(bytes);
    return t;
  });
  auto reply = editor::driver_reply(util::mended_utf8(taken.reply));
  if (!reply) return util::fail(reply.error());
  auto shot = editor::read_shot(*reply);
  if (!shot) return util::fail(shot.error());
  shot->png = std::move(taken.png);
  return shot;
}

util::Result<Json> Plugin::editor_input(const Json& gesture) {
  AhPlugin* h = handle_;
  // dump() throws on a string that is not valid UTF-8, so the gesture's texts must be valid. This
  // happens before anything is queued.
  const std::string text = gesture.dump();
  std::string reply = run_on_main([h, &text] { return take_text(ah_plugin_editor_input(h, text.c_str())); });
  return editor::driver_reply(util::mended_utf8(reply));
}

Json Plugin::editor_windows() {
  AhPlugin* h = handle_;
  std::string reply = run_on_main([h] { return take_text(ah_plugin_editor_windows(h)); });
  const Json windows = util::read_json(util::mended_utf8(reply));
  // A failed parse is marked by nlohmann's discarded value, which is no ordinary JSON value;
  // callers get a plain null instead.
  return windows.is_discarded() ? Json() : windows;
}

}  // namespace host
