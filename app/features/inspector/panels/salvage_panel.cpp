/*
 * Draws the panel of a sampler that cuts old records onto pads. salvage_panel works out the
 * columns, parses the device's state, looks up its record and hands these to one drawing function
 * per area, from the sleeve at the top to the knobs at the bottom. Clicks do not change the device
 * here: they go out as actions or parameter changes, and a later frame draws the resulting state.
 * What must survive between frames, such as scroll, disc angle, pad glow and the last action
 * error, lives in fr.mem. Each action carries the name of its control, and an error line with the
 * same name shows a failure beside it.
 */
#include "app/features/inspector/panels/salvage_panel.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <nlohmann/json.hpp>
#include <numbers>

#include "app/features/inspector/panels/panel_kit.h"
#include "app/features/inspector/panels/param_widgets.h"
#include "app/features/inspector/panels/sampled_header.h"
#include "app/features/inspector/param_model.h"
#include "app/features/views/shared_views.h"
#include "app/kit/inspector/param_units.h"
#include "app/kit/views/view_context.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/widgets.h"
#include "engine/content/crate.h"
#include "engine/dsp/registry.h"
#include "engine/dsp/salvage/styles.h"
#include "engine/engine/record_forms.h"
#include "engine/model/plugin.h"
#include "panels/widgets.h"
#include "ui/projects_model/crate_fetch.h"

namespace app::inspector::salvage_panel {

namespace {

namespace theme = ::panels::theme;
namespace pw = ::panels::widgets;
namespace kit = panels::kit;
namespace units = inspector::units;
using chop::caption;
using chop::ChopFrame;
using chop::Palette;
using ::panels::Rect;
using ::panels::Vec2;
using Json = nlohmann::json;
using Color = theme::Color;

// Matched by position with dsp::salvage::styles(), so the order here must follow that list.
// style_buttons stops at six entries, which keeps the index inside this array.
constexpr const char* k_style_labels[] = {"Raw", "Dusty", "Gate", "Melody", "Pad", "Stutter"};

void fill(ImDrawList* p, Rect r, ImU32 c, float radius = 0) {
  p->AddRectFilled(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom), c, radius);
}

// Adds the track as target and sends a "salvage" action. The name in `where` must equal the one
// given to action_error_line for that control, or a failure would not show next to it.
void send(const ChopFrame& fr, std::string where, Json args) {
  args["target"] = fr.ctx.track;
  panels::send_action(fr.ctx.sink, fr.mem.error, std::move(where), "salvage", std::move(args));
}

// A downbeat is an index into the beat times, not a time. With downbeats 0, 4, 8 and a beat every
// 0.5 s, bar index 1 reads beats[4] and starts at 2.0 s. A downbeat past the beat list gives 0.
// The index i itself is not checked, so callers must keep it below downbeats.size().
double bar_start(const dsp::salvage::Record& r, std::size_t i) {
  const std::uint64_t b = r.downbeats[i];
  return b < r.beats.size() ? r.beats[b] : 0.0;
}

// Pixel positions shared by the drawing functions: the content edges inside an 18-pixel margin,
// the content width W, the disc's centre, and the limits of the header and crate columns.
// salvage_panel fills it afresh for each frame, so a resize needs no other handling.
struct Geometry {
  float L, T, R, B, W;
  Vec2 disc;
  float crate_left, head_left, head_right;
};

// The sleeve and the turning disc.
void record_art(ChopFrame& fr, const Geometry& g, const std::optional<dsp::salvage::Record>& record) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  const Palette& pal = fr.pal;
  const ImVec2 c(g.disc.x, g.disc.y);
  p->AddCircleFilled(ImVec2(c.x, c.y + 4), 83.66f, IM_COL32(0, 0, 0, 0x5a), 64);
  p->AddCircleFilled(c, 83.66f, IM_COL32(0x17, 0x18, 0x1a, 0xff), 64);
  p->AddCircle(c, 83.16f, IM_COL32(255, 255, 255, 0x1e), 64);
  // Fourteen groove rings run from radius 33.5 to about 79.1, between the label (25.1) and the rim
  // (83.66). Every third one is a little brighter.
  for (int i = 0; i < 14; ++i)
    p->AddCircle(c, 33.464f + 3.5137f * static_cast<float>(i),
                 IM_COL32(255, 255, 255, i % 3 == 0 ? 0x16 : 0x0b), 64, 0.6f);
  const float a = fr.mem.salvage_disc_angle - 0.6f;
  // Two reflections half a turn apart, each with an outer and an inner arc. They are built from
  // the disc angle, so they turn with it.
  for (float turn : {0.0f, std::numbers::pi_v<float>}) {
    ImVec2 outer[12], inner[10];
    for (int k = 0; k < 12; ++k) {
      const float t = a + turn + 0.035f * static_cast<float>(k);
      outer[k] = ImVec2(c.x + 77.8f * std::cos(t), c.y + 77.8f * std::sin(t));
    }
    for (int k = 0; k < 10; ++k) {
      const float t = a + turn + 0.08f + 0.04f * static_cast<float>(k);
      inner[k] = ImVec2(c.x + 50.196f * std::cos(t), c.y + 50.196f * std::sin(t));
    }
    p->AddPolyline(outer, 12, IM_COL32(255, 255, 255, 0x2e), ImDrawFlags_None, 1.6f);
    p->AddPolyline(inner, 10, IM_COL32(255, 255, 255, 0x1e), ImDrawFlags_None, 1.2f);
  }
  p->AddCircleFilled(c, 25.098f, kit::col(theme::mix(pal.accent, pal.bg, 0.15f)), 40);
  // A radial line on the label makes the rotation visible; the plain circles alone would look
  // still.
  const float da = fr.mem.salvage_disc_angle;
  p->AddLine(c, ImVec2(c.x + 18.405f * std::cos(da), c.y + 18.405f * std::sin(da)), kit::col(pal.bg, 128));
  p->AddCircleFilled(c, 3.7647f, kit::col(pal.bg), 16);
  // The sleeve over the disc's left half.
  const Rect sleeve{g.L, g.T, g.L + 178, g.T + 178};
  std::optional<sampled_art::Art> cover;
  // The texture key and the size of 384 are the same as for the sleeves in crate_browser, so both
  // places ask the cache for the same picture.
  if (record) {
    const auto file = dsp::salvage::root() / "covers" / (record->id + ".jpg");
    cover = sampled_art::art_texture(fr.mem.chop_art, "salv:" + record->id, file, 384);
  }
  // Three cases: the cover picture, a tinted square with the title when the record has no picture
  // available, and a neutral record mark when no record is loaded. The sleeve is painted after the
  // disc so that it hides the disc's left part.
  if (cover) {
    ::app::widgets::paint_texture(p, cover->texture, sleeve);
  } else if (record) {
    fill(p, sleeve, kit::col(theme::mix(pal.raised, pal.accent, 0.12f)), 3);
    pw::text_clipped(p, {sleeve.left + 12, sleeve.top + 14, sleeve.left + 166, sleeve.top + 38},
                     kit::upper(record->title), pal.text, 15);
  } else {
    fill(p, sleeve, kit::col(pal.raised), 3);
    chop::record_mark(p, sleeve.center(), pal.caption, pal.raised);
  }
  ::app::widgets::hairline_outline(p, sleeve, IM_COL32(255, 255, 255, 0x0e), 3);
}

