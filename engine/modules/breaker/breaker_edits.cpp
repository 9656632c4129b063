// breaker_pad_set, breaker_mic_set and breaker_sample_assign: edits of a Breaker's state.

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "engine/dsp/breaker/library/names.h"
#include "engine/dsp/words.h"
#include "engine/model/project.h"
#include "engine/modules/breaker/breaker_cmds.h"
#include "engine/platform/shellexpand.h"
#include "engine/util/ascii.h"
#include "engine/util/decimal.h"
#include "engine/util/unicode.h"
#include "engine/util/utf8.h"

namespace commands::breaker {
namespace br = dsp::breaker;

namespace {

// Applies pad, mic and user-sample edits to a Breaker's saved state. edit parses the state into a
// local copy, builds the effective kit and the base view, and hands them to pad_set, mic_set or
// sample_assign. These change only the copy and report trouble through failed; the copy is encoded
// back into the device only when failed stays clear, so a command that stops halfway leaves the
// device as it was. control_value reads plain numbers and relative moves, both for pad controls
// and for the bus settings of breaker_mix.
std::optional<std::string> pad_key(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number_unsigned() || (v.is_number_integer() && v.get<int64_t>() >= 0))
    return std::to_string(v.get<uint64_t>());
  return std::nullopt;  // fractional numbers (36.0 included), negatives, booleans, null
}

// Matches the whole text in any case but does not trim it, so " all" is looked up as an ordinary
// name.
bool is_all(std::string_view s) { return s.size() == 3 && util::ascii_equal_ci(s, "all"); }

Json pad_set(const Json& args, br::state::State& st, const br::kit::Manifest& eff, const br::Base& view,
             const std::string& track_name, util::Status& failed) {
  std::vector<std::string> texts;
  if (auto it = args.find("pads"); it != args.end() && it->is_array())
    for (const Json& e : *it)
      if (auto t = pad_key(e)) texts.push_back(*t);
  // pad adds to pads rather than replacing it. A value that is not a string becomes its JSON text,
  // 36 as "36" and null as "null", for pad_note to judge; in pads, entries pad_key cannot read are
  // skipped.
  if (auto it = args.find("pad"); it != args.end())
    texts.push_back(it->is_string() ? it->get<std::string>() : it->dump());
  // The comma expression sets failed and then returns a null Json; edit looks at failed before it
  // uses the result.
  if (texts.empty()) return failed = util::fail("say which pad (pad) or pads"), Json();
  std::vector<uint8_t> notes;
  // One "all" among the texts selects the kit's whole pad list, and the other texts are then not
  // looked up.
  if (std::any_of(texts.begin(), texts.end(), is_all)) {
    for (const auto& p : eff.pads) notes.push_back(p.note);
  } else {
    for (const std::string& t : texts) {
      const auto n = br::pad_note(eff, t);
      if (!n)
        return failed = util::fail(
                   fmt::format("no pad '{}' in {}. Pads: {}", t, eff.name, join(pad_list(eff.pads)))),
               Json();
      notes.push_back(*n);
    }
  }
  // The type is tested first because value with a bool default throws on a value of another type.
  const bool reset = args.value("reset", Json(false)).is_boolean() && args.value("reset", false);
  const Json* set = nullptr;
  if (auto it = args.find("set"); it != args.end() && it->is_object() && !it->empty()) set = &*it;
  if (!set && !reset)
    return failed = util::fail("nothing to set: set takes " + param_names(br::PAD_PARAMS)), Json();
  Json results = Json::array();
  for (uint8_t note : notes) {
    // The reset comes before set, so relative values start from the mix. With the mix at 3 and the
    // user's edit at 5, "+2" gives 7 without reset and 5 with it.
    if (reset) st.pads.erase(note);
    const br::PadValues base = view.pad(note);
    if (set)
      for (auto e = set->begin(); e != set->end(); ++e) {
        const auto row = br::state::field(e.key());
        if (!row)
          return failed = util::fail(fmt::format("pads have no control '{}'. Controls: {}", e.key(),
                                                 param_names(br::PAD_PARAMS))),
                 Json();
        // Read again for each control, so it includes what this call has already set on the pad.
        const br::PadValues current = st.pad_over(note, base);
        double value = 0;
        // sat_type also takes a name, stored as its place in kTypes: "tape" gives 1 and "hard"
        // gives 3. The order of the list is therefore part of the saved value.
        if (*row == br::pad::sat_type && e.value().is_string()) {
          static constexpr std::string_view kTypes[] = {"soft", "tape", "tube", "hard"};
          const std::string s = e.value().get<std::string>();
          const auto t = std::find_if(std::begin(kTypes), std::end(kTypes),
                                      [&](std::string_view k) { return util::ascii_equal_ci(s, k); });
          if (t == std::end(kTypes))
            return failed = util::fail("sat_type is one of soft, tape, tube, hard"), Json();
          value = static_cast<double>(t - std::begin(kTypes));
        } else {
          auto v = control_value(e.key(), e.value(), current[*row]);
          if (!v) return failed = util::fail(v.error()), Json();
          value = *v;
        }
        st.set_pad_on(note, *row, value, base[*row]);
      }
    const auto p =
        std::find_if(eff.pads.begin(), eff.pads.end(), [&](const auto& x) { return x.note == note; });
    results.push_back({{"pad", p == eff.pads.end() ? Json(nullptr) : Json(p->name)},
                       {"note", note},
                       {"shaped", pad_values(st.pad_over(note, base), true)}});
  }
  return Json{{"track", track_name}, {"pads", results}};
}

// Sets fixed values only: level_db and pan must be JSON numbers and mute a boolean, and an
// argument of another type leaves that setting alone. The answer lists the kit's mics, not just
// the targets.
Json mic_set(const Json& args, br::state::State& st, const br::kit::Manifest& eff, const br::Base& view,
             const std::string& track_name, util::Status& failed) {
  auto it = args.find("mic");
  if (it == args.end() || !it->is_string()) return failed = util::fail("missing 'mic'"), Json();
  const std::string mic = it->get<std::string>();
  std::vector<std::string> targets;
  if (is_all(mic)) {
    targets = eff.mics;
  } else {
    auto found = find_mic(eff.mics, mic);
    if (!found)
      return failed = util::fail(fmt::format("{} has no mic '{}'. Mics: {}", eff.name, mic, join(eff.mics))),
             Json();
    targets.push_back(*found);
  }
  // A mic the view does not hold has zeros as its base, the same fallback mic_rows uses.
  const auto base_of = [&](const std::string& m) {
    const auto v = view.mics.find(m);
    return v == view.mics.end() ? br::MicValues{0, 0, 0} : v->second;
  };
  for (const std::string& m : targets) {
    const br::MicValues base = base_of(m);
    if (auto v = args.find("level_db"); v != args.end() && v->is_number())
      st.set_mic_on(m, 0, v->get<double>(), base[0]);
    if (auto v = args.find("pan"); v != args.end() && v->is_number())
      st.set_mic_on(m, 1, v->get<double>(), base[1]);
    if (auto v = args.find("mute"); v != args.end() && v->is_boolean())
      st.set_mic_on(m, 2, v->get<bool>() ? 1.0 : 0.0, base[2]);
  }
  return Json{{"track", track_name}, {"mics", mic_rows(st, eff, view)}};
}

// Takes both the kit's own manifest and the effective one: eff finds pads, including those the
// user's samples brought in, while manifest is the clean start for working out the result.
Json sample_assign(const Json& args, br::state::State& st, const br::kit::Manifest& manifest,
                   const br::kit::Manifest& eff, const std::string& track_name, util::Status& failed) {
  std::string text;
  if (auto it = args.find("pad"); it != args.end())
    if (auto t = pad_key(*it)) text = *t;
  std::optional<uint8_t> note = br::pad_note(eff, text);
  if (!note) {
    const auto words = dsp::white_split(text);
    // Only a text of exactly one word can be a new note, and one leading plus is dropped: "+40"
    // and "040" both give 40, while "128" and "4 0" are refused.
    std::string_view n = words.size() == 1 ? words.front() : std::string_view();
    if (!n.empty() && n.front() == '+') n.remove_prefix(1);
    // Digits only, leading zeros allowed; a number too large to read is no note either.
    unsigned number = 0;
    const bool digits =
        !n.empty() && std::all_of(n.begin(), n.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (digits && std::from_chars(n.data(), n.data() + n.size(), number).ec == std::errc() && number <= 127)
      note = static_cast<uint8_t>(number);
    else
      return failed = util::fail(
                 fmt::format("no pad '{}' in {}: give a pad name, or a MIDI note number to add a new pad",
                             text, eff.name)),
             Json();
  }
  const bool remove = args.value("remove", Json(false)).is_boolean() && args.value("remove", false);
  if (remove) {
    const std::size_t before = st.samples.size();
    std::erase_if(st.samples, [&](const auto& a) { return a.note == *note; });
    // Removing from a pad that has no user samples is an error, so the caller learns that nothing
    // changed.
    if (st.samples.size() == before) return failed = util::fail("that pad has no user samples"), Json();
  } else {
    auto f = args.find("file");
    if (f == args.end() || !f->is_string()) return failed = util::fail("missing 'file'"), Json();
    const util::Result<std::string> given = engine::command_path(f->get<std::string>());
    if (!given) return failed = util::fail(given.error()), Json();
    std::filesystem::path path = *given;
    std::error_code ec;
    // The error-code form does not throw; when the path cannot be resolved, the expanded path is
    // kept as given.
    if (auto canon = std::filesystem::canonical(path, ec); !ec) path = canon;
    const std::string file = dsp::breaker::library::valid_text(path.string());
    std::string mode = "replace";
    if (auto m = args.find("mode"); m != args.end() && m->is_string()) mode = m->get<std::string>();
    if (mode != "replace" && mode != "layer" && mode != "rr" && mode != "add_layer")
      return failed = util::fail("mode is replace, layer, rr or add_layer"), Json();
    br::kit::Assign a;
    a.note = *note;
    a.file = file;
    a.mode = mode;
    // Another shape than a two-element array is ignored. Each end is capped at 127, and one that
    // is not a whole number from 0 up falls back to 1 or 127: [64, 90.5] gives 64 to 127 and [20,
    // 300] gives 20 to 127.
    if (auto v = args.find("vel"); v != args.end() && v->is_array() && v->size() == 2) {
      auto take = [](const Json& e, uint8_t fallback) -> uint8_t {
        if (e.is_number_unsigned() || (e.is_number_integer() && e.get<int64_t>() >= 0))
          return static_cast<uint8_t>(std::min<uint64_t>(e.get<uint64_t>(), 127));
        return fallback;
      };
      a.vel = std::array<uint8_t, 2>{take((*v)[0], 1), take((*v)[1], 127)};
    }
    // Comes after the checks on file and mode. The other modes keep the note's earlier samples and
    // add this one after them.
    if (mode == "replace") std::erase_if(st.samples, [&](const auto& x) { return x.note == *note; });
    // Fractions round down and values below 1 count as 1: 2.7 gives index 1 and -4 gives index 0.
    if (auto l = args.find("layer"); l != args.end() && l->is_number()) {
      // Layers count from 1; a number past what 64 bits hold is the last index (a layer past
      // every pad's, so the file replaces the pad's layers) rather than an undefined cast.
      const double whole = std::floor(std::max(l->get<double>(), 1.0));
      a.layer = whole < 18446744073709551616.0 ? static_cast<uint64_t>(whole) - 1 : UINT64_MAX - 1;
    }
    if (auto m = args.find("mic"); m != args.end() && m->is_string()) a.mic = m->get<std::string>();
    if (auto n = args.find("name"); n != args.end() && n->is_string()) a.name = n->get<std::string>();
    st.samples.push_back(std::move(a));
  }
  // Worked out from the kit's own manifest because eff already contains the samples as they were
  // before this edit.
  const br::kit::Manifest now = br::kit::effective(manifest, st.samples);
  const auto p =
      std::find_if(now.pads.begin(), now.pads.end(), [&](const auto& x) { return x.note == *note; });
  // Layers and pad stay null when the note has no pad after the edit.
  Json layers = nullptr;
  if (p != now.pads.end()) {
    layers = Json::array();
    for (const auto& l : p->layers)
      layers.push_back({{"vel", {l.vel[0], l.vel[1]}}, {"round_robins", l.rr.size()}});
  }
  return Json{{"track", track_name},
              {"pad", p == now.pads.end() ? Json(nullptr) : Json(p->name)},
              {"note", *note},
              {"layers", layers}};
}

}  // namespace

// A JSON number sets the value even when negative; only a string with a sign moves it. With
// current at 4, the number -1.5 gives -1.5 and the text "-1.5 dB" gives 2.5.
util::Result<double> control_value(std::string_view key, const Json& value, double current) {
  if (value.is_boolean()) return value.get<bool>() ? 1.0 : 0.0;
  if (value.is_number()) return value.get<double>();
  if (!value.is_string()) return util::fail(fmt::format("{}: give a number", key));
  const std::string given = value.get<std::string>();
  std::string t(util::unicode_trim(given));
  // Unit suffixes go: every letter (any script, so "µs" too) and space at the end.
  std::size_t kept = 0;
  // kept ends just past the last character that is neither a letter nor a space, so "1.5 dB" is
  // cut to three bytes. Stepping by code point keeps the cut from splitting a multi-byte
  // character.
  for (std::size_t pos = 0; pos < t.size();) {
    const char32_t cp = util::next_code_point(t, pos);
    const bool letter = cp < 0x80 ? std::isalpha(static_cast<int>(cp)) != 0
                                  : util::is_letter_or_digit(cp) && !util::is_number(cp);
    if (!letter && cp != ' ') kept = pos;
  }
  t.resize(kept);
  const bool relative = !t.empty() && (t.front() == '+' || t.front() == '-');
  // Leading pluses are dropped before parsing, but a minus stays, so a downward move is read as a
  // negative number and added to current.
  std::size_t skip = 0;
  while (skip < t.size() && t[skip] == '+') ++skip;
  const std::string number = t.substr(skip);
  const auto v = util::decimal_number(number);
  if (!v) return util::fail(fmt::format("{}: '{}' is not a number (use 3, \"+2\" or \"-1.5\")", key, given));
  return relative ? current + *v : *v;
}

// The first mic in kit order that equals the query or begins with it is taken, without regard to
// ASCII case: "ro" finds "Room".
std::optional<std::string> find_mic(const std::vector<std::string>& mics, std::string_view query) {
  const std::string q = util::ascii_lower(query);
  for (const std::string& m : mics)
    if (util::ascii_equal_ci(m, query) || util::ascii_lower(m).starts_with(q)) return m;
  return std::nullopt;
}

CmdResult edit(PadEdit which, const Json& raw_args, model::Plugin& device, const std::string& track_name) {
  // Arguments that are not an object count as empty, so the handlers can call value, which throws
  // on other types.
  const Json args = raw_args.is_object() ? raw_args : Json::object();
  br::state::State st = br::state::State::parse(device.state);
  const auto dir = br::resolve_dir(st);
  if (!dir) return util::fail("this Breaker has no kit loaded (breaker_kit_load)");
  auto manifest = br::kit::manifest(*dir);
  if (!manifest) return util::fail(manifest.error());
  // Pads and mics are looked up in the kit as it stands before this edit, with the user's earlier
  // samples included.
  const br::kit::Manifest eff = br::kit::effective(**manifest, st.samples);
  const br::Base view = br::base(st, eff);
  util::Status failed;
  Json out = which == PadEdit::pad   ? pad_set(args, st, eff, view, track_name, failed)
             : which == PadEdit::mic ? mic_set(args, st, eff, view, track_name, failed)
                                     : sample_assign(args, st, **manifest, eff, track_name, failed);
  // A failed edit returns here, and the changes already made to st are dropped with it.
  if (!failed) return util::fail(failed.error());
  device.state = st.encode();
  return out;
}

}  // namespace commands::breaker
