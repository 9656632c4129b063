/*
 * Guesses a song's sections from an energy value per track and bar, and can store them as markers.
 * Audio clips are measured from their loaded samples, while MIDI clips are estimated from their
 * notes. Bar lines are scored by level change and by tracks coming or going, the strongest are
 * accepted first, and the spans between them are then named. The command does the analysis under a
 * read guard and writes markers in a separate edit afterwards, using the sections already
 * computed.
 */
#include "engine/commands/sections.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>

#include "engine/automation/time_language.h"
#include "engine/catalog/args.h"
#include "engine/commands/automation_args.h"
#include "engine/commands/edit.h"
#include "engine/commands/edit_support.h"
#include "engine/engine/engine.h"
#include "engine/model/ids.h"
#include "engine/model/project.h"
#include "engine/tempo/tempo_map.h"
#include "engine/tempo/tempo_record.h"
#include "engine/util/json_number.h"

namespace commands::automation_cmd {

namespace {

// A bar's energy must exceed this for the track to count as sounding; on the level scale used
// below it is -80 dB.
constexpr double k_audible = 1e-8;

// From -60 dB down the gain is exactly zero, so a track or clip with its level at the bottom adds
// no energy at all.
float linear_gain(double db) { return db <= -60 ? 0.0f : static_cast<float>(std::pow(10.0, db / 20.0)); }

// Bar b runs from start[b] to start[b + 1], which is why there is one line more than there are
// bars.
struct Bars {
  std::vector<double> start;  // n + 1 bar lines, seconds
  std::size_t index_at(double seconds) const {
    const auto it = std::upper_bound(start.begin(), start.end() - 1, std::max(seconds, 0.0));
    return it == start.begin() ? 0 : static_cast<std::size_t>(it - start.begin()) - 1;
  }
};

// Adds the clip's mean power to each bar it overlaps, scaled by track and clip gain.
void add_audio(const model::Clip& clip, const graph::AudioSource& audio, float track_gain, double rate,
               const Bars& bars, std::vector<double>& energy) {
  const float gain = track_gain * linear_gain(clip.gain_db);
  const auto& l = audio.channels[0];
  const auto& r = audio.channels.size() > 1 ? audio.channels[1] : audio.channels[0];
  const double clip_end = clip.start + clip.length;
  const std::size_t first = bars.index_at(std::max(clip.start, 0.0));
  // The small step back keeps a clip that ends exactly on a bar line out of the next bar.
  const std::size_t last = std::min(bars.index_at(std::max(clip_end - 1e-9, 0.0)), energy.size() - 1);
  for (std::size_t b = first; b <= last; ++b) {
    const double from = std::max(bars.start[b], clip.start);
    const double to = std::min(bars.start[b + 1], clip_end);
    if (!(to > from)) continue;
    // Song time is turned into a position in the source. For a clip at 4 s with an offset of 1 s,
    // song time 6 s is source second 3, or frame 144000 at 48000 Hz.
    const auto i0 = static_cast<std::size_t>((from - clip.start + clip.offset) * rate);
    const auto i1 = std::min(static_cast<std::size_t>((to - clip.start + clip.offset) * rate), l.size());
    double sum = 0;
    // Reading every 16th frame is enough for an estimate; the factor 16 below makes up for the
    // skipped ones.
    for (std::size_t i = i0; i < i1; i += 16) sum += 0.5 * (l[i] * l[i] + r[i] * r[i]);
    const double bar_len = bars.start[b + 1] - bars.start[b];
    // Dividing by the whole bar, not by the overlap, makes a clip that fills half a bar count
    // half. The gain enters twice because energy is a power.
    energy[b] += sum * 16 / std::max(rate * bar_len, 1.0) * static_cast<double>(gain) * gain;
  }
}

// MIDI is not rendered here, so a note's energy is guessed from its velocity and how long it
// sounds.
void add_midi(const model::Clip& clip, const tempo::TempoMap& map, float track_gain, const Bars& bars,
              std::vector<double>& energy) {
  // One tempo for the whole song: beats scale straight to seconds.
  const bool one_tempo = map.segments().size() == 1;
  const double bpm = map.segments().front().bpm0;
  const double clip_beat = map.sec_to_beat(clip.start);
  const double clip_end = clip.start + clip.length;
  const auto seconds_at = [&](double beats) {
    return one_tempo ? clip.start + beats * 60.0 / bpm : map.beat_to_sec(clip_beat + beats);
  };
  // Notes count only in the bars their clip plays in.
  const std::size_t clip_first = bars.index_at(std::max(clip.start, 0.0));
  const std::size_t clip_last = bars.index_at(std::max(clip_end - 1e-9, 0.0));
  const double gain2 = static_cast<double>(track_gain) * track_gain;
  for (const auto& note : clip.notes) {
    const double s = seconds_at(note.start);
    // A note that runs past its clip is cut at the clip's end.
    const double e = std::min(seconds_at(note.start + note.length), clip_end);
    const std::size_t first = std::max(bars.index_at(std::max(s, 0.0)), clip_first);
    const std::size_t last = std::min({bars.index_at(std::max(e - 1e-9, 0.0)), clip_last, energy.size() - 1});
    const double vel = note.velocity / 127.0;
    // Each bar gains by the seconds the note sounds in it.
    for (std::size_t b = first; b <= last; ++b) {
      const double overlap = std::max(std::min(e, bars.start[b + 1]) - std::max(s, bars.start[b]), 0.0);
      // At unity gain a note of velocity 127 adds 0.004 per second, so 2 s inside one bar give
      // 0.008, about -21 dB.
      energy[b] += gain2 * 0.004 * vel * vel * overlap;
    }
  }
}

bool plays_in(const std::vector<double>& energy, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i) {
    if (energy[i] > k_audible) return true;
  }
  return false;
}

double mean(const std::vector<double>& v, std::size_t from, std::size_t to) {
  double s = 0;
  for (std::size_t i = from; i < to; ++i) s += v[i];
  return to > from ? s / static_cast<double>(to - from) : 0;
}

// Names depend on the other sections: each is compared with the highest energy and the highest
// track count found. Expects the sections in time order.
void name_sections(std::vector<SectionGuess>& sections) {
  if (sections.empty()) return;
  double top = -INFINITY;
  std::uint64_t most = 0;
  for (const auto& s : sections) {
    top = std::max(top, s.energy_db);
    most = std::max(most, s.tracks_playing);
  }
  for (std::size_t i = 0; i < sections.size(); ++i) {
    SectionGuess& s = sections[i];
    // Loud means within 2 dB of the loudest section and at most one track short of the fullest.
    // The 1 is added on the left because subtracting it from an unsigned zero would wrap.
    const bool loud = s.energy_db >= top - 2 && s.tracks_playing + 1 >= most;
    if (sections.size() == 1) {
      s.name = "Song";
    } else if (i == 0 && !loud) {
      s.name = "Intro";
    } else if (loud) {
      s.name = "Chorus";
    } else if (i + 1 == sections.size()) {
      s.name = "Outro";
    } else {
      s.name = s.energy_db < top - 10 ? "Break" : "Verse";
    }
  }
  std::vector<std::size_t> choruses;
  for (std::size_t i = 0; i < sections.size(); ++i) {
    if (sections[i].name == "Chorus") choruses.push_back(i);
  }
  // Only a lone Verse between the last two choruses becomes the Bridge. In Chorus, Verse, Chorus,
  // Verse, Chorus that is the fourth section.
  if (choruses.size() >= 3) {
    const std::size_t a = choruses[choruses.size() - 2];
    const std::size_t b = choruses.back();
    if (b == a + 2 && sections[a + 1].name == "Verse") sections[a + 1].name = "Bridge";
  }
  // Numbering must follow the Bridge renaming. Totals are counted first, so a name that occurs
  // once stays without a number.
  std::map<std::string, std::size_t> total, seen;
  for (const auto& s : sections) ++total[s.name];
  for (auto& s : sections) {
    if (total[s.name] > 1) s.name += " " + std::to_string(++seen[s.name]);
  }
}

}  // namespace