// Writes the record's number, title, description and a row of facts. Without a record, `crate`
// decides between inviting the user to pick one and saying that the crate is empty, and the row of
// facts is left out.
void record_header(ChopFrame& fr, const Geometry& g, const dsp::salvage::State& state,
                   const std::optional<dsp::salvage::Record>& record, bool crate) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  const Palette& pal = fr.pal;
  const float left = g.head_left, width = std::max(g.head_right - g.head_left, 10.0f);
  const float cy = g.T + 10;
  caption(p, {left, cy}, pw::k_left_center,
          record ? "SALVAGE · RECORD " + chop::record_number(record->id) : std::string("SALVAGE"),
          pal.accent);
  // Until the serif face is ready the title uses the bold face at nine tenths of the size, 30.6
  // instead of 34. The empty crate's headline does the same with 19.8 and 22.
  const bool serif = sampled_art::serif_ready();
  const theme::Face face = serif ? theme::Face::serif : theme::Face::bold;
  const float size = serif ? 34.0f : 30.6f;
  const std::string title = record ? record->title : crate ? "Pick a record" : "The crate is empty";
  // Called without a draw list, this only measures. The returned rectangle gives the title's top
  // and the bottom from which the info line and the chips are placed.
  const Rect tr = pw::paint_text(nullptr, pw::k_left_top, title, pal.text, {left, cy + 16}, size, face);
  // One line, cut with "…" where the column ends.
  pw::paint_text(p, pw::k_left_top, kit::ellipsized(title, size, face, width), pal.text, {left, tr.top}, size,
                 face);
  const float info_top = tr.bottom + 2;
  const std::string info =
      record  ? fmt::format("{} · {}{}", record->era,
                            chop::capitalize_first(record->label.empty() ? record->style : record->label),
                           record->vocals ? " · vocals" : " · instrumental")
      : crate ? "Dig one from the crate on the right"
              : "";
  pw::text_clipped(p, {left, info_top, left + width, info_top + 18}, info, pal.dim, 13);
  if (!record) return;
  const long t = std::lround(panels::param_value(fr.ctx, "transpose"));
  // Bars are counted from 1 by adding one for each downbeat before the cut's first beat. Both
  // sides are beat indices: with downbeats 0, 4, 8, 12 and from_beat 8, two downbeats lie before
  // it, so the chip reads "bar 3".
  std::size_t bar = 1;
  for (const auto d : record->downbeats) bar += d < state.from_beat ? 1 : 0;
  const std::pair<std::string, std::string> chips[] = {
      {"KEY",
       record->key + " " + record->scale + (t != 0 ? " → " + chop::signed_text(double(t)) + " st" : "")},
      {"TEMPO", fmt::format("{:.0f} BPM", record->bpm)},
      {"CUT",
       fmt::format("{} on {}", state.chop.slices.size(), state.chop.how.empty() ? "beats" : state.chop.how)},
      {"FROM", "bar " + std::to_string(bar)}};
  float x = left;
  const float top = info_top + 28;
  for (const auto& [cap, value] : chips) {
    // The caption is measured first, again without a draw list, because the chip's background has
    // to be painted before its text. The 1.5 pixels per caption letter and the fixed 26 leave room
    // for padding and the gap.
    const float cw = caption(nullptr, {0, 0}, pw::k_left_top, cap, pal.caption).width();
    const float w = cw + pw::text_width(value, 12.5f) + 1.5f * static_cast<float>(cap.size()) + 26;
    // The row ends at the first chip that does not fit, even if a shorter one follows, so the
    // chips keep their order and do not leave the header column.
    if (x + w > left + width) break;
    fill(p, {x, top, x + w, top + 26}, kit::col(pal.raised), 13);
    ::app::widgets::hairline_outline(p, {x, top, x + w, top + 26}, kit::col(pal.line), 13);
    const Rect cr = caption(p, {x + 11, top + 13}, pw::k_left_center, cap, pal.caption);
    pw::paint_text(p, pw::k_left_center, value, pal.text, {cr.right + 6, top + 13}, 12.5f);
    x += w + 8;
  }
}

