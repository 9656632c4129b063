// The SYNTH page's amp, effects summary and macros, and its modulation source card: one source
// at a time with its own editor and knobs, beside the list of where it goes.
#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "app/features/inspector/panels/panel_kit.h"
#include "app/features/inspector/panels/tide_frame.h"
#include "app/kit/widgets/widgets.h"
#include "engine/dsp/tide/patch_text.h"
#include "engine/model/plugin.h"
#include "engine/util/utf8.h"
#include "panels/widgets.h"

namespace app::inspector::tide {

namespace pw = ::panels::widgets;
namespace rw = dsp::tide::row;

namespace {

// The rack units that are on (a pending edit counts), in chain order.
std::vector<std::uint8_t> collect_enabled_slots(const panels::PanelCtx& ctx) {
  std::vector<std::uint8_t> out;
  for (std::uint8_t u : dsp::tide::rack_order(ctx.device.params)) {
    // A name missing from the parameter table is skipped, and a value above 0.5 counts as on. The
    // sequence comes from rack_order, so effects_card can draw its chips and arrows straight from
    // this list.
    const auto row = dsp::tide::index(fmt::format("fx_{}_on", dsp::tide::RACK_UNITS[u]));
    if (row && row_value(ctx, *row) > 0.5) out.push_back(u);
  }
  return out;
}

// The row of a unit's dry/wet parameter; none for the units without one (EQ, tape stop).
std::optional<std::size_t> mix_param_of_slot(std::size_t slot) {
  // The bound is checked before RACK_UNITS is indexed, so an index at or past kRackUnits gives no
  // row. effects_card relies on the empty result to leave units without a dry/wet knob out of its
  // MIX line.
  if (slot >= dsp::tide::kRackUnits) return std::nullopt;
  const auto row = dsp::tide::index(fmt::format("fx_{}_mix", dsp::tide::RACK_UNITS[slot]));
  return row ? std::optional<std::size_t>(*row) : std::nullopt;
}

// The label cut to its first `count` characters (a character is never split).
void keep_chars(std::string& label, std::size_t count) {
  // pos is a byte offset that moves on by one whole character per step, so the final resize falls
  // on a character boundary. A label with fewer than count characters runs to its end and stays as
  // it was, and a count of zero empties it.
  std::size_t pos = 0;
  for (std::size_t n = 0; n < count && pos < label.size(); ++n) (void)util::next_code_point(label, pos);
  label.resize(pos);
}

}  // namespace

void TidePanel::amp_card(Frame& f, Rect r) {
  TideCtx t = f.t();
  ImDrawList* p = f.p;
  const Rect in = section_box(p, r, "03", "AMP", pal::env);
  const bool clip = row_value(f.ctx, rw::soft_clip) > 0.5;
  pw::paint_text(
      p, pw::k_right_center,
      fmt::format("{}  \u00b7  {}", dsp::tide::patch::text(rw::level_db, row_value(f.ctx, rw::level_db)),
                  clip ? "soft clip on" : "soft clip off"),
      pal::caption, {r.right - 60, r.top + 14}, 9.5f);
  latch(t, {r.right - 54, r.top + 5, r.right - 10, r.top + 23}, rw::soft_clip, "CLIP", pal::teal);
  const float iw = in.width(), ks = std::clamp(in.height() * 0.22f, 36.0f, 46.0f);
  const float eb = in.bottom - (ks + 36);
  // The last argument asks for the short form: env_editor then leaves out the hold handle, and
  // there is no HOLD knob below it either.
  env_editor(f, {in.left, in.top, in.right, eb}, 0, false);
  // Five knobs, seven when there is room; the envelope's four take a quarter more each.
  const bool wide = iw > 470;
  // The weights share out the row's width. With five knobs they sum to 6, so at a width of 300 an
  // envelope knob gets 62.5 points and LEVEL 50; with seven they sum to 8, so at 480 the shares
  // are 75 and 60. The sum runs over the first count entries, so it matches the knobs that are
  // drawn.
  const float weights[7] = {1.25f, 1.25f, 1.25f, 1.25f, 1, 1, 1};
  const std::size_t count = wide ? 7 : 5;
  float sum = 0;
  for (std::size_t i = 0; i < count; ++i) sum += weights[i];
  const std::pair<std::size_t, const char*> knobs[7] = {{env_row(0, rw::env_attack), "ATTACK"},
                                                        {env_row(0, rw::env_decay), "DECAY"},
                                                        {env_row(0, rw::env_sustain), "SUSTAIN"},
                                                        {env_row(0, rw::env_release), "RELEASE"},
                                                        {rw::level_db, "LEVEL"},
                                                        {rw::velocity_amp, "VELOCITY"},
                                                        {rw::glide_ms, "GLIDE"}};
  const float yk = eb + 7 + ks / 2;
  float x = in.left;
  for (std::size_t i = 0; i < count; ++i) {
    const float w = iw * weights[i] / sum;
    const bool env = i < 4;
    // The smaller knobs sit lower by half the size difference so that their lower edges meet the
    // envelope knobs'. At ks 44 the shift is 6, and 6 + 16 equals the larger radius of 22.
    mod_knob(t, x + w / 2, env ? yk : yk + (ks - 32) / 2, env ? ks : 32, knobs[i].first, knobs[i].second,
             env ? pal::env : pal::dim, w - 4);
    x += w;
    if (i == 3) {
      const float dx = panels::kit::hairline_at(x);
      p->AddLine(ImVec2(dx, panels::kit::hairline_at(eb + 12)),
                 ImVec2(dx, panels::kit::hairline_at(eb + ks + 28)), tcol(pal::line));
    }
  }
}

void TidePanel::effects_card(Frame& f, Rect r) {
  TideView& st = f.st;
  TideCtx t = f.t();
  ImDrawList* p = f.p;
  const Rect in = section_box(p, r, "04", "EFFECTS", pal::teal);
  if (chip_button("tide_open_fx", f.ctx.device.id, {r.right - 92, r.top + 4, r.right - 10, r.top + 24},
                  "Rack  \u203a", false, "Every effect in the rack, its order and controls"))
    st.view = k_fx;
  const std::vector<std::uint8_t> on = collect_enabled_slots(f.ctx);
  if (on.empty()) {
    pw::paint_text(p, pw::k_left_center, "Dry: no effects are on.", pal::dim, {in.left, in.top + 14}, 11);
    pw::paint_text(p, pw::k_left_center, "Open the rack to add some.", pal::caption, {in.left, in.top + 32},
                   11);
    return;
  }
  // The units that are on, in chain order, as chips in one line that wraps.
  float x = in.left, yc = in.top + 10;
  for (std::size_t i = 0; i < on.size(); ++i) {
    const std::string_view key = dsp::tide::RACK_UNITS[on[i]];
    const float w = pw::text_width(key, 11.5f) + 18;
    if (x + w > in.right && x > in.left) {
      x = in.left;
      yc += 24;
    }
    const Rect chip{x, yc - 10, x + w, yc + 10};
    const panels::Control c = panels::sense_control("tide_fxc", f.ctx.device.id, key, chip);
    p->AddRectFilled(ImVec2(chip.left, chip.top), ImVec2(chip.right, chip.bottom),
                     tcol(c.hovered ? pal::fill_hot : alpha(pal::teal, 20)), 10);
    ::app::widgets::hairline_outline(p, chip, tcol(alpha(pal::teal, 102)), 10);
    pw::paint_text(p, pw::k_center, key, pal::text, chip.center(), 11);
    if (c.hovered) ::app::widgets::tooltip("Open it in the rack");
    if (c.clicked) {
      st.fx_focus = on[i];
      st.view = k_fx;
    }
    if (i + 1 < on.size()) {
      const float xs = chip.right + 7;
      const ImVec2 v[3] = {ImVec2(xs - 3, yc - 4), ImVec2(xs + 1.5f, yc), ImVec2(xs - 3, yc + 4)};
      p->AddPolyline(v, 3, tcol(pal::caption), 0, 1.3f);
    }
    x = chip.right + 14;
  }
  const float yt = yc + 20, room = in.bottom - yt;
  std::vector<std::pair<std::size_t, std::size_t>> mixes;  // (unit, mix row)
  for (std::uint8_t u : on)
    if (auto row = mix_param_of_slot(u)) mixes.emplace_back(u, *row);
  const std::size_t m = mixes.size();
  if (m > 0 && room > 60) {
    caps_text(p, pw::k_left_center, "MIX", pal::caption, in.left, yt + 2, 8.8f, 1.6f);
    // The knobs shrink with the room left and stay between 28 and 48 points: 80 points of room
    // give 36. Each slot is the knob plus 46 points or an equal share of the width, whichever is
    // less; three knobs in 300 points take slots of 82, and the group of 246 is centred.
    const float ks = std::clamp(room - 44, 28.0f, 48.0f);
    const float slot = std::min(in.width() / static_cast<float>(m), ks + 46);
    const float first = in.center().x - slot * static_cast<float>(m) / 2;
    for (std::size_t i = 0; i < m; ++i)
      mod_knob(t, first + slot * (static_cast<float>(i) + 0.5f), yt + 17 + ks / 2, ks, mixes[i].second,
               panels::kit::upper(dsp::tide::RACK_UNITS[mixes[i].first]), pal::teal, slot - 4);
  }
  // The count is written when there is no MIX line or when more than 104 points remain below yt,
  // which keeps it clear of the knobs and their captions.
  if (m == 0 || in.bottom - (yt + 90) > 14)
    pw::paint_text(p, pw::k_left_center,
                   fmt::format("{} more in the rack, off", dsp::tide::kRackUnits - on.size()), pal::caption,
                   {in.left, in.bottom - 6}, 10.5f);
}

void TidePanel::macro_row(Frame& f, float x0, float x1, float top, float size) {
  TideCtx t = f.t();
  const float d = (x1 - x0) / 4;
  // Letters are counted at 6.6 points each: a column of 80 points holds 12. The floor at zero
  // comes before the cast because turning a negative float into an unsigned integer is undefined
  // in C++.
  const std::size_t cut = static_cast<std::size_t>(std::max(std::floor(d / 6.6f), 0.0f));
  for (std::size_t m = 0; m < 4; ++m) {
    std::string label = panels::kit::upper(dsp::tide::patch::macro_label(f.ctx.device.params, m));
    if (label.empty()) label = fmt::format("MACRO {}", m + 1);
    keep_chars(label, cut);
    mod_knob(t, x0 + d * (static_cast<float>(m) + 0.5f), top + size / 2 + 2, size, rw::macro1 + m, label,
             pal::macro);
  }
}

void TidePanel::macros_card(Frame& f, Rect r) {
  TideCtx t = f.t();
  const Rect in = section_box(f.p, r, "", "MACROS", pal::macro);
  const float iw = in.width(), ih = in.height();
  // One row is used when each quarter is at least 84 points wide, or when the card is under 150
  // points high and two rows would have little room. The size follows the height but leaves 30
  // points between columns: at 400 by 90 it is the smaller of 54 and 70, so 54.
  if (iw / 4 >= 84 || ih < 150) {
    const float s = std::min(std::clamp(ih - 36, 30.0f, 54.0f), iw / 4 - 30);
    macro_row(f, in.left, in.right, in.top + std::max((ih - s - 36) / 2, 0.0f) - 6, s);
    return;
  }
  // A 2 x 2 grid: macro 1 and 2 on top, 3 and 4 below.
  const float s = std::clamp((ih - 80) / 2, 28.0f, 44.0f);
  const std::size_t cut = static_cast<std::size_t>(std::floor(iw * 0.5f / 6.6f));
  for (std::size_t m = 0; m < 4; ++m) {
    std::string label = panels::kit::upper(dsp::tide::patch::macro_label(f.ctx.device.params, m));
    if (label.empty()) label = fmt::format("MACRO {}", m + 1);
    keep_chars(label, cut);
    const float cx = in.left + iw * (m % 2 == 0 ? 0.25f : 0.75f);
    const float cy = in.top + 2 + s / 2 + (m < 2 ? 0 : s + 40);
    mod_knob(t, cx, cy, s, rw::macro1 + m, label, pal::macro);
  }
}

namespace {

// The card's tabs, in order, with their widths' weights.
constexpr std::uint8_t k_card_tabs[16] = {2, 3, 4, 5, 6, 7, 8, 15, 16, 17, 18, 9, 10, 12, 11, 14};

std::string card_tab_label(std::size_t s) {
  // The numbers are source indices: 15 to 18 are the macros, so 15 reads M1 and 18 reads M4. A
  // source without a short form here, such as the envelopes and LFOs at 2 to 8, takes its label
  // from modview.
  if (s >= 15 && s <= 18) return fmt::format("M{}", s - 14);
  if (s == 9) return "VEL";
  if (s == 11) return "AFT";
  if (s == 12) return "WHL";
  if (s == 14) return "RND";
  return modview::source_tab_label(s);
}

}  // namespace

// Draws the tab row and, under it, the editor of the chosen source, with its routes on the right.
// card_source settles the choice from the stored one and the active modulations, and the result is
// written back at once: the dereferences of st.mod_source at the end depend on that. Mb is the y
// position that the tab row and the editor are measured from.
void TidePanel::source_card(Frame& f, Rect r, float Mb) {
  TideView& st = f.st;
  ImDrawList* p = f.p;
  const float x0 = r.left, w = r.right - x0;
  // The routes get about a third of the width, held between 300 and 520 points. At 1000 points
  // they take 340, and with the gap of 10 the source box ends 650 points in.
  const float dw = std::clamp(w * 0.34f, 300.0f, 520.0f);
  const float Sc = x0 + (w - dw - 10);
  const std::size_t s = card_source(st.mod_source, f.live.mods);
  st.mod_source = s;
  const Color C = source_colour(s);
  const Rect in = section_box(p, {x0, r.top, Sc, r.bottom}, "", "", C);
  // The tabs: seven wide ones for the envelopes and LFOs, nine narrow ones.
  const float left = x0 + 8, right = Sc - 102;
  // The divisor is the sum of the tab weights, 7 x 1.45 + 9 x 1 = 19.15, and 15 gaps of 4 points
  // lie between the 16 tabs. A span of 634.5 points gives k = 30, so narrow tabs are 30 wide and
  // wide ones 43.5. Adding a tab or changing a weight means changing these numbers too, or the row
  // no longer ends at right.
  const float k = (right - left - 4 * 15) / 19.15f;
  float x = left;
  for (std::uint8_t t : k_card_tabs) {
    const float tw = (t <= 8 ? 1.45f : 1.0f) * k;
    const Rect tab{x, Mb + 15, x + tw, Mb + 39};
    x += tw + 4;
    if (t == 15) {
      const float sx = panels::kit::hairline_at(tab.left - 3);
      p->AddLine(ImVec2(sx, panels::kit::hairline_at(Mb + 19)), ImVec2(sx, panels::kit::hairline_at(Mb + 35)),
                 tcol(pal::line_hot));
    }
    const panels::Control c =
        panels::sense_control("tide_smod_tab", f.ctx.device.id, fmt::format("{}", t), tab);
    const Color kind = source_colour(t);
    std::size_t n = 0;
    for (const dsp::tide::ActiveMod& m : f.live.mods) n += m.source == t ? 1 : 0;
    const bool macro = t >= 15 && t <= 18;
    // Macros show their value even while nothing sounds, as they are knobs rather than signals;
    // other sources read as zero until the synth is live. The sign is dropped because the tab
    // meters show just how strong a source is.
    const float v = f.live.live || macro ? std::fabs(f.live.values[t]) : 0.0f;
    const bool dragged = st.source_drag && st.source_drag->source == t;
    p->AddRectFilled(ImVec2(tab.left, tab.top), ImVec2(tab.right, tab.bottom),
                     tcol(t == s                 ? toward(pal::fill, kind, 0.18f)
                          : c.hovered || dragged ? pal::fill_hot
                                                 : pal::fill),
                     4);
    ::app::widgets::hairline_outline(p, tab,
                                     tcol(t == s  ? alpha(kind, 229)
                                          : n > 0 ? alpha(kind, 102)
                                                  : pal::line),
                                     4);
    const Color lc = t == s ? toward(kind, pal::hot, 0.5f) : n > 0 ? toward(kind, pal::text, 0.4f) : pal::dim;
    const std::string label = card_tab_label(t);
    const float mid = tab.center().y;
    // The form follows the tab's real width, not its kind: a tab under 60 points gets a centred
    // label with a level line under it, a wider one an upright meter beside the label. At k = 30
    // even the envelope tabs take the narrow form.
    if (tw < 60) {
      caps_text(p, pw::k_center, label, lc, tab.center().x, mid, 8.4f, 0.3f);
      if (v > 0.001f) {
        const float len = (tw - 10) * std::min(v, 1.0f);
        p->AddLine(ImVec2(tab.center().x - len / 2, Mb + 36), ImVec2(tab.center().x + len / 2, Mb + 36),
                   tcol(kind), 1.5f);
      }
    } else {
      p->AddRectFilled(ImVec2(tab.left + 5, Mb + 20), ImVec2(tab.left + 8, Mb + 34), tcol(pal::well), 1);
      const float h = std::min(v, 1.0f) * 14;
      if (h > 0.5f)
        p->AddRectFilled(ImVec2(tab.left + 5, Mb + 34 - h), ImVec2(tab.left + 8, Mb + 34), tcol(kind), 1);
      caps_text(p, pw::k_left_center, label, lc, tab.left + 13, mid, 8.4f, 0.8f);
    }
    if (n > 0 && tw > 70)
      pw::paint_text(p, pw::k_right_center, fmt::format("{}", n), alpha(kind, 204), {tab.right - 6, mid}, 9);
    if (c.hovered && !c.held)
      ::app::widgets::tooltip(modview::source_label(t) +
                              "\nClick to edit it here \u00b7 drag it onto any knob to modulate that knob");
    // The tabs in this pass go on comparing with s, so the highlight moves on the next frame,
    // while the editor and the route list below read st.mod_source and change at once.
    if (c.clicked) {
      st.mod_source = t;
      st.dest_picker_open = false;
    }
    if (c.held && ImGui::IsMouseDragging(ImGuiMouseButton_Left, 4) && !st.source_drag)
      st.source_drag = SourceDrag{t, tab.center().x, mid};
  }
  if (chip_button("tide_open_mod", f.ctx.device.id, {Sc - 96, Mb + 15, Sc - 8, Mb + 39}, "Mod page  \u203a",
                  false, "Every source and every connection on one page"))
    st.view = k_mod;
  const float ya = Mb + 47;
  if (in.bottom - ya >= 40) source_editor(f, in, ya, *st.mod_source);
  routes_list(f, {Sc + 10, Mb + 10, r.right, r.bottom}, *st.mod_source);
}

// Lays the card out as a picture on the left 46 % and controls on the right, in four forms chosen
// by the source index: 5 to 8 are LFOs, 2 to 4 envelopes, 15 to 18 macros, and the others get a
// plain level meter with a description.
void TidePanel::source_editor(Frame& f, Rect in, float ya, std::size_t s) {
  TideCtx t = f.t();
  ImDrawList* p = f.p;
  const float ha = in.bottom - ya;
  const Color C = source_colour(s);
  const Rect E{in.left, ya, in.left + std::round(in.width() * 0.46f), in.bottom};
  const float xr = E.right + 14, right_w = in.right - xr;
  const float kb = std::clamp(ha - 74, 26.0f, 40.0f);
  if (s >= 5 && s <= 8) {
    const std::size_t l = s - 5;
    lfo_editor(f, E, l);
    caps_text(p, pw::k_left_center, "SHAPE", pal::caption, xr, ya + 11, 8.8f, 1.6f);
    static const std::string k_shapes[] = {"Sine",   "Triangle",      "Saw up",        "Saw down",
                                           "Square", "Sample & hold", "Smooth random", "Steps"};
    const std::size_t shape =
        static_cast<std::size_t>(std::max(0L, std::lround(row_value(f.ctx, lfo_row(l, rw::lfo_shape)))));
    if (auto pick = choice_box(fmt::format("tide_smod_shape\x1f{}\x1f{}", f.ctx.device.id, l),
                               {xr + 46, ya, xr + 156, ya + 22}, k_shapes, shape, pal::text))
      set_param_row(f.ctx, lfo_row(l, rw::lfo_shape), static_cast<double>(*pick));
    caps_text(p, pw::k_left_center, "SYNC", pal::caption, xr + 170, ya + 11, 8.8f, 1.6f);
    enum_dropdown(t, {xr + 206, ya, xr + 292, ya + 22}, lfo_row(l, rw::lfo_sync));
    if (right_w > 380) latch(t, {xr + 302, ya, xr + 376, ya + 22}, lfo_row(l, rw::lfo_retrig), "RETRIG", C);
    std::vector<std::pair<std::size_t, const char*>> knobs;
    // RATE is offered while sync is off and STEPS for shape 7, the last entry of k_shapes, so the
    // list holds three to five knobs and the slots are worked out from its real length. Four knobs
    // of 36 in 400 points take slots of 82 and start 36 points in.
    if (row_value(f.ctx, lfo_row(l, rw::lfo_sync)) < 0.5) knobs.push_back({rw::lfo_rate, "RATE"});
    knobs.insert(knobs.end(),
                 {{rw::lfo_phase, "PHASE"}, {rw::lfo_fade, "FADE IN"}, {rw::lfo_smooth, "SMOOTH"}});
    if (shape == 7) knobs.push_back({rw::lfo_steps, "STEPS"});
    const float slot = std::min(right_w / static_cast<float>(knobs.size()), kb + 46);
    const float first = xr + (right_w - slot * static_cast<float>(knobs.size())) / 2;
    for (std::size_t j = 0; j < knobs.size(); ++j)
      mod_knob(t, first + slot * (static_cast<float>(j) + 0.5f), ya + 35 + kb / 2, kb,
               lfo_row(l, knobs[j].first), knobs[j].second, C, slot - 4);
  } else if (s >= 2 && s <= 4) {
    // Source 2 is envelope 1: envelope 0 has its editor on the AMP card and no tab here. The full
    // form adds the hold handle to match the HOLD knob.
    const std::size_t e = s - 1;
    env_editor(f, E, e, true);
    const std::pair<std::size_t, const char*> knobs[5] = {{rw::env_attack, "ATTACK"},
                                                          {rw::env_hold, "HOLD"},
                                                          {rw::env_decay, "DECAY"},
                                                          {rw::env_sustain, "SUSTAIN"},
                                                          {rw::env_release, "RELEASE"}};
    const float slot = std::min(right_w / 5, kb + 46);
    const float first = xr + (right_w - slot * 5) / 2;
    const float cy = ya + std::max((ha - kb - 40) / 2, 0.0f) + 5 + kb / 2;
    for (std::size_t j = 0; j < 5; ++j)
      mod_knob(t, first + slot * (static_cast<float>(j) + 0.5f), cy, kb, env_row(e, knobs[j].first),
               knobs[j].second, C, slot - 4);
  } else if (s >= 15 && s <= 18) {
    const float size = std::clamp(ha - 44, 36.0f, 70.0f);
    mod_knob(t, E.center().x, ya + 6 + size / 2, size, rw::macro1 + (s - 15), fmt::format("MACRO {}", s - 14),
             C);
    pw::paint_wrapped_text(
        p,
        "One knob that moves everything it goes to at once. Add destinations on the right, then "
        "turn it, map it to a hardware knob (right-click \u2192 MIDI learn) or automate it.",
        pal::dim, {xr, ya + 10}, right_w, 11.5f);
  } else {
    p->AddRectFilled(ImVec2(E.left, E.top), ImVec2(E.right, E.bottom), tcol(pal::well), 4);
    const Rect meter{in.left + 14, ya + 12, in.left + 24, in.bottom - 12};
    p->AddRectFilled(ImVec2(meter.left, meter.top), ImVec2(meter.right, meter.bottom), tcol(pal::well), 1);
    const float v = f.live.live ? f.live.values[s] : 0.0f;
    const float h = std::min(std::fabs(v), 1.0f) * meter.height();
    if (h > 0.5f)
      p->AddRectFilled(ImVec2(meter.left, meter.bottom - h), ImVec2(meter.right, meter.bottom), tcol(C), 1);
    pw::paint_text(p, pw::k_left_center, modview::source_label(s), pal::text, {in.left + 40, ya + 22}, 15);
    if (f.live.live)
      caps_text(p, pw::k_left_center, now_text(v), C, in.left + 40, in.bottom - 16, 8.8f, 1.6f);
    else
      caps_text(p, pw::k_left_center, "PLAY A NOTE TO SEE IT MOVE", pal::caption, in.left + 40,
                in.bottom - 16, 8.8f, 1.6f);
    ::app::widgets::hairline_outline(p, E, tcol(pal::line), 4);
    pw::paint_wrapped_text(p, source_description(s), pal::dim, {xr, ya + 10}, right_w, 11.5f);
  }
}

}  // namespace app::inspector::tide
