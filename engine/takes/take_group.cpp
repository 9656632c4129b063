/*
 * Keeps the comp of a take group in one shape: segments sorted, without gaps or overlaps, from 0
 * to the end of the longest-reaching take, or no segments when that end is 0. The editing
 * functions change takes and segments loosely and then call fix(), which restores the shape. For
 * MIDI clips refresh_midi() flattens what is playing into the clip's own notes and controllers;
 * group_of_one() runs it, while painting, adding and removing do not.
 */
#include "engine/takes/take_group.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "engine/model/clip.h"
#include "engine/model/ids.h"
#include "engine/tempo/tempo_map.h"

namespace takes {

namespace {

// The smaller of two values where a NaN loses to a number.
double min_num(double a, double b) { return std::fmin(a, b); }

}  // namespace

void fix(TakeGroup& g) {
  double length = 0.0;
  for (const Take& t : g.takes) {
    const double end = t.start + t.length;
    if (!std::isnan(end)) length = std::max(length, end);
  }
  g.length = length;
  // With no take reaching past 0 there is nothing to play, so comp and audition are emptied; the
  // code below can count on at least one take.
  if (!(length > 0)) {
    g.comp.clear();
    g.audition.reset();
    return;
  }
  const std::size_t n = g.takes.size();
  if (g.audition && *g.audition >= n) g.audition.reset();

  std::vector<Seg> kept;
  kept.reserve(g.comp.size());
  for (Seg s : g.comp) {
    if (s.take >= n || std::isnan(s.start) || std::isnan(s.end)) continue;
    s.start = std::clamp(s.start, 0.0, length);
    s.end = std::clamp(s.end, 0.0, length);
    if (!(s.end - s.start >= k_min_seg)) continue;
    s.xfade = std::isnan(s.xfade) ? 0.0 : std::max(s.xfade, 0.0);
    kept.push_back(s);
  }
  std::stable_sort(kept.begin(), kept.end(), [](const Seg& a, const Seg& b) { return a.start < b.start; });
  // An empty comp falls back to the last take in the list over the whole length.
  if (kept.empty()) kept.push_back(Seg{0.0, length, n - 1, 0.0});
  kept.front().start = 0.0;

  std::vector<Seg> merged;
  merged.reserve(kept.size());
  for (Seg s : kept) {
    if (merged.empty()) {
      merged.push_back(s);
      continue;
    }
    Seg& p = merged.back();
    // A gap before s closes onto p; an overlap is cut in s's favour.
    s.start = std::max(s.start, p.start + k_min_seg);
    p.end = s.start;
    // A segment cut below the minimum goes to its predecessor, and neighbours of the same take
    // fuse. Takes 0, 0, 1 over 0 to 2, 2 to 4 and 4 to 6 s come out as take 0 up to 4 s and take 1
    // from there.
    if (s.end - s.start < k_min_seg) {
      p.end = std::max(s.start, s.end);
    } else if (s.take == p.take) {
      p.end = s.end;
    } else {
      merged.push_back(s);
    }
  }
  merged.back().end = length;
  merged.front().xfade = 0.0;
  for (std::size_t i = 1; i < merged.size(); ++i) {
    Seg& s = merged[i];
    // A fade may not be longer than either segment it joins: 0.8 s between segments of 4 s and 0.5
    // s becomes 0.5 s.
    s.xfade = min_num(min_num(s.xfade, merged[i - 1].end - merged[i - 1].start), s.end - s.start);
  }
  g.comp = std::move(merged);
}

void paint(TakeGroup& g, std::size_t k, double from, double to, double xfade) {
  if (k >= g.takes.size()) return;
  from = std::isnan(from) ? 0.0 : std::max(from, 0.0);
  to = std::min(to, g.length);
  if (!(to - from >= k_min_seg)) return;
  std::vector<Seg> out;
  out.reserve(g.comp.size() + 2);
  for (const Seg& s : g.comp) {
    if (s.end <= from || s.start >= to) {
      out.push_back(s);
      continue;
    }
    if (s.start < from) out.push_back(Seg{s.start, from, s.take, s.xfade});
    // The part after the painted range begins at a new border and gets the new fade; the part
    // before keeps its own. Painting 4 to 6 over 0 to 10 leaves 0 to 4 and 6 to 10.
    if (s.end > to) out.push_back(Seg{to, s.end, s.take, xfade});
  }
  for (Seg& s : out) {
    // A segment that already began at the painted end was copied unchanged above, so its fade is
    // set here.
    if (std::abs(s.start - to) <= 1e-9) s.xfade = xfade;
  }
  out.push_back(Seg{from, to, k, xfade});
  g.comp = std::move(out);
  fix(g);
}

void remove_take(TakeGroup& g, std::size_t k) {
  if (k >= g.takes.size()) return;
  g.takes.erase(g.takes.begin() + static_cast<std::ptrdiff_t>(k));
  std::optional<std::uint64_t> carried;
  for (const Seg& s : g.comp) {
    if (s.take != k) {
      carried = s.take;
      break;
    }
  }
  // Each hole is filled with the take playing before it, a leading one with the first surviving
  // take. Removing 1 from 1, 0, 1, 2 gives 0, 0, 0, 2, which the renumbering turns into 0, 0, 0,
  // 1. Renumbering has to come second, or k would already mean the next take.
  for (Seg& s : g.comp) {
    if (s.take == k) {
      s.take = carried.value_or(0);
    } else {
      carried = s.take;
    }
  }
  for (Seg& s : g.comp) {
    if (s.take > k) --s.take;
  }
  if (g.audition) {
    if (*g.audition == k) {
      g.audition.reset();
    } else if (*g.audition > k) {
      --*g.audition;
    }
  }
  fix(g);
}

// A border belongs to the segment that starts there. At or past the group's end the last segment
// answers; a time before 0 finds none.
std::optional<std::size_t> seg_at(const TakeGroup& g, double t) {
  for (std::size_t i = 0; i < g.comp.size(); ++i) {
    if (g.comp[i].start <= t && t < g.comp[i].end) return i;
  }
  if (t >= g.length && !g.comp.empty()) return g.comp.size() - 1;
  return std::nullopt;
}

std::vector<Seg> playing(const TakeGroup& g) {
  if (g.audition && *g.audition < g.takes.size()) return {Seg{0.0, g.length, *g.audition, 0.0}};
  return g.comp;
}

double group_origin_offset(const model::Clip& clip) {
  return clip.offset + (clip.takes && clip.takes->flat_at ? *clip.takes->flat_at : 0.0);
}

void group_of_one(model::Clip& clip, std::string name, const tempo::TempoMap& map) {
  if (clip.takes) return;
  Take t;
  t.id = model::new_id("take");
  t.name = std::move(name);
  t.asset = clip.asset;
  t.length = clip.length;
  t.offset = clip.offset;
  t.notes = clip.notes;
  t.ctl = clip.ctl;
  TakeGroup g;
  g.takes.push_back(std::move(t));
  g.comp.push_back(Seg{0.0, clip.length, 0, 0.0});
  g.length = clip.length;
  fix(g);
  clip.takes = std::move(g);
  if (clip.kind == model::ClipKind::audio) {
    clip.asset.reset();
    clip.original_asset.reset();
    clip.original_offset.reset();
    clip.tune.reset();
  }
  clip.offset = 0.0;
  refresh_midi(clip, map);
}

std::size_t add_take(model::Clip& clip, Take take, double at) {
  if (!clip.takes) return 0;
  TakeGroup& g = *clip.takes;
  // Group time of `at`. With flat_at unset, the clip at 10 s, offset 2 and `at` 7 s this is -1:
  // everything shifts by 1, the offset becomes 3 and the new take lands at 0. Widening the clip
  // below then gives start 7 and offset 0, so the old takes stay put on the timeline.
  double p = group_origin_offset(clip) + (at - clip.start);
  if (p < 0) {
    // The group's origin moves back so that nothing lies before group time 0; everything
    // already there keeps its place on the timeline.
    const double shift = -p;
    for (Take& t : g.takes) t.start += shift;
    for (Seg& s : g.comp) {
      s.start += shift;
      s.end += shift;
    }
    if (!g.comp.empty()) g.comp.front().start = 0.0;
    clip.offset += shift;
    p = 0.0;
  }
  const double take_length = take.length;
  take.start = p;
  g.takes.push_back(std::move(take));
  fix(g);
  const std::size_t index = g.takes.size() - 1;
  if (!g.flat_at) {
    const double old_start = clip.start;
    const double old_end = clip.start + clip.length;
    const double new_start = std::min(clip.start, at);
    clip.offset -= old_start - new_start;
    clip.length = std::max(old_end, at + take_length) - new_start;
    clip.start = new_start;
  }
  return index;
}

void refresh_midi(model::Clip& clip, const tempo::TempoMap& map) {
  if (clip.kind != model::ClipKind::midi || !clip.takes || clip.takes->flat_at) return;
  const TakeGroup& g = *clip.takes;
  const double w0 = clip.offset;
  const double w1 = clip.offset + clip.length;
  const double clip_beat = map.sec_to_beat(clip.start);
  // Group time -> beats from the clip's start.
  auto beat_of = [&](double group_time) { return map.sec_to_beat(clip.start + group_time - w0) - clip_beat; };

  std::vector<model::Note> notes;
  std::vector<model::Ctl> ctl;
  for (const Seg& seg : playing(g)) {
    if (seg.take >= g.takes.size()) continue;
    const Take& t = g.takes[seg.take];
    const double s0 = std::max(seg.start, w0);
    const double s1 = std::min(seg.end, w1);
    // A segment outside the clip's window contributes nothing (not even controller state).
    if (!(s1 > s0)) continue;
    const double take_tl = clip.start + t.start - w0;
    const double take_beat = map.sec_to_beat(take_tl);
    auto group_time = [&](double beat) { return t.start + (map.beat_to_sec(beat + take_beat) - take_tl); };

    for (const model::Note& n : t.notes) {
      const double at = group_time(n.start);
      // A note belongs to the segment it starts in; one already sounding when the segment begins
      // is left out. The tolerance absorbs rounding from converting between beats and seconds.
      if (!(s0 - 1e-9 <= at && at < s1)) continue;
      const double end = std::min(group_time(n.start + n.length), s1);
      model::Note out;
      out.pitch = n.pitch;
      out.velocity = n.velocity;
      out.start = beat_of(at);
      out.length = std::max(beat_of(end) - out.start, 0.01);
      notes.push_back(std::move(out));
    }
    // Holds the last value listed per controller before the segment, which relies on the take's
    // list being in time order.
    std::map<std::uint8_t, std::uint16_t> before;
    for (const model::Ctl& c : t.ctl) {
      const double at = group_time(c.at);
      if (at < s0 - 1e-9) {
        before[c.num] = c.val;
      } else if (at < s1) {
        ctl.push_back(model::Ctl{beat_of(at), c.num, c.val});
      }
    }
    // The take's controller state is re-established where its segment begins.
    const double seg_beat = std::max(beat_of(s0), 0.0);
    for (const auto& [num, val] : before) ctl.push_back(model::Ctl{seg_beat, num, val});
  }
  std::stable_sort(notes.begin(), notes.end(),
                   [](const model::Note& a, const model::Note& b) { return a.start < b.start; });
  std::stable_sort(ctl.begin(), ctl.end(),
                   [](const model::Ctl& a, const model::Ctl& b) { return a.at < b.at; });
  clip.notes = std::move(notes);
  clip.ctl = std::move(ctl);
}

}  // namespace takes
