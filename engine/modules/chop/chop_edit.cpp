// Editing, auditioning and describing a Chop (or a Salvage, which carries a Chop state inside
// its own), and the lookups and answers the chop and salvage commands share.

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "engine/catalog/args.h"
#include "engine/catalog/command_spec.h"
#include "engine/commands/edit.h"
#include "engine/commands/offline_play.h"
#include "engine/commands/track_ref.h"
#include "engine/dsp/chop/chop.h"
#include "engine/engine/engine.h"
#include "engine/engine/record_forms.h"
#include "engine/model/project.h"
#include "engine/modules/chop/chop_cmds.h"
#include "engine/util/json_number.h"

namespace commands {

// The number reported for a cut is `first + k`, and its pad follows at 36 plus that number: with
// `first` 4, the first entry is slice 4 on pad note 40, "E2". Slices are read in vector order, so
// a caller passing part of a list must give the offset of that part or the pads come out wrong. An
// empty list gives an empty array, not null.
Json slices_json(const std::vector<dsp::chop::Slice>& slices, std::size_t first) {
  Json out = Json::array();
  for (std::size_t k = 0; k < slices.size(); ++k) {
    const dsp::chop::Slice& s = slices[k];
    const std::size_t i = first + k;
    // Note 36 is the pad of cut 0. The same base is used in describe, in chop_audition and in the
    // chop_slice help text, so the four must change together.
    const int pad = 36 + static_cast<int>(i);
    out.push_back(Json{
        {"slice", i},
        {"pad", note_name(pad)},
        {"pad_note", pad},
        {"start_s", util::rounded(s.s, 3)},
        {"length_ms", util::finite_or_null(std::round((s.e - s.s) * 1000.0))},
        {"sung", s.pitch && std::isfinite(*s.pitch) ? Json(note_name(static_cast<int>(std::lround(*s.pitch))))
                                                    : Json(nullptr)},
        {"gain_db", util::finite_or_null(s.gain_db)},
        {"tune", util::finite_or_null(s.tune)},
        {"reverse", s.rev},
        {"name", s.name}});
  }
  return out;
}

}  // namespace commands

