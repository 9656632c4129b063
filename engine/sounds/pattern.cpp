/*
 * Turns step patterns into MIDI notes and MIDI notes back into step patterns. Drum presets are
 * text tables that become a Pattern by way of parse_steps and lanes_of_preset; Pattern::notes
 * repeats its lanes over a clip's length in beats and applies swing and gate, and read undoes both
 * to recover lanes, swing and cycle. write ties these together on a project: it finds or creates
 * the clip, settles its length, measures it with clip_frame, optionally folds in lanes read from
 * the old notes, and then replaces the notes. No state is kept between calls.
 */
#include "engine/sounds/pattern.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>

#include "engine/dsp/drums/drums.h"
#include "engine/dsp/registry.h"
#include "engine/model/clip.h"
#include "engine/model/project.h"
#include "engine/tempo/tempo_record.h"
#include "engine/util/rounding.h"
#include "engine/util/unicode.h"

namespace sounds::pattern {

namespace {

// A character's place in the text is its step. At the quarter-beat step set by from_preset,
// sixteen characters fill a 4/4 bar, so the snare at places 4 and 12 falls on beats 2 and 4.
constexpr PresetLane backbeat[] = {
    {"kick", "X.......x.x....."}, {"snare", "....X.......X..."}, {"hat", "x.x.x.x.x.x.x.x."}};
constexpr PresetLane four_floor[] = {{"kick", "X...X...X...X..."},
                                     {"clap", "....X.......X..."},
                                     {"hat", "x.x.x.x.x.x.x.x."},
                                     {"open_hat", "..x...x...x...x."}};
constexpr PresetLane boom_bap[] = {
    {"kick", "X......x..X....."}, {"snare", "....X.......X..."}, {"hat", "x.xox.x.x.xox.x."}};
constexpr PresetLane half_time[] = {
    {"kick", "X.........x....."}, {"snare", "........X......."}, {"hat", "x.x.x.x.x.x.x.x."}};
constexpr PresetLane trap_hats[] = {{"kick", "X......x..x.....X.....x...x....."},
                                    {"clap", "........X...............X......."},
                                    {"hat", "x.x.x.x.x.xxx.x.x.x.x.x.xxxxx.x."},
                                    {"open_hat", "..............x................."}};
constexpr PresetLane shuffle[] = {
    {"kick", "X.......x......."}, {"snare", "....X.......X..."}, {"hat", "x.ox.ox.ox.ox.ox"}};
constexpr PresetLane breakbeat[] = {
    {"kick", "X.x.......x..x.."}, {"snare", "....X..o.o..X..o"}, {"hat", "x.x.x.x.x.x.x.x."}};
constexpr PresetLane ballad[] = {
    {"kick", "X.........x....."}, {"rim", "....x.......x..."}, {"ride", "x...x...x...x..."}};

constexpr Preset k_presets[] = {
    {"Backbeat", "drums pattern pop rock basic", "Kick on 1 and 3, snare on 2 and 4, eighth-note hats",
     backbeat, 50},
    {"Four on the Floor", "drums pattern dance house disco",
     "Kick on every beat, clap on 2 and 4, off-beat open hats", four_floor, 50},
    {"Boom Bap", "drums pattern hip hop swing", "Swung sixteenths, lazy kick, hard snare", boom_bap, 62},
    {"Half-Time", "drums pattern slow trap half", "Snare on 3, room for everything else", half_time, 50},
    {"Trap Hats", "drums pattern trap rolls 808", "Two bars: sparse kick, clap on 3, rolling hats", trap_hats,
     50},
    {"Shuffle", "drums pattern shuffle blues triplet", "Triplet-feel hats over a straight backbeat", shuffle,
     66},
    {"Breakbeat", "drums pattern break funk syncopated", "Syncopated kick and ghosted snare", breakbeat, 54},
    {"Ballad", "drums pattern slow soft rim", "Rim on 2 and 4 with a ride", ballad, 50},
};

}  // namespace

// A constexpr variable at namespace scope would normally have internal linkage; the extern
// declaration in the included header is what makes this one visible to other translation units.
constexpr std::span<const Preset> PRESETS{k_presets};

std::string unknown_preset(std::string_view text) {
  std::string names;
  for (const Preset& p : PRESETS) {
    if (!names.empty()) names += ", ";
    names += p.name;
  }
  return "no pattern '" + std::string(text) + "'. Patterns: " + names;
}

util::Result<const Preset*> find_preset(std::string_view text) {
  const std::string want = util::unicode_lower(text);
  for (const Preset& p : PRESETS) {
    if (util::unicode_lower(p.name) == want) return &p;
  }
  // The second pass runs after the exact one has failed for the whole table, so a full name beats
  // an earlier partial match. Table order decides between partial matches: "beat" finds Backbeat,
  // not Breakbeat. Tags are not searched.
  for (const Preset& p : PRESETS) {
    if (util::unicode_lower(p.name).find(want) != std::string::npos) return &p;
  }
  return util::fail(unknown_preset(text));
}

std::optional<std::string_view> drum_name(std::uint8_t note) {
  static constexpr std::string_view names[] = {
      "kick", "kick",    "rim",      "snare",   "clap",     "snare", "tom_low",  "hat",  "tom_low",
      "hat",  "tom_mid", "open_hat", "tom_mid", "tom_high", "crash", "tom_high", "ride", "",
      "ride", "",        "",         "perc",    "crash",    "",      "ride"};
  if (note < 35 || note > 59) return std::nullopt;
  // The table starts at note 35, so note 42 reads entry 7, "hat". Empty entries, such as note 52,
  // mark notes without a name.
  const std::string_view n = names[note - 35];
  if (n.empty()) return std::nullopt;
  return n;
}

std::vector<std::uint8_t> parse_steps(std::string_view text) {
  std::vector<std::uint8_t> out;
  out.reserve(text.size());
  // Each character yields one step, so a space or bar line also takes up a step as a rest. The
  // three velocities lie inside the ranges of step_text, which therefore gives the same letters
  // back.
  for (char c : text) out.push_back(c == 'X' ? 122 : c == 'x' ? 100 : c == 'o' ? 58 : 0);
  return out;
}

std::string step_text(std::span<const std::uint8_t> steps) {
  std::string out;
  out.reserve(steps.size());
  for (std::uint8_t v : steps) out += v == 0 ? '.' : v <= 70 ? 'o' : v <= 111 ? 'x' : 'X';
  return out;
}

std::vector<Lane> lanes_of_preset(const Preset& preset) {
  std::vector<Lane> lanes;
  for (const PresetLane& l : preset.lanes) {
    const auto pad = dsp::drums::pad_named(l.sound);
    // A sound without a pad is left out, so the result can have fewer lanes than the preset.
    if (!pad) continue;
    lanes.push_back(Lane{dsp::drums::PADS[*pad].note, parse_steps(l.steps), 1.0});
  }
  return lanes;
}

Pattern Pattern::from_preset(const Preset& preset) {
  Pattern p;
  p.lanes = lanes_of_preset(preset);
  // The cycle is the longest step text, measured on the preset itself, so a lane skipped for want
  // of a pad still counts. Trap Hats gives 32 steps, two 4/4 bars.
  std::size_t longest = 0;
  for (const PresetLane& l : preset.lanes) longest = std::max(longest, l.steps.size());
  p.steps = preset.lanes.empty() ? 16 : static_cast<std::uint32_t>(longest);
  p.step = 0.25;
  p.swing = preset.swing;
  return p;
}

std::vector<model::Note> Pattern::notes(double clip_beats) const {
  std::vector<model::Note> out;
  const std::uint64_t n = std::max<std::uint32_t>(steps, 1);
  const double s = std::clamp(swing, 50.0, 75.0);
  // Swing 62 with a 0.25 step delays odd steps by 0.25 * 0.24 = 0.06 beats; the upper limit of 75
  // delays them by half a step.
  const double offset = step * (s / 50.0 - 1.0);
  // Written as !(step > 0) so that a NaN step is refused along with zero and negative ones.
  if (lanes.empty() || !(step > 0) || !std::isfinite(clip_beats)) return out;
  // A partly covered last step still counts, but the small subtraction keeps rounding noise from
  // adding one: 4.0000001 beats at 0.25 stays at 16 steps instead of becoming 17.
  const double fit = std::ceil(clip_beats / step - 0.000001);
  const std::uint64_t m = fit > 0 ? static_cast<std::uint64_t>(fit) : 0;
  for (const Lane& lane : lanes) {
    if (lane.steps.empty()) continue;
    for (std::uint64_t j = 0; j < m; ++j) {
      // A lane shorter than the cycle loops inside it and starts afresh with the next cycle. With
      // 3 steps in a cycle of 16, grid step 15 plays lane step 0, and so does grid step 16.
      const std::uint8_t v = lane.steps[(j % n) % lane.steps.size()];
      if (v == 0) continue;
      model::Note note;
      // Odd and even are counted from the clip's start, not within the cycle, so a cycle with an
      // odd number of steps keeps the swing on the same grid positions.
      double start = step * static_cast<double>(j) + ((j % 2 == 1) ? offset : 0.0);
      // The 0.96 leaves a gap before the next step: gate 1 at a 0.25 step lasts 0.24 beats. The
      // note is cut at the clip's end but keeps at least 0.01 beats. read divides by the same
      // factor, so the two must change together.
      double length = std::min(step * std::max(lane.gate, 0.05) * 0.96, std::max(clip_beats - start, 0.01));
      note.start = util::round_to(start, 6);
      note.length = util::round_to(length, 6);
      note.pitch = lane.pitch;
      note.velocity = std::min<std::uint8_t>(v, 127);
      out.push_back(std::move(note));
    }
  }
  std::stable_sort(out.begin(), out.end(), [](const model::Note& a, const model::Note& b) {
    if (a.start != b.start) return a.start < b.start;
    return a.pitch < b.pitch;
  });
  return out;
}

Frame clip_frame(const model::Project& project, double start, double length) {
  // The meter is looked up at a start forced to be finite and not negative. A 6/8 bar comes out as
  // 6 * 4 / 8 = 3 beats.
  const tempo::TempoMap map = tempo::map_of(project);
  const double at = std::isfinite(start) ? std::max(start, 0.0) : 0.0;
  const tempo::BarPos pos = map.bar_pos(map.sec_to_beat(at));
  Frame f;
  f.bar_beats = static_cast<double>(pos.num) * 4.0 / static_cast<double>(std::max<std::uint32_t>(pos.den, 1));
  // With one tempo the length alone decides: 2 seconds at 120 bpm are 4 beats. Otherwise the tempo
  // may change within the clip, so both ends are converted and subtracted.
  if (map.segments().size() == 1) {
    f.beats = length / (60.0 / map.segments().front().bpm0);
  } else {
    f.beats = map.sec_to_beat(start + length) - map.sec_to_beat(start);
  }
  return f;
}

// Works in three passes: assign notes to steps and estimate swing, test them against that swing,
// then build one lane per pitch and look for the cycle. The step `d` must be above zero, since
// positions are divided by it.
Read read(const std::vector<model::Note>& notes, std::optional<std::uint32_t> cycle, double clip_beats,
          double d, double bar_beats) {
  Read out;
  const double fit = std::ceil(clip_beats / d - 0.000001);
  // At least one step, so that total - 1 below cannot wrap around and the lanes are not empty.
  const std::uint64_t total =
      std::max<std::uint64_t>(std::isfinite(fit) && fit > 1 ? static_cast<std::uint64_t>(fit) : 1, 1);
  std::vector<std::uint64_t> index(notes.size());
  double delay_sum = 0;
  std::size_t odd = 0;
  for (std::size_t i = 0; i < notes.size(); ++i) {
    // Adding 0.499 rather than 0.5 keeps fully swung notes on their own step: at swing 75, step 1
    // sounds at 1.5 steps, and 1.999 floors to 1 where 2.0 would give 2. The clamp then keeps
    // notes outside the clip within the lane's range.
    const double f = std::floor(notes[i].start / d + 0.499);
    const double clamped = std::min(std::max(f, 0.0), static_cast<double>(total - 1));
    index[i] = static_cast<std::uint64_t>(clamped);
    if (index[i] % 2 == 1) {
      delay_sum += notes[i].start / d - static_cast<double>(index[i]);
      ++odd;
    }
  }
  // The average lateness of notes on odd steps, in steps, is the inverse of the swing formula in
  // notes(): 0.24 gives 62. An average below -0.02 cannot be exact, because swing does not express
  // early notes.
  const double mean = odd > 0 ? delay_sum / static_cast<double>(odd) : 0.0;
  const double g = std::clamp(mean, 0.0, 0.5);
  out.pattern.swing = std::round(50.0 * g + 50.0);
  bool on_grid = mean >= -0.02;
  for (std::size_t i = 0; i < notes.size() && on_grid; ++i) {
    const double delay = notes[i].start / d - static_cast<double>(index[i]);
    if (index[i] % 2 == 1) {
      if (std::abs(delay - mean) > 0.03) on_grid = false;
    } else if (std::abs(delay) > 0.02) {
      on_grid = false;
    }
  }
  std::map<std::uint8_t, Lane> lanes;
  for (std::size_t i = 0; i < notes.size(); ++i) {
    Lane& lane = lanes[notes[i].pitch];
    // An empty step list marks a lane the map has just created for this pitch.
    if (lane.steps.empty()) {
      lane.pitch = notes[i].pitch;
      lane.steps.assign(total, 0);
      lane.gate = 1.0;
    }
    // Zero means a rest, so a note of velocity 0 is stored as 1. When two notes share a pitch and
    // a step, the later one's velocity stays.
    lane.steps[index[i]] = std::max<std::uint8_t>(notes[i].velocity, 1);
    // The longest note sets the gate for the whole lane, rounded to quarter steps: 0.48 beats at a
    // 0.25 step is 0.48 / 0.25 / 0.96 = 2. Shorter notes leave it at 1.
    lane.gate = std::max(lane.gate, std::round(4.0 * notes[i].length / d / 0.96) / 4.0);
  }
  // True when the lanes repeat every t steps over the clip. t must not be zero, as it is a
  // divisor.
  auto repeats = [&](std::uint64_t t) {
    for (const auto& [pitch, lane] : lanes) {
      for (std::uint64_t i = 0; i < total; ++i) {
        if (lane.steps[i] != lane.steps[i % t]) return false;
      }
    }
    return true;
  };
  std::uint64_t c = 0;
  if (cycle && *cycle > 0) {
    c = *cycle;
  } else {
    // Starts at one bar and doubles. A two-bar figure in 4/4 sixteenths fails at 16 and succeeds
    // at 32; a three-bar figure over six bars fits no doubling and ends as the whole 96 steps.
    std::uint64_t t =
        std::max<std::uint64_t>(static_cast<std::uint64_t>(std::max(std::round(bar_beats / d), 1.0)), 1);
    while (t < total && !repeats(t)) t *= 2;
    c = std::min(t, total);
  }
  out.exact = on_grid && repeats(std::max<std::uint64_t>(std::min(c, total), 1));
  for (auto& [pitch, lane] : lanes) {
    // Keeps the first cycle of each lane; a requested cycle longer than the clip is filled up with
    // rests.
    lane.steps.resize(std::min<std::uint64_t>(c, lane.steps.size()));
    if (c > total) lane.steps.resize(c, 0);
    out.pattern.lanes.push_back(std::move(lane));
  }
  out.pattern.step = d;
  out.pattern.steps = static_cast<std::uint32_t>(std::min<std::uint64_t>(c, 1u << 20));
  return out;
}

bool is_drum_track(const model::Track& track) {
  return track.instrument && track.instrument->kind == model::PluginKind::builtin &&
         dsp::builtin_has(track.instrument->type, dsp::k_drum_kit);
}

std::optional<std::size_t> midi_clip_at(const model::Track& track, double start) {
  for (std::size_t i = 0; i < track.clips.size(); ++i) {
    const model::Clip& c = track.clips[i];
    if (c.kind == model::ClipKind::midi && std::abs(c.start - start) <= 0.001) return i;
  }
  return std::nullopt;
}

util::Result<std::string> write(model::Project& project, std::string_view track_id,
                                std::optional<std::string_view> clip_id, std::optional<std::uint64_t> bars,
                                const Pattern& pattern, double start, bool merge) {
  const model::Track* found = project.track(track_id);
  if (found == nullptr) return util::fail("track vanished");
  if (found->kind != model::TrackKind::instrument) {
    return util::fail(
        "'" + found->name +
        "' is not an instrument track — patterns are MIDI (track_create type=drums makes a drum track)");
  }
  const tempo::TempoMap map = tempo::map_of(project);
  const bool single_tempo = map.segments().size() == 1;
  // Gives the time in seconds that lies `beats` after `from`: at 120 bpm, 4 beats from second 2
  // end at second 4.
  auto end_of = [&](double from, double beats) {
    if (single_tempo) return from + beats * 60.0 / map.segments().front().bpm0;
    return map.beat_to_sec(map.sec_to_beat(from) + beats);
  };
  model::Track& track = *project.track_mut(track_id);
  model::Clip* clip = nullptr;
  if (clip_id) {
    for (model::Clip& c : track.clips) {
      if (c.id == *clip_id) {
        clip = &c;
        break;
      }
    }
    if (clip == nullptr) return util::fail("no such clip on that track");
  } else {
    if (const auto at = midi_clip_at(track, start)) clip = &track.clips[*at];
    if (clip == nullptr) {
      const Frame f = clip_frame(project, start, 0);
      // A new clip without `bars` holds the pattern's whole bars but at least four: 32 sixteenths
      // in 4/4 span 2 bars and get 4, while 80 span 5 and get 5.
      const double span = std::max(std::ceil(pattern.step * pattern.steps / f.bar_beats), 1.0);
      const double count =
          bars ? static_cast<double>(std::max<std::uint64_t>(*bars, 1)) : (span > 4 ? span : 4.0);
      const double end = end_of(start, f.bar_beats * count);
      track.clips.push_back(
          model::Clip::midi(is_drum_track(track) ? "Beat" : "Pattern", {}, start, end - start));
      // Taken after push_back, which may move the track's clips in memory.
      clip = &track.clips.back();
    }
  }
  // Can concern a clip chosen by id, since midi_clip_at skips other kinds. Its length and notes
  // are still untouched here.
  if (clip->kind != model::ClipKind::midi)
    return util::fail("that is an audio clip; patterns are written to MIDI clips");
  Frame f = clip_frame(project, clip->start, clip->length);
  if (bars)
    clip->length = end_of(clip->start, f.bar_beats * static_cast<double>(std::max<std::uint64_t>(*bars, 1))) -
                   clip->start;
  // Measured again because `bars` may have changed the length; the earlier frame would make the
  // notes fill the old one.
  f = clip_frame(project, clip->start, clip->length);
  Pattern full = pattern;
  if (merge) {
    // The old notes are read with the new pattern's step and cycle so that both sets of lanes
    // share one grid. Kept lanes are then rendered with the new pattern's swing.
    Read old = read(clip->notes, pattern.steps, f.beats, pattern.step, f.bar_beats);
    for (Lane& lane : old.pattern.lanes) {
      // A pitch counts as mentioned even if its new lane holds nothing but rests, so such a lane
      // clears that pitch.
      const bool mentioned = std::any_of(pattern.lanes.begin(), pattern.lanes.end(),
                                         [&](const Lane& l) { return l.pitch == lane.pitch; });
      if (!mentioned) full.lanes.push_back(std::move(lane));
    }
  }
  clip->notes = full.notes(f.beats);
  return clip->id;
}

}  // namespace sounds::pattern
