// current_set and current_describe: putting a Current on a track, setting it up, and reading
// back what every trigger key plays.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/catalog/args.h"
#include "engine/catalog/grid.h"
#include "engine/commands/edit.h"
#include "engine/commands/track_ref.h"
#include "engine/current/library.h"
#include "engine/current/setup.h"
#include "engine/current/slot_rows.h"
#include "engine/current/suggest.h"
#include "engine/engine/engine.h"
#include "engine/engine/new_device.h"
#include "engine/modules/current/current_cmds.h"
#include "engine/modules/current/handlers.h"
#include "engine/theory/roman.h"
#include "engine/util/ascii.h"
#include "engine/util/decimal.h"
#include "engine/util/json_number.h"
#include "engine/util/unicode.h"

namespace commands::current {

namespace lib = ::current::library;
using ::current::param;

namespace {

// The position in this list is the number stored in the "arp" parameter: apply_arp writes it and
// describe turns it back into a name. Reordering the names would change what stored devices mean,
// and a new name also needs the upper clamp in apply_arp and the count in describe raised.
constexpr std::array<std::string_view, 7> k_arps = {"off",    "up",    "down",   "updown",
                                                    "random", "chord", "pattern"};
// As with the arpeggio names, the position is what "strum_dir" stores, so the order must stay.
constexpr std::array<std::string_view, 3> k_strums = {"up", "down", "alternate"};

std::string trimmed_lower(std::string_view text) { return util::ascii_lower(util::unicode_trim(text)); }

// A parameter read for a name: rounded, at least 0, at most the last name.
std::size_t name_index(const dsp::ParamMap& params, std::size_t row, std::size_t count) {
  // Clamping keeps the index inside the name table whatever number the device holds: with 7 names,
  // 2.4 reads as 2, 9 as 6 and -1 as 0. The count must be at least 1.
  const long v = ::current::round_half(param(params, row));
  return static_cast<std::size_t>(std::clamp(v, 0L, static_cast<long>(count) - 1));
}

std::string set_names() {
  std::string out;
  for (const lib::SetDef& s : lib::sets()) out += (out.empty() ? "" : ", ") + s.name;
  return out;
}

// The argument `name` of an object, or null.
const Json* arg_member(const Json& args, std::string_view name) {
  if (!args.is_object()) return nullptr;
  const auto it = args.find(name);
  // Points into args, so it is valid as long as args is. A member whose value is null still counts
  // as present and gives a non-null pointer, which matters to callers that test for presence.
  return it == args.end() ? nullptr : &*it;
}

// A number argument's name and the range it is clamped to.
struct ArgRange {
  // Serves as both the argument's name and the parameter's name, so an entry works only where the
  // two are the same.
  const char* name;
  double lo;
  double hi;
};

// The set, the key (the song's or the one read from the audio when asked to match it), the
// scale and the voicing.
util::Status apply_key(const Json& args, dsp::ParamMap& p, ::current::State& state,
                       const std::optional<theory::Key>& detected, const theory::Key& song_key) {
  const auto put = [&p](const char* name, double v) { p.insert_or_assign(name, v); };
  const auto member = [&args](std::string_view name) { return arg_member(args, name); };
  const bool match = arg_bool(args, "match_song_key") == true;
  // The steps run from the weakest source of a key to the strongest, and later ones overwrite
  // earlier ones: the set's own key, then the matched song key, then an explicit key, and last an
  // explicit scale.
  if (const auto text = arg_str(args, "set")) {
    const lib::SetDef* set = lib::find_set(*text);
    if (set == nullptr) return util::fail("no set '" + *text + "'. Sets: " + set_names());
    state.set = lib::slug(set->name);
    // Custom chords belong to the set they were entered over, so choosing a set drops them. Chords
    // sent in the same call survive, because apply_chords runs later.
    state.custom.clear();
    // The scale is taken from the set even when a key is given, since that key may name just a
    // tonic. Choosing a set and key "D" gives D with the set's scale. The tonic is skipped when
    // the key argument or the match will supply it.
    put("scale", static_cast<double>(set->key.scale));
    if (member("key") == nullptr && !match) {
      put("key", set->key.tonic.pc());
      // The parameter holds the pitch class and the state holds the spelled name. Both must be
      // written together: C# and Db share pitch class 1, so the number alone can't tell which
      // spelling was meant.
      state.tonic = set->key.tonic.name();
    }
  }
  const lib::SetDef* s = state.set ? lib::find_set(*state.set) : nullptr;
  // Covers a state that names no set and one whose name is not found: both fall back to the first
  // set, so s is not null below.
  if (s == nullptr) s = &lib::sets().front();
  if (match) {
    // A key heard in the audio goes before the project's key. When detection was not asked for, or
    // left no key, the song key is used.
    const theory::Key fitted = ::current::fit_key(s->key, detected ? *detected : song_key);
    put("key", fitted.tonic.pc());
    put("scale", static_cast<double>(fitted.scale));
    state.tonic = fitted.tonic.name();
  }
  auto key = arg_key(args, "key");
  if (!key) return util::fail(key.error());
  if (key.value()) {
    const theory::Key& k = *key.value();
    put("key", k.tonic.pc());
    state.tonic = k.tonic.name();
    // A bare tonic leaves the scale as it stands at this point, whether it came from the set, the
    // match or the device.
    if (!names_only_tonic(*arg_str(args, "key"), k)) put("scale", static_cast<double>(k.scale));
  }
  if (const auto text = arg_str(args, "scale")) {
    const auto index = theory::scale_index(*text);
    if (!index) return util::fail("unknown scale '" + *text + "'");
    put("scale", static_cast<double>(*index));
  }
  if (const auto text = arg_str(args, "voicing")) {
    auto index = parse_voicing(*text);
    if (!index) return util::fail(index.error());
    // Stored as parse_voicing returns it, with 0 for the producer's own voicing, unlike chord_cmd,
    // which turns the index into a style. describe reads it back by position in its voicing names.
    put("voicing", index.value());
  }
  return {};
}

// How the chords are voiced: voices, bass, the top note, the register, complexity and lead.
util::Status apply_voicing(const Json& args, dsp::ParamMap& p) {
  const auto put = [&p](const char* name, double v) { p.insert_or_assign(name, v); };
  const auto member = [&args](std::string_view name) { return arg_member(args, name); };
  const auto number = [&](const ArgRange& r) {
    // An argument that is absent or not finite leaves the stored parameter alone, and one out of
    // range is pulled to the nearest end instead of failing: 9 voices becomes 6.
    if (const auto v = arg_f64(args, r.name); v && std::isfinite(*v)) put(r.name, std::clamp(*v, r.lo, r.hi));
  };
  number({"voices", 0, 6});
  number({"bass", -1, 2});
  if (const Json* top = member("top")) {
    // Zero means any top note. It is also what a value that is neither number nor text leaves
    // behind, so sending null resets the choice. Numbers are clamped to 0 to 9 but not checked
    // against the named choices, so 4 is stored as 4.
    double v = 0;
    if (top->is_number()) {
      v = std::clamp(top->get<double>(), 0.0, 9.0);
    } else if (top->is_string()) {
      const std::string t = trimmed_lower(top->get<std::string>());
      if (t.empty() || t == "any" || t == "auto") {
        v = 0;
      } else if (t == "root" || t == "1") {
        v = 1;
      } else if (t == "3" || t == "3rd" || t == "third") {
        v = 3;
      } else if (t == "5" || t == "5th" || t == "fifth") {
        v = 5;
      } else if (t == "7" || t == "7th" || t == "seventh") {
        v = 7;
      } else if (t == "9" || t == "9th" || t == "ninth" || t == "tension") {
        v = 9;
      } else {
        return util::fail("top is any, root, 3, 5, 7 or 9");
      }
    }
    put("top", v);
  }
  if (const Json* reg = member("register")) {
    // Zero stands for "no register of its own", as the words set and auto show. A null or boolean
    // ends up there too.
    double v = 0;
    if (reg->is_number()) {
      v = reg->get<double>();
    } else if (reg->is_string()) {
      const std::string t = trimmed_lower(reg->get<std::string>());
      if (t == "low") {
        v = 55;
      } else if (t == "mid" || t == "middle") {
        v = 64;
      } else if (t == "high") {
        v = 74;
      } else if (t == "set" || t == "auto") {
        v = 0;
      } else if (const auto d = util::decimal_number(t)) {
        // Tried after the words, so a number sent as text, such as "60", works like the number
        // itself.
        v = *d;
      } else {
        return util::fail("register is a MIDI note or low / mid / high");
      }
    }
    // Numbers that are not finite fall back to 0, and high ones stop at 84, so 100 is stored as
    // 84. The three named registers lie inside the range and pass unchanged.
    put("register", std::isfinite(v) ? std::clamp(v, 0.0, 84.0) : 0.0);
  }
  number({"complexity", 0, 4});
  if (const auto b = arg_bool(args, "lead")) put("lead", *b ? 1 : 0);
  return {};
}

// How the chords are played: strum, velocity, accent, humanizing, the arpeggio's octaves and
// gate, the base note and latch.
util::Status apply_playing(const Json& args, dsp::ParamMap& p) {
  const auto put = [&p](const char* name, double v) { p.insert_or_assign(name, v); };
  const auto number = [&](const ArgRange& r) {
    if (const auto v = arg_f64(args, r.name); v && std::isfinite(*v)) put(r.name, std::clamp(*v, r.lo, r.hi));
  };
  number({"strum_ms", 0, 250});
  number({"velocity", 0, 127});
  number({"accent", 0, 1});
  number({"humanize_ms", 0, 30});
  number({"humanize_vel", 0, 1});
  number({"arp_octaves", 1, 4});
  number({"arp_gate", 0.05, 1});
  // The limit of 104 leaves room for the two octaves of trigger keys that describe reports: 104 +
  // 23 is 127, the highest MIDI note.
  number({"base_note", 0, 104});
  if (const auto text = arg_str(args, "strum")) {
    const auto it = std::find(k_strums.begin(), k_strums.end(), util::ascii_lower(*text));
    if (it == k_strums.end()) return util::fail("strum is up, down or alternate");
    // Stores the place in k_strums, which describe looks up again: "down" is 1.
    put("strum_dir", static_cast<double>(it - k_strums.begin()));
  }
  if (const auto b = arg_bool(args, "latch")) put("latch", *b ? 1 : 0);
  return {};
}

// The arpeggio: its kind, rate and pattern.
util::Status apply_arp(const Json& args, dsp::ParamMap& p) {
  const auto put = [&p](const char* name, double v) { p.insert_or_assign(name, v); };
  const auto member = [&args](std::string_view name) { return arg_member(args, name); };
  if (const Json* arp = member("arp")) {
    double v = 0;
    if (arp->is_boolean()) {
      // A plain true picks "up", entry 1 of k_arps, and false picks "off", entry 0.
      v = arp->get<bool>() ? 1 : 0;
    } else if (arp->is_number()) {
      v = arp->get<double>();
    } else if (arp->is_string()) {
      const std::string t(util::unicode_trim(arp->get<std::string>()));
      std::string plain = t;
      std::erase(plain, '-');
      auto it = std::find(k_arps.begin(), k_arps.end(), t);
      // The text is tried as written first and then without its dashes, so "up-down" finds
      // "updown".
      if (it == k_arps.end()) it = std::find(k_arps.begin(), k_arps.end(), plain);
      if (it == k_arps.end()) return util::fail("arp is off, up, down, updown, random, chord or pattern");
      v = static_cast<double>(it - k_arps.begin());
    }
    // The top of the clamp is the last index of k_arps. A value of another type, such as null,
    // arrives here as 0 and turns the arpeggio off.
    put("arp", std::isfinite(v) ? std::clamp(v, 0.0, 6.0) : 0.0);
  }
  if (const Json* rate = member("arp_rate")) {
    // Left empty until something readable is found. A null or boolean therefore fails below, where
    // the "arp" argument would have taken a default.
    std::optional<double> v;
    if (rate->is_number()) {
      v = rate->get<double>();
    } else if (rate->is_string()) {
      const std::string t = trimmed_lower(rate->get<std::string>());
      // Plain decimals are tried first and grid_beats gets what is left, so "0.5" is taken as
      // beats and "1/16" as a note value. The result is then held between 0.0625 and 2 beats: 4
      // becomes 2.
      v = util::decimal_number(t);
      if (!v) {
        if (auto g = grid_beats(t)) v = g.value();
      }
    }
    if (!v || !std::isfinite(*v)) return util::fail("arp_rate is beats or a note value like 1/16");
    put("arp_rate", std::clamp(*v, 0.0625, 2.0));
  }
  if (const auto text = arg_str(args, "arp_pattern")) {
    const lib::Rhythm* r = lib::rhythm(*text);
    if (r == nullptr) return util::fail("arp_pattern is one of " + rhythm_slugs());
    // The subtraction gives the rhythm's place in RHYTHMS and holds only while rhythm returns a
    // pointer into that very array. The place is what gets stored, so the order of RHYTHMS is part
    // of the saved data.
    put("arp_pattern", static_cast<double>(r - lib::RHYTHMS.data()));
  }
  return {};
}

// The layout, what happens to notes outside the chords, and the mode.
util::Status apply_modes(const Json& args, dsp::ParamMap& p) {
  const auto put = [&p](const char* name, double v) { p.insert_or_assign(name, v); };
  // Any text other than "pads" selects the key layout; there is no error for an unknown word.
  if (const auto text = arg_str(args, "layout")) put("layout", util::ascii_lower(*text) == "pads" ? 1 : 0);
  if (const auto text = arg_str(args, "outside")) {
    std::string t = trimmed_lower(*text);
    // Spaces and dashes become underscores, so "scale lock", "scale-lock" and "scale_lock" match
    // the same word below. The numbers stored are positions in the k_outside list of describe.
    for (char& c : t) {
      if (c == ' ' || c == '-') c = '_';
    }
    if (t == "off" || t == "ignore" || t == "chords_only") {
      put("outside", 0);
    } else if (t == "pass" || t == "through" || t == "pass_through") {
      put("outside", 1);
    } else if (t == "snap" || t == "lock" || t == "scale_lock") {
      put("outside", 2);
    } else {
      return util::fail("outside is chords_only, pass or scale_lock");
    }
  }
  if (const auto text = arg_str(args, "mode")) {
    const std::string t = util::ascii_lower(*text);
    // Matches on part of the text: "Scale Lock" and "lock" both give 1, while anything without
    // either word gives 0, the chord mode.
    put("mode", t.find("scale") != std::string::npos || t.find("lock") != std::string::npos ? 1 : 0);
  }
  return {};
}

// The custom chords, read in the key the parameters now hold.
util::Status apply_chords(const Json& args, const dsp::ParamMap& p, ::current::State& state) {
  const auto member = [&args](std::string_view name) { return arg_member(args, name); };
  if (const Json* chords = member("chords"); chords != nullptr && chords->is_array()) {
    // Built from the parameters as they are now, so a key changed in this same call already
    // counts. This is why apply_chords has to run after apply_key.
    const theory::Key k = ::current::key_of(p, state);
    // One entry for each of 12 places. Later items in the argument are ignored, and a blank or
    // non-text item leaves its place empty without shifting the ones after it.
    std::vector<std::optional<std::string>> custom(12);
    for (std::size_t i = 0; i < chords->size() && i < 12; ++i) {
      const Json& e = (*chords)[i];
      if (!e.is_string() || util::unicode_trim(e.get<std::string>()).empty()) continue;
      auto chord = ::current::suggest::chord_arg(e.get<std::string>(), k);
      if (!chord) return util::fail(chord.error());
      // Kept as a numeral relative to the key, not as a chord name: G entered in C major is stored
      // as V.
      custom[i] = theory::roman_of(chord.value(), k);
    }
    // Replaces the whole list once every chord has been read, so one bad chord leaves the old list
    // as it was. An empty array gives twelve empty places, which removes the earlier custom
    // chords.
    state.custom = std::move(custom);
  }
  return {};
}

// Applies the arguments to the device's parameters and state in their fixed order.
util::Status apply_args(const Json& args, model::Plugin& device, ::current::State& state,
                        const std::optional<theory::Key>& detected, const theory::Key& song_key) {
  // Parameters are changed in place, and the first failure stops the run with the earlier changes
  // still made. The caller must therefore pass a device it can throw away, as set_cmd does.
  dsp::ParamMap& p = device.params;
  if (util::Status done = apply_key(args, p, state, detected, song_key); !done) return done;
  if (util::Status done = apply_voicing(args, p); !done) return done;
  if (util::Status done = apply_playing(args, p); !done) return done;
  if (util::Status done = apply_arp(args, p); !done) return done;
  if (util::Status done = apply_modes(args, p); !done) return done;
  return apply_chords(args, p, state);
}

Json with_instrument(Json out, const model::Track& track) {
  out["instrument"] = track.instrument ? Json(track.instrument->name) : Json(nullptr);
  return out;
}

}  // namespace

std::string rhythm_slugs() {
  std::string out;
  for (const lib::Rhythm& r : lib::RHYTHMS) out += (out.empty() ? "" : ", ") + std::string(r.id);
  return out;
}

Json describe(const model::Plugin& device) {
  const dsp::ParamMap& p = device.params;
  // Works from the device alone: its parameters and the encoded state text. A caller that has
  // changed a decoded State must encode it back into the device first, or the old set and chords
  // are described.
  const ::current::Setup s = ::current::setup(p, ::current::State::parse(device.state));
  const auto base =
      static_cast<unsigned>(std::clamp(::current::round_half(param(p, ::current::k_base_note)), 0L, 255L));
  const bool pads = param(p, ::current::k_layout) > 0.5;
  const auto rows = voicing::slot_rows(s.slots, s.key, s.cfg, pads, base);
  Json keys = Json::array();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const voicing::SlotRow& r = rows[i];
    // Rows and slots are paired by position, which relies on slot_rows returning its rows in the
    // order of s.slots and no more of them than there are slots.
    const ::current::SlotInfo& slot = s.slots[i];
    Json midi = Json::array();
    for (std::uint8_t n : r.notes) midi.push_back(n);
    keys.push_back(Json{{"key", note_name(r.key)},
                        {"note", r.key},
                        {"slot", slot.index},
                        {"role", slot.role},
                        {"number", slot.number},
                        {"chord", r.name},
                        {"spelled", slot.chord.note_names()},
                        {"roman", r.numeral},
                        {"function", r.description},
                        {"kind", r.kind},
                        {"plays", {{"midi", std::move(midi)}, {"names", r.note_names}}}});
  }
  static constexpr std::array<std::string_view, 8> k_voicing_names = {
      "producer", "close", "open", "spread", "drop2", "drop3", "shell", "quartal"};
  std::string style(k_voicing_names[name_index(p, ::current::k_voicing, 8)]);
  // "producer" says little by itself, so the set's own voicing is named with it when there is one.
  // The other styles, and a set without a voicing, keep the plain word.
  if (style == "producer" && s.set->voicing)
    style =
        "producer (" + std::string(s.set->voicing->name) + ": " + std::string(s.set->voicing->about) + ")";
  const double velocity = param(p, ::current::k_velocity);
  static constexpr std::array<std::string_view, 3> k_outside = {"chords only (ignored)", "passed through",
                                                                "snapped into the key"};
  // Numbers that could be non-finite go through finite_or_null so the reply stays valid JSON. A
  // velocity of 0 or less is reported as "as played". The trigger range spans 24 keys from the
  // base note, so base 48 gives 48 to 71; pads report a fixed 36 to 51, whatever the base.
  return Json{
      {"plugin", device.id},
      {"bypass", device.bypass},
      {"set", s.set->name},
      {"genre", s.set->genre},
      {"moods", s.set->moods},
      {"about", s.set->about},
      {"key", s.key.name()},
      {"set_key", s.set->key.name()},
      {"voicing",
       {{"style", style},
        {"voices", s.cfg.voices},
        {"bass", s.cfg.bass},
        {"top", s.cfg.top},
        {"register", s.cfg.register_},
        {"range", Json::array({s.cfg.range_lo, s.cfg.range_hi})},
        {"voice_leading", s.cfg.lead != 0},
        {"complexity", util::finite_or_null(param(p, ::current::k_complexity))}}},
      {"playing",
       {{"strum_ms", util::finite_or_null(param(p, ::current::k_strum_ms))},
        {"strum", k_strums[name_index(p, ::current::k_strum_dir, 3)]},
        {"velocity", velocity > 0 ? util::finite_or_null(velocity) : Json("as played")},
        {"humanize_ms", util::finite_or_null(param(p, ::current::k_humanize_ms))},
        {"latch", param(p, ::current::k_latch) > 0.5},
        {"arp", k_arps[name_index(p, ::current::k_arp, 7)]},
        {"arp_rate_beats", util::finite_or_null(param(p, ::current::k_arp_rate))},
        {"arp_octaves", util::finite_or_null(param(p, ::current::k_arp_octaves))}}},
      {"mode", param(p, ::current::k_mode) > 0.5 ? "scale_lock (melody kept in key, no chords)" : "chords"},
      {"layout",
       pads ? "pads: 16 pads from C1 (36): main 1-7, colour 1-5, rich 1-4"
            : "keys: white keys of the first octave = the 7 chords, next octave = richer versions, black "
              "keys = colour chords"},
      {"trigger_range", pads ? Json::array({36, 51}) : Json::array({base, base + 23})},
      {"outside", k_outside[name_index(p, ::current::k_outside, 3)]},
      {"keys", std::move(keys)},
  };
}