// Draws the right-hand column: style filter, DIG button and a scrolling strip of sleeves. An empty
// crate gets a headline and the download button instead, and the function returns before any of
// the strip's code runs.
void crate_browser(ChopFrame& fr, const Geometry& g, const std::vector<dsp::salvage::Record>& records,
                   const std::optional<dsp::salvage::Record>& record) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  const Palette& pal = fr.pal;
  const float C = g.crate_left, R = g.R, T = g.T;
  if (records.empty()) {
    caption(p, {C, T + 12}, pw::k_left_center, "THE CRATE", pal.dim);
    const bool serif = sampled_art::serif_ready();
    pw::paint_text(p, pw::k_left_top, "154 records to dig through", pal.text, {C, T + 34},
                   serif ? 22.0f : 19.8f, serif ? theme::Face::serif : theme::Face::bold);
    pw::text_clipped(p, {C, T + 66, R, T + 82}, "Soul, funk, bossa, italo, library and more, 1962 to 1989.",
                     pal.dim, 12);
    // The line under the button ends at the crate column's right edge.
    p->PushClipRect(ImVec2(C - 2, T + 110), ImVec2(R + 1, T + 164), true);
    crate_button(fr, {C, T + 112, C + std::min(R - C, 300.0f), T + 142});
    p->PopClipRect();
    return;
  }
  const auto styles = chop::crate_styles(records);
  // Index 0 is "All styles" and index i the i-th style, so styles.size() itself is a valid value.
  // With five styles 0 to 5 are allowed and a remembered 7 becomes 5. This must happen before the
  // index is used to filter the records.
  fr.mem.salvage_style_index = std::min(fr.mem.salvage_style_index, styles.size());
  const auto in_view = chop::records_of_style(records, styles, fr.mem.salvage_style_index);
  caption(p, {C, T + 12}, pw::k_left_center, "THE CRATE · " + std::to_string(in_view.size()), pal.dim);
  std::vector<std::string> entries = {"All styles (" + std::to_string(records.size()) + ")"};
  for (const auto& s : styles) entries.push_back(s.name);
  // A pick takes effect in the next frame, since in_view has been built already. The scroll
  // returns to 0 because the old offset belonged to another list.
  if (const auto pick = kit::dropdown("salv_style" + fr.ctx.device.id, {R - 274, T, R - 84, T + 24}, entries,
                                      fr.mem.salvage_style_index, pal.accent)) {
    fr.mem.salvage_style_index = *pick;
    fr.mem.salvage_strip_scroll = 0;
  }
  const Rect dig{R - 76, T - 1, R, T + 25};
  const panels::Control dc = panels::sense_control("salv_dig", fr.ctx.device.id, "", dig);
  fill(p, dig, kit::col(dc.hovered ? theme::mix(pal.accent, pal.text, 0.25f) : pal.accent), 13);
  pw::paint_text(p, pw::k_center, "DIG", pal.bg, dig.center(), 12.5f);
  if (dc.hovered) ::app::widgets::tooltip("Dig up a random record from this style");
  if (dc.clicked && !in_view.empty()) {
    // The count of digs, spread by a multiplication that may wrap as unsigned arithmetic, is mixed
    // with the frame time in milliseconds. The remainder then picks a position in the filtered
    // list, which the condition above has shown not to be empty.
    ++fr.mem.salvage_dig_count;
    const std::uint64_t h = (fr.mem.salvage_dig_count * 0x9E3779B97F4A7C15ull) ^
                            static_cast<std::uint64_t>(fr.ctx.snapshot.frame_time * 1000);
    std::size_t i = h % in_view.size();
    // Avoids digging up the record that is already loaded by taking the next one, wrapping at the
    // end: of five records, position 4 becomes 0. With a single record in view there is no other
    // choice and it is sent again.
    if (record && in_view[i]->id == record->id && in_view.size() > 1) i = (i + 1) % in_view.size();
    send(fr, "salv_dig", Json{{"record", in_view[i]->id}});
  }
  panels::action_error_line(p, *fr.mem.error, "salv_dig", {C, T + 26, R, T + 38});
  // The strip of sleeves.
  const Rect strip{C, T + 34, R, T + 178};
  // The strip is 144 pixels tall; 22 are kept for the title under the sleeve, which leaves 122, so
  // the limit of 118 decides.
  const float s = std::min(strip.height() - 22, 118.0f);
  const float n = static_cast<float>(in_view.size());
  // Sleeves repeat every s + 12 pixels, with no gap after the last. Ten sleeves of 118 take 10 *
  // 130 - 12 = 1288 pixels, so a 500-pixel strip scrolls up to 788. An empty or short list gives
  // 0.
  const float max_scroll = std::max(0.0f, n * (s + 12) - 12 - strip.width());
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  const bool over =
      mouse.x >= strip.left && mouse.x < strip.right && mouse.y >= strip.top && mouse.y < strip.bottom;
  if (over) {
    const ImGuiIO& io = ImGui::GetIO();
    // The axis with the larger movement wins, so that both a plain wheel and a sideways swipe
    // scroll the strip.
    const float wheel = std::abs(io.MouseWheelH) > std::abs(io.MouseWheel) ? io.MouseWheelH : io.MouseWheel;
    fr.mem.salvage_strip_scroll -= wheel * 40;
  }
  // Clamped in each frame and not just after a wheel turn, because a resize or another style can
  // shorten the range. The upper limit must not be negative here, which max_scroll ensures.
  fr.mem.salvage_strip_scroll = std::clamp(fr.mem.salvage_strip_scroll, 0.0f, max_scroll);
  // The arrows at the edges with more sleeves beyond them stand over the sleeves: they are sensed
  // first, so that a click on one scrolls instead of putting the sleeve beneath on the device.
  struct Arrow {
    bool shown = false;
    Vec2 centre;
    panels::Control control;
  };
  std::array<Arrow, 2> arrows;
  for (int side = 0; side < 2; ++side) {
    Arrow& a = arrows[static_cast<std::size_t>(side)];
    // Half a pixel of tolerance keeps an arrow from staying visible when rounding leaves the
    // scroll just short of an end.
    a.shown =
        side == 0 ? fr.mem.salvage_strip_scroll > 0.5f : fr.mem.salvage_strip_scroll < max_scroll - 0.5f;
    a.centre = {side == 0 ? strip.left + 14 : strip.right - 14, strip.top + s / 2};
    if (a.shown)
      a.control = panels::sense_control("salv_arrow", fr.ctx.device.id, std::to_string(side),
                                        {a.centre.x - 13, a.centre.y - 13, a.centre.x + 13, a.centre.y + 13});
  }
  p->PushClipRect(ImVec2(strip.left, strip.top), ImVec2(strip.right, strip.bottom), true);
  for (std::size_t i = 0; i < in_view.size(); ++i) {
    const auto& rec = *in_view[i];
    const float x = C + static_cast<float>(i) * (s + 12) - fr.mem.salvage_strip_scroll;
    // Sleeves outside the strip are skipped before their cover is requested, so a long crate costs
    // pictures and controls just for what can be seen.
    if (x + s < strip.left - 2 || x > strip.right + 2) continue;
    const bool current = record && rec.id == record->id;
    // The sensitive area is cut to the strip, because the clip rectangle limits painting but not
    // this rectangle. It also ignores the hover lift; otherwise a pointer at the lower edge would
    // lose the sleeve as soon as it rose.
    const Rect hit{std::max(x, strip.left), strip.top, std::min(x + s, strip.right), strip.top + s};
    const panels::Control c = panels::sense_control("salv_sleeve", fr.ctx.device.id, std::to_string(i), hit);
    const float lift = c.hovered ? 4.0f : 0.0f;
    const Rect sl{x, strip.top - lift, x + s, strip.top + s - lift};
    fill(p, {sl.left, sl.top + 3, sl.right, sl.bottom + 3}, IM_COL32(0, 0, 0, 0x5a), 2);
    const auto file = dsp::salvage::root() / "covers" / (rec.id + ".jpg");
    if (const auto cover = sampled_art::art_texture(fr.mem.chop_art, "salv:" + rec.id, file, 384)) {
      ::app::widgets::paint_texture(p, cover->texture, sl);
      if (!current && !c.hovered) fill(p, sl, IM_COL32(0, 0, 0, 0x32));
    } else {
      fill(p, sl, kit::col(pal.raised), 2);
      pw::text_clipped(p, {sl.left + 8, sl.top + 8, sl.right - 8, sl.top + 24}, rec.title, pal.dim, 11);
    }
    if (current)
      p->AddRect(ImVec2(sl.left - 3, sl.top - 3), ImVec2(sl.right + 3, sl.bottom + 3), kit::col(pal.accent),
                 4, 0, 2);
    pw::text_clipped(p, {x, strip.top + s + 5, x + s, strip.top + s + 19}, rec.title,
                     current ? pal.accent : pal.text, 11);
    if (c.hovered)
      ::app::widgets::tooltip(fmt::format("{} · {} {} · {} {} · {:.0f} BPM{}", rec.title, rec.era,
                                          chop::capitalize_first(rec.label.empty() ? rec.style : rec.label),
                                          rec.key, rec.scale, rec.bpm, rec.vocals ? " · vocals" : "")
                                  .c_str());
    // A click on the sleeve that is already loaded sends nothing, so it cannot reload the record
    // and disturb the present cuts.
    if (c.clicked && !current) send(fr, "salv_sleeve", Json{{"record", rec.id}});
  }
  // Fades and arrows at the edges with more sleeves beyond them.
  for (int side = 0; side < 2; ++side) {
    const Arrow& arrow = arrows[static_cast<std::size_t>(side)];
    if (!arrow.shown) continue;
    // Seventeen bands of 2.125 pixels fade from an alpha of 242 at the strip's edge to 0 inwards.
    // The extra half pixel of width makes neighbours overlap, so no gaps show between them.
    for (int k = 0; k <= 16; ++k) {
      const float step = 34.0f / 16;
      const float x = side == 0 ? strip.left + step * static_cast<float>(k)
                                : strip.right - step * static_cast<float>(k + 1);
      fill(p, {x, strip.top, x + step + 0.5f, strip.top + s},
           kit::col(pal.bg, static_cast<int>(255 * 0.95f * (1 - static_cast<float>(k) / 16))));
    }
    const Vec2 ac = arrow.centre;
    const panels::Control& a = arrow.control;
    p->AddCircleFilled(ImVec2(ac.x, ac.y), 13, a.hovered ? kit::col(pal.accent) : kit::col(pal.raised, 242),
                       24);
    p->AddCircle(ImVec2(ac.x, ac.y), 13, kit::col(pal.accent, 178), 24);
    pw::paint_text(p, pw::k_center, side == 0 ? "‹" : "›", a.hovered ? pal.bg : pal.accent, ac, 16);
    // Moves by 80% of the visible width, so some sleeves stay in sight for orientation. The
    // sleeves of this frame are painted already; the new offset shows in the next one.
    if (a.clicked)
      fr.mem.salvage_strip_scroll = std::clamp(
          fr.mem.salvage_strip_scroll + (side == 0 ? -0.8f : 0.8f) * strip.width(), 0.0f, max_scroll);
  }
  p->PopClipRect();
  panels::action_error_line(p, *fr.mem.error, "salv_sleeve", {C, strip.bottom - 2, R, strip.bottom + 12});
}

