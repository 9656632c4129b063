/*
 * Computes the mixer's strip layout from the project's contents and the panel's size.
 * section_budget spends the height left after the fixed parts on sections in order of priority,
 * and strip_widths splits the width between the pinned strips and the scrolling ones. Neither
 * keeps state between calls.
 */
#include "app/features/mixer/mix_layout.h"

#include <algorithm>
#include <cmath>

#include "engine/model/project.h"

namespace app::mixer {

MixLayout section_budget(const model::Project& project, float height, const MixFlags& flags) {
  MixLayout out;
  out.narrow = flags.narrow;
  out.track_count = project.tracks.size();
  float a = height - 118 - 104;
  std::size_t longest = project.master.chain.size(), sends = 0;
  bool instrument = false;
  for (const model::Track& t : project.tracks) {
    longest = std::max(longest, t.chain.size());
    sends = std::max(sends, t.sends.size());
    instrument = instrument || t.kind == model::TrackKind::instrument;
  }
  const auto slot_cap =
      static_cast<unsigned>(std::min<std::size_t>(std::max<std::size_t>(longest, 1) + 1, 10));
  const auto send_cap =
      project.tracks.empty() ? 1u : static_cast<unsigned>(std::min<std::size_t>(sends, 3) + 1);
  if (flags.inserts) {
    if (instrument && a >= 23) out.instrument_row = true, a -= 23;
    if (a >= 57) out.insert_slots = 2, a -= 57;
  }
  if (flags.sends && a >= 38) out.send_rows = 1, a -= 38;
  // The remainder buys extra slots before extra send rows, 19 points each. At height 400 with an
  // instrument track and a longest chain of 4, 178 points are free; the sections take 23, 57, 38
  // and 25, and the last 35 pay for a third slot.
  if (flags.io && a >= 25) out.routing_row = true, a -= 25;
  while (out.insert_slots > 0 && out.insert_slots < slot_cap && a >= 19) ++out.insert_slots, a -= 19;
  while (out.send_rows > 0 && out.send_rows < send_cap && a >= 19) ++out.send_rows, a -= 19;
  return out;
}

MixWidths strip_widths(float x0, float x1, std::size_t tracks, bool narrow) {
  MixWidths w;
  const float w0 = x1 - (x0 + 27);
  w.master_width = narrow ? 76 : 112;
  w.click_width = narrow ? 56 : 68;
  w.master_pinned = w0 >= w.master_width + 120;
  // 302 is 112 + 1 + 68 + 1 + 120, which leaves the strips 120 points; 254 is the same sum with
  // the narrow widths.
  w.click_shown = w.master_pinned && w0 >= (narrow ? 254 : 302);
  w.strips_right = w.master_pinned ? x1 - (w.master_width + 1 + (w.click_shown ? w.click_width + 1 : 0)) : x1;
  const float area = w.strips_right - (x0 + 27);
  w.strip_count = tracks + (w.master_pinned ? 0 : 1);
  const auto n = static_cast<float>(std::max<std::size_t>(w.strip_count, 1));
  float sw = narrow ? 58 : std::clamp(std::floor(area / n), 84.0f, 118.0f);
  // Overflowing strips are widened so that a whole number fills the view: 10 strips of 84 on 791
  // points fit 9 at a time, so each becomes about 87.9.
  if (sw * static_cast<float>(w.strip_count) > area + 0.5f) sw = area / std::max(std::floor(area / sw), 1.0f);
  w.strip_width = sw;
  return w;
}

}  // namespace app::mixer
