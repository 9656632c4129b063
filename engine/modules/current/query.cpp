// current_sets, current_progressions, current_chord and current_suggest: answers that change
// nothing.
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/catalog/args.h"
#include "engine/commands/track_ref.h"
#include "engine/current/library.h"
#include "engine/current/setup.h"
#include "engine/current/slot_rows.h"
#include "engine/current/suggest.h"
#include "engine/engine/engine.h"
#include "engine/modules/current/current_cmds.h"
#include "engine/modules/current/handlers.h"
#include "engine/step_text/step_text.h"
#include "engine/util/json_number.h"

namespace commands::current {

namespace lib = ::current::library;

namespace {

constexpr std::array<std::string_view, 12> k_moods = {"happy",  "sad",       "dark",     "dreamy",
                                                      "tense",  "uplifting", "romantic", "nostalgic",
                                                      "smooth", "warm",      "euphoric", "hypnotic"};

// Keeps the order of the chords; an empty list gives an empty array, not null.
Json names_of(const std::vector<theory::ChordSym>& chords) {
  Json out = Json::array();
  for (const auto& c : chords) out.push_back(c.name());
  return out;
}

// One suggestion: its chord in the key, its score and reason, and the Current slot and key that
// play it (colour chords number from 14, as current_audition counts them).
Json suggestion_json(const ::current::suggest::Suggestion& s, const theory::Key& key, bool pads,
                     unsigned base_note) {
  Json one = chord_json(s.chord, key);
  // JSON has no number for infinity or NaN, so a score that is not finite is written as null and
  // the field stays present.
  one["score"] = std::isfinite(s.score) ? Json(s.score) : Json(nullptr);
  one["why"] = s.reason;
  // Indexes 0 to 6 are used as slots unchanged; from 7 on they are moved up by 7, which leaves
  // slots 7 to 13 unused here. Index 6 stays slot 6, index 7 becomes slot 14 and index 9 becomes
  // slot 16. trigger_note below needs this slot number, not the index.
  const unsigned slot = s.index <= 6 ? s.index : s.index + 7;
  one["slot"] = slot;
  one["key_to_press"] = note_name(voicing::trigger_note(slot, pads, base_note));
  return one;
}

}  // namespace

Json set_entry(const lib::SetDef& set, const std::optional<theory::Key>& song_key) {
  // A song key moves the set through fit_key; without one the set is shown in its own key. The
  // chord names follow k, while the numerals are copied from the set's own text and read the same
  // in either case. A set with no voicing is reported with the piano producer's name.
  const theory::Key k = song_key ? ::current::fit_key(set.key, *song_key) : set.key;
  const lib::SetChords c = set.chords(k);
  std::string numerals;
  for (const std::string& t : set.main) numerals += (numerals.empty() ? "" : " ") + t;
  return Json{{"name", set.name},
              {"genre", set.genre},
              {"moods", set.moods},
              {"key", k.name()},
              {"about", set.about},
              {"voicing", std::string(set.voicing ? set.voicing->name : lib::producer("piano").name)},
              {"main", names_of(c.main)},
              {"colour", names_of(c.colour)},
              {"numerals", numerals}};
}

Json progression_entry(const lib::ProgDef& prog, const std::optional<theory::Key>& song_key) {
  const theory::Key k = song_key ? ::current::fit_key(prog.key, *song_key) : prog.key;
  const auto chords = ::current::collect_from_chords(prog.chords, k);
  Json list = Json::array();
  double total = 0;
  for (const auto& [chord, len] : chords) {
    std::string text = chord.name();
    // A chord of 4 beats is listed by its name alone and other lengths are added after a colon.
    // The small tolerance stops a length that is 4 except for floating-point error from being
    // written out.
    if (std::abs(len - 4.0) >= 1e-9) text += ":" + step_text::shortest(len);
    list.push_back(text);
    total += len;
  }
  // Bars are counted as 4 beats each: chords of 4, 4 and 2 beats total 10 and give 2.5. A
  // progression with no rhythm reports the first entry of RHYTHMS.
  return Json{{"name", prog.name},
              {"genre", prog.genre},
              {"moods", prog.moods},
              {"key", k.name()},
              {"rhythm", std::string(prog.rhythm ? prog.rhythm->id : lib::RHYTHMS[0].id)},
              {"about", prog.about},
              {"numerals", prog.numerals()},
              {"chords", std::move(list)},
              {"bars", util::rounded(total / 4.0, 2)}};
}

CmdResult sets_cmd(const Json& args) {
  auto key = arg_key(args, "key");
  // Two layers are at work: an error here means the key could not be read and ends the command,
  // while a good result may still hold no key, which set_entry takes as "use the set's own".
  if (!key) return util::fail(key.error());
  Json list = Json::array();
  for (const lib::SetDef& set : lib::sets()) {
    if (set.matches(arg_str(args, "genre"), arg_str(args, "mood"), arg_str(args, "query")))
      list.push_back(set_entry(set, key.value()));
  }
  Json moods = Json::array();
  for (std::string_view m : k_moods) moods.push_back(m);
  // Taken before the list is moved into the reply, since a moved-from list can't be relied on for
  // its size.
  const std::size_t count = list.size();
  return Json{
      {"count", count}, {"sets", std::move(list)}, {"genres", lib::genres()}, {"moods", std::move(moods)}};
}

CmdResult progressions_cmd(const Json& args) {
  auto key = arg_key(args, "key");
  if (!key) return util::fail(key.error());
  std::size_t limit = 40;
  // No more can be shown than there are; the bound also keeps a huge number a whole count.
  const double all = std::max(static_cast<double>(lib::progressions().size()), 1.0);
  if (const auto l = arg_f64(args, "limit"))
    limit = static_cast<std::size_t>(std::trunc(std::clamp(*l, 1.0, all)));
  std::size_t count = 0;
  Json shown = Json::array();
  for (const lib::ProgDef& prog : lib::progressions()) {
    if (!prog.matches(arg_str(args, "genre"), arg_str(args, "mood"), arg_str(args, "query"))) continue;
    ++count;
    // The loop runs on after the limit is reached so that count covers every match. With 55
    // matches and the default limit, count is 55 and shown is 40; a caller can tell from the
    // difference that the list was cut.
    if (shown.size() < limit) shown.push_back(progression_entry(prog, key.value()));
  }
  Json rhythms = Json::array();
  for (const lib::Rhythm& r : lib::RHYTHMS) rhythms.push_back(Json{{"id", r.id}, {"about", r.about}});
  const std::size_t n = shown.size();
  return Json{
      {"count", count}, {"shown", n}, {"progressions", std::move(shown)}, {"rhythms", std::move(rhythms)}};
}

CmdResult chord_cmd(const Json& args) {
  auto key = arg_key(args, "key");
  if (!key) return util::fail(key.error());
  auto symbol = req_str(args, "symbol");
  if (!symbol) return util::fail(symbol.error());
  // With a key the symbol goes through chord_arg, the same reader suggest_cmd uses for its "after"
  // chord; without one it is parsed as a plain chord symbol.
  auto chord = key.value() ? ::current::suggest::chord_arg(symbol.value(), *key.value())
                           : theory::ChordSym::parse(symbol.value());
  if (!chord) return util::fail(chord.error());
  const theory::ChordSym& c = chord.value();
  voicing::VoiceCfg cfg;
  cfg.rootless = 0;
  cfg.lead = 1;
  cfg.style = voicing::Style::Close;
  cfg.voices = 6;
  cfg.range_lo = 52;
  cfg.range_hi = 84;
  cfg.register_ =
      static_cast<std::uint8_t>(std::trunc(std::clamp(arg_f64(args, "register").value_or(64), 36.0, 96.0)));
  cfg.bass = static_cast<std::uint8_t>(std::trunc(std::clamp(arg_f64(args, "bass").value_or(0), 0.0, 2.0)));
  cfg.top = 0;
  if (const auto v = arg_str(args, "voicing")) {
    auto index = parse_voicing(*v);
    if (!index) return util::fail(index.error());
    // Index 0 names no style of its own and leaves the close style set above. The styles
    // themselves start at index 1, hence the shift: index 1 is style 0 and index 3 is style 2.
    if (index.value() >= 1) cfg.style = static_cast<voicing::Style>(index.value() - 1);
  }
  const voicing::Notes all = voicing::voice(c.rt(), cfg, voicing::Notes{}).all();
  // Copies just the first all.count entries, the ones that voicing filled.
  const std::vector<std::uint8_t> notes(all.note.begin(), all.note.begin() + all.count);
  const theory::Key spell =
      key.value() ? *key.value() : theory::Key{c.has({3, -1}) ? std::size_t{1} : std::size_t{0}, c.root};
  Json pcs = Json::array();
  for (std::uint8_t p : c.pcs()) pcs.push_back(p);
  Json out{{"chord", c.name()},
           {"root", c.root.name()},
           {"bass", c.bass ? Json(c.bass->name()) : Json(nullptr)},
           {"tones", tone_names(c.tones)},
           {"notes", c.note_names()},
           {"pitch_classes", std::move(pcs)},
           {"voicing",
            {{"style", style_name(static_cast<int>(cfg.style))}, {"notes", voiced_json(notes, c, spell)}}},
           {"canonical", c.root.name() + theory::canonical_suffix(c.tones)}};
  // These fields are left out, not set to null, when the caller gave no key.
  if (key.value()) {
    const auto [roman, func] = lib::func_json(c, *key.value());
    out["key"] = key.value()->name();
    out["roman"] = roman;
    out["function"] = func.describe();
  }
  return out;
}

CmdResult suggest_cmd(engine::Engine& engine, const Json& args) {
  const auto st = engine.read_state();
  auto id = track_arg(st->project, args);
  if (!id) return util::fail(id.error());
  const model::Track* track = st->project.track(id.value());
  if (track == nullptr) return util::fail("track vanished");
  // Defaults for a track that holds no Current: the first set in its own key, played on the key
  // layout from note 48. A Current on the track replaces all four values, so the suggestions name
  // the keys that play them there.
  const lib::SetDef* set = &lib::sets().front();
  theory::Key key = set->key;
  unsigned base_note = 48;
  bool pads = false;
  if (const model::Plugin* device = current_plugin(*track)) {
    const ::current::Setup s = ::current::setup(device->params, ::current::State::parse(device->state));
    set = s.set;
    key = s.key;
    base_note = static_cast<unsigned>(
        std::clamp(std::trunc(::current::param(device->params, ::current::k_base_note)), 0.0, 255.0));
    pads = ::current::param(device->params, ::current::k_layout) > 0.5;
  }
  auto after = req_str(args, "after");
  if (!after) return util::fail(after.error());
  // Read after the device, because the chord is interpreted in the key the device is set to.
  auto chord = ::current::suggest::chord_arg(after.value(), key);
  if (!chord) return util::fail(chord.error());
  // Five suggestions unless asked otherwise, kept within 1 to 12 and cut to a whole number: 0
  // gives 1, 3.7 gives 3 and 20 gives 12.
  const double count = std::trunc(std::clamp(arg_f64(args, "count").value_or(5), 1.0, 12.0));
  const auto found = ::current::suggest::suggest(*set, key, chord.value(), static_cast<std::size_t>(count));
  Json list = Json::array();
  for (const auto& s : found) {
    list.push_back(suggestion_json(s, key, pads, base_note));
  }
  return Json{{"after", chord.value().name()},
              {"set", set->name},
              {"key", key.name()},
              {"suggestions", std::move(list)}};
}

}  // namespace commands::current
