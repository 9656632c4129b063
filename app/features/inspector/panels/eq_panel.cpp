// The equaliser panel: its frame (device change, layout, band data), the header row, the band
// commands and the band strip. The graph, its gestures and the band menu are in eq_graph.cpp.
#include "app/features/inspector/panels/eq_panel.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <vector>

#include "app/features/inspector/panels/device_panel.h"
#include "app/features/inspector/panels/eq_panel_ctx.h"
#include "app/features/inspector/panels/panel_kit.h"
#include "app/features/inspector/param_model.h"
#include "app/kit/app/transport_status.h"
#include "app/kit/inspector/param_units.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/widgets.h"
#include "engine/dsp/tap/fx_tap.h"
#include "engine/model/plugin.h"
#include "engine/model/project.h"
#include "panels/widgets.h"
#include "ui/actions/actions.h"

namespace app::inspector::eq {

namespace pw = ::panels::widgets;
namespace theme = ::panels::theme;
using panels::kit::col;
using Color = ::panels::theme::Color;

// Each frame, draw merges the device's stored parameters with the pending edits into one Ctx, and
// the graph, the header and the band strip all read from that. The strip's own controls change
// nothing in the Ctx: they send edits, and a later frame reads the result back. What lasts between
// frames is the ui state (selection, drag, graph range, spectrum switches) and the ids in track_
// and device_. Adding a band is instead a command whose reply sets the selection. delete_key runs
// without a Ctx, so it finds the device again by the kept ids.
void EqPanel::draw(const EqFrame& f) {
  const model::Plugin& device = f.ctx.device;
  // 1. Another device: the drag ends unsent and the selection holds only if the band is on there.
  if (ui.device_id != device.id) {
    ui.device_id = device.id;
    ui.drag.reset();
    if (ui.selected) {
      // This reads the new device's stored values, before any pending edit is merged. A missing
      // key counts as off, so the selection goes.
      auto it = device.params.find(band_key(*ui.selected, k_on));
      if (it == device.params.end() || it->second < 0.5) ui.selected.reset();
    }
  }
  // Both ids are kept as members because delete_key gets no frame and has to look the device up by
  // them.
  track_ = std::string(f.ctx.track);
  device_ = device.id;
  Ctx c{f, device};
  // 2. Layout.
  const Rect R = f.rect;
  c.wide = R.width() >= 780;
  const float m = c.wide ? 12 : 8;
  // The margins come off before the test, so one row needs a panel of 1010 + 24 = 1034. A panel
  // 900 across is wide, yet its strip of 876 still takes two rows.
  c.one_row = c.wide && one_row_strip(R.width() - 2 * m);
  // The height follows the rows laid out in strip(): one row is 8 + 36 + 8 = 52, two are 6 + 42 +
  // 36 + 4 = 88. A change to the rows there has to be matched here.
  const float s = c.one_row ? 52 : 88;
  // The graph takes what is left between the header and the strip, with 8 free on either side: the
  // header ends at m + 21 and the graph starts at m + 29.
  c.axes.g = {R.left + m, R.top + m + 29, R.right - m, R.bottom - m - s - 8};
  // Only the four ranges the header offers are accepted; another value in ui.range_db is drawn as
  // 12.
  c.axes.range =
      ui.range_db == 3 || ui.range_db == 6 || ui.range_db == 12 || ui.range_db == 30 ? ui.range_db : 12;
  c.header = {R.left + m, R.top + m - 1, R.right - m, R.top + m + 21};
  c.strip = {c.axes.g.left, R.bottom - m - s, c.axes.g.right, R.bottom - m};
  // 3. Band data: the stored values with every pending edit over them.
  c.params = device.params;
  // A pending edit replaces the stored value and also adds a key the device has not stored yet, so
  // a control shows what was just set.
  for (const auto& [key, edit] : f.ctx.inspector.param_edits) c.params.insert_or_assign(key, edit.value);
  c.bands = read_bands(c.params);
  auto scale = c.params.find("scale");
  c.scale = scale == c.params.end() ? 1.0 : scale->second;
  // A project rate below 8000, zero included, is raised to 8000 before the graph sees it.
  c.rate = std::max(f.ctx.snapshot.project.sample_rate, 8000.0);
  c.tap = panels::kit::tap_of(f.ctx);
  const std::vector<double> live =
      dsp::tap::collect_bins(c.tap, panels::kit::is_live(f.ctx), 0, c.live.size());
  // The copy has no bound of its own and relies on collect_bins returning no more than the
  // c.live.size() values asked for.
  std::copy(live.begin(), live.end(), c.live.begin());
  // 4. A selected band switched off elsewhere is no longer selected.
  if (ui.selected && !ui.drag && !c.bands[static_cast<std::size_t>(*ui.selected)].on) ui.selected.reset();
  // 5-7.
  graph(c);
  header(c);
  strip(c);
}

namespace {
// band_rgb packs the colour as 0xRRGGBB and each cast keeps the low eight bits: 0x58b98a gives
// 0x58, 0xb9 and 0x8a.
Color palette_colour(int band) noexcept {
  const std::uint32_t rgb = band_rgb(band);
  return theme::rgb(static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                    static_cast<std::uint8_t>(rgb));
}
}  // namespace

::panels::theme::Color EqPanel::Ctx::band_colour(int band, bool curve) const noexcept {
  // Device bypass greys every band. A band's own bypass greys it only when the caller asks for the
  // curve colour, so its other marks can keep the palette colour.
  if (device.bypass || (curve && bands[static_cast<std::size_t>(band)].bypass)) return panels::kit::k_caption;
  return palette_colour(band);
}

void EqPanel::send(Ctx& c, const dsp::ParamMap& params, std::optional<std::uint64_t> gesture) {
  panels::send_edits(c.f.ctx.sink, c.f.ctx.inspector, c.f.ctx.snapshot.frame_time, c.f.ctx.track, c.device.id,
                     params, gesture);
}

// The fields are gathered into one map and sent in one call, so changes that belong together, such
// as bypass and on, go out as a single set of edits.
void EqPanel::set_band_fields(Ctx& c, int band, std::span<const std::pair<int, double>> fields,
                              std::optional<std::uint64_t> gesture) {
  dsp::ParamMap map;
  for (const auto& [field, v] : fields) set_band_field(band, map, field, v);
  send(c, map, gesture);
}

void EqPanel::set_band_type(Ctx& c, int band, const dsp::eq::BandCfg& current, int type) {
  // The fields to send depend on the current settings as well as the new type. The list may be
  // empty, and then nothing is sent.
  const auto fields = type_change_fields(current, type);
  if (!fields.empty()) set_band_fields(c, band, fields);
}

void EqPanel::reset_band(Ctx& c, int band) {
  // The reset is worked out from the merged parameters, so values that are still pending are taken
  // into account.
  send(c, reset_edits(c.params, band), std::nullopt);
  if (ui.selected == band) ui.selected.reset();
}

// The caller doesn't choose a band number: it comes back in the reply, which on_band_added turns
// into the selection. Gain and slope go into the arguments only when band_add_args supplies them.
void EqPanel::send_band_add(Ctx& c, int type, double hz, double gain) {
  const BandAdd a = band_add_args(type, hz, gain);
  nlohmann::json args{{"target", c.f.ctx.track}, {"plugin", c.device.id}, {"freq", a.freq}, {"type", a.type}};
  if (a.gain) args["gain"] = *a.gain;
  if (a.slope) args["slope"] = *a.slope;
  // The reply reports through the sink it is handed: the frame's sink is gone by then.
  c.f.ctx.sink.send_reporting(
      "eq_band_add", std::move(args),
      [this](views::CommandSink& sink, const commands::CmdResult& r) { on_band_added(r, sink); });
}

// The reply counts bands from 1 while ui.selected counts from 0. A failed command shows its error
// and leaves the selection as it was.
void EqPanel::on_band_added(const commands::CmdResult& r, views::CommandSink& sink) {
  if (!r) {
    sink.show_status(r.error(), true);
    return;
  }
  // Clearing first means that a successful reply without a usable band number leaves nothing
  // selected.
  ui.selected.reset();
  if (r->is_object() && r->contains("band") && (*r)["band"].is_number()) {
    const double n = (*r)["band"].get<double>();
    // The selection is used as an index into the bands, so only a whole number from 1 to k_bands
    // is taken: 3 selects index 2, while 0 or 2.5 selects nothing.
    if (n == std::floor(n) && n >= 1 && n <= dsp::eq::k_bands) ui.selected = static_cast<int>(n) - 1;
  }
}

// Returns true only when the key was used to reset a band; on false the selection is unchanged.
bool EqPanel::delete_key(const views::Snapshot& snapshot, views::CommandSink& sink,
                         InspectorState& inspector) {
  // The key counts only while the pointer was over the panel's tracked area recently. With
  // hover_time at 10.0, a frame_time of 10.2 passes and 10.3 does not; a negative hover_time is
  // refused outright.
  if (!ui.selected || ui.hover_time < 0 || snapshot.frame_time - ui.hover_time > 0.25) return false;
  const model::Plugin* device = nullptr;
  for (const model::Track& t : snapshot.project.tracks)
    if (t.id == track_)
      for (const model::Plugin& p : t.chain)
        if (p.id == device_) device = &p;
  // The master chain is searched only when no track chain gave a match, and there the device id
  // alone decides.
  for (const model::Plugin& p : snapshot.project.master.chain)
    if (device == nullptr && p.id == device_) device = &p;
  if (device == nullptr) return false;
  // The same merge as in draw, so the reset starts from the values the panel shows.
  dsp::ParamMap params = device->params;
  for (const auto& [key, edit] : inspector.param_edits) params.insert_or_assign(key, edit.value);
  panels::send_edits(sink, inspector, snapshot.frame_time, track_, device_, reset_edits(params, *ui.selected),
                     std::nullopt);
  ui.selected.reset();
  return true;
}

// The width is the strip's, without the panel's margins. The parts from the left add up to 856;
// the gap of 8 and the buttons' 146 bring that to 1010. Widening a control in either row method
// changes this sum.
bool one_row_strip(float width) noexcept {
  // From the strip's left: 12 + 30 (badge) + 110 (type) + 162 (frequency, note) + 82 (gain)
  // + 70 (Q) + 164 (placement) + 226 (dynamic, threshold, range), 8 apart from the buttons'
  // 146 at the right.
  return width >= 1010;
}

// ---- The header row ----------------------------------------------------------------------

void EqPanel::header(Ctx& c) {
  const Rect h = c.header;
  const float cy = (h.top + h.bottom) / 2;
  const panels::PanelCtx& w = c.f.ctx;
  float x = h.left;
  // The order has to match both the index chosen for current and the array of values read back
  // below.
  static const std::vector<std::string> k_ranges = {"\u00b13", "\u00b16", "\u00b112", "\u00b130"};
  if (c.wide) {
    const Rect cap =
        pw::caps(ImGui::GetWindowDrawList(), pw::k_left_center, "RANGE", panels::kit::k_caption, {x, cy});
    x = cap.right + 7;
  }
  const float rw = c.wide ? 132 : 108;
  const std::uint32_t current = c.axes.range == 3 ? 0 : c.axes.range == 6 ? 1 : c.axes.range == 30 ? 3 : 2;
  // The axes were set and the graph drawn before the header, so a new range shows from the next
  // frame.
  if (auto k = panels::segmented("eq_range", {x, h.top, x + rw, h.bottom}, k_ranges, current,
                                 theme::rgb(0xe3, 0xa5, 0x45)))
    ui.range_db = std::array<float, 4>{3, 6, 12, 30}[*k];
  x += rw;
  const float pw_ = c.wide ? 44 : 36;
  if (c.wide) {
    const Rect cap = pw::caps(ImGui::GetWindowDrawList(), pw::k_left_center, "ANALYZER",
                              panels::kit::k_caption, {x + 16, cy});
    x = cap.right + 7;
  } else {
    x += 8;
  }
  // The two spectrum pills change only the panel's own view state; no edit is sent to the device.
  if (panels::choice_pill("eq_pre", {x, h.top, x + pw_, h.bottom}, "Pre", ui.show_pre,
                          theme::rgb(0x6f, 0x78, 0x86), "Show the spectrum going in"))
    ui.show_pre = !ui.show_pre;
  x += pw_ + 3;
  if (panels::choice_pill("eq_post", {x, h.top, x + pw_, h.bottom}, "Post", ui.show_post, panels::kit::k_teal,
                          "Show the spectrum coming out"))
    ui.show_post = !ui.show_post;
  // The right end, right to left: output, scale, automatic gain.
  const float g = c.wide ? 14 : 7;
  // This edge moves left past each field and then past its caption as measured, so the order of
  // the calls fixes the layout and a wider caption pushes the later controls along.
  float right = c.axes.g.right;
  const float ow = c.wide ? 72 : 62;
  Rect out{right - ow, h.top, right, h.bottom};
  panels::param_field(w, out, "output_db", "", units::k_db);
  Rect cap = pw::caps(ImGui::GetWindowDrawList(), pw::k_right_center, "OUT", panels::kit::k_caption,
                      {right - ow - 6, cy});
  right = cap.left - g;
  const float sw = c.wide ? 60 : 52;
  Rect sc{right - sw, h.top, right, h.bottom};
  panels::param_field(w, sc, "scale", "", units::k_percent);
  cap = pw::caps(ImGui::GetWindowDrawList(), pw::k_right_center, "SCALE", panels::kit::k_caption,
                 {right - sw - 6, cy});
  right = cap.left - g;
  const float aw = c.wide ? 78 : 40;
  std::string label = "Auto";
  auto ag = c.params.find("auto_gain");
  // The reading is added only in the wide layout, with a tap present and automatic gain on. It is
  // signed and has one decimal: 1.26 shows as "Auto +1.3".
  if (c.wide && c.tap != nullptr && ag != c.params.end() && ag->second > 0.5)
    label = fmt::format("Auto {:+.1f}", c.tap->bin(24));
  panels::param_toggle(w, {right - aw, h.top, right, h.bottom}, "auto_gain", label,
                       theme::rgb(0x58, 0xb9, 0x8a));
}

namespace {

// A caption over a strip control.
void strip_caption(ImDrawList* p, const char* text, float left, float top) {
  // The text is centred 5 below the row's top, which keeps it clear of the controls that begin 12
  // below.
  pw::caps(p, pw::k_left_center, text, panels::kit::k_caption, {left + 1, top + 5});
}

}  // namespace

// ---- The band strip ----------------------------------------------------------------------

// Where the selected band's controls sit: the strip, its rows' tops and left edge, the band's
// colour, and what the first row leaves for the second (the Q field's left, the bypass pill).
struct EqPanel::StripRow {
  bool wide;
  ImDrawList* p;
  Rect S;
  float R, X0, R2;
  int band;
  Color bc;
  // strip_first_row fills these two. byp is set only when that method gets past the delete button,
  // so read them only after it has returned true.
  float qx = 0;
  Rect byp{};
};

// The strip with no band selected: how to add and edit bands, and how many are on.
void EqPanel::strip_hint(Ctx& c) {
  // The test is one_row, not c.wide: a panel can be wide and still have the taller strip, which
  // has space for the second line of hints.
  const bool wide = c.one_row;
  ImDrawList* p = ImGui::GetWindowDrawList();
  const Rect S = c.strip;
  const float cy = S.center().y;
  pw::paint_text(p, pw::k_left_center,
                 "Double-click the graph to add a band  \u00b7  drag to move  \u00b7  scroll or " +
                     std::string(shortcuts::modifier_name(shortcuts::Modifier::command)) + "-drag for Q",
                 panels::kit::k_value, {S.left + 12, wide ? cy : cy - 9}, 11);
  if (!wide) {
    pw::paint_text(p, pw::k_left_center,
                   "Right-click for type, slope, placement, dynamics  \u00b7  " +
                       std::string(shortcuts::modifier_name(shortcuts::Modifier::option)) +
                       "-drag to listen  \u00b7  "
                       "Delete removes",
                   panels::kit::k_caption, {S.left + 12, cy + 9}, 10.5f);
  } else {
    int on = 0;
    for (const dsp::eq::BandCfg& b : c.bands) on += b.on ? 1 : 0;
    pw::paint_text(p, pw::k_right_center, fmt::format("{} / 24 bands", on), panels::kit::k_caption,
                   {S.right - 12, cy}, 10, theme::Face::mono);
  }
}

// The first row: 1-2 accent bar and badge, 3 type, 4-5 frequency and note, 6 gain or slope,
// 7 Q, 8 delete, 9-10 listen and bypass. False when the band was deleted.
bool EqPanel::strip_first_row(Ctx& c, StripRow& row) {
  const bool wide = row.wide;
  ImDrawList* p = row.p;
  const Rect S = row.S;
  const float R = row.R, X0 = row.X0;
  const int i = row.band;
  // This is the frame's own reading. Sending an edit below doesn't alter c.bands, so the rest of
  // the strip still draws the old type, slope or bypass until the next frame.
  const dsp::eq::BandCfg& b = c.bands[static_cast<std::size_t>(i)];
  const panels::PanelCtx& w = c.f.ctx;
  const Color bc = row.bc;
  const auto caption = [p](const char* text, float left, float y) { strip_caption(p, text, left, y); };
  // 1-2. Accent bar and badge.
  p->AddRectFilled(ImVec2(S.left, S.top), ImVec2(S.left + 3, S.bottom), col(bc), 4,
                   ImDrawFlags_RoundCornersLeft);
  p->AddCircleFilled(ImVec2(X0 + 10, R + 22), 10, col(bc));
  pw::paint_text(p, pw::k_center, std::to_string(i + 1), theme::rgb(0x12, 0x12, 0x12), {X0 + 10, R + 22}, 10,
                 theme::Face::mono);
  // 3. Type.
  const float X1 = X0 + (wide ? 30 : 26);
  caption("TYPE", X1, R);
  static const std::vector<std::string> k_types(k_type_names.begin(), k_type_names.end());
  if (auto t = panels::kit::dropdown(fmt::format("eq_type\x1f{}", i),
                                     {X1, R + 12, X1 + (wide ? 100.0f : 80.0f), R + 36}, k_types,
                                     static_cast<std::size_t>(b.type.index), bc)) {
    set_band_type(c, i, b, static_cast<int>(*t));
  }
  // 4-5. Frequency and note.
  const float F = X1 + (wide ? 110 : 86);
  Rect fr{F, R, F + (wide ? 80.0f : 66.0f), R + 36};
  panels::param_field(w, fr, band_key(i, k_freq), "FREQ", units::k_hz);
  if (wide) {
    caption("NOTE", F + 90, R);
    pw::paint_text(p, pw::k_left_center, note_of_hz(b.freq), panels::kit::k_value, {F + 91, R + 24}, 10.5f,
                   theme::Face::mono);
  }
  // P is the running left edge, and the type decides how far it moves. In one row it starts at X0
  // + 302; Q then sits at X0 + 384 after a gain field, at X0 + 408 after a slope list, and at X0 +
  // 302 when the type has neither.
  float P = F + (wide ? 162 : 72);
  // 6. Gain or slope.
  if (gain_type(b.type.index)) {
    Rect gr{P, R, P + (wide ? 72.0f : 60.0f), R + 36};
    panels::param_field(w, gr, band_key(i, k_gain), "GAIN", units::k_db);
    P += wide ? 82 : 66;
  } else if (cut_type(b.type.index)) {
    caption("SLOPE", P, R);
    static const std::vector<std::string> k_slope_items(k_slope_names.begin(), k_slope_names.end());
    // A stored slope that equals none of the listed ones is shown as entry 1.
    std::size_t cur = 1;
    for (std::size_t k = 0; k < k_slopes.size(); ++k)
      if (k_slopes[k] == b.slope) cur = k;
    if (auto k =
            panels::kit::dropdown(fmt::format("eq_slope\x1f{}", i),
                                  {P, R + 12, P + (wide ? 96.0f : 78.0f), R + 36}, k_slope_items, cur, bc)) {
      // The span points at this local pair, which is fine because set_band_fields copies the value
      // into its map before it returns.
      const std::pair<int, double> field{k_slope, k_slopes[*k]};
      set_band_fields(c, i, std::span(&field, 1));
    }
    P += wide ? 106 : 84;
  }
  // 7. Q.
  row.qx = P;
  Rect qr{P, R, P + (wide ? 56.0f : 42.0f), R + 36};
  panels::param_field(w, qr, band_key(i, k_q), "Q", units::k_plain);
  // 8. Delete.
  const Rect del{S.right - 34, R + 12, S.right - 10, R + 36};
  const panels::Control dc = panels::sense_control("eq_del", c.device.id, std::to_string(i), del);
  p->AddRectFilled(ImVec2(del.left, del.top), ImVec2(del.right, del.bottom),
                   col(dc.hovered ? theme::rgb(0x6a, 0x43, 0x42) : theme::k_chip), 3);
  ::app::widgets::hairline_outline(p, del, col(theme::k_line), 3);
  const Vec2 dm = del.center();
  const ImU32 xc = dc.hovered ? IM_COL32(255, 255, 255, 255) : col(panels::kit::k_value);
  p->AddLine(ImVec2(dm.x - 3.5f, dm.y - 3.5f), ImVec2(dm.x + 3.5f, dm.y + 3.5f), xc, 1.4f);
  p->AddLine(ImVec2(dm.x - 3.5f, dm.y + 3.5f), ImVec2(dm.x + 3.5f, dm.y - 3.5f), xc, 1.4f);
  if (dc.hovered) ::app::widgets::tooltip("Delete this band (Delete key)");
  if (dc.clicked) {
    // The band has just been reset but c.bands still holds its old values. Returning false stops
    // the caller from drawing the second row for it.
    reset_band(c, i);
    return false;
  }
  // 9-10. Listen and bypass.
  const float lw = wide ? 50 : 24;
  // The buttons are placed from the right edge: 10 + 24 + 4 + 50 + 4 + 54 = 146 in one row, the
  // figure one_row_strip allows for.
  const Rect listen{del.left - 4 - lw, R + 12, del.left - 4, R + 36};
  // solo_band is one value for the whole device, counted from 1, with 0 sent to stop listening.
  // Index 2 is stored as 3, and listening to another band replaces it.
  const bool soloed = std::lround(c.solo()) == i + 1;
  // The \x1f keeps the parts of the id apart: without it, device "a1" with index 2 and device "a"
  // with index 12 would share one id.
  if (panels::choice_pill(fmt::format("eq_solo\x1f{}\x1f{}", c.device.id, i), listen, wide ? "Listen" : "S",
                          soloed, theme::rgb(0xd9, 0xb8, 0x3c),
                          "Hear only what this band works on (or Alt-drag the band)"))
    send(c, dsp::ParamMap{{"solo_band", soloed ? 0.0 : i + 1.0}}, std::nullopt);
  const float bw = wide ? 54 : 32;
  row.byp = Rect{listen.left - 4 - bw, R + 12, listen.left - 4, R + 36};
  const Rect byp = row.byp;
  if (panels::choice_pill(fmt::format("eq_byp\x1f{}\x1f{}", c.device.id, i), byp, wide ? "Bypass" : "Byp",
                          b.bypass, theme::rgb(0xc9, 0x7a, 0x3a),
                          "Keep the band but take it out of the signal")) {
    // Bypass and on are separate fields. A bypassed band stays on, so the strip goes on showing
    // it; with on at 0 the selection would be dropped.
    const std::pair<int, double> fields[] = {{k_bypass, b.bypass ? 0.0 : 1.0}, {k_on, 1.0}};
    set_band_fields(c, i, fields);
  }
  return true;
}

// 11 placement, 12 dynamics, 13 the note, on the first row's right or on a second row.
void EqPanel::strip_second_row(Ctx& c, const StripRow& sr) {
  const bool wide = sr.wide;
  ImDrawList* p = sr.p;
  const Rect S = sr.S;
  const float R = sr.R, X0 = sr.X0, R2 = sr.R2;
  const int i = sr.band;
  const dsp::eq::BandCfg& b = c.bands[static_cast<std::size_t>(i)];
  const panels::PanelCtx& w = c.f.ctx;
  const Color bc = sr.bc;
  const auto caption = [p](const char* text, float left, float y) { strip_caption(p, text, left, y); };
  // 11. Placement.
  const float top = wide ? R : R2;
  // In one row the placement follows the Q field, so it shifts with the band type; in two rows it
  // starts at the left edge.
  const float L = wide ? sr.qx + 70 : X0;
  caption("PLACEMENT", L, top);
  // The position in this list is the stored value, so picking "M" stores 3 and reordering the
  // labels would change what existing settings mean.
  static const std::vector<std::string> k_places = {"ST", "L", "R", "M", "S"};
  if (auto k = panels::kit::segment_picker(fmt::format("eq_place\x1f{}\x1f{}", c.device.id, i),
                                           {L, top + 12, L + (wide ? 150.0f : 136.0f), top + 36}, k_places,
                                           static_cast<std::size_t>(b.place.index), bc)) {
    const std::pair<int, double> field{k_place, static_cast<double>(*k)};
    set_band_fields(c, i, std::span(&field, 1));
  }
  // 12. Dynamics.
  if (gain_type(b.type.index)) {
    const float D = L + (wide ? 164 : 142);
    const bool dyn = dynamic(b);
    caption("DYNAMIC", D, top);
    if (panels::choice_pill(fmt::format("eq_dyn\x1f{}\x1f{}", c.device.id, i),
                            {D, top + 12, D + (wide ? 62.0f : 56.0f), top + 36}, dyn ? "On" : "Off", dyn, bc,
                            "Let this band's gain move with the level inside it")) {
      // The range itself is the switch: 0 turns dynamics off and -6 is the starting value when
      // they are turned on. A range set earlier isn't brought back; the threshold isn't touched.
      const std::pair<int, double> field{k_dyn_range, dyn ? 0.0 : -6.0};
      set_band_fields(c, i, std::span(&field, 1));
    }
    if (dyn) {
      const float fw = wide ? 72 : 62, sp = wide ? 82 : 68;
      Rect t{D + fw, top, D + 2 * fw, top + 36};
      // Docked, "THRESHOLD" is wider than its field and runs into "RANGE".
      panels::param_field(w, t, band_key(i, k_dyn_thresh), wide ? "THRESHOLD" : "THRESH", units::k_db);
      Rect r{D + fw + sp, top, D + 2 * fw + sp, top + 36};
      panels::param_field(w, r, band_key(i, k_dyn_range), "RANGE", units::k_db);
      const float N = D + fw + 2 * sp;
      // In one row the reading needs 50 free before the bypass pill. On a strip of 1010, N is 866
      // from the left and the pill starts at 864, so it is left out; it appears once the strip is
      // wider than 1062.
      if (!wide || N + 50 < sr.byp.left) {
        caption("NOW", N, top);
        // A bypassed band reads 0 whatever the tap reports.
        const double live = b.bypass ? 0.0 : c.live[static_cast<std::size_t>(i)];
        pw::paint_text(p, pw::k_left_center, panels::kit::show(units::k_db, live),
                       std::fabs(live) > 0.05 ? bc : panels::kit::k_value, {N + 1, top + 24}, 10.5f,
                       theme::Face::mono);
      }
      // In two rows the dynamics fields and the reading use up the space, so a dynamic band shows
      // no note there; in one row the note already stands beside the frequency.
      return;
    }
  }
  // 13. The note at the right of the second row in the narrow layout.
  if (!wide)
    pw::paint_text(p, pw::k_right_center, note_of_hz(b.freq), panels::kit::k_value, {S.right - 12, R2 + 24},
                   10.5f, theme::Face::mono);
}

void EqPanel::strip(Ctx& c) {
  // The selected band's controls in one row, or in two below a panel too narrow for the row.
  const bool wide = c.one_row;
  ImDrawList* p = ImGui::GetWindowDrawList();
  const Rect S = c.strip;
  p->AddRectFilled(ImVec2(S.left, S.top), ImVec2(S.right, S.bottom), col(theme::rgb(0x20, 0x23, 0x27)), 4);
  ::app::widgets::hairline_outline(p, S, col(theme::k_line), 4);
  // The check on the band is needed again because draw keeps a selection during a drag even if the
  // band has gone off. The hint is shown in that case.
  if (!ui.selected || !c.bands[static_cast<std::size_t>(*ui.selected)].on) {
    strip_hint(c);
    return;
  }
  const int i = *ui.selected;
  // The second row starts 42 below the first: 36 for the controls and 6 between.
  const float R = S.top + (wide ? 8 : 6), X0 = S.left + 12, R2 = R + 42;
  // The strip keeps the band's own colour while the device is bypassed.
  StripRow row{wide, p, S, R, X0, R2, i, palette_colour(i)};
  // The first row has to run first, since the second places itself by the qx and byp that it fills
  // in.
  if (strip_first_row(c, row)) strip_second_row(c, row);
}

}  // namespace app::inspector::eq