namespace chop_cmd {
namespace {

// The stored value comes back as it is, neither rounded nor limited, so callers that need an index
// or a note round it themselves.
double param(const model::Plugin& d, std::string_view name, double fallback) {
  const auto it = d.params.find(name);
  return it != d.params.end() ? it->second : fallback;
}

}  // namespace

std::optional<std::uint64_t> whole_arg(const Json& args, std::string_view key) {
  if (!args.is_object()) return std::nullopt;
  const auto it = args.find(key);
  if (it == args.end()) return std::nullopt;
  // The unsigned case comes first because the JSON library also counts unsigned values as
  // integers; read as int64, a value above its maximum would look negative and be refused.
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  // Only signed integers reach this test. A float such as 3.0 is neither kind, so it gives none
  // even though its value is whole.
  if (it->is_number_integer() && it->get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(it->get<std::int64_t>());
  return std::nullopt;
}

namespace {

// The cut numbers `slice` picks among n; the argument's error otherwise.
util::Result<std::vector<std::size_t>> picked(const Json& args, std::size_t n) {
  constexpr std::string_view k_bad = "slice: a number from 0, or \"all\"";
  if (!args.is_object() || !args.contains("slice")) return util::fail("missing 'slice'");
  // The const `[]` of the JSON library needs an object that holds the key, which the check above
  // guarantees.
  const Json& v = args["slice"];
  std::optional<std::uint64_t> b;
  // A negative or fractional number, a boolean, null or an array leaves `b` empty and ends in the
  // general argument error below.
  if (v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0)) {
    b = whole_arg(args, "slice");
  } else if (v.is_string()) {
    std::string_view t = v.get_ref<const std::string&>();
    std::string lower;
    // Lowercasing by hand covers ASCII letters only and does not depend on the locale; "ALL" and
    // "All" both match.
    for (char c : t) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower == "all") {
      // The numbers are listed in ascending order, which the removal in edit_slices relies on.
      // With no cuts the list is empty and this is still a success, so "all" on an empty Chop
      // changes no cut, while any number is refused.
      std::vector<std::size_t> all(n);
      for (std::size_t i = 0; i < n; ++i) all[i] = i;
      return all;
    }
    // One leading plus is accepted, so "+3" means cut 3. A plus on its own leaves nothing and
    // fails on the next line.
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    if (t.empty()) return util::fail(std::string(k_bad));
    std::uint64_t x = 0;
    for (char c : t) {
      if (c < '0' || c > '9') return util::fail(std::string(k_bad));
      const auto digit = static_cast<std::uint64_t>(c - '0');
      // Tests for overflow before multiplying, since unsigned arithmetic would wrap silently and
      // could land on a valid cut. With x at 1844674407370955161, a next digit of 5 still fits in
      // 64 bits and a 6 is refused.
      if (x > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return util::fail(std::string(k_bad));
      x = x * 10 + digit;
    }
    b = x;
  }
  if (!b) return util::fail(std::string(k_bad));
  // The comparison is made in 64 bits before the cast to size_t. The message guards n == 0 because
  // n - 1 would wrap to a huge number; an empty Chop reports "0 (0 to 0)".
  if (*b >= n)
    return util::fail("no cut " + std::to_string(*b) + ": this Chop has " + std::to_string(n) + " (0 to " +
                      std::to_string(n == 0 ? 0 : n - 1) + ")");
  return std::vector<std::size_t>{static_cast<std::size_t>(*b)};
}

util::Result<std::pair<std::string, model::Plugin>> find_locked(engine::Engine& engine, const Json& args) {
  const auto target = commands::req_str(args, "target");
  if (!target) return util::fail("missing 'target'");
  // The read state lasts only until this function returns. The caller gets a copy of the record
  // and can parse and describe it without holding the state.
  const auto st = engine.read_state();
  return chop_of_track(st->project, *target);
}

}  // namespace

util::Result<std::pair<std::string, model::Plugin>> chop_of_track(const model::Project& project,
                                                                  std::string_view target) {
  auto id = commands::resolve_track(project, target);
  if (!id) return util::fail(id.error());
  const model::Track* t = project.track(*id);
  if (t == nullptr) return util::fail("track vanished");
  if (!t->instrument || (t->instrument->type != "chop" && t->instrument->type != "salvage"))
    return util::fail("'" + t->name + "' has no Chop. Make one with chop { source: \"<vocal track>\" }");
  // Both parts are copies, so changing the returned record does not touch the project; edit has to
  // write it back to the track.
  return std::pair{*id, *t->instrument};
}

void store_state(model::Plugin& device, const dsp::chop::State& state) {
  if (device.type == "salvage") {
    dsp::salvage::State s;
    // The existing Salvage state is read first so that replacing `chop` leaves its other fields in
    // place. If there is no state, or it does not parse, the cuts go into a default Salvage state.
    if (device.state) {
      if (auto read = dsp::salvage::State::parse(*device.state)) s = std::move(*read);
    }
    s.chop = state;
    device.state = dsp::salvage::State::encode(s);
    return;
  }
  device.state = dsp::chop::State::encode(state);
}

Json describe(const model::Plugin& device) {
  static constexpr const char* k_keymaps[] = {"split", "slices", "keys"};
  static constexpr const char* k_plays[] = {"gate", "oneshot", "loop"};
  static constexpr const char* k_stutters[] = {"off", "1/8", "1/16", "1/32", "1/8t", "1/16t"};
  const dsp::chop::State state = dsp::chop::State::parse(device.state);
  // Turns a stored parameter into a safe index for the name tables: round first, then clamp to the
  // last entry. A stutter of 2.2 gives index 2, "1/16", and a keymap of 7 gives index 2, "keys".
  // `last` has to follow the table's length when a name is added.
  const auto pick = [](double v, int last) { return std::clamp(static_cast<int>(std::lround(v)), 0, last); };
  const double keymap = param(device, "keymap", 0);
  const double selected = param(device, "slice", 0);
  const std::size_t n = state.slices.size();
  // The pad range runs from note 36 to 35 + n, so 8 cuts read "C2 to G2", and no cuts give null.
  // The split note is reported only when the keymap rounds to 0, the split layout.
  return Json{
      {"plugin", device.id},
      {"source", state.from},
      {"how", state.how},
      {"keymap", k_keymaps[pick(keymap, 2)]},
      {"slices", n},
      {"pads", n > 0 ? Json(commands::note_name(36) + " to " + commands::note_name(35 + static_cast<int>(n)))
                     : Json(nullptr)},
      {"keys_from", std::lround(keymap) == 0
                        ? Json(commands::note_name(static_cast<int>(std::lround(param(device, "split", 60)))))
                        : Json(nullptr)},
      {"selected", util::finite_or_null(selected)},
      {"play", k_plays[pick(param(device, "play", 0), 2)]},
      {"stutter", k_stutters[pick(param(device, "stutter", 0), 5)]},
      {"pitch_lock", param(device, "pitch_lock", 1) > 0.5},
  };
}

// Picks the cuts first, so a bad `slice` returns before the record is touched. The cuts are then
// edited in a local state, `select` and `remove` adjust the `slice` parameter, and store_state
// writes everything back into the caller's record. The order matters: trims apply before removal,
// while the picked numbers still match the list.
util::Result<dsp::chop::State> edit_slices(const Json& args, model::Plugin& device) {
  dsp::chop::State state = dsp::chop::State::parse(device.state);
  const std::size_t n = state.slices.size();
  auto cuts = picked(args, n);
  if (!cuts) return util::fail(cuts.error());
  // Without a source that loads, the length is unknown and infinity leaves the end of a cut
  // uncapped.
  double duration = std::numeric_limits<double>::infinity();
  if (state.source) {
    if (auto src = dsp::chop::engine::load_source(*state.source); src && (*src)->pcm.sample_rate > 0)
      duration = static_cast<double>((*src)->pcm.frames) / (*src)->pcm.sample_rate;
  }
  const auto gain = commands::arg_f64(args, "gain_db");
  const auto tune = commands::arg_f64(args, "tune");
  const auto rev = commands::arg_bool(args, "reverse");
  const auto start_ms = commands::arg_f64(args, "start_ms");
  const auto end_ms = commands::arg_f64(args, "end_ms");
  const auto name = commands::arg_str(args, "name");
  for (std::size_t i : *cuts) {
    dsp::chop::Slice& s = state.slices[i];
    if (gain) s.gain_db = static_cast<float>(std::clamp(*gain, -24.0, 12.0));
    if (tune) s.tune = static_cast<float>(std::clamp(*tune, -24.0, 24.0));
    if (rev) s.rev = *rev;
    // A cut too short for the 20 ms floor keeps its ends rather than turning inside out.
    if (start_ms && s.e - 0.02 >= 0) s.s = std::clamp(s.s + *start_ms / 1000.0, 0.0, s.e - 0.02);
    // The end is limited against the start as just moved. For a cut from 1.0 to 1.5 s, a
    // `start_ms` of 600 stops at 1.48, and an `end_ms` of 100 then gives 1.6. The condition keeps
    // the lower bound from passing the upper one, for which std::clamp is undefined.
    if (end_ms && s.s + 0.02 <= duration) s.e = std::clamp(s.e + *end_ms / 1000.0, s.s + 0.02, duration);
    if (name) s.name = *name;
  }
  // The parameter holds one cut, so "all" selects the first, cut 0. The check on the list covers
  // "all" with no cuts, where front() would be invalid.
  if (commands::arg_bool(args, "select").value_or(false) && !cuts->empty())
    device.params.insert_or_assign("slice", static_cast<double>(cuts->front()));
  if (commands::arg_bool(args, "remove").value_or(false)) {
    // Goes from the highest number down, because each erase shifts the later cuts and would make
    // the remaining numbers point at the wrong ones.
    for (auto it = cuts->rbegin(); it != cuts->rend(); ++it)
      state.slices.erase(state.slices.begin() + static_cast<std::ptrdiff_t>(*it));
    // Keeps the selection inside the shorter list: with 8 cuts and cut 7 selected, removing one
    // leaves 7 cuts and the selection moves to 6. An empty list gives 0.
    const double left = state.slices.empty() ? 0.0 : static_cast<double>(state.slices.size() - 1);
    device.params.insert_or_assign("slice", std::min(param(device, "slice", 0), left));
  }
  store_state(device, state);
  return state;
}

Stereo render_note(const model::Plugin& device, int note, int velocity, double rate, double bpm,
                   double hold_s, double total_s) {
  // A separate instance built from the record renders the note, so the sound comes from the stored
  // state and parameters alone.
  dsp::chop::engine::Chop chop;
  chop.prepare(static_cast<float>(rate), 512);
  chop.set_offline(true);
  chop.set_state(device.state ? std::optional<std::string_view>(*device.state) : std::nullopt);
  chop.set_params(device.params);
  const auto hold = static_cast<std::size_t>(hold_s * rate);
  // MIDI note-on (0x90) at frame 0 and note-off (0x80) when the hold ends; 0.5 s at 48000 Hz puts
  // it at frame 24000. Both values are narrowed to a byte, so callers pass 0 to 127, and a
  // velocity of at least 1 because MIDI treats a note-on with velocity 0 as a note-off.
  const std::vector<commands::Timed> events{
      {0, 0x90, static_cast<std::uint8_t>(note), static_cast<std::uint8_t>(velocity)},
      {hold, 0x80, static_cast<std::uint8_t>(note), 0}};
  commands::Rendered r =
      commands::play_offline(chop, events, static_cast<std::size_t>(total_s * rate), rate, bpm, hold);
  return Stereo{std::move(r.left), std::move(r.right)};
}

namespace {

// Inside the edit wrapper: chop_slice's changes to the cuts of the Chop on the target.
CmdResult edit(engine::EngineState& st, const std::string& target, const Json& args) {
  auto found = chop_of_track(st.project, target);
  if (!found) return util::fail(found.error());
  // These names refer into `found`, a copy, so a failure in edit_slices leaves the track's
  // instrument as it was.
  auto& [id, device] = *found;
  auto state = edit_slices(args, device);
  if (!state) return util::fail(state.error());
  model::Track* track = st.project.track_mut(id);
  if (track == nullptr) return util::fail("track vanished");
  // This assignment is what puts the edited record into the project; the answer below is built
  // from the same record.
  track->instrument = device;
  Json out = describe(device);
  out["cuts"] = commands::slices_json(state->slices, 0);
  return out;
}

}  // namespace

CmdResult chop_slice(engine::Engine& engine, const Json& args) {
  const auto target = commands::req_str(args, "target");
  if (!target) return util::fail("missing 'target'");
  // The prefix picks the local edit over commands::edit, which wraps it.
  return commands::edit(engine, [&](engine::EngineState& st) { return chop_cmd::edit(st, *target, args); });
}

CmdResult chop_describe(engine::Engine& engine, const Json& args) {
  auto found = find_locked(engine, args);
  if (!found) return util::fail(found.error());
  const model::Plugin& device = found->second;
  const dsp::chop::State state = dsp::chop::State::parse(device.state);
  Json out = describe(device);
  out["file"] = state.source ? Json(*state.source) : Json(nullptr);
  out["cuts"] = commands::slices_json(state.slices, 0);
  return out;
}

CmdResult chop_audition(engine::Engine& engine, const Json& args) {
  model::Plugin device;
  double rate = 48000, bpm = 120;
  {
    const auto target = commands::req_str(args, "target");
    if (!target) return util::fail("missing 'target'");
    const auto st = engine.read_state();
    auto found = chop_of_track(st->project, *target);
    if (!found) return util::fail(found.error());
    // The record, sample rate and tempo are taken from one read state, which ends with this block,
    // before the slow rendering starts.
    device = std::move(found->second);
    rate = st->sample_rate;
    bpm = st->project.bpm;
  }
  const dsp::chop::State state = dsp::chop::State::parse(device.state);
  const std::size_t n = state.slices.size();
  // Must stay ahead of the code below, where n - 1 is used as a limit and an index.
  if (n == 0) return util::fail("this Chop has no cuts yet");
  // A missing, negative or fractional velocity falls back to 110, while whole numbers are clamped:
  // 0 becomes 1 and 200 becomes 127.
  const int velocity =
      static_cast<int>(std::clamp<std::uint64_t>(whole_arg(args, "velocity").value_or(110), 1, 127));
  const bool keys = std::lround(param(device, "keymap", 0)) == 2;
  std::size_t cut = 0;
  int note = 0;
  // When both are given, `note` wins and `slice` is not looked at.
  if (const auto given = whole_arg(args, "note")) {
    // The selected cut, held inside the cuts before it becomes a whole number.
    const double selected = param(device, "slice", 0);
    cut = std::isfinite(selected)
              ? static_cast<std::size_t>(std::clamp(std::trunc(selected), 0.0, static_cast<double>(n - 1)))
              : 0;
    note = static_cast<int>(std::min<std::uint64_t>(*given, 127));
  } else if (const auto g = whole_arg(args, "slice")) {
    if (*g >= n) return util::fail("no cut " + std::to_string(*g) + ": this Chop has " + std::to_string(n));
    // In this layout a pad note would play the selected cut whatever number was asked for, so the
    // request is refused rather than answered with the wrong sound.
    if (keys)
      return util::fail(
          "in keys mode every key plays the selected cut: pass note, or select the cut with chop_slice");
    cut = static_cast<std::size_t>(*g);
    note = 36 + static_cast<int>(cut);
  } else {
    return util::fail("pass slice (a cut number) or note");
  }
  const dsp::chop::Slice& s = state.slices[std::min(cut, n - 1)];
  // The key is held for the length of the cut, within limits: a 30 ms cut is held for 0.1 s and a
  // 6 s cut for 4 s. The extra 4 s in the render call leave room for the sound after the release,
  // so a 1.5 s cut may render up to 5.5 s.
  const double hold = std::clamp(s.e - s.s, 0.1, 4.0);
  Stereo sound = render_note(device, note, velocity, rate, bpm, hold, hold + 4.0);
  auto seconds = commands::start_preview(
      engine, commands::Rendered{std::move(sound.left), std::move(sound.right)}, rate);
  if (!seconds) return util::fail(seconds.error());
  return Json{{"auditioning", cut}, {"note", note}, {"seconds", util::rounded(*seconds, 2)}};
}

commands::Command chop_slice_record() {
  // Built by hand without a type because the handler takes a number or a string here, while prop
  // takes a single type.
  Json slice = Json::object();
  slice["description"] = "Cut number from 0, or \"all\"";
  return {
      .spec = commands::schema_object(
          "chop_slice",
          "Edit cuts of a Chop in one undo step: gain, tune, reverse, trim, rename, remove, or select the "
          "cut "
          "the "
          "keys play. slice is a number from 0 (chop_describe lists them; pad note = 36 + number), or "
          "\"all\".",
          props({
              {"target", prop("string", k_track)},
              {"slice", slice},
              {"gain_db", prop("number", "Level of the cut, -24 to 12 dB")},
              {"tune", prop("number", "Semitones added to the cut, -24 to 24")},
              {"reverse", prop("boolean", "Play this cut backwards")},
              {"start_ms", prop("number", "Move the start by this many milliseconds (+ later, - earlier)")},
              {"end_ms", prop("number", "Move the end by this many milliseconds")},
              {"name", prop("string", "Label shown on the pad")},
              {"remove", prop("boolean", "Remove the cut (later cuts move down one pad)")},
              {"select", prop("boolean", "Make this the cut the keys play")},
          }),
          {"target", "slice"}, false),
      .handler = &commands::call<&chop_slice>};
}

// Only `target` is required in the schema, since either `slice` or `note` will do; the handler
// itself reports an error when both are absent. Here `slice` must be a JSON integer: "3" as text
// works in chop_slice but not in this command.
commands::Command chop_audition_record() {
  return {
      .spec = commands::schema_object(
          "chop_audition",
          "Hear one cut of a Chop through its sound (effects included), without playing the song: slice by "
          "number, or note to hear what a key plays.",
          props({
              {"target", prop("string", k_track)},
              {"slice", prop("integer", "Cut number from 0 (its pad)")},
              {"note", prop("integer", "Or a MIDI note: what that key plays")},
              {"velocity", prop("integer", "1 to 127, default 110")},
          }),
          {"target"}, true),
      .handler = &commands::call<&chop_audition>};
}

commands::Command chop_describe_record() {
  return {.spec = commands::schema_object("chop_describe",
                                          "Read a Chop: its source, keymap, and every cut with its pad note, "
                                          "time in the source, length, sung note "
                                          "and edits.",
                                          props({{"target", prop("string", k_track)}}), {"target"}, true),
          .handler = &commands::call<&chop_describe>};
}

}  // namespace chop_cmd