// Draws one button per style under the header. The buttons stay visible without a record, but a
// click is sent only when there is one to play.
void style_buttons(ChopFrame& fr, const Geometry& g, bool has_record) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  const Palette& pal = fr.pal;
  // Six buttons with five gaps of 6 pixels share the header column, hence the 30. A column of 430
  // gives about 66.7 pixels each, and 96 is the most.
  const float top = g.T + 144, width = std::min((g.head_right - g.head_left - 30) / 6, 96.0f);
  caption(p, {g.head_left, top - 9}, pw::k_left_center, "PLAY IT", pal.caption);
  // The lit button is derived from the current parameter values, not from the last click, so it
  // goes out when a knob moves away from the style.
  const auto lit = lit_style(fr.ctx);
  const auto styles = dsp::salvage::styles();
  for (std::size_t i = 0; i < styles.size() && i < 6; ++i) {
    const Rect b{g.head_left + static_cast<float>(i) * (width + 6), top,
                 g.head_left + static_cast<float>(i) * (width + 6) + width, top + 34};
    const panels::Control c = panels::sense_control("salv_style_btn", fr.ctx.device.id, std::to_string(i), b);
    const bool on = lit && *lit == i;
    fill(p, b, kit::col(on ? fr.accent : c.hovered ? pal.hover : pal.raised), 5);
    ::app::widgets::hairline_outline(p, b, kit::col(on ? fr.accent : pal.line), 5);
    pw::paint_text(p, pw::k_center, k_style_labels[i], on ? pal.bg : pal.text, b.center(), 12.5f);
    if (c.hovered) ::app::widgets::tooltip(std::string(styles[i].about).c_str());
    if (c.clicked && has_record) send(fr, "salv_style_btn", Json{{"style", std::string(styles[i].name)}});
  }
  panels::action_error_line(p, *fr.mem.error, "salv_style_btn",
                            {g.head_left, top + 36, g.head_right, top + 48});
}

// Draws the complete waveform with its bars and lets a click choose where the cuts begin. It needs
// the overview, which holds a lowest and highest sample value for each stretch of the record;
// until that is there, just the empty box and its caption appear.
void whole_record(ChopFrame& fr, const Geometry& g, const dsp::salvage::State& state,
                  const std::optional<dsp::salvage::Record>& record) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  const Palette& pal = fr.pal;
  const Rect box{g.L, g.T + 196, g.R, g.T + 236};
  fill(p, box, kit::col(pal.raised), 4);
  caption(p, {box.left, box.top - 8}, pw::k_left_center, "THE WHOLE RECORD · CLICK A BAR TO CUT THERE",
          pal.caption);
  const auto& ov = fr.mem.chop_overview;
  if (!record || !ov || ov->pairs.empty()) return;
  const double len = std::max(ov->seconds, 0.000001);
  // The small starting value keeps a silent record from dividing by zero in the scale below.
  float peak = 0.0001f;
  for (const auto& [lo, hi] : ov->pairs) peak = std::max({peak, hi, -lo});
  // The loudest point fills 48% of the inner height on its side of the middle: in this 40-pixel
  // box, 0.48 * 32 is about 15 pixels.
  const float mid = (box.top + box.bottom) / 2, k = 0.48f * (box.height() - 8) / peak;
  const auto columns = static_cast<std::size_t>(std::max(box.width(), 1.0f));
  const std::size_t n = ov->pairs.size();
  for (std::size_t c = 0; c < columns; ++c) {
    // Maps a pixel column to a half-open range of overview entries. With 1000 entries on 400
    // columns, column 1 covers entries 2 to 4. With fewer entries than columns b is raised to a +
    // 1, so a column still shows one entry instead of leaving a hole.
    const std::size_t a = std::min(n * c / columns, n - 1),
                      b = std::min(std::max(n * (c + 1) / columns, a + 1), n);
    const auto [lo, hi] = entry_extremes(ov->pairs, a, b);
    const float x = ::app::widgets::hairline_at(box.left + static_cast<float>(c));
    p->AddLine(ImVec2(x, std::max(mid - hi * k, box.top + 4)),
               ImVec2(x, std::min(mid - lo * k + 0.5f, box.bottom - 4)), kit::col(pal.wave, 114));
  }
  auto x_of = [&](double t) { return box.left + static_cast<float>(box.width() * t / len); };
  for (std::size_t i = 0; i < record->downbeats.size(); ++i) {
    const float x = x_of(bar_start(*record, i));
    const float tick = ::app::widgets::hairline_at(x);
    p->AddLine(ImVec2(tick, box.bottom - 5), ImVec2(tick, box.bottom), kit::col(pal.line));
    // Numbers stand at bars 1, 5, 9 and so on, while the ticks mark each bar.
    if (i % 4 == 0)
      pw::paint_text(p, pw::k_left_center, std::to_string(i + 1), pal.caption, {x + 2, box.top + 6}, 8,
                     theme::Face::mono);
  }
  // A negative play position means that nothing sounds, so there is no playhead to draw.
  if (fr.play >= 0 && !fr.ctx.device.bypass) {
    const float x = x_of(fr.play);
    p->AddLine(ImVec2(x, box.top), ImVec2(x, box.bottom), kit::col(pal.text), 1.5f);
  }
  // Without downbeats there is no bar to cut at, so the box is not made clickable. The code below
  // also relies on this when it reads bar 0.
  if (record->downbeats.empty()) return;
  const panels::Control c = panels::sense_control("salv_over", fr.ctx.device.id, "", box);
  if (!c.hovered && !c.clicked) return;
  const double t = (ImGui::GetIO().MousePos.x - box.left) / box.width() * len;
  std::size_t bar = 0;
  // Finds the last bar that starts at or before the pointer. Left of the first downbeat no bar
  // qualifies and index 0 remains.
  for (std::size_t i = 0; i < record->downbeats.size(); ++i)
    if (bar_start(*record, i) <= t) bar = i;
  // The outline spans four bars, or runs to the record's end when fewer follow. Of ten bars, index
  // 5 ends at the start of index 9, while index 7 ends at the record's length.
  const double end = bar + 4 < record->downbeats.size() ? bar_start(*record, bar + 4) : len;
  ::app::widgets::hairline_outline(p, {x_of(bar_start(*record, bar)), box.top, x_of(end), box.bottom},
                                   kit::col(pal.text), 0);
  ::app::widgets::tooltip("Cut from bar " + std::to_string(bar + 1));
  // Bars go out counted from 1, so index 8 is sent as 9. The present way of cutting is kept, and
  // at least 16 slices are requested even if the device has fewer or none now.
  if (c.clicked)
    send(fr, "salv_over",
         Json{{"at_bar", bar + 1},
              {"how", state.chop.how},
              {"slices", std::max<std::size_t>(state.chop.slices.size(), 16)}});
}

