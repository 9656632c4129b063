/*
 * Sorts the stretches found in a song into at most eight candidate rigs, and holds small list and
 * level helpers for the scan. Filtering removes weak stretches and those that look like leakage
 * from a stronger one. Grouping then merges stretches with similar tone and nearly equal angle
 * until no pair is close enough, and the groups are ranked, lettered and described. The stretch
 * list is edited in place along the way, so indices into it are valid only until the next removal;
 * the returned candidates carry indices into the final list.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/tonecast/scan/bands.h"
#include "engine/tonecast/scan/song.h"

namespace tonecast::song {

void keep_clear_stretches(std::vector<Stretch>& s) {
  // The comparisons are negated so that a NaN likeness or level also removes the stretch.
  std::erase_if(s, [](const Stretch& x) { return !(x.likeness >= 0.3f) || !(x.level_db > -22.0f); });
}

// Marks a stretch of low purity when a clearly purer one at another angle covers more than 60 % of
// its length. With purity 0.2 from 10 to 20 s, a neighbour of purity 0.3 from 12 to 30 s suffices:
// 0.3 exceeds 0.26 and the overlap is 8 s of 10. Nothing is removed here, so the result does not
// depend on the order of the list.
std::vector<std::uint8_t> overlapped_weak(const std::vector<Stretch>& s) {
  std::vector<std::uint8_t> marks(s.size(), 0);
  for (std::size_t i = 0; i < s.size(); ++i) {
    const Stretch& a = s[i];
    if (!(a.purity < 0.3f)) continue;
    for (std::size_t j = 0; j < s.size() && !marks[i]; ++j) {
      if (j == i) continue;
      const Stretch& b = s[j];
      if (std::fabs(b.angle - a.angle) > 0.05f && b.purity > 1.3f * a.purity && b.start < a.end &&
          a.start < b.end && std::min(a.end, b.end) - std::max(a.start, b.start) > 0.6 * (a.end - a.start))
        marks[i] = 1;
    }
  }
  return marks;
}

std::vector<std::uint8_t> non_empty_flags(const std::vector<Stretch>& s) {
  std::vector<std::uint8_t> marks(s.size(), 0);
  for (std::size_t i = 0; i < s.size(); ++i) marks[i] = s[i].rig.empty() ? 0 : 1;
  return marks;
}

// A position with an empty presence list is removed too, as none of its values is positive.
void positive_lists(std::vector<ScanPosition>& positions) {
  std::erase_if(positions, [](const ScanPosition& p) {
    return std::none_of(p.presence.begin(), p.presence.end(), [](float v) { return v > 0; });
  });
}

// Entry 0 of the result belongs to index first. Points where the total is at most 3 % of the
// reference stay NaN, which marks them as unknown rather than as a low ratio; for a reference of 0
// or more this also keeps a zero total out of the division. Half the total gives about -3 dB, no
// part at all gives -200.
std::vector<float> ratio_db(std::span<const double> total, std::span<const double> part, double reference,
                            std::size_t first, std::size_t end) {
  std::vector<float> out(end > first ? end - first : 0, std::nanf(""));
  for (std::size_t i = first; i < end; ++i)
    if (total[i] > 0.03 * reference)
      out[i - first] = float(10.0 * std::log10(std::max(part[i] / total[i], 1e-20)));
  return out;
}

std::vector<float> next_five_max(std::span<const std::size_t> starts, std::span<const float> values) {
  std::vector<float> out;
  out.reserve(starts.size());
  for (const std::size_t d : starts) {
    float m = -200;
    // Near the end of the values fewer than five are looked at; a start at or beyond the end
    // yields -200.
    for (std::size_t i = d; i < std::min(d + 5, values.size()); ++i) m = std::max(m, values[i]);
    out.push_back(m);
  }
  return out;
}

std::vector<double> scaled_steps(std::span<const std::size_t> positions, std::size_t base, double divisor) {
  std::vector<double> out;
  out.reserve(positions.size());
  std::size_t prev = base;
  for (const std::size_t p : positions) {
    // Both positions become double before the subtraction, so a step backwards is negative instead
    // of wrapping round. Base 100, positions 150 and 130 and divisor 10 give 5 and -2.
    out.push_back((double(p) - double(prev)) / divisor);
    prev = p;
  }
  return out;
}

// Running totals with one more entry than counts: base 0 with counts 2 and 3 gives 0, 2, 5. The
// difference of two entries is the sum of the counts between them.
std::vector<double> running_offsets(double base, std::span<const float> counts) {
  std::vector<double> out(counts.size() + 1, base);
  for (std::size_t i = 0; i < counts.size(); ++i) out[i + 1] = out[i] + counts[i];
  return out;
}

// Mean over up to w entries on either side of i, taken from running totals like those of
// running_offsets. sums needs n + 1 entries and end must not exceed n.
std::vector<float> window_slope(std::span<const double> sums, std::size_t w, std::size_t n, std::size_t first,
                                std::size_t end) {
  std::vector<float> out;
  out.reserve(end > first ? end - first : 0);
  for (std::size_t i = first; i < end; ++i) {
    // At the edges the window shrinks and the divisor with it: w = 2 at i = 0 averages three
    // entries, not five. The test before i - w avoids an unsigned wrap.
    const std::size_t lo = i > w ? i - w : 0, hi = std::min(i + 1 + w, n);
    out.push_back(float((sums[hi] - sums[lo]) / double(hi - lo)));
  }
  return out;
}

// The indices returned count from the start of flags, not from first; end must not exceed the
// number of flags.
std::vector<std::size_t> flagged_in_range(std::span<const std::uint8_t> flags, std::size_t first,
                                          std::size_t end) {
  std::vector<std::size_t> out;
  for (std::size_t i = first; i < end; ++i)
    if (flags[i]) out.push_back(i);
  return out;
}

std::vector<std::size_t> at_least_140(std::span<const std::size_t> indices, std::span<const float> values) {
  std::vector<std::size_t> out;
  for (const std::size_t i : indices)
    if (values[i] >= 140) out.push_back(i);
  return out;
}

// Returns the values themselves, not their indices as at_least_140 does.
std::vector<float> positive_at(std::span<const std::size_t> indices, std::span<const float> values) {
  std::vector<float> out;
  for (const std::size_t i : indices)
    if (values[i] > 0) out.push_back(values[i]);
  return out;
}

// The limit is exclusive: with reference -10, a value of exactly -50 is dropped.
std::vector<float> within_40_db(std::span<const float> values, float reference) {
  std::vector<float> out;
  for (const float v : values)
    if (v > reference - 40) out.push_back(v);
  return out;
}

// a and b are powers and are added before the logarithm; the small offset puts silent frames at
// -200 dB.
std::vector<float> frame_levels(std::span<const float> a, std::span<const float> b, std::size_t first,
                                std::size_t end) {
  std::vector<float> out;
  out.reserve(end > first ? end - first : 0);
  for (std::size_t i = first; i < end; ++i)
    out.push_back(float(10 * std::log10(std::max(double(a[i]) + b[i] + 1e-20, 1e-20))));
  return out;
}

std::vector<std::size_t> points_in_band(std::size_t first, std::size_t end, std::size_t offset, float low,
                                        float high) {
  std::vector<std::size_t> out;
  for (std::size_t k = first; k < end; ++k) {
    const float c = neural::loss::band_centre(offset + k);
    // The upper edge is excluded, so a point on the border of two adjacent bands lands in one of
    // them only. k stays relative, and offset serves just to look up the centre on the full grid.
    if (c >= low && c < high) out.push_back(k);
  }
  return out;
}

// Band i covers base · 2^i up to base · 2^(i + 1): base 100 and i = 2 give 400 to 800. The result
// starts with band first, and a band without points still gets an empty list, so positions stay
// aligned. The shifts need i below 31.
std::vector<std::vector<std::size_t>> octave_bands(std::size_t first, std::size_t end, float base,
                                                   BandRange range) {
  std::vector<std::vector<std::size_t>> out;
  for (std::size_t i = first; i < end; ++i)
    out.push_back(points_in_band(0, range.count, range.first, base * float(1u << i), base * float(2u << i)));
  return out;
}

std::vector<double> band_powers(std::size_t first, std::size_t end, std::size_t offset, float low, float high,
                                std::span<const float> validity, std::span<const float> db) {
  std::vector<double> out;
  for (const std::size_t k : points_in_band(first, end, offset, low, high))
    if (std::isfinite(validity[k])) out.push_back(std::pow(10.0, db[k] / 10.0));
  return out;
}

// One set of five group levels for each window of w frames, a new window starting every s frames.
// energies is a flat table, points values per frame, and the groups hold column indices into it.
// Skipped windows leave no entry, so the position in the result does not tell the time.
std::vector<std::array<double, 5>> window_band_levels(std::span<const std::uint8_t> flags,
                                                      std::span<const float> energies, std::size_t points,
                                                      std::span<const std::vector<std::size_t>> groups,
                                                      std::size_t w, std::size_t s, std::size_t first,
                                                      std::size_t end) {
  std::vector<std::array<double, 5>> out;
  // A step of 0 is raised to 1, or the loop would never end.
  for (std::size_t a = first; a < end; a += std::max<std::size_t>(s, 1)) {
    const std::size_t e = std::min(a + w, end);
    std::size_t act = 0;
    for (std::size_t f = a; f < e; ++f) act += flags[f];
    // Activity is measured against the full w even for a shortened last window: with w = 100, a
    // tail of 60 frames still needs 50 active ones.
    if (2 * act < w) continue;
    std::array<double, 5> p{};
    for (std::size_t gi = 0; gi < 5; ++gi) {
      if (gi >= groups.size() || groups[gi].empty()) {
        p[gi] = -120;
        continue;
      }
      double sum = 0;
      // Inactive frames inside an accepted window are summed as well. The sum is not divided by
      // the frame count, so a shortened window reads lower for the same signal.
      for (std::size_t f = a; f < e; ++f)
        for (std::size_t k : groups[gi]) sum += energies[f * points + k];
      // The offset puts a group without energy at -120 dB, the same value a missing group gets.
      p[gi] = 10 * std::log10(std::max(sum + 1e-12, 1e-20));
    }
    out.push_back(p);
  }
  return out;
}

std::vector<std::pair<double, float>> events_in_window(std::span<const std::pair<double, float>> events,
                                                       double start, double length, double base) {
  std::vector<std::pair<double, float>> out;
  for (const auto& [at, value] : events)
    if (at >= start && at < start + length) out.emplace_back(at - base, value);
  return out;
}

std::vector<double> sparse_sums(std::span<const std::vector<std::pair<std::size_t, float>>> rows,
                                std::span<const float> values) {
  std::vector<double> out;
  out.reserve(rows.size());
  for (const auto& row : rows) {
    double sum = 0;
    for (const auto& [k, w] : row) sum += double(w) * values[k];
    out.push_back(sum);
  }
  return out;
}

namespace scan_stage {
namespace {

// Whole number, an exact half to the even one.
std::string group_whole(double x) {
  char buf[32];
  // nearbyint follows the current rounding mode, by default to nearest even, so 2.5 prints as 2.
  std::snprintf(buf, sizeof buf, "%.0f", std::nearbyint(x));
  return buf;
}

}  // namespace

void keep_likely(std::vector<Stretch>& stretches) { keep_clear_stretches(stretches); }

void keep_present_positions(std::vector<ScanPosition>& positions) { positive_lists(positions); }

std::vector<std::uint8_t> leakage_marks(const std::vector<Stretch>& stretches) {
  return overlapped_weak(stretches);
}

std::vector<std::uint8_t> rig_marks(const std::vector<Stretch>& stretches) {
  return non_empty_flags(stretches);
}

std::vector<std::size_t> group_members(const std::vector<std::size_t>& labels, std::size_t label) {
  return equal_in_range(std::span<const std::size_t>(labels), 0, labels.size(), label);
}

// The new index of an entry is the number of kept entries before it: keep 1, 0, 1 gives 0, 1, 1. A
// dropped entry also gets a number, but that one belongs to the next kept entry, so only kept
// entries may be looked up.
std::vector<std::size_t> renumber_kept(const std::vector<std::uint8_t>& keep) {
  std::vector<std::size_t> out(keep.size(), 0);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < keep.size(); ++i) {
    out[i] = kept;
    if (keep[i]) ++kept;
  }
  return out;
}

std::vector<std::size_t> remap_members(const std::vector<std::size_t>& members,
                                       const std::vector<std::size_t>& renumber) {
  std::vector<std::size_t> out;
  out.reserve(members.size());
  for (std::size_t i : members) out.push_back(renumber[i]);
  return out;
}

// Each distinct label becomes one candidate. The function also writes the rig letters into s and
// then shortens it, so indices the caller held before, label included, no longer fit. The rig
// fields should be empty on entry, because any non-empty one keeps its stretch in the list.
std::vector<Candidate> build_candidates(std::vector<Stretch>& s, const std::vector<std::size_t>& label,
                                        bool bass) {
  std::vector<std::size_t> labels = label;
  std::sort(labels.begin(), labels.end());
  labels.erase(std::unique(labels.begin(), labels.end()), labels.end());
  std::vector<Candidate> cands;
  for (std::size_t g : labels) {
    Candidate c;
    c.stretches = group_members(label, g);
    std::size_t best = c.stretches[0];
    double us = 0, conf = 0, like = 0;
    float info = 0;
    for (std::size_t i : c.stretches) {
      // The stretch with the most usable time lends the candidate its character, pan and position;
      // on a tie the later one wins.
      if (s[i].usable_seconds >= s[best].usable_seconds) best = i;
      c.seconds += float(s[i].end - s[i].start);
      us += s[i].usable_seconds;
      conf += double(s[i].confidence) * s[i].usable_seconds;
      like += double(s[i].likeness) * s[i].usable_seconds;
      info = std::max(info, s[i].info);
    }
    c.usable_seconds = float(us);
    // Confidence and likeness are means weighted by usable time, so short fragments count little.
    // The lower bound on the divisor gives 0 when there is no usable time.
    c.confidence = float(conf / std::max(us, 1e-6));
    c.likeness = float(like / std::max(us, 1e-6));
    c.info = std::max(info, 0.0f);
    c.character = tone_word(s[best].tone, bass);
    c.pan = s[best].pan;
    c.position = s[best].position;
    cands.push_back(std::move(c));
  }
  std::stable_sort(cands.begin(), cands.end(), [](const Candidate& a, const Candidate& b) {
    // Usable time counts up to 30 s, so sheer length cannot outrank quality: confidence 0.5 over
    // 120 s at likeness 0.8 scores 12, while 0.8 over 30 s at the same likeness scores 19.2 and
    // comes first. Ties keep label order.
    return a.confidence * std::min(a.usable_seconds, 30.0f) * a.likeness >
           b.confidence * std::min(b.usable_seconds, 30.0f) * b.likeness;
  });
  if (cands.size() > 8) cands.resize(8);
  const std::string instrument = bass ? "bass" : "guitar";
  for (std::size_t k = 0; k < cands.size(); ++k) {
    Candidate& c = cands[k];
    // Letters follow the ranking, so they can only be given after the sort and the cut; eight
    // candidates reach from A to H.
    c.id = std::string(1, char('A' + k));
    double weighted = 0, first = 1e300;
    for (std::size_t i : c.stretches) {
      s[i].rig = c.id;
      // Time counts for between 30 % and 100 % of its length depending on confidence: 10 s at 0.6
      // gives 7.2 and misses the limit of 8.
      weighted += s[i].usable_seconds * (0.3 + 0.7 * s[i].confidence);
      first = std::min(first, s[i].start);
    }
    c.enough = weighted >= 8.0;
    std::string amount;
    // Both parts are truncated here, so 125.9 s reads as 2 m 05 s.
    if (c.usable_seconds >= 60) {
      char buf[48];
      std::snprintf(buf, sizeof buf, "%d m %02d s", int(std::trunc(c.usable_seconds / 60)),
                    int(std::trunc(std::fmod(c.usable_seconds, 60.0f))));
      amount = buf;
    } else {
      amount = group_whole(c.usable_seconds) + " s";
    }
    c.name = "Rig " + c.id + ": " + c.character + ", " + c.position + ", " + amount + " of material from " +
             clock_text(first);
    // The shortfall is rounded up and is at least 1: a weighted 5.3 s is reported as 5 s with
    // another 3 s to add.
    if (c.enough)
      c.advice = c.confidence >= 0.45f ? "Enough material for a capture."
                                       : "Enough material, but the " + instrument +
                                             " is never on its own here: expect a rougher match.";
    else
      c.advice = "Only " + group_whole(weighted) + " s of clear material; add another " +
                 group_whole(std::ceil(std::max(8 - weighted, 1.0))) +
                 " s or so for a better match (about 8 s is where more stops helping).";
  }
  // Only the members of kept candidates stay; their indices follow.
  const std::vector<std::uint8_t> keep = rig_marks(s);
  // Stretches of candidates cut from the ranking never received a letter and drop out here. The
  // numbering must come from the same marks that shorten the list, or the members would point at
  // other stretches.
  const std::vector<std::size_t> renumber = renumber_kept(keep);
  for (Candidate& c : cands) c.stretches = remap_members(c.stretches, renumber);
  keep_marked(s, keep);
  for (Candidate& c : cands)
    std::stable_sort(c.stretches.begin(), c.stretches.end(),
                     [&s](std::size_t a, std::size_t b) { return s[a].start < s[b].start; });
  return cands;
}

// Unlikely stretches go first, so they cannot mark others as leakage. The marks refer to positions
// in the shortened list, which must not change before drop_marked.
void filter(std::vector<Stretch>& s) {
  keep_likely(s);
  const std::vector<std::uint8_t> marks = leakage_marks(s);
  drop_marked(s, marks);
}

// Starts with every stretch as its own group and keeps merging the closest pair, by average tone
// distance, while that average is below 4. Each merge removes one label, so the loop ends. An
// empty list gives no candidates.
std::vector<Candidate> group(std::vector<Stretch>& s, bool bass) {
  const std::size_t n = s.size();
  std::vector<std::size_t> label(n);
  for (std::size_t i = 0; i < n; ++i) label[i] = i;
  std::vector<std::vector<float>> dist(n, std::vector<float>(n, 0.0f));
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i + 1; j < n; ++j)
      dist[i][j] = dist[j][i] = tone_distance(s[i].tone, s[j].tone, bass);
  while (true) {
    std::vector<std::size_t> labels = label;
    std::sort(labels.begin(), labels.end());
    labels.erase(std::unique(labels.begin(), labels.end()), labels.end());
    std::vector<std::vector<std::size_t>> mem;
    for (std::size_t g : labels) mem.push_back(group_members(label, g));
    double best = 4.0;
    std::size_t bg = 0, bh = 0;
    bool found = false;
    for (std::size_t x = 0; x < labels.size(); ++x)
      for (std::size_t y = x + 1; y < labels.size(); ++y) {
        // The first member's angle stands for the whole group, and groups too far apart are never
        // compared by tone.
        if (std::fabs(s[mem[x][0]].angle - s[mem[y][0]].angle) > 0.05f) continue;
        double num = 0, den = 0;
        for (std::size_t i : mem[x])
          for (std::size_t j : mem[y]) {
            // Pairs weigh by usable time, each side capped at 20 s. A group of 60 s and 5 s
            // against a single 5 s stretch, at distances 3 and 6, weighs 100 and 25 and averages
            // 3.6, close enough to merge.
            const double w = std::min(s[i].usable_seconds, 20.0f) * std::min(s[j].usable_seconds, 20.0f);
            num += w * dist[i][j];
            den += w;
          }
        const double avg = num / std::max(den, 1e-6);
        if (avg < best) {
          best = avg;
          bg = labels[x];
          bh = labels[y];
          found = true;
        }
      }
    if (!found) break;
    // bg comes from the lower place in the sorted labels, so a merged group keeps the smaller
    // label.
    for (std::size_t& l : label)
      if (l == bh) l = bg;
  }

  return build_candidates(s, label, bass);
}

}  // namespace scan_stage

}  // namespace tonecast::song