std::vector<SectionGuess> sections_suggest(const engine::EngineState& state, std::uint64_t min_bars) {
  const model::Project& project = state.project;
  const double end = song_end(project);
  if (!(end > 0)) return {};
  const tempo::TempoMap map = tempo::map_of(project);
  // Bars are numbered from 1 by the time functions and from 0 here. The step back of a microsecond
  // keeps a song that ends on a bar line from gaining an empty bar.
  const double last_bar = std::floor(automation::bar_beat(project, end - 1e-6).bar) - 1;
  const auto last = static_cast<std::size_t>(std::clamp(last_bar, 0.0, 99999.0));
  const std::size_t n = last + 1;
  Bars bars;
  for (std::size_t i = 0; i <= n; ++i)
    bars.start.push_back(automation::bar_time(project, static_cast<double>(i + 1), 1));

  std::vector<std::vector<double>> energies;
  for (const auto& t : project.tracks) {
    // Buses and muted tracks get no row, so they affect neither the level nor the track counts.
    if (t.kind == model::TrackKind::bus || t.mute) continue;
    std::vector<double> energy(n, 0.0);
    const float gain = linear_gain(t.volume_db);
    for (const auto& clip : t.clips) {
      if (clip.muted || !(clip.length > 0)) continue;
      if (clip.kind == model::ClipKind::midi) {
        add_midi(clip, map, gain, bars, energy);
      } else if (clip.asset) {
        // Audio that is not loaded is passed over, so such a clip counts as silent.
        const auto audio = state.audio.find(*clip.asset);
        if (audio != state.audio.end() && audio->second && !audio->second->channels.empty()) {
          add_audio(clip, *audio->second, gain, state.sample_rate, bars, energy);
        }
      }
    }
    energies.push_back(std::move(energy));
  }
  std::vector<double> level(n, -120.0);
  if (!energies.empty()) {
    for (std::size_t i = 0; i < n; ++i) {
      double sum = 0;
      for (const auto& e : energies) sum += e[i];
      // Energies are summed as power before the conversion to dB. The added 1e-12 avoids the
      // logarithm of zero and puts silence at -120 dB.
      level[i] = 10 * std::log10(sum + 1e-12);
    }
  }

  struct Candidate {
    std::size_t bar;
    double score;
  };
  std::vector<Candidate> candidates;
  for (std::size_t b = 1; b <= last && last >= 1; ++b) {
    // Up to two bars on each side are compared. The window shrinks to one bar beside the song's
    // edges, so it stays inside 0 to n and is never empty.
    const std::size_t w = std::min({b, n - b, std::size_t{2}});
    // A level change of 4 dB scores 1, the same as one track starting or stopping. Smaller changes
    // can add up: 2 dB and one track give 1.5.
    double score = 0.25 * std::abs(mean(level, b - w, b) - mean(level, b, b + w));
    for (const auto& e : energies) {
      if (plays_in(e, b - w, b) != plays_in(e, b, b + w)) score += 1;
    }
    if (score >= 1) candidates.push_back({b, score});
  }
  // A stable sort lets the earlier bar win when scores are equal.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
  // The song's start and end are in the list from the outset, so the minimum length also holds for
  // the first and last sections.
  std::vector<std::size_t> chosen{0, n};
  for (const Candidate& c : candidates) {
    // With 16 bars and a minimum of 4, once bar 8 is chosen bar 10 is refused and bar 12 still
    // fits. The larger bar is put first because the numbers are unsigned.
    const bool room = std::all_of(chosen.begin(), chosen.end(), [&](std::size_t x) {
      return (c.bar > x ? c.bar - x : x - c.bar) >= min_bars;
    });
    if (room) chosen.push_back(c.bar);
  }
  std::sort(chosen.begin(), chosen.end());

  std::vector<SectionGuess> out;
  for (std::size_t k = 0; k + 1 < chosen.size(); ++k) {
    const std::size_t a = chosen[k];
    const std::size_t b = chosen[k + 1];
    SectionGuess s;
    s.start = bars.start[a];
    // The last bar line can lie past the final clip, so the end is cut back to the song's end.
    s.end = std::min(bars.start[b], std::max(end, s.start));
    s.bar = a;
    s.bars = b - a;
    s.energy_db = mean(level, a, b);
    for (const auto& e : energies) {
      std::size_t on = 0;
      for (std::size_t i = a; i < b; ++i) on += e[i] > k_audible ? 1 : 0;
      // Half the bars is enough: in a five-bar section 3 sounding bars count and 2 do not.
      if (2 * on >= s.bars) ++s.tracks_playing;
    }
    out.push_back(std::move(s));
  }
  name_sections(out);
  return out;
}

