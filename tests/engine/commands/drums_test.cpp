// Telling drum parts from pitched ones: the name test and the reasons given for a clip.

#include "engine/commands/drums.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/model/clip.h"
#include "engine/model/track.h"

namespace {

// Pins where a drum word may sit in a name. "DrumBus" passes but "eDrum" does not, and "BFD 3"
// passes but "BFD3" does not. "hatch" and "Beatles" only begin like drum words. The names with
// accents, Greek letters and a long dash check that bytes outside ASCII neither hide a whole word
// nor complete a broken one.
TEST(Drums, NameTest) {
  const std::pair<const char*, bool> cases[] = {
      {"Drum Bus", true},   {"DrumBus", true},     {"DRUMS", true},      {"Percs 2", true},  {"hi-hat", true},
      {"808 kick", true},   {"BFD 3", true},       {"Kit_A", true},      {"Beatles", false}, {"BFD3", false},
      {"Keys", false},      {"hatch", false},      {"Bass", false},      {"", false},        {"Drü", false},
      {"Ride—Crash", true}, {"Trommel Tom", true}, {"Ståle beat", true}, {"Σ drum", true},   {"eDrum", false},
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(commands::looks_like_drums(name), want) << name;
}

// With a null instrument_type the track gets no instrument at all, and instrument_name is then
// ignored.
model::Track track_named(const std::string& name, const char* instrument_type = nullptr,
                         const std::string& instrument_name = "") {
  model::Track t = model::Track::new_(model::TrackKind::instrument, name, 0);
  if (instrument_type != nullptr) {
    model::Plugin p;
    p.type = instrument_type;
    p.name = instrument_name;
    t.instrument = p;
  }
  return t;
}

// Builds a clip from pairs of pitch and start in beats; every other note field keeps its default.
model::Clip clip_of(const std::vector<std::pair<int, double>>& notes) {
  std::vector<model::Note> list;
  for (const auto& [pitch, start] : notes) {
    model::Note n;
    // The cast wraps outside 0 to 255, so cases must pass real pitches.
    n.pitch = static_cast<std::uint8_t>(pitch);
    n.start = start;
    list.push_back(n);
  }
  return model::Clip::midi("MIDI", std::move(list), 0, 4);
}

TEST(Drums, Reasons) {
  // Four kicks, each struck with a hat: 8 notes on 2 pitches, all struck together.
  const model::Clip beat =
      clip_of({{36, 0}, {42, 0.005}, {36, 1}, {42, 1}, {36, 2}, {42, 2}, {36, 3}, {42, 3}});
  // Eight notes struck in pairs, but both notes of a pair share a pitch, so no different ones
  // sound together.
  const model::Clip one_pitch =
      clip_of({{36, 0}, {36, 0}, {36, 1}, {36, 1}, {36, 2}, {36, 2}, {36, 3}, {36, 3}});
  // The beat without its last hat: three pairs still coincide, so only the count, 7 instead of 8,
  // rules it out.
  const model::Clip seven = clip_of({{36, 0}, {42, 0}, {36, 1}, {42, 1}, {36, 2}, {42, 2}, {36, 3}});
  // Only the first pair is close, and exactly 0.01 beats apart: not struck together.
  const model::Clip apart =
      clip_of({{36, 0}, {42, 0.01}, {36, 1}, {42, 1.5}, {36, 2}, {42, 2.5}, {36, 3}, {42, 3.5}});
  // The rhythm of the beat moved up to pitches 60 and 64, so only the range differs.
  const model::Clip high = clip_of({{60, 0}, {64, 0}, {60, 1}, {64, 1}, {60, 2}, {64, 2}, {60, 3}, {64, 3}});
  const model::Clip empty = clip_of({});
  const char* note_reason =
      "its 8 notes use only 2 pitches in the drum range, repeated, with different ones struck together";
  struct Case {
    const char* what;
    model::Track track;
    // A reference, so the clips above must outlive the table.
    const model::Clip& clip;
    std::optional<std::string> want;
  };
  // Rows that test another source name the track "Keys", which the name test rejects, so the track
  // name adds no reason of its own. Expected reasons run instrument, track name, notes, joined by
  // "; ".
  const Case cases[] = {
      {"nothing", track_named("Keys"), empty, std::nullopt},
      {"breaker whatever its name", track_named("Keys", "breaker", "Lead"), empty,
       "its instrument, Lead, plays a different sound on each key"},
      {"chop", track_named("Keys", "chop", "Chop"), empty,
       "its instrument, Chop, plays a different sound on each key"},
      {"instrument named as drums", track_named("Keys", "sampled", "Big Kit"), empty,
       "its instrument is Big Kit"},
      {"pitched instrument", track_named("Keys", "synth", "Basic Synth"), empty, std::nullopt},
      {"track name", track_named("Drum Bus"), empty, "the track is named Drum Bus"},
      {"notes", track_named("Keys"), beat, note_reason},
      {"one pitch only", track_named("Keys"), one_pitch, std::nullopt},
      {"seven notes", track_named("Keys"), seven, std::nullopt},
      {"not quite together", track_named("Keys"), apart, std::nullopt},
      {"above the drum range", track_named("Keys"), high, std::nullopt},
      {"all three in order", track_named("Perc", "drums", "Drum Kit"), beat,
       std::string("its instrument is Drum Kit; the track is named Perc; ") + note_reason},
  };
  // Compares the whole optional: no reason must be nullopt, not an empty text.
  for (const Case& c : cases) EXPECT_EQ(commands::drum_reasons(c.track, c.clip), c.want) << c.what;
}

}  // namespace
