/*
 * Picks the notes that play a chord. The tones worth sounding are chosen in order of importance,
 * cut to the voice count and sorted; then each of them is tried as the lowest note in eight
 * octaves, shaped by the style and scored. The lowest score wins, with candidates inside the range
 * ahead of those outside, and a bass is placed last because it depends on the winner's lowest
 * note. The work is done in fixed-size arrays, and the caller passes the previous notes in, so no
 * state is kept between calls.
 */
#include "engine/theory/voicing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace voicing {

namespace {

struct Entry {
  int pc = 0;  // semitones above the root, 0..11
  int degree = 1;
};

// A candidate voicing: notes ascending, each with the degree of its tone.
struct Candidate {
  // Twelve slots are ample: at most six voices plus one doubled note are built.
  std::array<int, 12> note{};
  std::array<int, 12> degree{};
  int count = 0;
};

int wrap12(int n) { return ((n % 12) + 12) % 12; }

// A stable insertion sort of the first `n` items: the lists are a dozen long at most, and the
// library's stable sort may take a buffer from the heap.
template <class T, std::size_t N, class Less>
void sort_small(std::array<T, N>& items, int n, Less less) {
  for (int i = 1; i < n; ++i) {
    const T item = items[static_cast<std::size_t>(i)];
    int j = i;
    for (; j > 0 && less(item, items[static_cast<std::size_t>(j - 1)]); --j) {
      items[static_cast<std::size_t>(j)] = items[static_cast<std::size_t>(j - 1)];
    }
    items[static_cast<std::size_t>(j)] = item;
  }
}

// Ranks an upward step of d semitones for stacking in fourths. Every step outside 3..7 costs at
// least 6 and so loses to those inside.
int quartal_cost(int d) {
  switch (d) {
    case 5:
      return 0;
    case 6:
      return 1;
    case 4:
      return 2;
    case 7:
      return 3;
    case 3:
      return 4;
    default:
      return d + 5;
  }
}

bool wanted_top(int top, int degree) {
  switch (top) {
    case 3:
      return degree == 2 || degree == 3 || degree == 4;
    case 7:
      return degree == 6 || degree == 7;
    case 9:
      return degree >= 9 || degree == 6;
    default:
      return degree == top;
  }
}

// The entries of the chord that sound, in the order of the passes; returns how many.
int choose(const theory::RtChord& chord, const VoiceCfg& cfg, int nv, std::array<Entry, 8>& list) {
  // The order of the passes is a ranking, since the caller keeps only the first nv entries.
  const int n = chord.n;
  int count = 0;
  auto contains = [&](int pc) {
    for (int i = 0; i < count; ++i) {
      if (list[static_cast<std::size_t>(i)].pc == pc) return true;
    }
    return false;
  };
  auto add = [&](int i) {
    const int pc = chord.semis[static_cast<std::size_t>(i)] % 12;
    // Tones an octave apart share a pitch class, and the first one added keeps its degree.
    if (count < 8 && !contains(pc))
      list[static_cast<std::size_t>(count++)] = {pc, chord.degree[static_cast<std::size_t>(i)]};
  };
  const bool shell = cfg.style == Style::Shell;
  // A natural eleventh pushes out the third, altered or not, when the chord has a natural third.
  const bool eleven_over_third = has_tone(chord, 11, 0) && has_tone(chord, 3, 0);
  for (int i = 0; i < n; ++i) {
    const int d = chord.degree[static_cast<std::size_t>(i)];
    if ((d == 2 || d == 4) || (d == 3 && !eleven_over_third)) add(i);
  }
  for (int i = 0; i < n; ++i) {
    const int d = chord.degree[static_cast<std::size_t>(i)];
    if (d == 6 || d == 7) add(i);
  }
  if (!(shell && count >= 2)) {
    for (int i = 0; i < n; ++i) {
      if (chord.degree[static_cast<std::size_t>(i)] == 5 && chord.alt[static_cast<std::size_t>(i)] != 0)
        add(i);
    }
  }
  int tensions = 0;
  // The highest tension comes first, and a shell voicing takes just one.
  for (const int degree : {13, 11, 9}) {
    for (int i = 0; i < n; ++i) {
      if (chord.degree[static_cast<std::size_t>(i)] != degree) continue;
      if (shell && tensions >= 1) continue;
      add(i);
      ++tensions;
    }
  }
  // The perfect fifth is the first tone to go. A five-tone ninth chord has third, seventh and
  // ninth by now: with 3 voices the fifth is left out, with 4 it is added.
  const bool skip_fifth = n >= 4 && count >= 3 && (count >= nv || shell);
  if (!skip_fifth) {
    for (int i = 0; i < n; ++i) {
      if (chord.degree[static_cast<std::size_t>(i)] == 5 && chord.alt[static_cast<std::size_t>(i)] == 0)
        add(i);
    }
  }
  bool keep_root = true;
  // When something else supplies or waives the root, only a diminished seventh chord insists on
  // it.
  if (n >= 4 && (cfg.rootless || cfg.bass != 0 || shell)) keep_root = has_tone(chord, 7, -2);
  if ((count < 3 || keep_root) && count < 8 && !contains(0)) {
    // With the voices full, the root replaces the entry in the last place and cuts off what
    // follows. The ninth chord with 4 voices holds third, seventh, ninth and fifth, so the root
    // takes the fifth's slot.
    const int at = std::min(count, nv - 1);
    list[static_cast<std::size_t>(at)] = {0, 1};
    count = at + 1;
  }
  return count;
}

Candidate build(const std::array<Entry, 8>& entries, int k, int i, int octave, int root, Style style,
                bool triad) {
  Candidate c;
  // Entry i becomes the lowest note before the style moves voices, so i selects the inversion.
  const int bottom = 12 * octave + wrap12(entries[static_cast<std::size_t>(i)].pc + root);
  std::array<int, 12> notes{};
  std::array<int, 12> degrees{};
  int count = 0;
  notes[0] = bottom;
  degrees[0] = entries[static_cast<std::size_t>(i)].degree;
  count = 1;
  if (style == Style::Quartal) {
    std::array<bool, 8> used{};
    used[static_cast<std::size_t>(i)] = true;
    int prev_pc = entries[static_cast<std::size_t>(i)].pc;
    for (int v = 1; v < k; ++v) {
      int best = -1, best_cost = 0, best_d = 0;
      // Greedy: each voice takes the unused tone that is the cheapest step from the previous one.
      // Offsets 0, 4, 7, 10 from 48 give 48, 52, 58, 67. As v stays below k, an unused tone is
      // always left.
      for (int j = 0; j < k; ++j) {
        if (used[static_cast<std::size_t>(j)]) continue;
        int d = wrap12(entries[static_cast<std::size_t>(j)].pc - prev_pc);
        if (d == 0) d = 12;
        const int cost = quartal_cost(d);
        if (best < 0 || cost < best_cost) best = j, best_cost = cost, best_d = d;
      }
      used[static_cast<std::size_t>(best)] = true;
      notes[static_cast<std::size_t>(count)] = notes[static_cast<std::size_t>(count - 1)] + best_d;
      degrees[static_cast<std::size_t>(count++)] = entries[static_cast<std::size_t>(best)].degree;
      prev_pc = entries[static_cast<std::size_t>(best)].pc;
    }
  } else {
    for (int v = 1; v < k; ++v) {
      const Entry& e = entries[static_cast<std::size_t>((i + v) % k)];
      const int prev = notes[static_cast<std::size_t>(count - 1)];
      // The nearest note above prev with the wanted pitch class: after 60, pitch class 4 gives 61
      // + 3 = 64.
      int next = prev + 1 + wrap12(e.pc + root - (prev + 1));
      notes[static_cast<std::size_t>(count)] = next;
      degrees[static_cast<std::size_t>(count++)] = e.degree;
    }
    switch (style) {
      case Style::Open:
        // A C triad 48, 52, 55 becomes 48, 64, 55, and the doubling below adds 60.
        if (k > 2) notes[1] += 12;
        if (k > 4) notes[3] += 12;
        break;
      case Style::Spread:
        for (int v = 1; v < k; v += 2) notes[static_cast<std::size_t>(v)] += 12;
        break;
      case Style::Drop2:
        // Counted from the top: 60, 64, 67, 70 turns into 55, 60, 64, 70. With three notes or
        // fewer the close shape stays.
        if (k > 3) notes[static_cast<std::size_t>(k - 2)] -= 12;
        break;
      case Style::Drop3:
        if (k > 3) notes[static_cast<std::size_t>(k - 3)] -= 12;
        break;
      default:
        break;
    }
    if (triad && ((style == Style::Open && k <= 4) || style == Style::Spread)) {
      // Doubles whichever tone is at the bottom, which is the root only when entry i is.
      notes[static_cast<std::size_t>(count)] = notes[0] + 12;
      degrees[static_cast<std::size_t>(count++)] = degrees[0];
    }
  }
  // Ascending, clamped to MIDI and without repeats; each note keeps its degree.
  std::array<int, 12> order{};
  for (int v = 0; v < count; ++v) order[static_cast<std::size_t>(v)] = v;
  // Octave shifts leave the notes out of order. Sorting indexes keeps each note paired with its
  // degree.
  sort_small(order, count, [&](int a, int b) {
    return notes[static_cast<std::size_t>(a)] < notes[static_cast<std::size_t>(b)];
  });
  for (int v = 0; v < count; ++v) {
    // Clamping can merge neighbours, such as 128 and 131 at 127; as the order is ascending,
    // comparing with the last kept note finds them.
    const int note = std::clamp(notes[static_cast<std::size_t>(order[static_cast<std::size_t>(v)])], 0, 127);
    if (c.count > 0 && c.note[static_cast<std::size_t>(c.count - 1)] == note) continue;
    c.note[static_cast<std::size_t>(c.count)] = note;
    c.degree[static_cast<std::size_t>(c.count++)] =
        degrees[static_cast<std::size_t>(order[static_cast<std::size_t>(v)])];
  }
  return c;
}

double score(const Candidate& c, const VoiceCfg& cfg, const Notes& prev, bool leading) {
  double mean = 0.0;
  for (int v = 0; v < c.count; ++v) mean += c.note[static_cast<std::size_t>(v)];
  // Needs at least one note; the caller skips empty candidates before scoring.
  mean /= c.count;
  double s = 0.0;
  if (leading) {
    double vl = 0.0;
    // Equal sizes pair the voices from the bottom up and add the semitones each one moves.
    if (c.count == prev.count) {
      for (int v = 0; v < c.count; ++v)
        vl += std::abs(c.note[static_cast<std::size_t>(v)] - prev.note[static_cast<std::size_t>(v)]);
    } else {
      // With unequal sizes each note looks for its nearest partner, in both directions, and the
      // two sums are averaged. That way added and dropped voices both cost something.
      double there = 0.0, back = 0.0;
      for (int v = 0; v < c.count; ++v) {
        int nearest = 1000;
        for (int p = 0; p < prev.count; ++p)
          nearest = std::min(nearest, std::abs(c.note[static_cast<std::size_t>(v)] -
                                               prev.note[static_cast<std::size_t>(p)]));
        there += nearest;
      }
      for (int p = 0; p < prev.count; ++p) {
        int nearest = 1000;
        for (int v = 0; v < c.count; ++v)
          nearest = std::min(nearest, std::abs(c.note[static_cast<std::size_t>(v)] -
                                               prev.note[static_cast<std::size_t>(p)]));
        back += nearest;
      }
      vl = 0.5 * (there + back);
    }
    // The register's pull drops from 1.5 to 0.35 here, so small movement outweighs staying
    // centred.
    s = 0.35 * std::abs(mean - cfg.register_) + vl;
  } else {
    s = 1.5 * std::abs(mean - cfg.register_);
  }
  for (int v = 0; v + 1 < c.count; ++v) {
    const int l = c.note[static_cast<std::size_t>(v)];
    const int d = c.note[static_cast<std::size_t>(v + 1)] - l;
    // Close intervals sound muddy low down. The semitone 50 to 51 costs 3 + 1 = 4, while 57 to 58
    // costs 2 + 1 = 3.
    if (d < 5 && l < 55) {
      s += 3;
    } else if (d < 3 && l < 60) {
      s += 2;
    }
    if (d == 1 && l < 66) s += 1;
  }
  if (cfg.top != 0 && !wanted_top(cfg.top, c.degree[static_cast<std::size_t>(c.count - 1)])) s += 14;
  return s;
}

}  // namespace