CmdResult describe_cmd(engine::Engine& engine, const Json& args) {
  const auto st = engine.read_state();
  auto ref = req_str(args, "track");
  if (!ref) return util::fail(ref.error());
  // The pointer from current_plugin is dereferenced below without a test, so this check has to
  // come first and end the command on failure.
  auto track = track_with_current(st->project, ref.value());
  if (!track) return util::fail(track.error());
  return with_instrument(describe(*current_plugin(*track.value())), *track.value());
}

CmdResult set_cmd(engine::Engine& engine, const Json& args) {
  std::optional<theory::Key> detected;
  // Needs both flags, because the detected key is used just for matching. The analysis runs before
  // the edit begins, so when it fails the command returns with the track untouched.
  if (arg_bool(args, "detect") == true && arg_bool(args, "match_song_key") == true) {
    auto analysed = engine.dispatch("analyze", Json{{"target", "master"}});
    if (!analysed) return util::fail(analysed.error());
    detected = key_in_analysis(analysed.value());
  }
  return edit(engine, [&](engine::EngineState& st) -> CmdResult {
    model::Project& project = st.project;
    auto found = edit_track(project, args);
    if (!found) return util::fail(found.error());
    model::Track* track = found.value();
    // A copy of the id, so that the track can be looked up afresh after current_or_new has been
    // given the whole state; the pointer taken here is not counted on to last.
    const std::string id = track->id;
    const theory::Key song_key = project_key(project).value_or(theory::Key{});
    if (track->kind != model::TrackKind::instrument)
      return util::fail("'" + track->name +
                        "' is not an instrument track; Current plays chords through a track's instrument "
                        "(track_add kind=instrument)");
    // Handled before the device is made or read, so the remaining arguments have no effect on a
    // removal. Removing from a track that has nothing there succeeds and reports false.
    if (arg_bool(args, "remove") == true) {
      const bool had = track->midi_fx.has_value();
      track->midi_fx.reset();
      return Json{{"removed", had}};
    }
    auto made = current_or_new(st, *track);
    if (!made) return util::fail(made.error());
    // All changes go to this local device, which replaces the track's one in the last step. A
    // rejected argument returns before that and so does not leave a half-applied setup on the
    // track.
    model::Plugin device = std::move(made.value());
    ::current::State state = ::current::State::parse(device.state);
    if (auto applied = apply_args(args, device, state, detected, song_key); !applied)
      return util::fail(applied.error());
    if (const auto b = arg_bool(args, "bypass")) device.bypass = *b;
    // Must come before describe, which decodes the state from the device again.
    device.state = ::current::State::encode(state);
    track = project.track_mut(id);
    if (track == nullptr) return util::fail("track vanished");
    Json out = with_instrument(describe(device), *track);
    if (!track->instrument)
      out["note"] =
          "this track has no instrument yet: Current needs one to be heard (track_set_instrument or "
          "synth_patch)";
    if (detected) out["detected_key"] = detected->name();
    // Comes after describe has read the device, since the move empties it.
    track->midi_fx = std::move(device);
    return out;
  });
}

}  // namespace commands::current