// Shows the chosen stretch of the record with its cuts, and below it one pad per cut. Both views
// use the same index for a cut, its glow and the selection, so a sounding cut lights up in both
// places.
void cuts_and_pads(ChopFrame& fr, const Geometry& g, bool crate) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  const Palette& pal = fr.pal;
  const float controls = g.B - 186;
  // The layout is worked out from the bottom up: 186 pixels for the controls, then the pads with
  // 42% of the space above them, between 96 and 156 pixels. If 300 pixels are free the pads get
  // 126, and the cut view takes what is left.
  const float pads_h = std::clamp(0.42f * (controls - (g.T + 236)), 96.0f, 156.0f);
  const Rect pads{g.L, controls - 12 - pads_h, g.R, controls - 12};
  const Rect box{g.L, g.T + 244, g.R, pads.top - 12};
  fill(p, box, kit::col(pal.raised), 5);
  const auto& cuts = fr.state.slices;
  const auto& ov = fr.mem.chop_overview;
  if (!ov || ov->pairs.empty() || cuts.empty()) {
    pw::paint_text(
        p, pw::k_center,
        crate ? "Dig a record to cut it onto the pads" : "Get the crate (top right) to start digging",
        pal.dim, box.center(), 13);
  } else {
    // The view runs from the start of the first cut to the end of the last, which takes the cuts
    // to be in time order. The tiny minimum length keeps x_of from dividing by zero.
    const double first = cuts.front().s, last = std::max(cuts.back().e, first + 0.000001);
    const float xl = box.left + 10, xr = box.right - 10;
    auto x_of = [&](double t) { return xl + static_cast<float>((xr - xl) * (t - first) / (last - first)); };
    const double len = std::max(ov->seconds, 0.000001);
    const std::size_t n = ov->pairs.size();
    // Turns a time into an overview entry. Negative times give entry 0 and times past the end give
    // the last entry, so the result can be used as an index without another check.
    auto pair_at = [&](double t) {
      return std::min(static_cast<std::size_t>(std::max(t / len, 0.0) * n), n - 1);
    };
    float peak = 0.0001f;
    // The scale comes from the visible stretch alone, so a quiet passage still fills the view.
    // whole_record scales by the peak of the complete record instead.
    for (std::size_t i = pair_at(first); i <= pair_at(last); ++i)
      peak = std::max({peak, ov->pairs[i].second, -ov->pairs[i].first});
    const float top = box.top + 22, bottom = box.bottom - 22, mid = (top + bottom) / 2;
    const float k = 0.46f * (bottom - top) / peak;
    for (float x = xl; x < xr; x += 1) {
      const double t0 = first + (last - first) * (x - xl) / (xr - xl),
                   t1 = first + (last - first) * (x + 1 - xl) / (xr - xl);
      // The entries that fall in this pixel column, as the whole record draws them.
      const std::size_t a = pair_at(t0);
      // The end of the range is exclusive and may lie past the last entry, because entry_extremes
      // limits it. It is raised to a + 1 when a pixel covers less than one entry.
      const auto b = static_cast<std::size_t>(std::max(t1 / len, 0.0) * static_cast<double>(n));
      const auto [lo, hi] = entry_extremes(ov->pairs, a, std::max(b, a + 1));
      const float cx = ::app::widgets::hairline_at(x);
      p->AddLine(ImVec2(cx, mid - hi * k), ImVec2(cx, mid - lo * k + 0.5f), kit::col(pal.wave));
    }
    for (std::size_t i = 0; i < cuts.size(); ++i) {
      const float x0 = x_of(cuts[i].s), x1 = x_of(cuts[i].e);
      // Even a very short cut keeps one pixel of width, so it has an area to paint and to click.
      const Rect col{x0, box.top, std::max(x1, x0 + 1), box.bottom};
      // The glow list can be shorter than the list of cuts; a cut without an entry counts as dark.
      const float glow = i < fr.mem.chop_glow.size() ? fr.mem.chop_glow[i] : 0;
      const CutMarks marks = cut_marks(i == fr.selected, fr.keymap, glow);
      if (i % 2 == 1) fill(p, col, kit::col(pal.hover, 114));
      if (marks.shaded) fill(p, col, kit::col(pal.accent, 25));
      if (glow > 0.01f) fill(p, col, kit::col(pal.accent, static_cast<int>(255 * glow * 0.25f)));
      const float edge = ::app::widgets::hairline_at(x0);
      p->AddLine(ImVec2(edge, box.top), ImVec2(edge, box.bottom), kit::col(pal.line));
      pw::paint_text(p, pw::k_left_center, std::to_string(i + 1), marks.number_lit ? pal.accent : pal.dim,
                     {x0 + 5, box.top + 11}, 11, theme::Face::mono);
      const panels::Control c = panels::sense_control("salv_cut", fr.ctx.device.id, std::to_string(i), col);
      if (c.hovered)
        ::app::widgets::tooltip(fmt::format("Cut {} · {:.0f} ms{} · click to hear", i + 1,
                                            (cuts[i].e - cuts[i].s) * 1000, cuts[i].rev ? " · reversed" : "")
                                    .c_str());
      if (c.clicked) chop::audition_cut(fr, i, "salv_cut");
    }
    // The playhead appears here only while the position lies inside the cuts shown; elsewhere in
    // the record just the overview above marks it.
    if (fr.play >= first && fr.play <= last && !fr.ctx.device.bypass)
      p->AddLine(ImVec2(x_of(fr.play), box.top), ImVec2(x_of(fr.play), box.bottom), kit::col(pal.text), 1.5f);
    pw::paint_text(p, pw::k_right_center, chop::minutes_text(first) + " – " + chop::minutes_text(last),
                   pal.dim, {box.right - 8, box.bottom - 10}, 9, theme::Face::mono);
  }
  panels::action_error_line(p, *fr.mem.error, "salv_cut",
                            {box.left + 10, box.bottom - 16, box.right - 120, box.bottom - 2});
  // The pads.
  const std::size_t n = cuts.size();
  if (n == 0) return;
  // Up to 16 cuts fill at most two rows: 16 give 8 columns, 5 give 3 columns with one place empty.
  // Beyond that the width stays at 8 and rows are added, so 20 cuts need (20 + 7) / 8 = 3 rows.
  // The return above rules out zero columns.
  const std::size_t columns = n <= 16 ? (n + 1) / 2 : 8, rows = (n + columns - 1) / columns;
  const float pw_ = (g.W - static_cast<float>(columns - 1) * 8) / static_cast<float>(columns);
  const float ph = (pads.height() - static_cast<float>(rows - 1) * 8) / static_cast<float>(rows);
  for (std::size_t i = 0; i < n; ++i) {
    const float x0 = g.L + static_cast<float>(i % columns) * (pw_ + 8),
                y0 = pads.top + static_cast<float>(i / columns) * (ph + 8);
    const Rect pad{x0, y0, x0 + pw_, y0 + ph};
    const panels::Control c = panels::sense_control("salv_pad", fr.ctx.device.id, std::to_string(i), pad);
    const float glow = i < fr.mem.chop_glow.size() ? fr.mem.chop_glow[i] : 0;
    const CutMarks marks = cut_marks(i == fr.selected, fr.keymap, glow);
    fill(p, pad, kit::col(theme::mix(c.hovered ? pal.hover : pal.raised, pal.accent, 0.9f * glow)), 6);
    if (marks.shaded)
      p->AddRect(ImVec2(pad.left, pad.top), ImVec2(pad.right, pad.bottom), kit::col(pal.accent), 6, 0, 1.6f);
    else
      ::app::widgets::hairline_outline(p, pad, kit::col(pal.line), 6);
    const bool lit = glow > 0.5f;
    // Low pads, as they occur with many rows, leave out the waveform, and those up to 56 pixels
    // the time as well, so that the note name stays readable.
    if (ph > 50 && ov && !ov->pairs.empty()) {
      const double len = std::max(ov->seconds, 0.000001);
      const std::size_t np = ov->pairs.size();
      const float top = y0 + 22, bottom = pad.bottom - 20, mid = (top + bottom) / 2;
      const ImU32 colour = lit              ? kit::col(pal.bg, 178)
                           : marks.wave_lit ? kit::col(pal.accent, 216)
                                            : kit::col(pal.wave, 204);
      for (float x = x0 + 4; x < pad.right - 4; x += 2) {
        const double f0 = (x - x0 - 4) / (pw_ - 8), f1 = (x + 2 - x0 - 4) / (pw_ - 8);
        const double t0 = cuts[i].s + (cuts[i].e - cuts[i].s) * f0,
                     t1 = cuts[i].s + (cuts[i].e - cuts[i].s) * f1;
        // Same column-to-entry mapping as above, in steps of two pixels. The heights are not
        // scaled to a peak here, so quiet and loud cuts can be told apart on the pads.
        const std::size_t a = std::min(static_cast<std::size_t>(t0 / len * np), np - 1);
        const std::size_t b = std::min(std::max(static_cast<std::size_t>(t1 / len * np), a + 1), np);
        const auto [lo, hi] = entry_extremes(ov->pairs, a, b);
        p->AddLine(ImVec2(x, mid - hi * (bottom - top) / 2), ImVec2(x, mid - lo * (bottom - top) / 2 + 0.5f),
                   colour, 1.2f);
      }
    }
    // Pads map to consecutive notes from 36 upwards, so the thirteenth pad is note 48.
    pw::paint_text(p, pw::k_left_center, sampled::note_name(36 + static_cast<int>(i)),
                   lit ? pal.bg : pal.caption, {x0 + 8, y0 + 11}, 12, theme::Face::mono);
    if (cuts[i].rev)
      pw::paint_text(p, pw::k_right_center, "REV", lit ? pal.bg : pal.accent, {pad.right - 8, y0 + 11}, 12,
                     theme::Face::mono);
    if (ph > 56)
      pw::paint_text(p, pw::k_left_center, chop::minutes_text(cuts[i].s), lit ? pal.bg : pal.dim,
                     {x0 + 8, pad.bottom - 10}, 9, theme::Face::mono);
    if (c.hovered) ::app::widgets::tooltip("Click to hear it. Right-click to reverse it.");
    if (c.clicked) chop::audition_cut(fr, i, "salv_pad");
    // Sent directly because the action is "chop_slice" and not the "salvage" that send() uses. The
    // slice index counts from 0, and the flag is the opposite of the present one, so a second
    // right click turns the cut forward again.
    if (c.right_clicked)
      panels::send_action(fr.ctx.sink, fr.mem.error, "salv_pad", "chop_slice",
                          Json{{"target", fr.ctx.track}, {"slice", i}, {"reverse", !cuts[i].rev}});
  }
  panels::action_error_line(p, *fr.mem.error, "salv_pad",
                            {pads.left, pads.bottom + 1, pads.right, pads.bottom + 12});
}

