/*
 * Turns a chord progression into struck notes and, the other way round, groups notes into named
 * chords. render moves one running position along the chords, voices each from the body of the one
 * before, asks hits_of for the strikes inside its span and writes one note per voice and strike.
 * chords_in works on its own: it sorts by start, cuts groups and names them through
 * theory::identify. Neither keeps state between calls.
 */
#include "engine/current/write.h"

#include <algorithm>
#include <cmath>

#include "engine/current/library.h"
#include "engine/theory/identify.h"
#include "engine/util/rounding.h"

namespace current::write {

namespace {

struct Hit {
  double at;
  double len;
  double factor;
};

std::uint8_t velocity_of(double v) {
  return static_cast<std::uint8_t>(std::clamp(std::round(v), 1.0, 127.0));
}

// The pattern is anchored to bars counted from beat 0, not to the chord, so a chord starting
// mid-bar enters the pattern midway. With bar 4, pos 2 and len 4, bars 0 to 2 are tried and a hit
// at 0 lands on 0, 4 and 8, of which only 4 is kept.
std::vector<Hit> hits_of(const library::Rhythm& rhythm, double pos, double len, double bar) {
  std::vector<Hit> hits;
  if (rhythm.held) return {{pos, len, 1.0}};
  const double u = bar / 4.0;
  const auto first = static_cast<long long>(std::floor(pos / bar));
  const auto last = static_cast<long long>(std::ceil((pos + len) / bar));
  for (long long k = first; k <= last; ++k) {
    for (const library::RhythmHit& h : rhythm.hits) {
      const double t = static_cast<double>(k) * bar + u * h.at;
      // The same small slack at both ends gives a hit on the border of two chords to the later
      // one, even when rounding puts it a hair early.
      if (pos - 1e-9 <= t && t < pos + len - 1e-9)
        hits.push_back({t, std::min(u * h.len, pos + len - t), h.vel});
    }
  }
  // A chord that falls between the pattern's hits still sounds once.
  if (hits.empty()) hits.push_back({pos, std::min(len, 1.0), 1.0});
  return hits;
}

}  // namespace

Rendered render(const std::vector<std::pair<theory::ChordSym, double>>& chords, const library::Rhythm& rhythm,
                const voicing::VoiceCfg& cfg, std::uint8_t velocity, double bar_beats, double strum_beats) {
  Rendered out;
  double pos = 0.0;
  voicing::Notes prev;
  for (const auto& [chord, length] : chords) {
    const voicing::Voiced v = voicing::voice(chord.rt(), cfg, prev);
    prev = v.body;
    const voicing::Notes notes = v.all();
    out.voicings.push_back(notes);
    // The raised length also moves pos, so a chord of length 0 pushes the later ones back by 0.25.
    const double len = std::max(length, 0.25);
    out.marks.push_back({pos, len, chord.name()});
    const bool has_bass = v.bass != 0;
    for (const Hit& hit : hits_of(rhythm, pos, len, bar_beats)) {
      const double vel = hit.factor * velocity;
      for (std::uint8_t i = 0; i < notes.count; ++i) {
        model::Note note;
        note.pitch = notes.note[i];
        const bool top = i + 1 == notes.count;
        const double accent = notes.count == 1 || (i > 0 && top) ? 1.04 : 1.0;
        double offset = 0.0;
        if (i > 0 && strum_beats > 0) {
          // With a bass the two lowest voices start together: a strum of 0.1 gives 0, 0, 0.1, 0.2,
          // and without a bass 0, 0.1, 0.2, 0.3. Half the hit is the limit.
          offset = std::min(strum_beats * ((i - 1) + (has_bass ? 0 : 1)), hit.len / 2);
        }
        note.start = util::round_to(hit.at + offset, 6);
        note.length = util::round_to(std::max(hit.len - offset, 0.05), 6);
        note.velocity = velocity_of(vel * accent);
        out.notes.push_back(std::move(note));
      }
    }
    pos += len;
  }
  out.beats = pos;
  return out;
}

std::vector<ChordMark> chords_in(const std::vector<model::Note>& notes, double window) {
  std::vector<const model::Note*> sorted;
  for (const model::Note& n : notes) sorted.push_back(&n);
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const model::Note* a, const model::Note* b) { return a->start < b->start; });
  std::vector<ChordMark> marks;
  for (std::size_t i = 0; i < sorted.size();) {
    const double s = sorted[i]->start;
    std::vector<std::uint8_t> pitches;
    double e = 0.0;
    std::size_t j = i;
    // The window is measured from the group's first note, not the previous one, so a long run
    // cannot chain into one group. Taking j == i unasked makes the outer loop advance.
    while (j < sorted.size() && (j == i || sorted[j]->start <= s + window)) {
      pitches.push_back(sorted[j]->pitch);
      e = std::max(e, sorted[j]->start + sorted[j]->length);
      ++j;
    }
    i = j;
    if (pitches.size() < 2) continue;
    const auto name = theory::identify(pitches);
    if (!name) continue;
    // Groups that got no name leave no mark, so they do not by themselves stop a merge across
    // them.
    if (!marks.empty() && marks.back().name == *name && marks.back().at + marks.back().len >= s - 0.000001) {
      marks.back().len = std::max(e - marks.back().at, marks.back().len);
    } else {
      marks.push_back({s, e - s, *name});
    }
  }
  return marks;
}

}  // namespace current::write
