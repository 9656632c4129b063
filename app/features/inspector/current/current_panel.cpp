/*
 * Draws the Current device's panel each frame in immediate mode, from shared drawing helpers up to
 * the entry point that the panel dispatcher calls. A draw first refreshes the device view, then
 * reads the live tap, fades the glow and updates the suggestions, and after that paints the header
 * and either the set browser or the body. This order matters, because the suggestions depend on
 * the refreshed device hash and on the last slot read from the tap. A Frame carries the context,
 * the long-lived CurrentView and the live flags to every view. Set, scale and key changes leave as
 * commands through `send`, whose failure text is kept in the CurrentView until `error_line` shows
 * it on a later frame.
 */
#include "app/features/inspector/current/current_panel.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/features/inspector/current/current_draw.h"
#include "app/features/inspector/panels/fx_panels.h"
#include "app/features/inspector/panels/panel_kit.h"
#include "app/kit/views/view_context.h"
#include "app/kit/widgets/marks.h"
#include "app/kit/widgets/search_box.h"
#include "app/kit/widgets/widgets.h"
#include "engine/current/library.h"
#include "engine/current/setup.h"
#include "engine/current/suggest.h"
#include "engine/dsp/current/current.h"
#include "engine/dsp/tap/fx_tap.h"
#include "engine/model/current_state.h"
#include "engine/model/plugin.h"
#include "engine/model/project.h"