commands::Json section_row(const SectionGuess& s) {
  return commands::Json{{"name", s.name},
                        {"start", util::rounded(s.start, 3)},
                        {"end", util::rounded(s.end, 3)},
                        {"bar", s.bar + 1},
                        {"bars", s.bars},
                        {"energy_db", util::rounded(s.energy_db, 1)},
                        {"tracks_playing", s.tracks_playing}};
}

commands::CmdResult sections_command(engine::Engine& engine, const commands::Json& args) {
  const double wanted = commands::arg_f64(args, "min_bars").value_or(4);
  // NaN is replaced first because clamp would let it through, and converting it to an integer is
  // undefined. Fractions are dropped, so 4.7 bars means 4.
  const auto min_bars = static_cast<std::uint64_t>(std::clamp(std::isnan(wanted) ? 4.0 : wanted, 1.0, 64.0));
  std::vector<SectionGuess> sections;
  {
    // The guard must be gone before the edit below starts, so it lives only in this block.
    const engine::ReadGuard state = engine.read_state();
    sections = sections_suggest(*state, min_bars);
  }
  if (sections.empty()) return util::fail(std::string("the project is empty"));
  commands::Json rows = commands::Json::array();
  for (const auto& s : sections) rows.push_back(section_row(s));
  const bool apply = commands::arg_bool(args, "apply").value_or(false);
  if (apply) {
    const bool replace = commands::arg_bool(args, "replace").value_or(false);
    auto applied = commands::edit(engine, [&](engine::EngineState& state) -> commands::CmdResult {
      auto& markers = state.project.markers;
      if (replace) markers.clear();
      for (const auto& s : sections) {
        automation::Marker m;
        m.id = "mk_" + model::random_id(6);
        m.name = s.name;
        m.time = s.start;
        markers.push_back(std::move(m));
      }
      // The sort is stable, so a marker already there stays ahead of a new one at the same time.
      std::stable_sort(markers.begin(), markers.end(),
                       [](const auto& a, const auto& b) { return a.time < b.time; });
      return commands::Json::object();
    });
    if (!applied) return applied;
  }
  return commands::Json{
      {"sections", std::move(rows)},
      {"applied", apply},
      {"note",
       "Guessed from where clips start and stop and how the level changes bar by bar; the names are "
       "a reading of the energy (the fullest sections are called Chorus). Check them against the "
       "song, rename with marker_set."}};
}

}  // namespace commands::automation_cmd
