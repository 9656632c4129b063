// The SYNTH page, the compact layout and the wavetable picker of the Tide panel.
#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <nlohmann/json.hpp>

#include "app/features/inspector/panels/curves.h"
#include "app/features/inspector/panels/panel_kit.h"
#include "app/features/inspector/panels/tide_frame.h"
#include "app/kit/shell/shell.h"
#include "app/kit/views/view_context.h"
#include "app/kit/widgets/buttons.h"
#include "app/kit/widgets/widgets.h"
#include "engine/dsp/tide/filters.h"
#include "engine/dsp/tide/patch_text.h"
#include "engine/dsp/tide/wavetables.h"
#include "engine/model/plugin.h"
#include "panels/widgets.h"
#include "ui/actions/key_codes.h"

namespace app::inspector::tide {

namespace pw = ::panels::widgets;
namespace rw = dsp::tide::row;
using Json = nlohmann::json;

namespace {

// Indices below `kBuiltins` name built-in tables; the ones from there on are the three user slots.
// The slot is capped at 2, so an index past the end reads the third slot instead of running off
// the array. An empty slot still gets a name: `kBuiltins + 1` gives s = 1 and reads "User 2".
std::string table_label(const TideView& st, std::size_t i) {
  if (i < dsp::tide::tables::kBuiltins) return std::string(dsp::tide::tables::table_name(i));
  const std::size_t s = std::min<std::size_t>(i - dsp::tide::tables::kBuiltins, 2);
  return st.user_tables[s] ? st.user_tables[s]->name : fmt::format("User {}", s + 1);
}

// The "user" returned here has to match the last entry of the picker's category list, because the
// picker files tables by comparing these strings.
std::string_view table_category(std::size_t i) {
  return i >= dsp::tide::tables::kBuiltins ? std::string_view("user") : dsp::tide::tables::table_category(i);
}

// What table `i` holds, in a sentence.
std::string_view table_about(std::size_t i) {
  return i >= dsp::tide::tables::kBuiltins
             ? std::string_view("a table made with synth_wavetable_make, stored with this instrument")
             : dsp::tide::tables::table_description(i);
}

// The index of the table oscillator `k` plays.
std::size_t osc_table_index(const panels::PanelCtx& ctx, std::size_t k) {
  // Parameter rows hold floating-point values, so the index is rounded, not truncated. Negative
  // values are raised to 0 before the cast, since a negative number turned into `std::size_t`
  // would become a huge index. There is no upper limit here; `table_label` and `table_display`
  // deal with indices past the last slot themselves.
  return static_cast<std::size_t>(std::max(0L, std::lround(row_value(ctx, osc_row(k, rw::osc_table)))));
}

}  // namespace

// Gives the drawable form of table `i`. Built-in tables come straight from the DSP library, while
// displays of user tables are kept in `user_table_displays`, so the conversion does not run again
// on each frame. An empty user slot or an index past the third one falls back to the display of
// table 0, so the callers have something to draw.
std::shared_ptr<const dsp::tide::tables::Display> table_display(TideView& st, std::size_t i) {
  if (i < dsp::tide::tables::kBuiltins) return dsp::tide::tables::display(i);
  const std::size_t s = i - dsp::tide::tables::kBuiltins;
  if (s < 3 && st.user_tables[s]) {
    const auto& table = *st.user_tables[s];
    const std::string key = fmt::format("{}:{}:{}", table.name, table.frames, table.data.size());
    if (auto it = st.user_table_displays.find(key); it != st.user_table_displays.end()) return it->second;
    // The map is emptied as a whole once it holds 13 entries, which bounds its size without
    // tracking which entry is oldest. Callers that still hold a display keep it alive through
    // their shared pointer.
    if (st.user_table_displays.size() >= 13) st.user_table_displays.clear();
    auto d = dsp::tide::tables::display_user(table);
    st.user_table_displays.emplace(key, d);
    return d;
  }
  return dsp::tide::tables::display(0);
}

namespace {

// Where a frame at fraction t (0 first .. 1 last) of an n-frame table lies in `r`: the curve's
// ends, its baseline and its amplitude; later frames recede upwards, narrower and flatter.
struct FrameGeometry {
  float x0, x1, baseline, amplitude;
};

// Screen y grows downwards, so the first frame (t = 0) has the larger baseline and sits in front.
// In a 200 by 100 rectangle at the origin, t = 0 gives x 10..190, baseline 72 and amplitude 20,
// while t = 1 gives x 38..162, baseline 20 and amplitude 7.6.
FrameGeometry frame_geometry(Rect r, float t, std::size_t n) {
  const float W = r.width(), H = r.height();
  // A single frame has no depth to show, so it is centred at full width with a larger amplitude.
  // In the same 200 by 100 rectangle its baseline is 54 and its amplitude 36.
  if (n < 2) return {r.left + 10, r.right - 10, r.center().y + 4, 0.36f * H};
  // The exponent below 1 moves the middle of the table backwards: t = 0.5 gives p of about 0.57,
  // so frames near the back stand closer together than those in front.
  const float p = std::pow(t, 0.8f), inset = 0.14f * W * p;
  const float yb = r.top + 0.2f * H, yf = r.bottom - 0.28f * H;
  return {r.left + 10 + inset, r.right - 10 - inset, yf + (yb - yf) * p, 0.2f * H * (1 - 0.62f * p)};
}

// The peak is taken over the whole table and not per frame, so quiet frames stay visibly quieter
// than loud ones. It starts just above zero because `frame_points` divides by it, and a silent
// table would otherwise divide by 0.
float display_peak(const dsp::tide::tables::Display& d) {
  float peak = 0.000001f;
  for (float v : d.points) peak = std::max(peak, std::fabs(v));
  return peak;
}

// The 128 points of a frame: every second sample, scaled so the loudest frame fills the height.
std::vector<Vec2> frame_points(const dsp::tide::tables::Display& d, const FrameGeometry& g, float peak,
                               const std::function<float(std::size_t)>& sample) {
  // The samples come through a callback so that the same scaling serves both a stored frame and
  // the blend of two frames that `draw_table_mini` makes.
  std::vector<Vec2> pts;
  pts.reserve(128);
  // Dividing by 127 puts the last point exactly on `g.x1`, while the sample index runs 0, 2, 4 up
  // to 254. The sample is subtracted from the baseline because a positive value must go up on the
  // screen.
  for (std::size_t k = 0; k < 128; ++k)
    pts.push_back({g.x0 + (g.x1 - g.x0) * static_cast<float>(k) / 127,
                   g.baseline - g.amplitude * sample(2 * k) / peak});
  (void)d;
  return pts;
}

}  // namespace

// Builds the picture as data and paints nothing itself, which is what lets `cached_table_stack`
// keep the result. The stack is laid down from the back to the front, and frame `shown` goes on
// top of it at the end.
Picture draw_table_stack(const dsp::tide::tables::Display& d, Rect r, std::size_t shown, Color accent,
                         bool active) {
  Picture pic;
  // A table that reports zero frames is treated as having one, so `n - 1` further down cannot wrap
  // around. The check that follows returns an empty picture when there are fewer than 256 points
  // per frame, because the accessors below index without bounds checks.
  const std::size_t n = std::max<std::uint32_t>(d.frames, 1);
  if (d.points.size() < n * 256) return pic;
  // The one-pixel inset is repeated by `osc_table_picture` for the modulation overlay. Both must
  // use the same rectangle, or the overlay would not line up with the stack.
  r = {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
  const float peak = display_peak(d);
  const Color A = active ? accent : theme::rgb(0x3c, 0x61, 0x73);
  const Color deep = theme::rgb(0x1c, 0x4a, 0x6e);
  // Returns an accessor for frame `f`: sample `i` lies at `f * 256 + i`. The inner lambda copies
  // `f` but refers to `d`, so it may be used only while `d` is alive, as it is throughout this
  // function.
  auto frame = [&](std::size_t f) { return [&d, f](std::size_t i) { return d.points[f * 256 + i]; }; };
  if (n >= 2) {
    // This is the same height as the baseline of the last frame in `frame_geometry`, so the faint
    // line and the glow above it act as a horizon on which the stack ends. The two have to change
    // together.
    const float yb = r.top + 0.2f * r.height();
    push_curve_fill(pic, {{r.left, yb}, {r.right, yb}}, alpha(pal::hot, active ? 11 : 5), alpha(pal::hot, 0),
                    r.top);
    pic.push_back(
        {{{r.left + 8, yb}, {r.right - 8, yb}}, tcol(alpha(theme::rgb(0xdd, 0xee, 0xff), 15)), 1, false});
  }
  // Back to front, spread evenly over the table, the first and last frame always among them.
  const std::size_t m = std::min<std::size_t>(n, 22);
  // Counting down from m - 1 draws the farthest frame first, so that nearer frames cover it. The
  // decrement inside the condition lets the unsigned counter stop after 0 without wrapping.
  for (std::size_t k = m; k-- > 0;) {
    // Adding (m - 1) / 2 before the division rounds to the nearest frame. With n = 64 and m = 22,
    // k = 1 gives (63 + 10) / 21 = 3 and k = 21 gives 1333 / 21 = 63, the last frame. With 22
    // frames or fewer, f equals k. The test for m < 2 avoids dividing by zero.
    const std::size_t f = m < 2 ? 0 : (k * (n - 1) + (m - 1) / 2) / (m - 1);
    const float t = n < 2 ? 0.0f : static_cast<float>(f) / static_cast<float>(n - 1);
    const std::vector<Vec2> pts = frame_points(d, frame_geometry(r, t, n), peak, frame(f));
    // The fill under each frame is nearly opaque and reaches down to the bottom edge, so it hides
    // the lines of the frames behind it. That is what makes the outlines read as solid layers.
    push_curve_fill(pic, pts,
                    alpha(toward(toward(A, deep, 0.55f + 0.4f * t), pal::well, 0.55f + 0.3f * t), 234),
                    alpha(pal::well, 249), r.bottom - 1);
    // The outline fades with depth: its alpha falls from about 183 for the first frame to about 56
    // for the last.
    pic.push_back({pts,
                   tcol(alpha(toward(A, deep, std::min(1.1f * t, 0.9f)),
                              static_cast<int>(((1 - t) * 0.5f + 0.22f) * 255))),
                   1, false});
  }
  // A `shown` past the end selects the last frame. This frame is drawn after the loop, so it stays
  // visible on top even when it belongs at the back of the stack.
  const std::size_t q = std::min(shown, n - 1);
  const float tq = n < 2 ? 0.0f : static_cast<float>(q) / static_cast<float>(n - 1);
  const FrameGeometry g = frame_geometry(r, tq, n);
  const std::vector<Vec2> pts = frame_points(d, g, peak, frame(q));
  // Samples are scaled by the table's peak, so the curve dips at most one amplitude below its
  // baseline. Ending the fill at 1.05 amplitudes puts it just under the lowest possible trough.
  push_curve_fill(pic, pts, alpha(A, active ? 66 : 25), alpha(A, 0), g.baseline + 1.05f * g.amplitude);
  push_curve_line(pic, pts, active ? toward(A, pal::hot, 0.25f) : pal::caption, 1.8f);
  return pic;
}

const CachedPicture& cached_table_stack(StackPictureCache& cache, std::uint64_t widget, std::uint64_t content,
                                        const dsp::tide::tables::Display& d, Rect r, std::size_t shown,
                                        Color accent, bool active) {
  // `widget` selects the cache slot and `content` decides whether the stored picture still holds.
  // Callers must put into `content` whatever can change the drawing, since the drawing function is
  // skipped when it matches.
  return cache.get(widget, content, [&] { return draw_table_stack(d, r, shown, accent, active); });
}

// The frame a modulated position reaches, blended between its two neighbouring frames.
void draw_table_mini(ImDrawList* p, Rect r, float position, const dsp::tide::tables::Display& d) {
  // A table with one frame has nothing to move through, so no overlay is drawn for it, nor for one
  // whose points do not cover its frames.
  const std::size_t n = std::max<std::uint32_t>(d.frames, 1);
  if (n < 2 || d.points.size() < n * 256) return;
  // The position is turned into a fractional frame number. With 5 frames and a position of 0.6, fp
  // is 2.4, so frames 2 and 3 are mixed with 40 percent of the later one. At position 1, i is
  // already the last frame and the limit on j keeps it from reading past the end.
  const float pos = std::clamp(position, 0.0f, 1.0f), fp = pos * static_cast<float>(n - 1);
  const std::size_t i = static_cast<std::size_t>(fp), j = std::min(i + 1, n - 1);
  const float frac = fp - static_cast<float>(i);
  // The geometry takes the unrounded position as its depth, so the curve glides between the places
  // of the stored frames instead of jumping from one to the next.
  const std::vector<Vec2> pts =
      frame_points(d, frame_geometry(r, pos, n), display_peak(d), [&](std::size_t k) {
        const float a = d.points[i * 256 + k], b = d.points[j * 256 + k];
        return a + (b - a) * frac;
      });
  // The same points are painted twice, first as a wide faint line and then as a thin bright one,
  // which gives the curve a glow.
  paint_picture(p, {{pts, tcol(alpha(pal::hot, 20)), 5, false}, {pts, tcol(pal::hot), 1.4f, false}});
}

// Shared by the full oscillator cards and the compact ones. The stack itself is cached, while the
// overlay for the modulated position is computed on each call, because it moves while notes sound.
void TidePanel::osc_table_picture(Frame& f, Rect r, std::size_t k, Color accent, bool active) {
  TideView& st = f.st;
  f.p->AddRectFilled(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom), tcol(pal::well), 4);
  const std::size_t i = osc_table_index(f.ctx, k);
  const auto display = table_display(st, i);
  // In a rectangle of 20 pixels or less either way only the background and the outline are drawn,
  // as the insets of the frame geometry would leave almost no room for a curve.
  if (display && r.width() > 20 && r.height() > 20) {
    const std::size_t n = std::max<std::uint32_t>(display->frames, 1);
    const double pos = std::clamp(row_value(f.ctx, osc_row(k, rw::osc_pos)), 0.0, 1.0);
    // The position is rounded to the nearest frame: 0.5 in a table of 64 frames is 31.5 and
    // highlights frame 32. Small moves of the knob that stay on the same frame therefore reuse the
    // cached picture.
    const std::size_t shown =
        n < 2 ? 0 : static_cast<std::size_t>(std::lround(pos * static_cast<double>(n - 1)));
    const std::string label = table_label(st, i);
    // The key for the contents. The label is hashed along with the index because a user slot can
    // receive another table under the same index. Coordinates are rounded to whole pixels, so a
    // shift of a fraction of a pixel does not force a redraw.
    const std::uint64_t content = picture_key(
        "swell",
        {std::hash<std::string>{}(label), i, n, shown, static_cast<std::uint64_t>(std::lround(r.left)),
         static_cast<std::uint64_t>(std::lround(r.top)), static_cast<std::uint64_t>(std::lround(r.right)),
         static_cast<std::uint64_t>(std::lround(r.bottom)), tcol(accent), active ? 1u : 0u});
    // The slot key is made of the oscillator and the device, so the three oscillators, and the
    // panels of different devices, do not overwrite each other's pictures.
    const CachedPicture& pic = cached_table_stack(
        st.picture_cache, picture_key("swell", {k, std::hash<std::string>{}(f.ctx.device.id)}), content,
        *display, r, shown, accent, active);
    paint_picture(f.p, pic);
    // While notes sound, the frame modulation reaches drawn thin over the stack.
    const double mv = modulated_value(f.live, osc_row(k, rw::osc_pos), pos);
    // Differences up to 0.004 are ignored, which is about a quarter of a frame in a table of 64,
    // so an unmodulated position does not get a second curve on top of the highlighted one.
    if (active && f.live.live && std::fabs(mv - pos) > 0.004)
      draw_table_mini(f.p, {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, static_cast<float>(mv),
                      *display);
  }
  ::app::widgets::hairline_outline(f.p, r, tcol(pal::line), 4);
}

// Lays out the header from `r` and the body from the inner rectangle that `section_box` returns.
// When the oscillator is off, the controls stay in place and only lose their colour, so a patch
// can be prepared before it is switched on. Passing `narrow` rules out the tall layout whatever
// the height.
void TidePanel::osc_card(Frame& f, Rect r, std::size_t k, bool narrow) {
  TideCtx t = f.t();
  const bool on = row_value(f.ctx, osc_row(k, rw::osc_on)) > 0.5;
  const Color accent = osc_accent(k), sc = on ? accent : pal::caption;
  const Rect in = section_box(f.p, r, "01", "", sc);
  const float hy = r.top + 14;
  lamp(t, {r.left + 29, hy - 9, r.left + 47, hy + 9}, osc_row(k, rw::osc_on), accent);
  caps_text(f.p, pw::k_left_center, fmt::format("OSC {}", k + 1), on ? pal::text : pal::caption, r.left + 50,
            hy, 9.5f, 1.6f);
  const float cw = r.width();
  // `Rk` divides the header: the route menu to its right is as wide as the amount subtracted here,
  // 80 or 64 pixels, shifted left by the 10 pixel margin.
  const float Rk = r.right - (cw > 330 ? 80 : 64);
  if (cw > 300) {
    const Rect rb{Rk - 92, hy - 11, Rk - 20, hy + 11};
    // The device id and the oscillator index are part of the button's id, so that cards shown
    // together do not share a state. The message sent on a click counts oscillators from 1, so k =
    // 0 is sent as 1, and passes the Shift key as `clean`.
    const ::app::widgets::Response b =
        ::app::widgets::btn(fmt::format("tide_resample\x1f{}\x1f{}", f.ctx.device.id, k), rb, "RESAMPLE",
                            ::app::widgets::k_no_icon, ::app::widgets::ButtonStyle::secondary);
    // A failure shows in the status line only; the card stays as it is.
    if (b.clicked)
      f.ctx.sink.send("synth_resample",
                      {{"track", f.ctx.track}, {"osc", k + 1}, {"clean", ImGui::GetIO().KeyShift}});
    if (b.hovered)
      ::app::widgets::tooltip(
          "Record this patch (oscillators, filters, distortion) into a new wavetable on this oscillator, "
          "so you can distort and filter it again.\nShift-click: also switch off what was recorded, so "
          "it starts out sounding the same.");
  }
  // The table field opens the picker.
  const Rect tf{r.left + 100, hy - 11, Rk - 16 - (cw > 300 ? 76 : 0), hy + 11};
  // The field ends where the RESAMPLE button begins, or 16 pixels before `Rk` when there is no
  // button. A card 320 wide has Rk at 256 from its left edge, so the field runs from 100 to 164.
  // On narrower cards the remainder can become too small to use, and the field is left out.
  if (tf.width() > 20) {
    const auto c = panels::sense_control("tide_table", f.ctx.device.id, fmt::format("{}", k), tf);
    f.p->AddRectFilled(ImVec2(tf.left, tf.top), ImVec2(tf.right, tf.bottom),
                       tcol(c.hovered ? pal::fill_hot : pal::fill), 4);
    ::app::widgets::hairline_outline(f.p, tf, tcol(pal::line), 4);
    const std::size_t i = osc_table_index(f.ctx, k);
    // The category is painted first, aligned to the right, because its measured left edge decides
    // where the table name has to be cut. Without a category the name may use the whole field.
    float clip = tf.right;
    if (tf.width() > 170)
      clip = caps_text(f.p, pw::k_right_center, panels::kit::upper(table_category(i)), pal::caption,
                       tf.right - 8, hy, 8.8f, 1.6f)
                 .left;
    pw::text_clipped(f.p, {tf.left + 8, tf.top, clip - 6, tf.bottom}, table_label(f.st, i),
                     on ? pal::text : pal::dim, 11.5f);
    if (c.hovered) ::app::widgets::tooltip(std::string(table_about(i)) + "\nClick to choose a wavetable");
    if (c.clicked) {
      // Setting `picker_osc` tells `wavetable_picker` which oscillator it works for. The scroll
      // offset is shared between oscillators, so it is reset to open the list at its top.
      f.st.picker_osc = k;
      f.st.picker_scroll = 0;
    }
  }
  enum_dropdown(t, {Rk - 10, hy - 11, r.right - 10, hy + 11}, osc_row(k, rw::osc_route));
  // Body: the picture, the knob rows and the pitch fields.
  const float iw = in.width(), ih = in.height(), q = iw / 4;
  const float ks = std::clamp(q - 34, 40.0f, 54.0f);
  // The tall form adds a second row of five small knobs. With ks = 50 it needs a body higher than
  // 250, which keeps enough of the height for the picture.
  const bool tall = !narrow && ih > 2 * ks + 150;
  // The bottom of the picture is found by reserving the space for the controls under it. With ks =
  // 50 that is 172 pixels in the tall form and 112 in the short one. The difference of 60 returns
  // in `yc`, and the two must be changed together.
  const float pb = in.bottom - ((tall ? ks + 94 : ks + 34) + 28);
  osc_table_picture(f, {in.left, in.top, in.right, pb}, k, sc, on);
  const int unison = static_cast<int>(row_value(f.ctx, osc_row(k, rw::osc_unison)));
  if (unison >= 2)
    caps_text(f.p, pw::k_right_center, fmt::format("{} VOICES", unison), alpha(sc, 229), in.right - 8,
              in.top + 10, 8.8f, 1.6f);
  const float ya = pb + 8 + ks / 2;
  mod_knob(t, in.left + 0.5f * q, ya, ks, osc_row(k, rw::osc_pos), "POSITION", sc);
  // The secondary knobs are 80 percent of the size of POSITION but share its centre line, which
  // makes POSITION stand out as the main control.
  const float ss = std::round(ks * 0.8f);
  mod_knob(t, in.left + 1.5f * q, ya, ss, osc_row(k, rw::osc_unison), "UNISON", sc);
  mod_knob(t, in.left + 2.5f * q, ya, ss, osc_row(k, rw::osc_detune), "DETUNE", sc);
  mod_knob(t, in.left + 3.5f * q, ya, ss, osc_row(k, rw::osc_level), "LEVEL", sc);
  if (tall) {
    const float kw = std::min(iw / 5, 74.0f), y = pb + ks + 59;
    const std::size_t rows[5] = {rw::osc_width, rw::osc_blend, rw::osc_warp_amt, rw::osc_pan, rw::osc_phase};
    const char* labels[5] = {"WIDTH", "BLEND", "WARP", "PAN", "PHASE"};
    for (int i = 0; i < 5; ++i)
      mod_knob(t, in.center().x + (i - 2) * kw, y, 28, osc_row(k, rows[i]), labels[i], alpha(sc, 216));
  }
  // The pitch fields are 22 high and end exactly at the bottom of the body: in the tall form with
  // ks = 50, yc is pb + 150, and pb + 172 is `in.bottom`.
  const float yc = pb + 6 + ks + 34 + (tall ? 60 : 0);
  const float sw = iw > 320 ? 100 : 76;
  // The width left beside the warp menu is split into three fields with 4 pixel gaps. For iw = 340
  // this gives 230 / 3 - 4, about 72, which leaves room for captions. For iw = 300 the menu
  // shrinks to 76 and the result is about 67, so the captions go and each field fills its slot.
  const float fw = std::min((iw - sw - 10) / 3 - 4, 78.0f);
  const std::size_t fields[3] = {rw::osc_octave, rw::osc_semi, rw::osc_fine};
  const char* flabels[3] = {"OCT", "SEMI", "FINE"};
  for (int i = 0; i < 3; ++i) {
    const float sl = in.left + i * (fw + 4);
    if (fw >= 70) {
      caps_text(f.p, pw::k_left_center, flabels[i], pal::caption, sl + 1, yc + 11, 8.8f, 1.6f);
      num_field(t, {sl + 32, yc, sl + fw, yc + 22}, osc_row(k, fields[i]));
    } else {
      num_field(t, {sl, yc, sl + fw, yc + 22}, osc_row(k, fields[i]));
    }
  }
  enum_dropdown(t, {in.right - sw, yc, in.right, yc + 22}, osc_row(k, rw::osc_warp));
}

// One layout serves both the sub oscillator and the noise source; `noise` picks the parameter
// rows, the labels and the colours. The second knob differs in meaning: it is the colour for noise
// and the octave for the sub.
void TidePanel::small_section(Frame& f, Rect r, bool noise) {
  TideCtx t = f.t();
  const std::size_t on_row = noise ? rw::noise_on : rw::sub_on;
  const bool on = row_value(f.ctx, on_row) > 0.5;
  const Color own = noise ? pal::dim : pal::hot, sc = on ? own : pal::caption;
  const Rect in = section_box(f.p, r, "01", "", sc);
  const float hy = r.top + 14;
  lamp(t, {r.left + 29, hy - 9, r.left + 47, hy + 9}, on_row, noise ? pal::text : pal::hot);
  caps_text(f.p, pw::k_left_center, noise ? "NOISE" : "SUB", on ? pal::text : pal::caption, r.left + 50, hy,
            9.5f, 1.6f);
  enum_dropdown(t, {r.left + (noise ? 100.0f : 86.0f), hy - 11, r.right - 10, hy + 11},
                noise ? rw::noise_type : rw::sub_shape);
  const float ks = std::clamp(in.height() - 62, 26.0f, 40.0f);
  const float kw = std::min(in.width() / 2, ks + 46);
  const float y = in.top + 2 + ks / 2 + 5;
  mod_knob(t, in.center().x - kw / 2, y, ks, noise ? rw::noise_level : rw::sub_level, "LEVEL", sc);
  mod_knob(t, in.center().x + kw / 2, y, ks, noise ? rw::noise_color : rw::sub_octave,
           noise ? "COLOUR" : "OCTAVE", sc);
  // The route menu needs its own line under the knobs. Because `ks` follows the height between its
  // limits, the test comes down to a body higher than 86: at 90, ks is 28 and 90 > 88 holds, while
  // at 86, ks is 26 and the menu is left out.
  if (in.height() > ks + 60) {
    caps_text(f.p, pw::k_left_center, "TO", pal::caption, in.left, in.bottom - 10, 8.8f, 1.6f);
    enum_dropdown(t, {in.left + 26, in.bottom - 20, in.right, in.bottom},
                  noise ? rw::noise_route : rw::sub_route);
  }
}

namespace {

// 121 points of a filter's response across `P`: 16 Hz .. 24 kHz, -42 .. +24 dB.
std::vector<Vec2> filter_curve_points(Rect P, const dsp::tide::filter::FilterParams& fp) {
  std::vector<Vec2> pts;
  pts.reserve(121);
  const float span = std::log(24000.0f / 16.0f);
  for (int j = 0; j <= 120; ++j) {
    // The frequencies grow by a constant factor from 20 Hz to 20 kHz, so the points are evenly
    // spaced on the logarithmic axis; j = 60 is about 632 Hz. The axis itself runs from 16 Hz to
    // 24 kHz, so the curve starts about 3 percent in from the left and stops shortly before the
    // right edge.
    const float fr = 20.0f * std::pow(1000.0f, static_cast<float>(j) / 120.0f);
    const float db = dsp::tide::filter::response_db(fp, 48000, fr);
    const float x = P.left + P.width() * std::log(std::max(fr, 1.0f) / 16.0f) / span;
    // The clamped range of 66 dB is mapped onto the height less 4 pixels at either end: -42 dB
    // lands on P.bottom - 4 and +24 dB on P.top + 4. Clamping keeps deep notches and high
    // resonance peaks inside the picture.
    const float y = (P.bottom - 4) - (std::clamp(db, -42.0f, 24.0f) + 42) / 66 * (P.height() - 8);
    pts.push_back({x, y});
  }
  return pts;
}

// What the filter picture's static shapes show: the picture's rectangle, which filters are on,
// their settings and the selected tab's filter.
struct FilterCurveInputs {
  Rect P;
  std::array<bool, 2> on;
  // These are the values as set on the knobs. Modulated values stay out of this struct, because
  // they would invalidate the cached picture on nearly every frame while notes sound.
  std::array<dsp::tide::filter::FilterParams, 2> fp;
  std::size_t selected;
};

// The filter picture's grid, 0 dB line and the two filters' curves from `cache` under `id`,
// drawn again only when `key` changed.
const CachedPicture& filter_curve_shapes(StackPictureCache& cache, std::uint64_t id, std::uint64_t key,
                                         const FilterCurveInputs& in) {
  const Rect& P = in.P;
  const auto& on = in.on;
  const auto& fp0 = in.fp[0];
  const auto& fp1 = in.fp[1];
  const std::size_t selected = in.selected;
  return cache.get(id, key, [&] {
    Picture out;
    // The same span as in `filter_curve_points`. The grid lines sit on the right frequencies only
    // as long as both functions use the same axis.
    const float span = std::log(24000.0f / 16.0f);
    for (float hz : {100.0f, 1000.0f, 10000.0f}) {
      const float x = panels::kit::pixel_centre(P.left + P.width() * std::log(hz / 16) / span);
      out.push_back({{{x, P.top}, {x, P.bottom}}, tcol(pal::line), 1, false});
    }
    // This is the decibel mapping of `filter_curve_points` evaluated at 0 dB, which lies 42 / 66
    // of the way up, and must follow any change to that range.
    const float y0 = panels::kit::pixel_centre(P.bottom - 4 - 42.0f / 66 * (P.height() - 8));
    out.push_back({{{P.left, y0}, {P.right, y0}}, tcol(alpha(pal::caption, 89)), 1, false});
    // The filter that is not selected is drawn first, thin and half transparent, so the selected
    // curve with its fill lies over it.
    const std::size_t other = selected == 0 ? 1 : 0;
    if (on[other])
      out.push_back(
          {filter_curve_points(P, other == 0 ? fp0 : fp1), tcol(alpha(pal::lfo, 127)), 1.2f, false});
    if (on[selected]) {
      const auto pts = filter_curve_points(P, selected == 0 ? fp0 : fp1);
      // The area under the curve, strongest at the curve, fading out at the bottom.
      push_curve_fill(out, pts, alpha(pal::teal, 56), alpha(pal::teal, 0), P.bottom);
      push_curve_line(out, pts, pal::teal, 1.8f);
    }
    return out;
  });
}

}  // namespace

// `salt` keeps the cache slots of the same device apart: the filter card passes 0 and the compact
// layout 1, so the two views do not replace each other's picture. Rectangles too small to read
// draw nothing at all, not even the background.
void TidePanel::filter_curve(Frame& f, Rect P, std::size_t selected, std::uint64_t salt) {
  if (P.height() < 24 || P.width() < 40) return;
  f.p->AddRectFilled(ImVec2(P.left, P.top), ImVec2(P.right, P.bottom), tcol(pal::well), 4);
  // Collects the settings of filter `n`, either as set or as they stand under modulation. The
  // filter type is read without modulation in both cases.
  auto params_of = [&](std::size_t n, bool modulated) {
    auto v = [&](std::size_t off) {
      const double x = row_value(f.ctx, filter_row(n, off));
      return static_cast<float>(modulated ? modulated_value(f.live, filter_row(n, off), x) : x);
    };
    dsp::tide::filter::FilterParams fp;
    fp.type = static_cast<std::uint32_t>(std::lround(row_value(f.ctx, filter_row(n, rw::flt_type))));
    fp.cutoff = v(rw::flt_cutoff);
    fp.res = v(rw::flt_res);
    // The curve does not depend on the drive knob. That is also why drive is missing from the
    // cache key below.
    fp.drive = 0;
    fp.morph = v(rw::flt_morph);
    fp.mix = v(rw::flt_mix);
    return fp;
  };
  const bool on[2] = {row_value(f.ctx, filter_row(0, rw::flt_on)) > 0.5,
                      row_value(f.ctx, filter_row(1, rw::flt_on)) > 0.5};
  const auto fp0 = params_of(0, false), fp1 = params_of(1, false);
  // The shaping values enter the key as they are, so that any change to one redraws the curve.
  const auto whole_of = [](float v) { return static_cast<std::uint64_t>(std::lround(v)); };
  // The rectangle enters in whole pixels, and the flags and types as plain integers. A setting
  // newly added to the cached shapes has to be added to this array or to `shaping`, or changes to
  // it would leave the old picture standing.
  const std::uint64_t whole[] = {whole_of(P.left),   whole_of(P.top), whole_of(P.right),
                                 whole_of(P.bottom), on[0],           on[1],
                                 fp0.type,           fp1.type,        selected};
  const float shaping[] = {fp0.cutoff, fp0.res, fp0.morph, fp0.mix, fp1.cutoff, fp1.res, fp1.morph, fp1.mix};
  const std::uint64_t key = picture_content("fcurve", whole, shaping);
  const CachedPicture& pic = filter_curve_shapes(
      f.st.picture_cache, picture_key("fcurve", {std::hash<std::string>{}(f.ctx.device.id), salt}), key,
      {P, {on[0], on[1]}, {fp0, fp1}, selected});
  paint_picture(f.p, pic);
  // These are the fractions log(hz / 16) / log(1500) for 100, 1000 and 10000 Hz, worked out in
  // advance; the first is 1.8326 / 7.3132 = 0.2506. They place the labels beside the grid lines
  // and must be recalculated if the frequency axis changes.
  const float label_pos[3] = {0.25058475f, 0.56543714f, 0.88028955f};
  const char* labels[3] = {"100", "1k", "10k"};
  // A label that would run past the picture's edge is left out rather than cut.
  for (int i = 0; i < 3; ++i) {
    const float x = P.left + P.width() * label_pos[i] + 3;
    if (x + pw::text_width(labels[i], 8.5f) <= P.right - 2)
      pw::paint_text(f.p, pw::k_left_center, labels[i], pal::caption, {x, P.bottom - 7}, 8.5f);
  }
  // The moving curves are painted straight onto the draw list after the cached picture, so they
  // lie over it and do not touch the cache.
  if (f.live.live)
    for (std::size_t n = 0; n < 2; ++n) {
      if (!on[n]) continue;
      const auto fm = params_of(n, true), fs = n == 0 ? fp0 : fp1;
      // A second curve appears only when modulation shifts at least one of the four values, so an
      // unmodulated filter is not drawn twice.
      if (fm.cutoff != fs.cutoff || fm.res != fs.res || fm.morph != fs.morph || fm.mix != fs.mix)
        panels::kit::polyline(f.p, filter_curve_points(P, fm), tcol(alpha(pal::hot, 229)), 1.2f);
    }
  if (!on[0] && !on[1])
    pw::paint_text(f.p, pw::k_center, "Both filters off: straight to the amp", pal::caption, P.center(),
                   10.5f);
  ::app::widgets::hairline_outline(f.p, P, tcol(pal::line), 4);
}

void TidePanel::filter_card(Frame& f, Rect r, std::size_t) {
  TideCtx t = f.t();
  TideView& st = f.st;
  // The tab is read once, before the tabs handle their clicks. A click therefore changes the menu,
  // the curve and the knobs from the next frame on, and within one frame they agree on the same
  // filter.
  const std::size_t sel = st.filter_tab == 0 ? 0 : 1;
  section_box(f.p, r, "02", "", pal::teal);
  const float y = r.top + 14, L = r.left;
  // The two tabs, each with its lamp.
  float tab_right = 0;
  for (std::size_t n = 0; n < 2; ++n) {
    // The second lamp is placed from the right edge of the first tab: the first is centred at L +
    // 36, its tab ends at L + 107, and the second lamp is centred at L + 125.
    const float lx = n == 0 ? L + 36 : tab_right + 18;
    lamp(t, {lx - 9, y - 9, lx + 9, y + 9}, filter_row(n, rw::flt_on), pal::teal);
    const Rect tab{lx + 9, y - 10, lx + 9 + 62, y + 10};
    const auto c = panels::sense_control("tide_ftab", f.ctx.device.id, fmt::format("{}", n), tab);
    const bool chosen = sel == n;
    const Rect tr = caps_text(f.p, pw::k_left_center, fmt::format("FILTER {}", n + 1),
                              chosen      ? pal::text
                              : c.hovered ? pal::dim
                                          : pal::caption,
                              tab.left + 2, y, 9.5f, 1.4f);
    // The underline takes its width from the painted text. It turns grey when the chosen filter is
    // switched off, so selection and on/off state can be told apart.
    if (chosen)
      f.p->AddLine(ImVec2(tr.left, y + 9), ImVec2(tr.right, y + 9),
                   tcol(row_value(f.ctx, filter_row(n, rw::flt_on)) > 0.5 ? pal::teal : pal::caption), 1.5f);
    if (c.clicked) st.filter_tab = n;
    tab_right = tab.right;
  }
  const float td = tab_right + 18, tw = r.width() > 470 ? 92.0f : 74.0f;
  enum_dropdown(t, {td, y - 11, td + tw, y + 11}, filter_row(sel, rw::flt_type));
  // The balance field and the routing switch appear only when more than 150 pixels remain to the
  // right of the type menu, so they cannot run into it on a narrow card.
  if ((r.right - 10) - (td + tw) > 150) {
    // Balance between the filters, and how they are wired.
    const std::size_t brow = dsp::tide::row::filter_balance;
    const Rect bb{r.right - 52, y - 10, r.right - 10, y + 10};
    const auto c = panels::sense_control("tpct", f.ctx.device.id, row_name(brow), bb);
    // Dragging up raises the value, as y shrinks upwards. A full sweep takes 150 pixels, or 600
    // with Shift held: moving up by 30 adds 0.2, or 0.05 with Shift. The clamp keeps the displayed
    // percentage within 0 to 100.
    const double bal =
        std::clamp(panels::knob_response(f.ctx, c, row_name(brow),
                                         [](double start, Vec2 press, Vec2 now, bool shift) {
                                           return start - (now.y - press.y) / (shift ? 600.0 : 150.0);
                                         }),
                   0.0, 1.0);
    if (c.double_clicked) set_param_row(f.ctx, brow, 0.5);
    f.p->AddRectFilled(ImVec2(bb.left, bb.top), ImVec2(bb.right, bb.bottom),
                       tcol(c.hovered || c.held ? pal::fill_hot : pal::well), 4);
    ::app::widgets::hairline_outline(f.p, bb, tcol(pal::line), 4);
    pw::paint_text(f.p, pw::k_center, fmt::format("{}%", std::lround(bal * 100)), pal::text, bb.center(), 10);
    if (c.hovered && !c.held)
      ::app::widgets::tooltip(
          fmt::format("{}\nDrag up/down \u00b7 double-click to reset", dsp::tide::PARAMS[brow].help));
    static const std::string k_routes[] = {"Serial", "Parallel"};
    // Rounded and limited to 0 or 1, because it is used as an index into the two labels.
    const std::size_t route =
        static_cast<std::size_t>(std::clamp(std::lround(row_value(f.ctx, dsp::tide::row::routing)), 0L, 1L));
    // The bar ends 6 pixels before the balance field. Its left edge gives way to the type menu
    // when space is short, so the bar shrinks instead of overlapping it.
    if (auto k = segment_bar("tide_routing", f.ctx.device.id,
                             {std::max(r.right - 186, td + tw + 8), y - 11, r.right - 58, y + 11}, k_routes,
                             route, pal::teal))
      set_param_row(f.ctx, dsp::tide::row::routing, static_cast<double>(*k));
  }
  const Rect in{r.left + 10, r.top + 28, r.right - 10, r.bottom - 8};
  const float iw = in.width(), ks = std::clamp(in.height() * 0.24f, 40.0f, 56.0f);
  const float pb = in.bottom - (ks + 36);
  filter_curve(f, {in.left, in.top, in.right, pb}, sel, 0);
  const bool on = row_value(f.ctx, filter_row(sel, rw::flt_on)) > 0.5;
  const Color sc = on ? pal::teal : pal::caption;
  const float yk = pb + 7 + ks / 2, small = std::round(ks * 0.62f);
  const std::size_t rows[6] = {rw::flt_cutoff,   rw::flt_res,   rw::flt_drive,
                               rw::flt_keytrack, rw::flt_morph, rw::flt_mix};
  const char* labels[6] = {"CUTOFF", "RESONANCE", "DRIVE", "KEY", "MORPH", "MIX"};
  float x = in.left;
  for (int i = 0; i < 6; ++i) {
    // The width is divided into sevenths: the first two knobs take one and a half each and the
    // other four take one each, which adds up to seven. For iw = 420 that is 90, 90 and four times
    // 60.
    const float w = i < 2 ? 1.5f * iw / 7 : iw / 7;
    // The small knobs are lowered by half the difference in size, so that their lower edges line
    // up with those of the two large ones.
    mod_knob(t, x + w / 2, i < 2 ? yk : yk + (ks - small) / 2, i < 2 ? ks : small, filter_row(sel, rows[i]),
             labels[i], sc);
    x += w;
  }
}

// Splits the page into three rows and hands each card its rectangle. The 20 pixels taken from the
// height are the two gaps between the rows. For H = 820, the bottom row is 200 high, the
// oscillators get 336 and the middle row 264, which with the gaps makes 820 again.
void TidePanel::synth_view(Frame& f, Rect R) {
  const float W = R.width(), H = R.height();
  const float Hm = H - 20;
  const float bh = std::clamp(Hm * 0.25f, 150.0f, 230.0f);
  const float Ob = R.top + std::round((Hm - bh) * 0.56f);
  const float Mb = R.bottom - bh - 10;
  const float rc = std::clamp(W * 0.135f, 160.0f, 210.0f);
  // The three oscillator cards share what the sub and noise column leaves, less three gaps of 10.
  // For W = 1200 the column is 162 wide and each card 336.
  const float cw = (W - rc - 30) / 3;
  for (std::size_t k = 0; k < 3; ++k) {
    const float l = R.left + k * (cw + 10);
    osc_card(f, {l, R.top, l + cw, Ob}, k, false);
    // From the second card on, a small plus sign is drawn in the middle of the gap before it,
    // showing that the oscillators are added together.
    if (k > 0) {
      const float px = l - 5, py = (R.top + Ob) / 2 - 30;
      f.p->AddLine(ImVec2(px - 3, py), ImVec2(px + 3, py), tcol(pal::caption), 1.2f);
      f.p->AddLine(ImVec2(px, py - 3), ImVec2(px, py + 3), tcol(pal::caption), 1.2f);
    }
  }
  const float half = (Ob - R.top - 10) / 2;
  small_section(f, {R.right - rc, R.top, R.right, R.top + half}, false);
  small_section(f, {R.right - rc, R.top + half + 10, R.right, Ob}, true);
  // The middle row: the two filters, the amp and the effects summary.
  const float mt = Ob + 10;
  // The middle row shares W - 20 as 38.5 percent for the filters, 37.5 for the amp and the
  // remaining 24 for the effects.
  const float Fr = R.left + (W - 20) * 0.385f;
  // Signal-flow marks: into the filters, and on into the amp and the effects.
  {
    const Color c = alpha(pal::teal, 178);
    const float x = (R.left + Fr) / 2;
    const ImVec2 v[3] = {ImVec2(x - 4, Ob + 3), ImVec2(x, Ob + 7.5f), ImVec2(x + 4, Ob + 3)};
    f.p->AddPolyline(v, 3, tcol(c), 0, 1.3f);
    // The second mark repeats the arithmetic for `Ar` below, plus 6. If the share of the amp card
    // changes there, it has to change here too, or the arrow leaves its gap.
    for (float cx : {Fr + 6, Fr + 10 + (W - 20) * 0.375f + 6}) {
      const float y = Ob + 24;
      const ImVec2 g[3] = {ImVec2(cx - 3, y - 4), ImVec2(cx + 1.5f, y), ImVec2(cx - 3, y + 4)};
      f.p->AddPolyline(g, 3, tcol(c), 0, 1.3f);
    }
  }
  filter_card(f, {R.left, mt, Fr, Mb}, 0);
  const float al = Fr + 10, Ar = al + (W - 20) * 0.375f;
  amp_card(f, {al, mt, Ar, Mb});
  effects_card(f, {Ar + 10, mt, R.right, Mb});
  // The bottom row: macros, the modulation source and its destinations.
  const float bt = Mb + 10;
  const float Mr = R.left + std::clamp(W * 0.22f, 240.0f, 400.0f);
  macros_card(f, {R.left, bt, Mr, R.bottom});
  source_card(f, {Mr + 10, bt, R.right, R.bottom}, Mb);
  // Drawn after the cards, so the destination picker lies on top of them.
  if (f.st.dest_picker_open) destination_picker(f, R);
}

// Two layouts for little room: a single row of knobs below a height of 236, and above that a row
// of cards over a strip with the macros. In both, the parameter rows are the same as in the full
// view, so the layouts are only different ways to reach them.
void TidePanel::compact_synth(Frame& f, Rect B) {
  TideView& st = f.st;
  TideCtx t = f.t();
  const float w = B.width(), h = B.height();
  std::size_t a = 0;
  // Finds the first oscillator that is switched on. If none is, `a` stays 0 and the first
  // oscillator is shown.
  for (std::size_t o = 0; o < 3; ++o)
    if (row_value(f.ctx, osc_row(o, rw::osc_on)) > 0.5) {
      a = o;
      break;
    }
  const std::size_t fn = st.compact_filter == 0 ? 0 : 1;
  auto macro_caption = [&](std::size_t m) {
    return names::macro_caption(dsp::tide::patch::macro_label(f.ctx.device.params, m), m);
  };
  if (h < 236) {
    // A single row: the first active oscillator, the shown filter and the macros.
    const Rect I = section_box(f.p, B, "", "", pal::teal);
    // The height sets the knob size, between 24 and 40, but the second limit shrinks it when eight
    // columns would not fit the width. It does not fall below 24, where columns are dropped
    // instead.
    const float s = std::min(std::clamp(h - 50, 24.0f, 40.0f), std::max(w / 8 - 22, 24.0f));
    // Each column needs the knob plus 26 pixels, and the count is held between 4 and 8. With w =
    // 300 and h = 80, s is 24 and n is 6: the four sound controls and two macros. With w = 500, s
    // is 30 and all four macros fit.
    std::size_t n = static_cast<std::size_t>(w / (s + 26));
    n = n < 4 ? 4 : std::min<std::size_t>(n, 8);
    const float q = w / static_cast<float>(n), y = (I.top - 18 + B.bottom) / 2 - 12;
    for (std::size_t j = 0; j < n; ++j) {
      const float x = B.left + q * (j + 0.5f);
      if (j == 0) mod_knob(t, x, y, s, osc_row(a, rw::osc_pos), "POSITION", osc_accent(a));
      if (j == 1) mod_knob(t, x, y, s, osc_row(a, rw::osc_detune), "DETUNE", osc_accent(a));
      if (j == 2) mod_knob(t, x, y, s, filter_row(fn, rw::flt_cutoff), "CUTOFF", pal::teal);
      if (j == 3) mod_knob(t, x, y, s, filter_row(fn, rw::flt_res), "RES", pal::teal);
      if (j >= 4) mod_knob(t, x, y, s, rw::macro1 + (j - 4), macro_caption(j - 4), pal::macro);
    }
    // The divider separates the four sound controls from the macros, so it is drawn only when
    // there is at least one macro.
    if (n > 4) {
      const float x = ::app::widgets::hairline_at(B.left + 4 * q);
      f.p->AddLine(ImVec2(x, B.top + 10), ImVec2(x, B.bottom - 10), tcol(pal::line));
    }
    return;
  }
  const bool tall = h > 330;
  const float yb = B.bottom - (tall ? 102 : 94), s = tall ? 34.0f : 30.0f, kb = tall ? 40.0f : 32.0f;
  // From 700 pixels on, all three oscillators get a card and the AMP box appears. Below that, the
  // one card shows the oscillator found above.
  const bool roomy = w >= 700;
  const float c = roomy ? std::clamp(0.26f * w, 200.0f, 320.0f) : 0.42f * (w - 6);
  const std::size_t cards = roomy ? 3 : 1;
  const float space = B.right - c - 6 - B.left;
  // The oscillator cards share the space left of the filter card, with gaps of 6. For w = 1000 the
  // filter takes 260, 734 remain, and each of the three cards is about 241 wide.
  const float cw = (space - 6 * static_cast<float>(cards - 1)) / static_cast<float>(cards);
  for (std::size_t i = 0; i < cards; ++i) {
    const std::size_t o = roomy ? i : a;
    const bool on = row_value(f.ctx, osc_row(o, rw::osc_on)) > 0.5;
    const Color colour = on ? osc_accent(o) : pal::caption;
    const Rect card{B.left + static_cast<float>(i) * (cw + 6), B.top,
                    B.left + static_cast<float>(i) * (cw + 6) + cw, yb - 6};
    const Rect I = section_box(f.p, card, "", "", colour);
    lamp(t, {card.left + 6, B.top + 6, card.left + 22, B.top + 22}, osc_row(o, rw::osc_on), osc_accent(o));
    const std::size_t ti = osc_table_index(f.ctx, o);
    const Rect title{card.left + 26, B.top + 5, card.right - 8, B.top + 23};
    const auto tc = panels::sense_control("tide_ctable", f.ctx.device.id, fmt::format("{}", o), title);
    // Table names can be longer than the card is wide, so the caption is clipped to the title
    // area. The push must be matched by the pop right after the text, or later drawing would be
    // clipped too.
    f.p->PushClipRect(ImVec2(title.left, title.top), ImVec2(title.right, title.bottom), true);
    caps_text(f.p, pw::k_left_center,
              fmt::format("OSC {}  \u00b7  {}", o + 1, panels::kit::upper(table_label(st, ti))),
              tc.hovered ? pal::text : pal::dim, card.left + 26, B.top + 14, 8.8f, 1.6f);
    f.p->PopClipRect();
    if (tc.hovered) ::app::widgets::tooltip(std::string(table_about(ti)) + "\nClick to choose a wavetable");
    if (tc.clicked) {
      st.picker_osc = o;
      st.picker_scroll = 0;
    }
    const float pb = I.bottom - (s + 34);
    osc_table_picture(f, {I.left, I.top, I.right, pb}, o, colour, on);
    const float q = std::min(I.width() / 3, s + 46), y = pb + s / 2 + 7;
    mod_knob(t, I.center().x - q, y, s, osc_row(o, rw::osc_pos), "POSITION", colour);
    mod_knob(t, I.center().x, y, s, osc_row(o, rw::osc_unison), "UNISON", colour);
    mod_knob(t, I.center().x + q, y, s, osc_row(o, rw::osc_detune), "DETUNE", colour);
  }
  {
    const bool on = row_value(f.ctx, filter_row(fn, rw::flt_on)) > 0.5;
    const Rect card{B.right - c, B.top, B.right, yb - 6};
    const Rect I = section_box(f.p, card, "", "", pal::teal);
    lamp(t, {card.left + 6, B.top + 6, card.left + 22, B.top + 22}, filter_row(fn, rw::flt_on), pal::teal);
    const Rect title{card.left + 26, B.top + 5, card.left + 96, B.top + 23};
    const auto tc = panels::sense_control("tide_cfilt", f.ctx.device.id, "", title);
    caps_text(f.p, pw::k_left_center, fmt::format("FILTER {}", fn + 1), tc.hovered ? pal::text : pal::dim,
              card.left + 26, B.top + 14, 8.8f, 1.6f);
    if (tc.hovered) ::app::widgets::tooltip("Click to show the other filter");
    // `fn` was read at the top of the function, so the rest of this frame still shows the old
    // filter and the next frame shows the other one.
    if (tc.clicked) st.compact_filter = fn == 0 ? 1 : 0;
    enum_dropdown(t, {std::max(card.right - 80, title.right + 4), B.top + 4, card.right - 8, B.top + 24},
                  filter_row(fn, rw::flt_type));
    const float pb = I.bottom - (s + 34);
    filter_curve(f, {I.left, I.top, I.right, pb}, fn, 1);
    const float q = std::min(I.width() / 2, s + 46), y = pb + s / 2 + 7;
    mod_knob(t, I.center().x - q / 2, y, s, filter_row(fn, rw::flt_cutoff), "CUTOFF",
             on ? pal::teal : pal::caption);
    mod_knob(t, I.center().x + q / 2, y, s, filter_row(fn, rw::flt_res), "RES",
             on ? pal::teal : pal::caption);
  }
  // Without the AMP box, `xa` is set 6 past the right edge, so that the macro box, which ends at
  // xa - 6, fills the full width without a separate case.
  const float xa = roomy ? B.right - std::min(0.42f * w, 520.0f) : B.right + 6;
  {
    const Rect I = section_box(f.p, {B.left, yb, xa - 6, B.bottom}, "", "MACROS", pal::macro);
    macro_row(f, I.left, I.right, I.top - 6, kb);
  }
  if (roomy) {
    const Rect I = section_box(f.p, {xa, yb, B.right, B.bottom}, "", "AMP", pal::env);
    const float k = kb - 4, q = std::min(I.width() / 5, k + 46), y = I.top - 4 + k / 2 + 5;
    // The AMP box edits envelope 0, followed by the overall level.
    const std::size_t rows[5] = {env_row(0, rw::env_attack), env_row(0, rw::env_decay),
                                 env_row(0, rw::env_sustain), env_row(0, rw::env_release), rw::level_db};
    const char* labels[5] = {"ATTACK", "DECAY", "SUSTAIN", "RELEASE", "LEVEL"};
    for (int j = 0; j < 5; ++j) mod_knob(t, I.center().x + q * (j - 2), y, k, rows[j], labels[j], pal::env);
  }
}

// May be called only while `picker_osc` holds a value, as it is dereferenced without a check. The
// picker stays open over many frames, and its whole state is that value and the scroll offset;
// clearing the value closes it.
void TidePanel::wavetable_picker(Frame& f, Rect R) {
  TideView& st = f.st;
  const std::size_t k = *st.picker_osc;
  const Color accent = osc_accent(k);
  const Rect in = section_box(f.p, R, "01", fmt::format("WAVETABLE FOR OSCILLATOR {}", k + 1), accent);
  auto close = [&st] {
    st.picker_osc.reset();
    st.picker_scroll = 0;
  };
  const Rect done{R.right - 82, R.top + 4, R.right - 10, R.top + 26};
  // Done and the Escape key both close the picker before anything of the list is drawn or reacts
  // to the mouse in this frame.
  if (::app::widgets::chip(fmt::format("tide_pclose\x1f{}", f.ctx.device.id), done, "Done", false, accent)
          .clicked ||
      ::app::shell::take_view_escape()) {
    close();
    return;
  }
  const std::size_t current = osc_table_index(f.ctx, k);
  // The categories in their fixed order, each with its tables in index order.
  static constexpr std::string_view k_categories[] = {"analog", "sync",     "digital", "spectral", "evolving",
                                                      "vocal",  "fm",       "growl",   "metallic", "organ",
                                                      "noise",  "chiptune", "user"};
  constexpr std::size_t n_cat = std::size(k_categories);
  std::array<std::vector<std::size_t>, n_cat> entries;
  // The three user slots are listed even when empty, under the fallback names of `table_label`. A
  // table whose category is not in the list above ends up in no column, so a new category has to
  // be added there to become visible.
  for (std::size_t i = 0; i < dsp::tide::tables::kBuiltins + 3; ++i) {
    const std::string_view cat = table_category(i);
    for (std::size_t c = 0; c < n_cat; ++c)
      if (k_categories[c] == cat) entries[c].push_back(i);
  }
  const bool wide = in.width() > 900;
  // In the wide form 312 pixels are kept free on the right: 300 for the preview and 12 for the
  // gap.
  const Rect list{in.left, in.top, wide ? in.right - 312 : in.right, in.bottom};
  // One column per 150 pixels, but at least 3 and at most one per category. A list 688 wide gets 4
  // columns, so the 13 categories fall into 4 bands, the last with a single category.
  const std::size_t cols =
      static_cast<std::size_t>(std::clamp(std::floor(list.width() / 150), 3.0f, static_cast<float>(n_cat)));
  const float colw = (list.width() - 8) / static_cast<float>(cols);
  std::vector<float> band_h;
  for (std::size_t c = 0; c < n_cat; c += cols) {
    std::size_t most = 0;
    for (std::size_t j = c; j < std::min(c + cols, n_cat); ++j) most = std::max(most, entries[j].size());
    // A band is as high as its longest category: 18 pixels for each table, plus 28 for the heading
    // and the gap below. Seven tables make 154.
    band_h.push_back(28 + 18 * static_cast<float>(most));
  }
  float total = 0;
  for (float h : band_h) total += h;
  // The furthest the list may scroll, which is 0 when all bands fit.
  const float overflow = std::max(total - list.height(), 0.0f);
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  if (mouse.x >= list.left && mouse.x <= list.right && mouse.y >= list.top && mouse.y <= list.bottom)
    st.picker_scroll -= ImGui::GetIO().MouseWheel * 18;
  // Clamped on each frame and not only after the wheel turns, since a resized panel changes the
  // overflow and could leave the old offset beyond the end.
  st.picker_scroll = std::clamp(st.picker_scroll, 0.0f, overflow);
  ImDrawList* p = f.p;
  p->PushClipRect(ImVec2(list.left, list.top), ImVec2(list.right, list.bottom), true);
  std::optional<std::size_t> hovered;
  bool closed = false;
  float band_top = list.top - st.picker_scroll;
  // The step expression adds the height of the current band before moving to the next index; in
  // the other order it would skip the first height and read one past the last.
  for (std::size_t b = 0; b < band_h.size() && !closed; band_top += band_h[b], ++b) {
    for (std::size_t c = b * cols; c < std::min((b + 1) * cols, n_cat) && !closed; ++c) {
      const float cl = list.left + static_cast<float>(c % cols) * colw;
      caps_text(p, pw::k_left_center, panels::kit::upper(k_categories[c]), alpha(accent, 229), cl + 6,
                band_top + 8, 8.8f, 1.6f);
      for (std::size_t j = 0; j < entries[c].size(); ++j) {
        const std::size_t i = entries[c][j];
        const Rect row{cl, band_top + 18 + 18 * static_cast<float>(j), cl + colw - 8,
                       band_top + 18 + 18 * static_cast<float>(j) + 17};
        // Rows outside the list are neither drawn nor sensed, so they cannot take the mouse from
        // whatever lies at their position.
        if (row.bottom < list.top || row.top > list.bottom) continue;
        // A row cut by the list's edge answers only where it shows: its hidden part lies over
        // the box's header, where a click must not pick a table the user cannot see.
        const Rect hit{row.left, std::max(row.top, list.top), row.right, std::min(row.bottom, list.bottom)};
        const auto ctl = panels::sense_control("tide_tab", f.ctx.device.id, fmt::format("{}", i), hit);
        if (i == current || ctl.hovered)
          p->AddRectFilled(ImVec2(row.left, row.top), ImVec2(row.right, row.bottom),
                           tcol(i == current ? alpha(accent, 45) : pal::fill_hot), 3);
        pw::text_clipped(p, {row.left + 6, row.top, row.right, row.bottom}, table_label(st, i),
                         i == current ? pal::text : pal::dim, 11);
        if (ctl.hovered) hovered = i;
        if (ctl.clicked) {
          // The table and the on switch go out in one change, so picking a table for a silent
          // oscillator also makes it heard. A single click leaves the picker open, which allows
          // trying several tables in a row.
          Json params = Json::object();
          params[std::string(row_name(osc_row(k, rw::osc_table)))] = static_cast<double>(i);
          params[std::string(row_name(osc_row(k, rw::osc_on)))] = 1.0;
          panels::set_param(f.ctx, std::move(params));
        }
        // A double click closes the picker. The `closed` flag ends the two outer loops as well,
        // and the function returns only after the clip rectangle has been popped, which keeps push
        // and pop in balance.
        if (ctl.double_clicked) {
          close();
          closed = true;
          break;
        }
      }
    }
  }
  p->PopClipRect();
  if (closed) return;
  if (wide) {
    // The preview follows the mouse and returns to the oscillator's own table when no row is
    // hovered.
    const std::size_t shown = hovered.value_or(current);
    const Rect pr{in.right - 300, list.top, in.right, list.top + 170};
    p->AddRectFilled(ImVec2(pr.left, pr.top), ImVec2(pr.right, pr.bottom), tcol(pal::well), 4);
    const auto d = table_display(st, shown);
    if (d) {
      // The address of the display enters the key next to the index, because a user slot can get a
      // different display while its index stays the same.
      const std::uint64_t content = picture_key(
          "pickview",
          {shown, reinterpret_cast<std::uintptr_t>(d.get()), static_cast<std::uint64_t>(std::lround(pr.left)),
           static_cast<std::uint64_t>(std::lround(pr.top)), static_cast<std::uint64_t>(std::lround(pr.right)),
           static_cast<std::uint64_t>(std::lround(pr.bottom)), tcol(accent)});
      // The preview has a single slot per device, so moving to another row replaces the picture.
      // It highlights the first frame, whatever position the oscillator is set to.
      const CachedPicture& pic = cached_table_stack(
          st.picture_cache, picture_key("pickview", {std::hash<std::string>{}(f.ctx.device.id)}), content, *d,
          pr, 0, accent, true);
      paint_picture(p, pic);
    }
    ::app::widgets::hairline_outline(p, pr, tcol(pal::line), 4);
    pw::paint_text(p, pw::k_left_center, table_label(st, shown), pal::text, {pr.left, pr.bottom + 18}, 15);
    caps_text(
        p, pw::k_left_center,
        fmt::format("{}  \u00b7  {} FRAMES", panels::kit::upper(table_category(shown)), d ? d->frames : 0),
        alpha(accent, 229), pr.left, pr.bottom + 38, 8.8f, 1.6f);
    pw::paint_wrapped_text(p, table_about(shown), pal::dim, {pr.left, pr.bottom + 52}, 300, 11.5f);
  } else {
    // Cut before the Done chip (82 from the right edge), which it would otherwise run under.
    pw::text_clipped(p, {R.left + 330, R.top + 4, R.right - 92, R.top + 26}, table_about(current), pal::dim,
                     11);
  }
}

}  // namespace app::inspector::tide