// Draws the lower block: a row of selectors and toggles, the ten knobs in four named groups, and
// the filter row from the chop panel. Most controls set a parameter directly; the cutting method
// sends an action, since it changes the slices.
void sound_controls(ChopFrame& fr, const Geometry& g, const dsp::salvage::State& state) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  const Palette& pal = fr.pal;
  const panels::PanelCtx& ctx = fr.ctx;
  const float u = (g.W - 50) / 100, top = g.B - 186, bottom = g.B - 162;
  float x = g.L;
  // Hands out the row from left to right and moves x on, so the order of the calls is the order on
  // screen. For W = 1050 the unit is 10 pixels: the four selectors take 220, 240, 140 and 160, and
  // with their gaps x ends 800 from the left. The two toggles share the remainder at 121 each.
  auto next = [&](float w) {
    const Rect r{x, top, x + w, bottom};
    x += w + 10;
    return r;
  };
  static const std::vector<std::string> k_keymap = {"Split", "Pads", "Keys"};
  static const std::vector<std::string> k_play = {"Gate", "One-shot", "Loop"};
  static const std::vector<std::string> k_stutter = {"Stutter off",  "Stutter 1/8",  "Stutter 1/16",
                                                     "Stutter 1/32", "Stutter 1/8T", "Stutter 1/16T"};
  static const std::vector<std::string> k_how = {"Cut on beats", "Cut on bars", "Cut on 1/8s", "Cut on hits",
                                                 "Cut by notes"};
  static constexpr const char* k_keys[] = {"beats", "bars", "halves", "hits", "notes"};
  panels::param_segments(ctx, next(22 * u), "keymap", k_keymap, fr.accent);
  panels::param_segments(ctx, next(24 * u), "play", k_play, fr.accent);
  // The parameter is rounded and limited to 0 to 5, the valid positions in k_stutter. A new entry
  // in that list needs a higher limit here.
  const auto stut =
      static_cast<std::size_t>(std::clamp(std::lround(panels::param_value(ctx, "stutter")), 0L, 5L));
  if (const auto pick = kit::dropdown("salv_stut" + ctx.device.id, next(14 * u), k_stutter, stut, pal.accent))
    panels::set_param(ctx, Json{{"stutter", *pick}});
  // k_how and k_keys run in parallel: one is shown, the other is stored and sent. An empty or
  // unknown method falls back to entry 0, which agrees with the "beats" that the header shows for
  // an empty one.
  std::size_t how = 0;
  for (std::size_t i = 0; i < 5; ++i)
    if (state.chop.how == k_keys[i]) how = i;
  const Rect hr = next(16 * u);
  // A new method means cutting again, so the slice count goes along, with the same minimum of 16
  // as in whole_record.
  if (const auto pick = kit::dropdown("salv_how2" + ctx.device.id, hr, k_how, how, pal.accent))
    send(fr, "salv_how2",
         Json{{"how", k_keys[*pick]}, {"slices", std::max<std::size_t>(state.chop.slices.size(), 16)}});
  panels::action_error_line(p, *fr.mem.error, "salv_how2", {hr.left, bottom + 1, g.R, bottom + 13});
  const float half = (g.R - x - 8) / 2;
  panels::param_toggle(ctx, {x, top, x + half, bottom}, "mono", "MONO", fr.accent);
  panels::param_toggle(ctx, {x + half + 8, top, g.R, bottom}, "pitch_lock", "IN TUNE", fr.accent);
  // The knob groups.
  struct Group {
    const char* name;
    std::vector<std::pair<const char*, const char*>> knobs;
  };
  // The groups hold ten knobs with three gaps of 22 pixels between them. The 66 and the 10 in the
  // width below come from that and must change with this table. At W = 1066 each knob gets 100
  // pixels.
  static const Group k_groups[] = {
      {"TONE", {{"cutoff", "FILTER"}, {"resonance", "RESO"}, {"wobble", "WOBBLE"}}},
      {"GRIT", {{"drive", "DRIVE"}, {"crush", "CRUSH"}, {"squash", "SQUASH"}, {"comp", "COMP"}}},
      {"SPACE", {{"delay", "DELAY"}, {"reverb", "REVERB"}}},
      {"FEEL", {{"glide_ms", "GLIDE"}}}};
  const float K = g.B - 150, k = std::min((g.W - 66) / 10, 120.0f);
  // With the filter off its three knobs are dimmed but still respond, so they can be set in
  // advance.
  const bool filter_off = std::lround(panels::param_value(ctx, "filter")) <= 0;
  const Color knob = theme::mix(pal.accent, pal.text, 0.25f);
  const panels::Formatter pct = [](double v) { return kit::show(units::k_percent, v); };
  float gx = g.L;
  for (const Group& grp : k_groups) {
    const float w = k * static_cast<float>(grp.knobs.size());
    p->AddLine(ImVec2(gx, K + 1), ImVec2(gx + w, K + 1), kit::col(pal.accent, 140), 1.5f);
    caption(p, {gx, K + 12}, pw::k_left_center, grp.name, pal.accent);
    for (std::size_t i = 0; i < grp.knobs.size(); ++i) {
      // Knobs without a unit of their own are shown as percentages; just the cutoff and the glide
      // time have other formats.
      const std::string_view name = grp.knobs[i].first;
      const bool dim = filter_off && (name == "cutoff" || name == "resonance" || name == "wobble");
      const panels::Formatter& f = name == "cutoff"     ? panels::Formatter(hz_text)
                                   : name == "glide_ms" ? panels::Formatter(ms_text)
                                                        : pct;
      panels::param_knob(ctx, name, grp.knobs[i].second, dim ? pal.dim : knob, f,
                         gx + k * (static_cast<float>(i) + 0.5f), K + 47, 42);
    }
    gx += w + 22;
  }
  chop::filter_row(fr, g.L, g.R, g.B, 0, "salv_wr");
}

}  // namespace

