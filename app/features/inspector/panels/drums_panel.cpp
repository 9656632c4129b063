// The drum machine's panel: the kit choice, twelve voice cells that light up as their voices
// are hit (in the colour of the track), and the sound and group-level knobs.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "app/features/inspector/panels/generic_panel.h"
#include "app/features/inspector/panels/panel_kit.h"
#include "app/kit/app/transport_status.h"
#include "app/kit/inspector/param_units.h"
#include "app/kit/views/view_context.h"
#include "engine/dsp/tap/fx_tap.h"
#include "engine/model/plugin.h"
#include "engine/model/project.h"
#include "panels/widgets.h"

namespace app::inspector::panels {
namespace {

namespace pw = ::panels::widgets;
using namespace kit;

// Blends one channel: 40 toward 200 at 0.25 gives 80. The 8-bit values become int before the
// subtraction, so a darker target gives a negative step, and the clamp stops an amount outside 0
// to 1 from wrapping in the cast.
std::uint8_t toward(std::uint8_t from, std::uint8_t to, double amount) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(from + (to - from) * amount), 0L, 255L));
}
Color mix_toward(Color from, Color to, double amount) {
  return theme::rgb(toward(from.r, to.r, amount), toward(from.g, to.g, amount), toward(from.b, to.b, amount));
}

// The place in k_voices is also the number of the tap bin that lights the cell, so the two orders
// have to agree. The note is used here as text alone.
struct Voice {
  const char* label;
  int note;
};
constexpr Voice k_voices[12] = {{"Kick", 36},       {"Snare", 38},    {"Clap", 39},    {"Rim", 37},
                                {"Closed Hat", 42}, {"Open Hat", 46}, {"Low Tom", 41}, {"Mid Tom", 45},
                                {"High Tom", 48},   {"Crash", 49},    {"Ride", 51},    {"Perc", 56}};

}  // namespace

// A bypassed kit gets the faint text colour before the track is looked at; a track id that is not
// in the project leaves the theme's accent. A bus colour is pulled 35 % toward the dim text.
Color drums_accent(const model::Project& project, std::string_view track, bool bypassed) {
  if (bypassed) return theme::k_text_faint;
  Color c = theme::k_accent;
  for (const model::Track& t : project.tracks) {
    if (t.id != track) continue;
    c = theme::hex(t.color);
    if (t.kind == model::TrackKind::bus) c = mix_toward(c, theme::k_text_dim, 0.35);
    break;
  }
  // Luma from 0 to 1. Mixing in a share a of white gives l + a(1 - l), so (0.52 - l) / (1 - l)
  // lands on 0.52: l = 0.2 takes a share of 0.4 and ends at 0.2 + 0.4 * 0.8 = 0.52.
  const double l = (0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b) / 255;
  if (l < 0.52)
    c = mix_toward(c, theme::rgb(255, 255, 255), std::clamp((0.52 - l) / std::max(1 - l, 0.01), 0.0, 0.7));
  return c;
}

