/*
 * Suggests named song sections from the clips, notes and loaded audio, and changes nothing. One
 * pass builds an energy table of tracks by bars, the next turns it into levels and scores every
 * inner bar line. Boundaries are then picked greedily under the minimum length, and the sections
 * between them are named relative to the loudest and fullest one. A separate function turns the
 * result into JSON.
 */
#include "engine/commands/sections_suggest.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>

#include "engine/analysis/analyze.h"
#include "engine/analysis/numbers.h"
#include "engine/engine/engine.h"
#include "engine/tempo/tempo_map.h"

namespace automation_cmd {

namespace {

// Energy threshold for a sounding bar, equal to -80 dB on the level scale below.
constexpr double k_active = 1e-8;

float gain_of(double db) { return db <= -60.0 ? 0.0f : static_cast<float>(std::pow(10.0, db / 20.0)); }

}  // namespace

std::vector<SectionGuess> sections_suggest(const engine::EngineState& state, std::uint64_t min_bars) {
  const model::Project& project = state.project;
  // Every clip counts towards the length, including muted ones and those on muted tracks, though
  // these add no energy later.
  double song_end = 0.0;
  for (const auto& t : project.tracks) {
    for (const auto& c : t.clips) song_end = std::max(song_end, c.start + c.length);
  }
  if (!(song_end > 0.0)) return {};
  const tempo::TempoMap map(project.bpm, project.time_sig.first, project.time_sig.second);
  const auto bar_at = [&](double sec) {
    // The tiny addition keeps a time on a bar line from falling into the previous bar through
    // rounding. Clamping comes before the cast because a negative value cannot be converted to an
    // unsigned type.
    const double b = std::floor(map.beat_to_bar(map.sec_to_beat(sec)) + 1e-9);
    return static_cast<std::uint64_t>(std::clamp(b, 0.0, 99999.0));
  };
  const auto bar_time = [&](std::uint64_t bar) {
    return map.beat_to_sec(map.bar_to_beat(static_cast<double>(bar)));
  };
  // Stepping back a microsecond means that with 2 s bars a song ending at 8 s has bars 0 to 3 and
  // no empty bar 4.
  const std::uint64_t last_bar = bar_at(song_end - 0.000001);
  const std::size_t bars = last_bar + 1;
  const double rate = state.sample_rate;

  // Energy per counted track and bar.
  std::vector<std::vector<double>> energy;
  for (const model::Track& t : project.tracks) {
    if (t.kind == model::TrackKind::bus || t.mute) continue;
    // This reference lasts only until the next emplace_back moves the rows, so it must not be kept
    // beyond this track.
    std::vector<double>& e = energy.emplace_back(bars, 0.0);
    const float g = gain_of(t.volume_db);
    for (const model::Clip& c : t.clips) {
      if (c.muted || !(c.length > 0.0)) continue;
      const double clip_end = c.start + c.length;
      if (c.kind == model::ClipKind::midi) {
        const double clip_beat = map.sec_to_beat(c.start);
        for (const model::Note& n : c.notes) {
          // Note positions are beats from the clip's start, so the sum is made in beats before
          // converting to seconds.
          const double ns = map.beat_to_sec(clip_beat + n.start);
          const double ne = std::min(map.beat_to_sec(clip_beat + n.start + n.length), clip_end);
          if (!(ne > ns)) continue;
          const double vel = n.velocity / 127.0;
          const std::uint64_t first = std::max(bar_at(ns), bar_at(c.start));
          // A note ending on a bar line yields the following bar here; its overlap there is zero,
          // so the test below drops it.
          const std::uint64_t last = std::min({bar_at(ne), bar_at(clip_end), last_bar});
          for (std::uint64_t b = first; b <= last; ++b) {
            const double inside = std::min(ne, bar_time(b + 1)) - std::max(ns, bar_time(b));
            // Velocity and gain are squared as for power. A note of velocity 64 adds about a
            // quarter of what one at 127 does.
            if (inside > 0.0) e[b] += double(g) * g * 0.004 * vel * vel * inside;
          }
        }
        continue;
      }
      if (!c.asset) continue;
      const auto it = state.audio.find(*c.asset);
      if (it == state.audio.end() || !it->second || it->second->channels.empty()) continue;
      const auto& ch = it->second->channels;
      const std::vector<float>& left = ch[0];
      const std::vector<float>& right = ch.size() > 1 ? ch[1] : ch[0];
      const float cg = gain_of(c.gain_db);
      for (std::uint64_t b = bar_at(c.start); b <= std::min(bar_at(clip_end), last_bar); ++b) {
        const double from = std::max(bar_time(b), c.start), to = std::min(bar_time(b + 1), clip_end);
        if (!(to > from)) continue;
        // Maps song time to a source frame, with the clip's offset added. Results below zero
        // become frame 0, since converting a negative number to size_t is undefined.
        const auto frame = [&](double t) {
          const double f = rate * (t - c.start + c.offset);
          return f > 0.0 ? static_cast<std::size_t>(f) : std::size_t{0};
        };
        const std::size_t f0 = frame(from), f1 = std::min(frame(to), left.size());
        double sum = 0.0;
        for (std::size_t f = f0; f < f1; f += 16) {
          // A right channel shorter than the left counts as silent past its end.
          const double r = f < right.size() ? right[f] : 0.0;
          sum += (double(left[f]) * left[f] + r * r) * 0.5;
        }
        sum *= 16.0;
        const double bar_len = bar_time(b + 1) - bar_time(b);
        // The sum is divided by the frames of the whole bar, so partial coverage lowers the
        // energy. The lower limit of 1 prevents a division by zero.
        e[b] += double(g * cg) * (g * cg) * sum / std::max(rate * bar_len, 1.0);
      }
    }
  }
  std::vector<double> level(bars, -120.0);
  if (!energy.empty()) {
    for (std::size_t b = 0; b < bars; ++b) {
      double sum = 0.0;
      for (const auto& e : energy) sum += e[b];
      // Silent bars come out at -120 dB, the same as the starting value used when no track is
      // counted.
      level[b] = 10.0 * std::log10(sum + 1e-12);
    }
  }
  const auto mean_level = [&](std::size_t from, std::size_t to) {
    double s = 0.0;
    for (std::size_t b = from; b < to; ++b) s += level[b];
    return to > from ? s / double(to - from) : 0.0;
  };
  const auto active_in = [&](const std::vector<double>& e, std::size_t from, std::size_t to) {
    for (std::size_t b = from; b < to; ++b) {
      if (e[b] > k_active) return true;
    }
    return false;
  };

  // Boundary candidates: level change and tracks coming or going across each bar line.
  std::vector<std::uint64_t> bounds = {0, bars};
  // A one-bar song has no inner bar line, so its bounds stay 0 and 1.
  if (last_bar >= 1) {
    std::vector<std::pair<double, std::uint64_t>> candidates;
    for (std::uint64_t l = 1; l <= last_bar; ++l) {
      // The window is two bars, or one next to either end of the song, so both sides are always
      // the same length and never empty.
      const std::uint64_t w = std::min<std::uint64_t>({2, l, bars - l});
      const double change = std::fabs(mean_level(l, l + w) - mean_level(l - w, l)) * 0.25;
      double flips = 0.0;
      for (const auto& e : energy) flips += active_in(e, l, l + w) != active_in(e, l - w, l) ? 1.0 : 0.0;
      // One track coming or going is enough alone, and so is a 4 dB change in level. A 3 dB change
      // scores 0.75 and is not.
      if (change + flips >= 1.0) candidates.emplace_back(change + flips, l);
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    // Strong boundaries claim their place first, and weaker ones nearer than min_bars to any
    // accepted bound are dropped. The bounds already hold the song's start and end, so no outer
    // section is too short because of a pick.
    for (const auto& [score, bar] : candidates) {
      const bool far = std::all_of(bounds.begin(), bounds.end(), [&](std::uint64_t b) {
        return (bar > b ? bar - b : b - bar) >= min_bars;
      });
      if (far) bounds.push_back(bar);
    }
    std::sort(bounds.begin(), bounds.end());
  }

  std::vector<SectionGuess> out;
  for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
    const std::uint64_t a = bounds[i], b = bounds[i + 1];
    SectionGuess s;
    s.start = bar_time(a);
    s.end = std::min(bar_time(b), std::max(song_end, s.start));
    s.bar = a;
    s.bars = b - a;
    s.level = mean_level(a, b);
    for (const auto& e : energy) {
      std::uint64_t on = 0;
      for (std::uint64_t k = a; k < b; ++k) on += e[k] > k_active ? 1 : 0;
      // Doubling the count avoids integer division: 2 of 4 bars count as half, 2 of 5 do not.
      if (2 * on >= s.bars) ++s.tracks;
    }
    out.push_back(std::move(s));
  }

  double loudest = -1e300;
  std::uint64_t most = 0;
  for (const auto& s : out) {
    loudest = std::max(loudest, s.level);
    most = std::max(most, s.tracks);
  }
  for (std::size_t i = 0; i < out.size(); ++i) {
    SectionGuess& s = out[i];
    // A section one track short of the fullest still qualifies if its level is within 2 dB of the
    // loudest.
    const bool full = s.level >= loudest - 2.0 && s.tracks + 1 >= most;
    if (out.size() == 1)
      s.name = "Song";
    else if (i == 0 && !full)
      s.name = "Intro";
    else if (full)
      s.name = "Chorus";
    else if (i + 1 == out.size())
      s.name = "Outro";
    else if (s.level < loudest - 10.0)
      s.name = "Break";
    else
      s.name = "Verse";
  }
  std::vector<std::size_t> choruses;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i].name == "Chorus") choruses.push_back(i);
  }
  // Runs before the numbering because it compares plain names. Choruses at 1, 3 and 5 turn a Verse
  // at 4 into the Bridge, while the one at 2 stays.
  if (choruses.size() >= 3) {
    const std::size_t x = choruses[choruses.size() - 2], y = choruses.back();
    if (y == x + 2 && out[x + 1].name == "Verse") out[x + 1].name = "Bridge";
  }
  std::map<std::string, std::size_t> total, seen;
  for (const auto& s : out) ++total[s.name];
  // The count is looked up under the plain name before the suffix is added, so two verses become
  // "Verse 1" and "Verse 2".
  for (auto& s : out) {
    if (total[s.name] > 1) s.name += " " + std::to_string(++seen[s.name]);
  }
  return out;
}

// The bar number is passed on as stored, counting from 0.
commands::Json sections_json(const std::vector<SectionGuess>& sections) {
  commands::Json out = commands::Json::array();
  for (const SectionGuess& s : sections) {
    out.push_back({{"name", s.name},
                   {"start", analysis::report_number(analysis::round_to(s.start, 3))},
                   {"end", analysis::report_number(analysis::round_to(s.end, 3))},
                   {"bar", s.bar},
                   {"bars", s.bars},
                   {"level_db", analysis::report_number(analysis::round_to(s.level, 1))},
                   {"tracks", s.tracks}});
  }
  return out;
}

}  // namespace automation_cmd
