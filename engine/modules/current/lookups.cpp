// The lookups and answer shapes the Current commands share.
#include <algorithm>
#include <array>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/automation/time_language.h"
#include "engine/catalog/args.h"
#include "engine/commands/track_ref.h"
#include "engine/current/suggest.h"
#include "engine/dsp/current/link.h"
#include "engine/engine/engine.h"
#include "engine/engine/new_device.h"
#include "engine/modules/current/current_cmds.h"
#include "engine/theory/function.h"
#include "engine/theory/roman.h"
#include "engine/util/ascii.h"
#include "engine/util/decimal.h"
#include "engine/util/json_number.h"
#include "engine/util/unicode.h"

namespace commands::current {

namespace {

// The order is the numbering: parse_voicing returns the index, and style_name skips the first
// entry. Moving a name changes the meaning of every number in use.
constexpr std::array<std::string_view, 8> k_voicings = {"producer", "close", "open",  "spread",
                                                        "drop2",    "drop3", "shell", "quartal"};

// Both parts are needed, because the type text alone could also belong to a plugin that is not
// built in.
bool is_current(const model::Plugin& p) {
  return p.kind == model::PluginKind::builtin && p.type == "current";
}

}  // namespace

// Points into the track itself, so the result is good only while the track and its MIDI effect
// stay in place. Callers that need the device for longer take a copy, as print_cmd does.
const model::Plugin* current_plugin(const model::Track& track) {
  return track.midi_fx && is_current(*track.midi_fx) ? &*track.midi_fx : nullptr;
}

model::Plugin* current_plugin(model::Track& track) {
  return track.midi_fx && is_current(*track.midi_fx) ? &*track.midi_fx : nullptr;
}

util::Result<std::string> track_arg(const model::Project& project, const Json& args) {
  auto ref = req_str(args, "track");
  if (!ref) return util::fail(ref.error());
  return resolve_track(project, ref.value());
}

// The pointer belongs to the project being edited; fetch it again by id after changes that may
// move tracks, and do not keep it past the edit.
util::Result<model::Track*> edit_track(model::Project& project, const Json& args) {
  auto id = track_arg(project, args);
  if (!id) return util::fail(id.error());
  model::Track* track = project.track_mut(id.value());
  if (track == nullptr) return util::fail("track vanished");
  return track;
}

util::Result<const model::Track*> track_with_current(const model::Project& project,
                                                     std::string_view reference) {
  auto id = resolve_track(project, reference);
  if (!id) return util::fail(id.error());
  const model::Track* track = project.track(id.value());
  if (track == nullptr) return util::fail("track vanished");
  // Kept apart from the lookup errors so the caller learns that the track exists and which command
  // would fix it.
  if (current_plugin(*track) == nullptr)
    return util::fail("track '" + track->name + "' has no Current; current_set puts one there");
  return track;
}

// Either way the caller gets its own record. Changing it has no effect on the track until it is
// stored there.
util::Result<model::Plugin> current_or_new(const engine::EngineState& state, const model::Track& track) {
  if (const model::Plugin* existing = current_plugin(track)) return *existing;
  auto made = engine::builtin_plugin(state, "current");
  if (!made) return util::fail(made.error());
  return std::move(made.value().record);
}

util::Result<Running> link_of_track(engine::Engine& engine, std::string_view reference) {
  // Holds the state for the whole lookup, as `track` and `device` point into it. The link is a
  // shared pointer, so it stays valid for the caller after this is released.
  const auto st = engine.read_state();
  auto track = track_with_current(st->project, reference);
  if (!track) return util::fail(track.error());
  const model::Plugin* device = current_plugin(*track.value());
  const auto tap = st->taps.find(device->id);
  // A device can be in the project before it has a tap or a link; both cases end in the same "not
  // running yet" error.
  std::shared_ptr<proc::Link> link = tap != st->taps.end() ? proc::link_for(tap->second) : nullptr;
  if (!link) return util::fail("Current is not running yet");
  // The floor covers a rate that is not set yet: 0 becomes 1000, so callers can divide by it.
  const double rate = std::max<double>(link->sample_rate.load(std::memory_order_relaxed), 1000.0);
  return Running{std::move(link), rate};
}

// Three outcomes to keep apart: no key given is a success holding nothing, a readable key is a
// success holding it, and unreadable text is an error. Testing only for success is not enough
// before using the key.
util::Result<std::optional<theory::Key>> arg_key(const Json& args, std::string_view name) {
  const auto text = arg_str(args, name);
  if (!text || util::unicode_trim(*text).empty()) return std::optional<theory::Key>{};
  auto key = theory::Key::parse(*text);
  if (!key) return util::fail(key.error());
  return std::optional<theory::Key>(key.value());
}

bool names_only_tonic(std::string_view text, const theory::Key& key) {
  const std::string_view trimmed = util::unicode_trim(text);
  std::size_t characters = 0;
  // Counts code points, not bytes: "B♭" takes four bytes but counts 2, which fits "Bb". "Bb minor"
  // counts 8 and does not. Blank text counts 0 and therefore also passes.
  for (std::size_t pos = 0; pos < trimmed.size(); ++characters) util::next_code_point(trimmed, pos);
  return characters <= key.tonic.name().size();
}

std::optional<theory::Key> project_key(const model::Project& project) {
  // Key and scale are tried together first; when that pair does not read, the key text alone still
  // gives an answer.
  if (auto both = theory::Key::parse(project.key + " " + project.scale)) return both.value();
  if (auto alone = theory::Key::parse(project.key)) return alone.value();
  return std::nullopt;
}

std::optional<theory::Key> key_in_analysis(const Json& value) {
  if (value.is_array()) {
    for (const Json& v : value) {
      if (auto k = key_in_analysis(v)) return k;
    }
    return std::nullopt;
  }
  if (!value.is_object()) return std::nullopt;
  const auto key = value.find("key");
  const auto scale = value.find("scale");
  // An object with both texts settles the matter for itself: if they do not read as a key, its
  // other members are not searched, though the caller goes on to the next sibling. An object with
  // just one of them is searched like any other.
  if (key != value.end() && scale != value.end() && key->is_string() && scale->is_string()) {
    auto read = theory::Key::parse(key->get<std::string>() + " " + scale->get<std::string>());
    if (read) return read.value();
    return std::nullopt;
  }
  for (const auto& [name, member] : value.items()) {
    if (auto k = key_in_analysis(member)) return k;
  }
  return std::nullopt;
}

util::Result<int> parse_voicing(std::string_view text) {
  const std::string trimmed(util::unicode_trim(text));
  std::string squeezed;
  // Dropping hyphens, spaces and tabs lets "Drop-2" and "drop 2" both match "drop2".
  for (char c : util::ascii_lower(trimmed)) {
    if (c != '-' && c != ' ' && c != '\t') squeezed += c;
  }
  for (std::size_t i = 0; i < k_voicings.size(); ++i) {
    if (util::ascii_lower(trimmed) == k_voicings[i] || squeezed == k_voicings[i]) return static_cast<int>(i);
  }
  return util::fail("voicing is one of producer, close, open, spread, drop2, drop3, shell, quartal");
}

std::string_view style_name(int style) {
  // Styles count from 0 at "close", one less than the numbers of parse_voicing, so "open" is style
  // 1 here and 2 there. Out-of-range values go to the nearest end: -1 gives "close" and 9 gives
  // "quartal".
  return k_voicings[static_cast<std::size_t>(std::clamp(style, 0, 6)) + 1];
}

Json chord_json(const theory::ChordSym& chord, const theory::Key& key) {
  return Json{{"chord", chord.name()},
              {"notes", chord.note_names()},
              {"roman", theory::roman_of(chord, key)},
              {"function", theory::classify(chord, key).describe()}};
}

Json voiced_json(const std::vector<std::uint8_t>& notes, const theory::ChordSym& chord,
                 const theory::Key& key) {
  Json midi = Json::array();
  for (std::uint8_t n : notes) midi.push_back(n);
  return Json{{"midi", std::move(midi)}, {"names", theory::voiced_names(notes, chord, key)}};
}

Json tone_names(const theory::Tones& tones) {
  Json out = Json::array();
  for (const theory::Tone& t : tones) {
    // One sign per semitone of alteration: degree 5 with alt -1 reads "b5", degree 7 with -2 reads
    // "bb7", and degree 9 with 1 reads "#9".
    std::string sign;
    if (t.alt < 0) sign.assign(static_cast<std::size_t>(-t.alt), 'b');
    if (t.alt > 0) sign.assign(static_cast<std::size_t>(t.alt), '#');
    out.push_back(sign + std::to_string(t.degree));
  }
  return out;
}

util::Result<std::vector<std::pair<theory::ChordSym, double>>> chord_list(const Json& array,
                                                                          const theory::Key& key,
                                                                          double default_length) {
  std::vector<std::pair<theory::ChordSym, double>> out;
  for (const Json& element : array) {
    if (!element.is_string()) return util::fail("chords are strings");
    const std::string text = element.get<std::string>();
    std::string chord = text;
    double length = default_length;
    // "Am9:2" gives Am9 for 2 beats. If the part after the last colon is not a number, the whole
    // text, colon included, goes to the chord reader. One unreadable chord fails the whole list.
    if (const auto colon = text.rfind(':'); colon != std::string::npos) {
      const std::string tail = text.substr(colon + 1);
      if (const auto v = util::decimal_number(tail)) {
        length = *v;
        chord = text.substr(0, colon);
      }
    }
    auto read = ::current::suggest::chord_arg(chord, key);
    if (!read) return util::fail(read.error());
    out.emplace_back(std::move(read.value()), length);
  }
  return out;
}

util::Result<std::optional<double>> arg_start(const model::Project& project, const Json& args) {
  if (!args.is_object()) return std::optional<double>{};
  const auto it = args.find("start");
  // A null counts as absent, so the caller's default applies; capture_cmd then falls back to the
  // playhead. Other types, such as true or a list, are an error instead of being ignored.
  if (it == args.end() || it->is_null()) return std::optional<double>{};
  if (it->is_number()) return std::optional<double>(it->get<double>());
  if (!it->is_string()) return util::fail("start is seconds (a number) or bars (text)");
  auto t = automation::parse_time(project, it->get<std::string>());
  if (!t) return util::fail(t.error());
  return std::optional<double>(t.value());
}

}  // namespace commands::current