void drums_panel(const PanelCtx& ctx, Rect P, DevicePanelState& st) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  const Color accent = drums_accent(ctx.snapshot.project, ctx.track, ctx.device.bypass);
  const dsp::tap::FxTap* tap = ctx.tap && *ctx.tap ? ctx.tap->get() : nullptr;
  const float kh = std::clamp(0.52f * P.height(), 150.0f, 200.0f);
  const Rect B{P.left + 10, P.top + 10, P.right - 10, P.bottom - kh - 6};
  p->AddRectFilled(ImVec2(B.left, B.top), ImVec2(B.right, B.bottom), col(theme::rgb(0x0d, 0x0e, 0x10)), 4);
  pw::caps(p, pw::k_left_center, "KIT", theme::k_text_faint, {B.left + 10, B.top + 17});
  static const std::string k_kits[] = {"Studio", "Deep", "Electro", "Dusty"};
  param_segments(ctx, {B.left + 40, B.top + 7, std::min(B.left + 344, B.right - 8), B.top + 27}, "kit",
                 k_kits, accent);
  const Rect grid{B.left + 8, B.top + 36, B.right - 8, B.bottom - 8};
  const float cw = grid.width() / 6, ch = grid.height() / 2;
  float* shown = &st.held_level;  // the twelve levels: held_level and the scratch values after it
  for (int i = 0; i < 12; ++i) {
    // Voice 0 is kept in held_level and voices 1 to 11 in scratch[0] to scratch[10], so scratch
    // needs at least eleven values.
    float& level = i == 0 ? shown[0] : st.scratch[i - 1];
    // A bypassed kit is not played, whatever its tap last read.
    const float now = tap && !ctx.device.bypass ? tap->bin(static_cast<std::size_t>(i)) : 0.0f;
    // Up at once, down to 86 % per drawn frame, so 1.0 is near 0.10 after 15 frames. Bypassing
    // feeds in 0, which lets a lit cell fade out.
    level = std::max(now, level * 0.86f);
    const double t = std::clamp(level * 2.2, 0.0, 1.0);
    // The first six voices fill the lower row, the other six the upper one.
    const int column = i % 6, row = i < 6 ? 1 : 0;
    const Rect c{grid.left + column * cw + 2.5f, grid.top + row * ch + 2.5f,
                 grid.left + (column + 1) * cw - 2.5f, grid.top + (row + 1) * ch - 2.5f};
    p->AddRectFilled(ImVec2(c.left, c.top), ImVec2(c.right, c.bottom),
                     col(mix_toward(theme::k_chip, accent, 0.1 + 0.75 * t)), 3);
    ::app::widgets::hairline_outline(p, c, col(mix_toward(theme::k_line, accent, 0.25 + 0.5 * t)), 3);
    const Color dark = theme::rgb(0x17, 0x14, 0x0e);
    if (c.height() < 30) {
      pw::text_clipped(p, {c.left + 5, c.top, c.right - 5, c.bottom}, k_voices[i].label,
                       t > 0.55 ? dark : theme::k_text, 10.5f);
    } else {
      pw::text_clipped(p, {c.left + 6, c.top + 2, c.right - 3, c.top + 20}, k_voices[i].label,
                       t > 0.55 ? dark : theme::k_text, 11);
      pw::paint_text(p, pw::k_left_center, kit::show(units::k_note, k_voices[i].note),
                     t > 0.55 ? dark : theme::k_text_faint, {c.left + 6, c.bottom - 9}, 9);
    }
  }
  graph_frame(p, B);
  // What is left for the two knob sizes after 12 px above, 34 px under the knobs of each row, 10
  // px between the rows and 2 px to spare. With kh = 150 that is 60, split into 33.6 and 26.4.
  const float a = (P.bottom - 4) - (B.bottom + 12) - 80;
  const float k1 = std::clamp(0.56f * a, 24.0f, 44.0f), k2 = std::clamp(a - k1, 20.0f, 34.0f);
  static constexpr std::pair<const char*, const char*> k_sound[] = {
      {"tune_st", "TUNE"}, {"decay", "DECAY"}, {"tone", "TONE"}, {"drive", "DRIVE"}, {"gain_db", "LEVEL"}};
  knob_row(ctx, {B.left, B.bottom + 12, B.right, B.bottom + 12 + k1 + 34}, k_sound, accent, k1);
  const float line = hairline_at(B.bottom + 12 + k1 + 38);
  p->AddLine(ImVec2(B.left, line), ImVec2(B.right, line), col(theme::k_divider));
  static constexpr std::pair<const char*, const char*> k_mix[] = {
      {"kick_db", "KICK"}, {"snare_db", "SNARE"},     {"hats_db", "HATS"},
      {"toms_db", "TOMS"}, {"cymbals_db", "CYMBALS"}, {"perc_db", "PERC"}};
  knob_row(ctx, {B.left, B.bottom + 12 + k1 + 44, B.right, B.bottom + 12 + k1 + 44 + k2 + 34}, k_mix,
           theme::k_text_dim, k2);
}

}  // namespace app::inspector::panels
