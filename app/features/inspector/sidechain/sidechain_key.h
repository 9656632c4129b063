#pragma once
// The one-line KEY section of a keyed dynamics device, placed along a panel's bottom edge: the
// key source menu ("Own input" or another track or bus), the Pre/Post tap switch while a key is
// set, and optionally the detector controls (HPF, Listen, RANGE). The key itself changes only
// through "fx_sidechain"; the detector controls are ordinary parameters. Main thread, inside a
// frame.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "panels/geometry.h"

namespace model {
struct Project;
}

namespace app::inspector::panels {
struct PanelCtx;
}

namespace app::inspector::sidechain {

using Rect = ::panels::Rect;
using Vec2 = ::panels::Vec2;

// The source menu's entries: entry 0 has no id and reads "Own input"; then every other track
// of the project in order, a bus as "<name>  (bus)".
struct KeySources {
  std::vector<std::optional<std::string>> ids;
  std::vector<std::string> labels;
};
KeySources key_sources(const model::Project& project, std::string_view own_track);

// The entry of the key's source; 0 without a key or when no entry holds it.
std::size_t selected_source(const KeySources& sources, const std::optional<std::string>& key_source);

// Where the parts of the section go, from the section's rectangle, the right edge of its "KEY"
// caption and the widths of the "RANGE" and "HPF" captions.
struct KeyLayout {
  Rect menu;
  std::optional<Rect> tap;  // Pre/Post, keyed only
  std::optional<Vec2> dot;  // the keyed mark over the menu
  // The detector controls, when shown, and the right-aligned anchors of their captions.
  std::optional<Rect> range, listen, hpf;
  Vec2 range_caption, hpf_caption;
};
KeyLayout key_layout(Rect rect, float caption_right, bool keyed, bool detector, float range_caption_width,
                     float hpf_caption_width);

// Draws the section in `rect` (one line high) for the panel's device; with `detector` also
// the HPF, Listen and RANGE controls.
void sidechain_key(const panels::PanelCtx& ctx, Rect rect, bool detector);

}  // namespace app::inspector::sidechain
