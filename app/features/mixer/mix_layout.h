#pragma once
// The mixer's per-frame layout: which strip sections fit the panel's height (the same on every
// strip, so sections line up) and how wide strips are. Pure arithmetic.

#include <cstddef>

namespace model {
struct Project;
}

namespace app::mixer {

struct MixLayout {
  unsigned insert_slots = 0;  // 0 hides INSERTS, else 2..10
  unsigned send_rows = 0;     // 0 hides SENDS, else 1..4
  bool instrument_row = false;
  bool routing_row = false;
  bool narrow = false;
  std::size_t track_count = 0;
};

struct MixFlags {
  bool narrow = false;
  bool inserts = true;
  bool sends = true;
  bool io = true;
};

// The sections for a panel `height` points tall, by priority: instrument row, two insert
// slots, one send row, routing row, then extra slots, then extra send rows.
MixLayout section_budget(const model::Project& project, float height, const MixFlags& flags);

struct MixWidths {
  bool master_pinned = false;
  bool click_shown = false;
  float master_width = 112;
  float click_width = 68;
  float strips_right = 0;  // R: where the strips' area ends
  std::size_t strip_count = 0;
  float strip_width = 0;
};

// Widths of a panel from x0 to x1 (the rail takes the first 27 points).
MixWidths strip_widths(float x0, float x1, std::size_t tracks, bool narrow);

}  // namespace app::mixer