// Returns the lowest and highest value over the entries from a up to, but not including, b. The
// pairs (-0.2, 0.3) and (-0.5, 0.1) give (-0.5, 0.3). Entry a counts even if b is not above it, an
// end past the list is cut off, and a start past the list gives a flat (0, 0).
std::pair<float, float> entry_extremes(const std::vector<std::pair<float, float>>& pairs, std::size_t a,
                                       std::size_t b) noexcept {
  if (a >= pairs.size()) return {0.0f, 0.0f};
  auto [lo, hi] = pairs[a];
  for (std::size_t i = a + 1; i < std::min(b, pairs.size()); ++i) {
    lo = std::min(lo, pairs[i].first);
    hi = std::max(hi, pairs[i].second);
  }
  return {lo, hi};
}

// Decides how the selection and the glow of a sounding cut combine. A picked cut is shaded unless
// keymap is 1, and its number also lights without a pick once the glow exceeds 0.3. The wave loses
// its accent above 0.5 because the pad itself is then mostly accent-coloured and cuts_and_pads
// draws the wave in the background colour.
CutMarks cut_marks(bool picked, int keymap, float glow) noexcept {
  return {.shaded = picked && keymap != 1,
          .number_lit = picked || glow > 0.3f,
          .wave_lit = picked && glow <= 0.5f};
}

std::string hz_text(double hz) { return kit::show(units::k_hz, hz); }
std::string ms_text(double ms) { return kit::show(units::k_ms, ms); }

// A device without state and one whose state cannot be parsed both give a default State, so the
// drawing code needs no error path.
dsp::salvage::State salvage_state(const model::Plugin& device) {
  if (!device.state) return {};
  auto parsed = dsp::salvage::State::parse(*device.state);
  return parsed ? std::move(*parsed) : dsp::salvage::State{};
}