namespace app::inspector::current {

namespace lib = ::current::library;
using Json = nlohmann::json;

Rect section_box(ImDrawList* p, Rect r, std::string_view title, Color accent) {
  p->AddRectFilled({r.left, r.top}, {r.right, r.bottom}, ::app::widgets::col(k_section), 5);
  // The panel's sections sit on fractional edges; the border keeps to whole pixels.
  ::app::widgets::hairline_outline(p, r, ::app::widgets::col(k_border), 5);
  if (!title.empty()) {
    p->AddRectFilled({r.left + 9, r.top + 8}, {r.left + 12, r.top + 17}, ::app::widgets::col(accent), 1);
    pw::caps(p, pw::k_left_center, title, k_grey, {r.left + 17, r.top + 12.5f});
  }
  // The inset is the same with or without a title, so a box at 0, 0, 200, 152 gives an inner
  // rectangle of 8, 24, 192, 146.
  return {r.left + 8, r.top + 24, r.right - 8, r.bottom - 6};
}

void fit_text(ImDrawList* p, pw::Align align, std::string_view text, Color color, Vec2 at, float size,
              float smallest, float width) {
  // With `size` 12 and `smallest` 10 the widths are measured at 12, 11.5, 11, 10.5 and 10,
  // stopping at the first that fits.
  float s = size;
  while (s > smallest && pw::text_width(text, s) > width) s -= 0.5f;
  if (pw::text_width(text, s) <= width) {
    pw::paint_text(p, align, text, color, at, s);
    return;
  }
  // The low byte of the alignment holds the horizontal part: 0 puts the text's left edge on `at`,
  // 1 its centre, anything else its right edge. Clipping needs a rectangle, so the left edge is
  // worked back from that.
  const int h = align & 0xff;
  const float left = h == 0 ? at.x : h == 1 ? at.x - width / 2 : at.x - width;
  pw::text_clipped(p, {left, at.y - (s + 4) / 2, left + width, at.y + (s + 4) / 2}, text, color, s);
}

void fit_name(ImDrawList* p, std::string_view text, Color color, Vec2 at, float size, float smallest,
              float width, float line_size) {
  const auto [first, second] = chord_lines(text);
  // A name with no split point also takes this path, since a second line would be empty; fit_text
  // then shrinks it and, if need be, clips it.
  if (pw::text_width(text, smallest) <= width || second.empty()) {
    fit_text(p, pw::k_center, text, color, at, size, smallest, width);
    return;
  }
  fit_text(p, pw::k_center, first, color, {at.x, at.y - 4.5f}, line_size, 7, width);
  fit_text(p, pw::k_center, second, color, {at.x, at.y + 4.5f}, line_size, 7, width);
}

// Call this every frame, even when the wheel is still: the clamp also pulls the offset back when
// the content gets shorter or the box taller. With 500 points of content in a 300-point box, the
// offset stays within 0 to 200, and one wheel step moves it by 40.
void wheel_scroll(Rect r, float& offset, float content) {
  if (ImGui::IsWindowHovered() && ImGui::IsMouseHoveringRect({r.left, r.top}, {r.right, r.bottom}))
    offset -= ImGui::GetIO().MouseWheel * 40.0f;
  offset = std::clamp(offset, 0.0f, std::max(content - r.height(), 0.0f));
}

bool text_chip(std::string_view id, Rect r, std::string_view text, bool lit, Color lit_fill) {
  const ::app::widgets::Response resp = ::app::widgets::sense(id, r);
  ImDrawList* p = ImGui::GetWindowDrawList();
  // The lit fill wins over the hover fill, so a lit chip looks the same under the pointer.
  p->AddRectFilled({r.left, r.top}, {r.right, r.bottom},
                   ::app::widgets::col(lit            ? lit_fill
                                       : resp.hovered ? k_chip_hover
                                                      : k_chip),
                   8);
  pw::paint_text(p, pw::k_center, text, lit ? k_bright : k_grey, r.center(), 10);
  return resp.clicked;
}

void small_search(std::string_view id, Rect r, std::string& text, std::string_view hint) {
  // The field's texts at 11 points, the size the panel's other small texts use.
  const float base = ImGui::GetFontSize();
  // The scale is relative to the current size: at a base of 13 it is 11/13, about 0.85. The test
  // keeps a zero size out of the division.
  if (base > 0) ImGui::SetWindowFontScale(11.0f / base);
  ::app::widgets::search_box(id, r, text, hint);
  // The scale belongs to the window and would otherwise carry over to all text drawn after the
  // field. It goes back to 1, not to an earlier value.
  ImGui::SetWindowFontScale(1.0f);
}

// Passing both ends of the text means the view need not be null-terminated. The result depends on
// the ID stack, so call it at the same stack depth as the widget it stands for.
std::uint32_t widget_id(std::string_view id) { return ImGui::GetID(id.data(), id.data() + id.size()); }

void send(Frame& f, std::string_view where, std::string_view name, Json args, bool fresh) {
  if (fresh) {
    f.v.error_where.clear();
    f.v.error_text.clear();
  }
  // The reply may arrive after this frame, so the callback owns a copy of `where` and holds the
  // view weakly. If the panel has gone by then, the status line still gets the error and the rest
  // is skipped. A success leaves any error text alone; with `fresh` false, an earlier failure
  // therefore stays visible.
  f.ctx.sink.send_reporting(
      name, std::move(args),
      [w = f.weak, where = std::string(where)](views::CommandSink& sink, const commands::CmdResult& r) {
        if (r) return;
        sink.show_status(r.error(), true);
        if (auto v = w.lock()) {
          v->error_where = where;
          v->error_text = r.error();
        }
      });
}

void error_line(Frame& f, std::string_view where, Vec2 at, float width) {
  // There is one error slot for the whole panel, so a newer failure replaces the one shown at
  // another control. The width can be zero or negative when the header has no free space.
  if (f.v.error_where != where || f.v.error_text.empty() || width <= 0) return;
  f.p->AddRectFilled({at.x, at.y}, {at.x + width, at.y + 15}, ::app::widgets::col(k_section, 235), 3);
  pw::text_clipped(f.p, {at.x + 4, at.y, at.x + width - 4, at.y + 15}, f.v.error_text, k_error, 10);
}

// A height of exactly 380 already gets the full layout.
bool compact_body(float height) noexcept { return height < 380; }
float header_room(float width) noexcept { return width < 820 ? 348.0f : 496.0f; }

bool two_line_names(std::span<const std::string> names, float width, float least) {
  return std::any_of(names.begin(), names.end(),
                     [&](const std::string& n) { return pw::text_width(n, least) > width; });
}

// Both results are views into `name`, so the caller's text must outlive them. Examples: "Bb7/D"
// gives "Bb7" and "/D", "Cm7b5" gives "Cm7" and "b5", "Am7" gives "Am" and "7".
std::pair<std::string_view, std::string_view> chord_lines(std::string_view name) {
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  // The root: a letter and its accidental.
  std::size_t from = name.empty() ? 0 : 1;
  // Skipping the accidental keeps the flat of a root such as "Bb" from being taken for an
  // alteration.
  if (from < name.size() && (name[from] == '#' || name[from] == 'b')) ++from;
  // The parts in the order a reader splits them: the bass note, the first alteration, the
  // extension's number.
  const auto split_at = [&](auto is_part) -> std::optional<std::size_t> {
    // The search starts one character past the root, so the first line always keeps at least one
    // character after it. "C7" therefore has no split and stays whole.
    for (std::size_t p = from + 1; p < name.size(); ++p)
      if (is_part(name[p], name[p - 1])) return p;
    return std::nullopt;
  };
  // The three searches run in order of preference, and a later one is tried when the earlier ones
  // find nothing. The alteration test wants a digit just before the sign, as in "9#11"; the last
  // test finds the first digit of a number, not one in its middle.
  std::optional<std::size_t> at = split_at([](char c, char) { return c == '/'; });
  if (!at)
    at = split_at([&](char c, char before) { return (c == '#' || c == 'b' || c == '(') && digit(before); });
  if (!at) at = split_at([&](char c, char before) { return digit(c) && !digit(before); });
  if (!at) return {name, std::string_view()};
  return {name.substr(0, *at), name.substr(*at)};
}

namespace {

// The sounding, held and slot flags of the tap and the last chord it played.
void read_live(Frame& f) {
  // Without a tap the flags stay all false, as the Frame set them up.
  const dsp::tap::FxTap* tap = panels::kit::tap_of(f.ctx);
  if (tap != nullptr) {
    const proc::TapView t = proc::read_tap(*tap);
    f.sounding = t.sounding;
    f.held = t.held;
    f.slots = t.slots;
    // The slot number + 1 (0 for none); a value outside the slots (or not a number) is passed over.
    const float last = tap->bin(10);
    // The range is tested before the cast because converting an out-of-range float to an integer
    // is undefined. A value of 3 becomes slot 2. On 0 the earlier slot is kept, so the suggestions
    // remain after the chord ends.
    if (last >= 1 && last < static_cast<float>(k_slots + 1))
      f.v.last_slot = static_cast<std::size_t>(last) - 1;
  }
  // A slot being auditioned lights at once, whether or not the tap reports it.
  if (f.v.audition_on && f.v.audition_slot < k_slots) f.slots[f.v.audition_slot] = true;
}

void refresh_suggestions(Frame& f) {
  CurrentView& v = f.v;
  // The suggestions are recomputed when the device hash or the last slot changes, not each frame.
  // Both keys are stored before the early returns below, so a device that yields no suggestions
  // isn't parsed again every frame.
  if (v.suggest_hash == v.device.hash && v.suggest_slot == v.last_slot) return;
  v.suggest_hash = v.device.hash;
  v.suggest_slot = v.last_slot;
  v.suggestions.clear();
  if (!v.last_slot) return;
  const ::current::Setup set_up =
      ::current::setup(f.ctx.device.params, ::current::State::parse(f.ctx.device.state));
  // The slot was remembered from the tap and may lie past the slots of the present set, so it is
  // checked before it is used as an index.
  if (set_up.set == nullptr || *v.last_slot >= set_up.slots.size()) return;
  for (const auto& s :
       ::current::suggest::suggest(*set_up.set, set_up.key, set_up.slots[*v.last_slot].chord, 3))
    v.suggestions.emplace_back(s.index < 7 ? s.index : s.index + 7, s.reason);
}

// The Current mark: three chord bars over a wave line.
void mark(ImDrawList* p, Rect r) {
  // The bars below are the fallback for when the picture can't be painted. In a 26-point mark the
  // outer two reach 8.84 points either side of the centre and the middle one 5.72.
  if (::app::widgets::paint_mark_picture(p, ::app::widgets::Mark::current, r)) return;
  p->AddRectFilled({r.left, r.top}, {r.right, r.bottom}, ::app::widgets::col(rgb(0x1b, 0x2c, 0x31)), 6);
  const float w = r.width();
  for (int i = 0; i < 3; ++i) {
    const float x = r.left + w * (0.27f + 0.23f * static_cast<float>(i));
    const float h = w * (0.22f + 0.12f * static_cast<float>(i % 2 == 0 ? 1 : 0));
    p->AddLine({x, r.center().y - h}, {x, r.center().y + h}, ::app::widgets::col(k_teal), 2.2f);
  }
  ::app::widgets::hairline_outline(p, r, ::app::widgets::col(k_teal, 110), 6);
}

void header(Frame& f, float x0, float x1, float y0) {
  CurrentView& v = f.v;
  ImDrawList* p = f.p;
  const float W = x1 - x0;
  mark(p, {x0, y0 + 10, x0 + 26, y0 + 36});
  // Step through the carried sets.
  const std::vector<lib::SetDef>& sets = lib::sets();
  // Stays empty when the device's slug matches none of the carried sets; step_set is given that
  // case too, along with the direction.
  std::optional<std::size_t> found;
  for (std::size_t i = 0; i < sets.size() && !found; ++i)
    if (lib::slug(sets[i].name) == v.device.slug) found = i;
  for (int b = 0; b < 2; ++b) {
    const float l = x0 + (b == 0 ? 32.0f : 56.0f);
    const auto r = ::app::widgets::sense(b == 0 ? "cur_step0" : "cur_step1", {l, y0 + 11, l + 22, y0 + 35});
    ::app::widgets::paint_chip(r, b == 0 ? "‹" : "›", false, k_amber);
    ::app::widgets::hover_text(r, b == 0 ? "Previous chord set" : "Next chord set");
    // The emptiness test guards the indexing of `sets` in the command.
    if (r.clicked && !sets.empty())
      send(f, "cur_header", "current_set",
           {{"track", f.ctx.track}, {"set", sets[step_set(found, sets.size(), b == 1)].name}});
  }
  // The set name, which opens the browser.
  const float R = header_room(W);
  const float name_w =
      std::max(std::min(x1 - R - (x0 + 80) - 10, std::clamp(0.17f * W, 140.0f, 220.0f)), 70.0f);
  // The controls on the right are placed first: on a narrow panel the name button ends before
  // the key picker instead of running under it.
  const float key_left = x1 - 150 - 8 - (W >= 820 ? 120.0f : 0.0f) - 118 - 4 - 56;
  // At a width of 1000 from x0 = 0, name_w is 170 and key_left is 544, so the button runs from 82
  // to 252. At 450, key_left is 114 and 26 points remain; below 448 the button falls under 24
  // points and isn't drawn.
  const Rect nb{x0 + 82, y0 + 11, x0 + 82 + std::min(name_w, key_left - 6 - (x0 + 82)), y0 + 35};
  const auto nr = ::app::widgets::sense("cur_setname", nb.width() >= 24 ? nb : Rect{});
  if (nb.width() >= 24) {
    p->AddRectFilled({nb.left, nb.top}, {nb.right, nb.bottom},
                     ::app::widgets::col(v.browser_open ? k_selected
                                         : nr.hovered   ? k_chip_hover
                                                        : k_chip),
                     3);
    ::app::widgets::hairline_outline(p, nb, ::app::widgets::col(k_border), 3);
    pw::text_clipped(p, {nb.left + 9, nb.top, nb.right - 22, nb.bottom}, v.device.name, k_bright, 12.5f);
    const float c = nb.right - 11, m = nb.center().y;
    p->AddTriangleFilled({c - 3.5f, m - 1.5f}, {c + 3.5f, m - 1.5f}, {c, m + 2.5f},
                         ::app::widgets::col(k_grey));
  }
  ::app::widgets::hover_text(nr, "Browse chord sets by genre and mood");
  if (nr.clicked) v.browser_open = !v.browser_open;
  // Chords or Scale lock.
  const Rect mode{x1 - 150, y0 + 12, x1, y0 + 34};
  static const std::string k_modes[] = {"Chords", "Scale lock"};
  // The parameter is a number; above 0.5 counts as Scale lock, segment 1.
  const std::uint32_t mode_now = panels::param_value(f.ctx, "mode") > 0.5 ? 1 : 0;
  // Picking the segment that is already active sends nothing.
  if (const auto pick = panels::segmented("cur_mode", mode, k_modes, mode_now, k_teal);
      pick && *pick != mode_now)
    panels::set_param(f.ctx, Json{{"mode", *pick}});
  const ::app::widgets::Response tip = ::app::widgets::hover_area("cur_mode_tip", mode);
  ::app::widgets::hover_text(
      tip, "Chords: keys play chords. Scale lock: no chords; every note (a melody) snaps into the key.");
  // From here `right` is the right edge for the next control, moving leftwards as each one is
  // placed.
  float right = mode.left - 8;
  if (W >= 820) {
    const Rect mr{right - 112, y0 + 12, right, y0 + 34};
    const auto r = ::app::widgets::sense("cur_match", mr);
    ::app::widgets::paint_chip(r, "Match song key", false, k_green);
    ::app::widgets::hover_text(r, "Move the set to the song's key (" + f.ctx.snapshot.project.key + " " +
                                      f.ctx.snapshot.project.scale +
                                      "); a minor set goes to the relative minor of a major key");
    if (r.clicked) send(f, "cur_header", "current_set", {{"track", f.ctx.track}, {"match_song_key", true}});
    right = mr.left - 8;
  }
  // Built once and kept. The labels must stay in the order of k_scales, because the picked index
  // is used there to find the name to send.
  static const std::vector<std::string> k_scale_labels = [] {
    std::vector<std::string> out;
    for (const ScaleRow& s : k_scales) out.emplace_back(s.label);
    return out;
  }();
  static const std::vector<std::string> k_keys(k_key_names.begin(), k_key_names.end());
  const Rect sr{right - 118, y0 + 12, right, y0 + 34};
  if (const auto pick = panels::kit::dropdown("cur_scale", sr, k_scale_labels, v.device.scale, k_teal))
    send(f, "cur_header", "current_set", {{"track", f.ctx.track}, {"scale", k_scales[*pick].name}});
  const Rect kr{sr.left - 4 - 56, y0 + 12, sr.left - 4, y0 + 34};
  if (const auto pick = panels::kit::dropdown("cur_key", kr, k_keys, v.device.key, k_teal))
    send(f, "cur_header", "current_set", {{"track", f.ctx.track}, {"key", k_keys[*pick]}});
  // The free space ends 14 points left of the key picker, or of its KEY caption when the panel is
  // wide enough to show one.
  float space_end = kr.left - 14;
  if (W >= 820) space_end = pw::caps(p, pw::k_right_center, "KEY", k_dim, {kr.left - 7, y0 + 23}).left - 14;
  // The genre, moods and description in the free space; a failed header command there instead.
  const float space_start = nb.right + 12;
  if (!v.error_text.empty() && v.error_where == "cur_header") {
    // The line is 15 points high, so starting at 15.5 centres it on 23, level with the captions.
    error_line(f, "cur_header", {space_start, y0 + 15.5f}, space_end - space_start);
  } else if (space_end - space_start > 60) {
    const Rect g =
        pw::caps(p, pw::k_left_center, panels::kit::upper(v.device.genre), k_amber, {space_start, y0 + 23});
    // The genre needs more than 60 points of free space, the moods and description more than 300.
    // The separator is added when both texts are present.
    if (space_end - space_start > 300) {
      std::string line = v.device.moods;
      if (!v.device.about.empty()) line += (line.empty() ? "" : "  ·  ") + v.device.about;
      pw::text_clipped(p, {g.right + 10, y0 + 8, space_end, y0 + 38}, line, k_grey, 11);
    }
  }
}

void body(Frame& f, float x0, float x1, float top, float bottom) {
  const float W = x1 - x0, H = bottom - top;
  if (compact_body(H)) {
    const bool narrow = W < 900;
    // For a height of 300, the cells get 96 points on a wide body and 150 on a narrow one.
    const float ch = std::min(std::max(0.5f * H, narrow ? 96.0f : 56.0f), narrow ? 150.0f : 96.0f);
    chord_cells(f, {x0, top, x1, top + ch}, true);
    const float t2 = top + ch + 6;
    // Less than 30 points under the cells is too little for a second row, so the cells stand
    // alone.
    if (bottom - t2 < 30) return;
    if (W > 900) {
      const float s = std::min(std::max(0.3f * W, 260.0f), 380.0f);
      trigger_view(f, {x0, t2, x1 - s - 6, bottom}, true);
      now_playing(f, {x1 - s, t2, x1, bottom}, true);
    } else {
      trigger_view(f, {x0, t2, x1, bottom}, true);
    }
    return;
  }
  // Each size is a share of the body held between two limits. For a height of 600 the cells get
  // 102 points and the second row 150 (0.24 gives 144, raised to the minimum), so the third row
  // starts at 268.
  const float ch = std::min(std::max(0.17f * H, 88.0f), 128.0f);
  chord_cells(f, {x0, top, x1, top + ch}, false);
  const float t2 = top + ch + 8, h2 = std::min(std::max(0.24f * H, 150.0f), 210.0f);
  const float s = std::min(std::max(0.32f * W, 300.0f), 470.0f);
  trigger_view(f, {x0, t2, x1 - s - 8, t2 + h2}, false);
  now_playing(f, {x1 - s, t2, x1, t2 + h2}, false);
  const float t3 = t2 + h2 + 8;
  // The 16 points are the two gaps of 8 between the three sections. A width of 1016 gives 360, 340
  // and, for the arpeggiator, the remaining 300.
  const float w1 = 0.36f * (W - 16), w2 = 0.34f * (W - 16);
  voicing_section(f, {x0, t3, x0 + w1, t3 + 152});
  playing_section(f, {x0 + w1 + 8, t3, x0 + w1 + 8 + w2, t3 + 152});
  arp_section(f, {x0 + w1 + w2 + 16, t3, x1, t3 + 152});
  const float t4 = t3 + 152 + 8;
  // The progressions take what is left and are dropped at 60 points or less; with the upper rows
  // at their minimum heights that means a body of 474 points or less.
  if (bottom - t4 > 60) progressions(f, {x0, t4, x1, bottom});
}

}  // namespace

// The view is shared so that each Frame can hand out weak references to it, which command replies
// use after the frame has ended.
CurrentPanel::CurrentPanel() : view_(std::make_shared<CurrentView>()) {}

void CurrentPanel::draw(const panels::PanelCtx& ctx, Rect rect) {
  // The frame refers to the context and the view without owning them, so it must not outlive this
  // call.
  Frame f{ctx, *view_, view_, ImGui::GetWindowDrawList()};
  refresh_view(f.v.device, ctx.device);
  read_live(f);
  const bool moving = animate_glow(f.v.glow, f.slots);
  // Frames are requested while the glow is still changing or any note sounds; otherwise the panel
  // asks for none here.
  if (moving || std::find(f.sounding.begin(), f.sounding.end(), true) != f.sounding.end())
    ctx.sink.request_repaint();
  refresh_suggestions(f);
  const float x0 = rect.left + 8, x1 = rect.right - 8, y0 = rect.top, bottom = rect.bottom - 8;
  // Widget names such as "cur_mode" are fixed texts, so the device id keeps two Current devices
  // from sharing widget ids. Both pushes need their pops on every path out of here.
  ImGui::PushID(ctx.device.id.c_str());
  ImGui::PushClipRect({rect.left, rect.top}, {rect.right, rect.bottom}, true);
  f.p = ImGui::GetWindowDrawList();
  header(f, x0, x1, y0);
  // The header has already run, so a click on the set name switches between browser and body in
  // this same frame.
  if (f.v.browser_open)
    set_browser(f, {x0, y0 + 44, x1, bottom});
  else
    body(f, x0, x1, y0 + 44, bottom);
  ImGui::PopClipRect();
  ImGui::PopID();
}

}  // namespace app::inspector::current

namespace app::inspector::panels {

void current_panel(const PanelCtx& ctx, ::panels::Rect rect, DevicePanelState&) {
  FxPanels& all = fx_panels(ctx.inspector);
  // Created on the first draw and then kept with the inspector's other panels, so an open browser,
  // the glow and error texts last from frame to frame.
  if (!all.current) all.current = std::make_unique<current::CurrentPanel>();
  all.current->draw(ctx, rect);
}

}  // namespace app::inspector::panels
