/*
 * Lays out and draws the key controls in one pass: sidechain_key measures its captions, key_layout
 * turns the widths into rectangles, and the widgets are then drawn into them. The optional
 * rectangles carry the state, so a part that has no rectangle is neither drawn nor able to send
 * anything. The source menu works by index, and the two lists from key_sources must therefore stay
 * parallel. A pick sends a command and changes nothing locally; the new state shows once the
 * snapshot has it.
 */
#include "app/features/inspector/sidechain/sidechain_key.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>

#include "app/features/inspector/panels/panel_kit.h"
#include "app/features/inspector/panels/param_widgets.h"
#include "app/kit/inspector/param_units.h"
#include "app/kit/views/view_context.h"
#include "engine/model/plugin.h"
#include "engine/model/project.h"
#include "panels/theme.h"
#include "panels/widgets.h"

namespace app::inspector::sidechain {

namespace {

namespace theme = ::panels::theme;
namespace pw = ::panels::widgets;

using panels::kit::k_caption;
using panels::kit::k_key;

void send_sidechain(const panels::PanelCtx& ctx, nlohmann::json change) {
  // The track and device are filled in here, so a caller passes just the field it changes and the
  // other key settings stay out of the message.
  change["target"] = std::string(ctx.track);
  change["plugin"] = ctx.device.id;
  ctx.sink.send("fx_sidechain", std::move(change));
}

}  // namespace

KeySources key_sources(const model::Project& project, std::string_view own_track) {
  KeySources out;
  // The empty id holds place 0, which keeps `ids` and `labels` aligned and lets a menu index be
  // used in both.
  out.ids.emplace_back();
  out.labels.emplace_back("Own input");
  for (const model::Track& t : project.tracks) {
    if (t.id == own_track) continue;
    out.ids.emplace_back(t.id);
    out.labels.push_back(t.kind == model::TrackKind::bus ? fmt::format("{}  (bus)", t.name) : t.name);
  }
  return out;
}

std::size_t selected_source(const KeySources& sources, const std::optional<std::string>& key_source) {
  if (!key_source) return 0;
  // Starts at 1 because entry 0 has no id to compare with; a source that is no longer in the list
  // falls through to 0.
  for (std::size_t i = 1; i < sources.ids.size(); ++i)
    if (sources.ids[i] == key_source) return i;
  return 0;
}

KeyLayout key_layout(Rect rect, float caption_right, bool keyed, bool detector, float range_caption_width,
                     float hpf_caption_width) {
  // Places are taken from the right edge inwards. With rect.right 600 and caption widths of 36 for
  // RANGE and 22 for HPF, range spans 542 to 598, listen 441 to 491 and hpf 379 to 433, which
  // leaves `right` at 342 for the tap switch and the menu.
  KeyLayout l;
  const float cy = (rect.top + rect.bottom) / 2;
  float right;
  if (detector) {
    l.range = Rect{rect.right - 58, rect.top, rect.right - 2, rect.bottom};
    l.range_caption = {l.range->left - 5, cy};
    const float range_caption_left = l.range_caption.x - range_caption_width;
    l.listen = Rect{range_caption_left - 10 - 50, rect.top, range_caption_left - 10, rect.bottom};
    l.hpf = Rect{l.listen->left - 8 - 54, rect.top, l.listen->left - 8, rect.bottom};
    l.hpf_caption = {l.hpf->left - 5, cy};
    right = l.hpf_caption.x - hpf_caption_width - 10;
  } else {
    // 282 is the menu's 198 plus the switch's 76 and the gap of 8, so where there is room the menu
    // ends at the same place whether or not a key is set.
    right = std::min(rect.right, caption_right + 282);
  }
  if (keyed) {
    l.tap = Rect{right - 76, rect.top, right, rect.bottom};
    right -= 76 + 8;
  }
  const float limit = keyed || detector ? right : caption_right + 198;
  // The menu's right end stays 60 to 248 pixels past the caption; as it starts 8 past it, its
  // width is 52 to 240.
  const float x = std::min(std::max(limit, caption_right + 60), caption_right + 248);
  l.menu = Rect{caption_right + 8, rect.top, x, rect.bottom};
  if (keyed) l.dot = Vec2{x - 22, cy};
  return l;
}

void sidechain_key(const panels::PanelCtx& ctx, Rect rect, bool detector) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  const float cy = (rect.top + rect.bottom) / 2;
  const bool keyed = ctx.device.sidechain.has_value();
  const Rect caption = pw::caps(p, pw::k_left_center, "KEY", keyed ? k_key : k_caption, {rect.left + 2, cy});
  // The widths are needed before the layout, since the controls to the left of each caption depend
  // on them; the captions themselves are drawn later at the anchors the layout returns.
  const float range_w = detector ? pw::caps(nullptr, pw::k_left_center, "RANGE", k_caption, {}).width() : 0;
  const float hpf_w = detector ? pw::caps(nullptr, pw::k_left_center, "HPF", k_caption, {}).width() : 0;
  const KeyLayout l = key_layout(rect, caption.right, keyed, detector, range_w, hpf_w);

  if (detector) {
    Rect range = *l.range, hpf = *l.hpf;
    (void)panels::param_field(ctx, range, "range_db", "", units::k_db);
    pw::caps(p, pw::k_right_center, "RANGE", k_caption, l.range_caption);
    (void)panels::param_toggle(ctx, *l.listen, "key_listen", "Listen", k_key);
    (void)panels::param_field(ctx, hpf, "key_hpf_hz", "", units::k_hz);
    pw::caps(p, pw::k_right_center, "HPF", k_caption, l.hpf_caption);
  }
  if (l.tap) {
    static const std::array<std::string, 2> k_taps = {"Pre", "Post"};
    // Reading `sidechain` without a test is valid here because key_layout sets `tap` for a keyed
    // device only.
    const std::size_t now = ctx.device.sidechain->post_fader ? 1 : 0;
    if (const auto picked =
            panels::kit::segment_picker("key_tap/" + ctx.device.id, *l.tap, k_taps, now, k_key))
      send_sidechain(ctx, {{"post_fader", *picked == 1}});
  }
  // Built anew for each frame, so renamed, added or removed tracks show up at once and the picked
  // index belongs to this very list.
  const KeySources sources = key_sources(ctx.snapshot.project, ctx.track);
  const std::size_t selected = selected_source(
      sources, keyed ? std::optional<std::string>(ctx.device.sidechain->source) : std::nullopt);
  // A key whose source track is gone shows "Own input" without being it: picking that clears it.
  const bool stands_in = keyed && selected == 0;
  if (const auto picked = panels::kit::dropdown("key_src\x1f" + ctx.device.id, l.menu, sources.labels,
                                                selected, k_key, stands_in))
    send_sidechain(ctx, {{"source", *picked == 0 ? std::string("none") : *sources.ids[*picked]}});
  // Drawn after the dropdown so that the dot lies on top of it.
  if (l.dot) p->AddCircleFilled(ImVec2(l.dot->x, l.dot->y), 2.5f, theme::packed(k_key));
}

}  // namespace app::inspector::sidechain