// Keeps the notes ascending and distinct, which the equality test and the voice-by-voice scoring
// rely on. A duplicate, or a note beyond the capacity, is dropped silently.
void Notes::add(std::uint8_t n) noexcept {
  std::uint8_t at = 0;
  while (at < count && note[at] < n) ++at;
  if ((at < count && note[at] == n) || count >= note.size()) return;
  for (std::uint8_t i = count; i > at; --i) note[i] = note[i - 1];
  note[at] = n;
  ++count;
}

bool Notes::operator==(const Notes& other) const noexcept {
  // Compares used slots only; leftovers past count do not matter.
  return count == other.count && std::equal(note.begin(), note.begin() + count, other.note.begin());
}

Notes Voiced::all() const noexcept {
  Notes out;
  // Zero means there is no separate bass.
  if (bass != 0) out.add(bass);
  for (std::uint8_t i = 0; i < body.count; ++i) out.add(body.note[i]);
  return out;
}

bool has_tone(const theory::RtChord& chord, int degree, int alt) noexcept {
  for (std::uint8_t i = 0; i < chord.n && i < 8; ++i) {
    if (chord.degree[i] == degree && chord.alt[i] == alt) return true;
  }
  return false;
}

Voiced voice(const theory::RtChord& chord, const VoiceCfg& cfg, const Notes& prev) noexcept {
  Voiced out;
  if (chord.n == 0) return out;
  const int nv = std::clamp<int>(cfg.voices, 2, 6);
  std::array<Entry, 8> entries{};
  int k = 0;
  if (chord.n == 2 && has_tone(chord, 5, 0)) {
    entries[0] = {0, 1};
    entries[1] = {7, 5};
    k = 2;
  } else {
    // More tones than voices may come back, so the cut must happen before the sort below, while
    // the least important are still last.
    k = std::min(choose(chord, cfg, nv, entries), nv);
  }
  // build walks round this list upward from entry i; in pitch order each wrap gives a
  // close-position inversion.
  sort_small(entries, k, [](const Entry& a, const Entry& b) { return a.pc < b.pc; });

  // Widens a range narrower than six semitones on both sides: 60..62 becomes 56..66.
  const int lo = std::max(0, std::min<int>(cfg.range_lo, cfg.range_hi - 6));
  const int hi = std::max<int>(cfg.range_hi, cfg.range_lo + 6);
  const bool leading = cfg.lead != 0 && prev.count > 0;
  const bool triad = chord.n == 3 && k == 3;

  bool found = false, found_in_range = false;
  double best_score = 0.0;
  Candidate best;
  for (int i = 0; i < k; ++i) {
    for (int octave = 1; octave <= 8; ++octave) {
      const Candidate c = build(entries, k, i, octave, chord.root, cfg.style, triad);
      if (c.count == 0 || c.note[0] > 110 || c.note[static_cast<std::size_t>(c.count - 1)] < 30) continue;
      const int low = c.note[0];
      const int high = c.note[static_cast<std::size_t>(c.count - 1)];
      const bool in_range = low >= lo && high <= hi;
      double s = score(c, cfg, prev, leading);
      // Each semitone outside costs 10, which ranks the outside candidates among themselves when
      // none fits.
      if (!in_range) s += 10.0 * (std::max(0, lo - low) + std::max(0, high - hi));
      // An in-range candidate beats every one outside; among equals the first built stays.
      if (found && (found_in_range && !in_range)) continue;
      if (!found || (in_range && !found_in_range) || s < best_score) {
        best = c, best_score = s, found = true, found_in_range = in_range;
      }
    }
  }
  if (!found) return out;
  for (int v = 0; v < best.count; ++v)
    out.body.add(static_cast<std::uint8_t>(best.note[static_cast<std::size_t>(v)]));

  const int lowest = out.body.note[0];
  if ((cfg.bass == 1 || cfg.bass == 2) && out.body.count > 0) {
    const int m = std::min(lowest, 57);
    const int limit = m - 12 * cfg.bass + 7;
    // The highest note of the bass pitch class not above limit. With a lowest note of 60, bass C
    // and cfg.bass 1, m is 57, limit 52 and b 48; with cfg.bass 2 it is 36.
    int b = limit - wrap12(limit - chord.bass);
    while (b < 28) b += 12;
    // Lifting the bass to 28 or more can bring it up to a low body; staying below the body then
    // takes precedence.
    if (b >= lowest) b -= 12;
    out.bass = static_cast<std::uint8_t>(std::clamp(b, 0, 127));
  } else if (cfg.bass == 0 && chord.slash && wrap12(lowest) != chord.bass) {
    // The nearest bass note below the body: under 60, G gives 59 - 4 = 55. It joins the body
    // instead of the separate bass, and is left out if it would fall below 0.
    const int b = lowest - 1 - wrap12(lowest - 1 - chord.bass);
    if (b >= 0) out.body.add(static_cast<std::uint8_t>(b));
  }
  return out;
}

}  // namespace voicing