// The id is compared again after the lookup, so a record that find returns under another id is not
// shown as the loaded one. Without a match the panel behaves as if no record were chosen.
std::optional<dsp::salvage::Record> current_record(const dsp::salvage::State& state) {
  if (state.record.empty()) return std::nullopt;
  auto found = dsp::salvage::find(state.record);
  if (!found || found->id != state.record) return std::nullopt;
  return found;
}

// Returns the first style whose values all agree with the device, so if two styles matched, the
// earlier one would be lit. No match gives nullopt and leaves the buttons dark.
std::optional<std::size_t> lit_style(const panels::PanelCtx& ctx) {
  const auto styles = dsp::salvage::styles();
  for (std::size_t i = 0; i < styles.size(); ++i) {
    const auto values = dsp::salvage::style_values(styles[i].name);
    // Every value the style sets counts, also one that equals the parameter's default.
    if (std::all_of(values.begin(), values.end(), [&](const dsp::salvage::StyleValue& v) {
          // The tolerance absorbs rounding in stored values; a parameter that is off by 0.002
          // already counts as changed.
          return std::abs(panels::param_value(ctx, v.first) - v.second) <= 0.001;
        }))
      return i;
  }
  return std::nullopt;
}

// Draws the download button in one of three forms: a progress bar, a waiting "ASKING…" or the
// button proper with a status line below. The caller has to set a clip rectangle, because the
// status line takes its right limit from it.
void crate_button(const ChopFrame& fr, Rect r) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  const Palette& pal = fr.pal;
  const salvage_get::CrateStatus status = fr.ctx.inspector.shared.crate->status();
  const auto text = salvage_get::status_text(status);
  const auto* d = std::get_if<salvage_get::Downloading>(&status);
  const bool unpacking = std::holds_alternative<salvage_get::Installing>(status);
  // The bar needs a known total, which also keeps the division below from dividing by zero. 80 of
  // 320 fills a quarter, and unpacking shows a full bar. The early return comes before
  // sense_control, so there is nothing to click in this phase.
  if (unpacking || (d != nullptr && d->total > 0)) {
    const float progress =
        unpacking ? 1.0f
                  : std::min(static_cast<float>(static_cast<double>(d->done) / static_cast<double>(d->total)),
                             1.0f);
    fill(p, r, kit::col(pal.raised), 15);
    fill(p, {r.left, r.top, r.left + progress * r.width(), r.bottom}, kit::col(pal.accent, 140), 15);
    pw::text_clipped(p, {r.left + 12, r.top, r.right - 12, r.bottom}, text.value_or(""), pal.text, 11.5f);
    fr.ctx.sink.request_repaint_after(0.25);
    return;
  }
  // A Downloading status gets this far only while its total is unknown, so it is treated like
  // Starting: the label changes and clicks are ignored, which prevents a second request.
  const bool busy = std::holds_alternative<salvage_get::Starting>(status) || d != nullptr;
  const panels::Control c = panels::sense_control("salv_get", fr.ctx.device.id, "", r);
  fill(p, r, kit::col(c.hovered && !busy ? theme::mix(pal.accent, pal.text, 0.25f) : pal.accent), 15);
  if (c.hovered && !busy) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  pw::paint_text(p, pw::k_center, busy ? "ASKING…" : "GET THE CRATE", pal.bg, r.center(), 12.5f);
  if (!busy && text) {
    // A failure is written in the accent colour and other messages in the dim one. The text may
    // run past the button: one of 300 pixels allows 540, as far as the clip rectangle reaches.
    const bool failed = std::holds_alternative<salvage_get::Failed>(status);
    // From the button's left edge, within the caller's clip.
    const float right = std::min(r.left + std::max(1.8f * r.width(), 260.0f), p->GetClipRectMax().x);
    pw::text_clipped(p, {r.left, r.bottom + 6, right, r.bottom + 22}, *text, failed ? pal.accent : pal.dim,
                     11);
  }
  // Progress alone does not cause a new frame, so the panel asks for one every quarter of a second
  // while it waits.
  if (busy) fr.ctx.sink.request_repaint_after(0.25);
  if (c.hovered) ::app::widgets::tooltip("About 320 MB.");
  if (c.clicked && !busy) {
    // The crate's repaint comes from the fetch thread; the panel polls while the fetch runs.
    salvage_get::request_crate(fr.ctx.inspector.shared.crate, dsp::salvage::crate_url(), {});
    fr.ctx.sink.request_repaint_after(0.1);
  }
}

// Entry point for a frame. The state has to be parsed before the record can be looked up, and the
// geometry must be complete before the drawing functions run. Header and crate are told separately
// whether there are records at all and whether one is loaded.
void salvage_panel(ChopFrame& fr, Rect rect) {
  const Palette& pal = fr.pal;
  Geometry g{
      rect.left + 18, rect.top + 18, rect.right - 18, rect.bottom - 18, rect.width() - 36, {}, 0, 0, 0};
  // The centre lies 170.88 pixels from the left edge and the sleeve is 178 wide, so a little more
  // than half of the disc hides behind it.
  g.disc = {g.L + 89 + 81.88f, g.T + 89};
  // The crate column takes 40% of the width between 380 and 560 pixels: 400 for a width of 1000.
  // The header gets what lies between disc and crate.
  g.crate_left = g.R - std::clamp(0.4f * g.W, 380.0f, 560.0f);
  g.head_left = g.disc.x + 83.66f + 26;
  g.head_right = g.crate_left - 28;
  const auto state = salvage_state(fr.ctx.device);
  const auto crate = dsp::salvage::crate_records();
  // Stands in when there is no crate. It is a named local because `records` is a reference that is
  // used until the end of the function.
  const std::vector<dsp::salvage::Record> none;
  const auto& records = crate ? *crate : none;
  const auto record = current_record(state);
  // The disc turns while the record plays or a pad still glows, but not in bypass. Asking for a
  // repaint here keeps the animation going; once the condition fails the requests end and the disc
  // rests at its last angle.
  if (!fr.ctx.device.bypass && (fr.play >= 0 || std::any_of(fr.mem.chop_glow.begin(), fr.mem.chop_glow.end(),
                                                            [](float v) { return v > 0.05f; }))) {
    // Kept within one full turn, so the angle does not grow during long playback and lose
    // precision as a float.
    fr.mem.salvage_disc_angle =
        std::fmod(fr.mem.salvage_disc_angle + fr.dt * 3.4f, 2 * std::numbers::pi_v<float>);
    fr.ctx.sink.request_repaint();
  }
  (void)pal;
  record_art(fr, g, record);
  record_header(fr, g, state, record, !records.empty());
  crate_browser(fr, g, records, record);
  style_buttons(fr, g, record.has_value());
  whole_record(fr, g, state, record);
  cuts_and_pads(fr, g, !records.empty());
  sound_controls(fr, g, state);
}

}  // namespace app::inspector::salvage_panel
