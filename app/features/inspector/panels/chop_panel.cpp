/*
 * Draws the compact panel for a recording cut into playable pieces and turns clicks into parameter
 * changes or actions. Each frame, draw parses the device state into a ChopFrame, lets upkeep
 * refresh the glow levels and the waveform overview, and then passes the frame to the title row,
 * waveform, pads and controls; a large Salvage panel goes to its own drawing instead. Whatever
 * must last between frames lives in ChopMemory, so upkeep has to run before anything that reads
 * it. Overviews are computed on a background thread and handed back through a shared job.
 */
#include "app/features/inspector/panels/chop_panel.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "app/features/inspector/panels/device_panel.h"
#include "app/features/inspector/panels/fx_panels.h"
#include "app/features/inspector/panels/panel_kit.h"
#include "app/features/inspector/panels/param_widgets.h"
#include "app/features/inspector/panels/salvage_panel.h"
#include "app/features/inspector/panels/sampled_header.h"
#include "app/features/inspector/param_model.h"
#include "app/features/views/shared_views.h"
#include "app/kit/app/transport_status.h"
#include "app/kit/inspector/param_units.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/widgets.h"
#include "engine/content/crate.h"
#include "engine/dsp/chop/source.h"
#include "engine/dsp/tap/fx_tap.h"
#include "engine/engine/record_forms.h"
#include "engine/model/plugin.h"
#include "engine/model/project.h"
#include "engine/util/background.h"
#include "panels/widgets.h"
#include "ui/projects_model/crate_fetch.h"

namespace app::inspector::chop {

namespace {

namespace theme = ::panels::theme;
namespace pw = ::panels::widgets;
namespace kit = panels::kit;
namespace units = inspector::units;
using Json = nlohmann::json;

// Cut levels are read from tap bins 8 to 47. A cut past the fortieth gets no new level, so it does
// not light up.
constexpr std::size_t k_hit_bins = 40;

void fill(ImDrawList* p, Rect r, ImU32 c, float radius = 0) {
  p->AddRectFilled(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom), c, radius);
}

// One compact frame's layout.
struct Layout {
  bool wide = false;
  // L, T, R and B are the edges after the inset and W the width between them. Kh is the knob
  // height and Mb the strip kept at the bottom for the filter row. y0 is the line between the
  // control row and the knobs, yP the bottom of the pads and H their height.
  float L = 0, T = 0, R = 0, B = 0, W = 0, Kh = 0, Mb = 0, y0 = 0, yP = 0, H = 0;
};

// Works upwards from the bottom edge, so the waveform takes whatever height is left. A 600 by 400
// panel at the origin is not wide: the inset is 10, B is 390, y0 is 390 − 30 − 44 = 316, yP is
// 272, and H is (272 − 38) × 0.42, about 98. The waveform then runs from 38 to about 164.
Layout layout_of(Rect r) {
  Layout l;
  l.wide = r.width() >= 780;
  const float in = l.wide ? 16.0f : 10.0f;
  l.L = r.left + in;
  l.T = r.top + in;
  l.R = r.right - in;
  l.B = r.bottom - in;
  l.W = l.R - l.L;
  l.Kh = l.wide ? 40.0f : 30.0f;
  l.Mb = l.wide ? 48.0f : 0.0f;
  l.y0 = l.B - l.Mb - l.Kh - 44;
  l.yP = l.y0 - 44;
  l.H = std::clamp((l.yP - (l.T + 28)) * 0.42f, 44.0f, 120.0f);
  return l;
}

// The pitch may lie between two notes; it is named after the nearest one. A cut without a pitch
// gives an empty string.
std::string sung_note(const dsp::chop::Slice& s) {
  return s.pitch ? sampled::note_name(static_cast<int>(std::round(*s.pitch))) : std::string();
}

void hover_text(const std::string& text) { ::app::widgets::tooltip(text.c_str()); }

// The compact Salvage title row: the subtitle and the crate or record controls.
void salvage_title(ChopFrame& fr, const Layout& l, float y, float caption_right) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  const Palette& pal = fr.pal;
  const auto state = salvage_panel::salvage_state(fr.ctx.device);
  const auto crate = dsp::salvage::crate_records();
  const auto record = salvage_panel::current_record(state);
  const std::vector<dsp::salvage::Record> none;
  // records refers either into the crate or to the empty local list, and the record pointers
  // gathered below point into it, so both have to stay in scope until the end of the function.
  const auto& records = crate ? *crate : none;
  float controls_left = l.R;
  std::string subtitle;
  if (records.empty()) {
    const salvage_get::CrateStatus status = fr.ctx.inspector.shared.crate->status();
    subtitle =
        salvage_get::status_text(status).value_or("Get the crate of records to dig from (about 320 MB)");
    controls_left = l.R - 180;
    // The button disappears while a download of known size or an installation is under way. A
    // download whose total is still zero keeps it. The room for it stays reserved either way, so
    // the subtitle does not jump.
    const auto* d = std::get_if<salvage_get::Downloading>(&status);
    if (!(d != nullptr && d->total > 0) && !std::holds_alternative<salvage_get::Installing>(status)) {
      // The line under the button ends at the panel's right edge.
      p->PushClipRect(ImVec2(l.L, y - 14), ImVec2(l.R + 1, y + 34), true);
      salvage_panel::crate_button(fr, {l.R - 180, y - 12, l.R, y + 12});
      p->PopClipRect();
    }
  } else {
    // The controls are placed from the right edge inwards: dig button, record dropdown, style
    // dropdown. When wide they take 64 + 6 + 300 + 6 + 170 = 546 points, and the subtitle gets
    // what remains to the left of controls_left.
    const float D = l.wide ? 64.0f : 52.0f, Wr = l.wide ? 300.0f : 200.0f, Ws = l.wide ? 170.0f : 120.0f;
    const Rect dig{l.R - D, y - 11, l.R, y + 11};
    const Rect rec{dig.left - 6 - Wr, y - 11, dig.left - 6, y + 11};
    const Rect sty{rec.left - 6 - Ws, y - 11, rec.left - 6, y + 11};
    controls_left = sty.left;
    const auto styles = crate_styles(records);
    std::vector<std::string> entries = {"All styles (" + std::to_string(records.size()) + ")"};
    for (const auto& s : styles) entries.push_back(s.name);
    // Entry 0 stands for all styles, so the largest valid index is styles.size() and not one less.
    // The index outlives the frame, and a crate with fewer styles would otherwise leave it past
    // the end of the entries.
    fr.mem.salvage_style_index = std::min(fr.mem.salvage_style_index, styles.size());
    if (const auto pick = kit::dropdown("salv_style" + fr.ctx.device.id, sty, entries,
                                        fr.mem.salvage_style_index, pal.accent))
      fr.mem.salvage_style_index = *pick;
    // Filtered after the style dropdown has been handled, so a new style already applies to the
    // record list and the dig button in this frame.
    const auto in_view = records_of_style(records, styles, fr.mem.salvage_style_index);
    if (!in_view.empty()) {
      const auto labels = record_labels(in_view);
      std::size_t chosen = in_view.size() - 1;
      for (std::size_t i = 0; i < in_view.size(); ++i)
        if (record && in_view[i]->id == record->id) chosen = i;
      // Picking the record that is already current sends nothing.
      if (const auto pick = kit::dropdown("salv_rec" + fr.ctx.device.id, rec, labels, chosen, pal.accent))
        if (!record || in_view[*pick]->id != record->id)
          panels::send_action(fr.ctx.sink, fr.mem.error, "salv_rec", "salvage",
                              Json{{"target", fr.ctx.track}, {"record", in_view[*pick]->id}});
    }
    const panels::Control c = panels::sense_control("salv_dig", fr.ctx.device.id, "", dig);
    fill(p, dig, c.hovered ? kit::col(pal.accent, 56) : kit::col(pal.raised), 4);
    ::app::widgets::hairline_outline(p, dig, kit::col(pal.accent), 4);
    pw::paint_text(p, pw::k_center, "DIG", pal.accent, dig.center(), 11);
    if (c.hovered) hover_text("Dig up a random record from this style");
    if (c.clicked && !in_view.empty()) {
      ++fr.mem.salvage_dig_count;
      // The click count is raised first and mixed with the frame time in milliseconds, so two digs
      // that share a millisecond still get different numbers.
      const auto r = static_cast<std::uint64_t>(fr.ctx.snapshot.frame_time * 1000) ^
                     (fr.mem.salvage_dig_count * 0x9E3779B97F4A7C15ull);
      std::size_t i = r % in_view.size();
      // Avoids digging up the current record again by taking the next one, wrapping at the end:
      // with five records and the current one at index 4, the choice becomes 0. A style with a
      // single record has no other to offer, so that one is sent again.
      if (record && in_view[i]->id == record->id && in_view.size() > 1) i = (i + 1) % in_view.size();
      panels::send_action(fr.ctx.sink, fr.mem.error, "salv_dig", "salvage",
                          Json{{"target", fr.ctx.track}, {"record", in_view[i]->id}});
    }
    if (record) {
      // Rounded to whole semitones before the test, so a value that rounds to zero leaves out the
      // tuning text.
      const long t = std::lround(panels::param_value(fr.ctx, "transpose"));
      subtitle =
          fmt::format("{} · {} {} · {} {} · {:.0f} BPM · {} cuts on {}{}", record->title, record->era,
                      record->label.empty() ? record->style : record->label, record->key, record->scale,
                      record->bpm, state.chop.slices.size(), state.chop.how,
                      t != 0 ? " · tuned " + signed_text(static_cast<double>(t)) + " st to the song" : "");
    } else {
      subtitle = "Pick a record on the right to dig it onto the pads";
    }
  }
  // The width given for shortening is exactly that of the box, so a long subtitle ends in an
  // ellipsis rather than being cut through a letter by the clipping.
  pw::text_clipped(
      p, {caption_right + 14, y - 8, controls_left - 10, y + 8},
      kit::ellipsized(subtitle, 11.5f, theme::Face::regular, controls_left - 10 - caption_right - 14),
      pal.dim, 11.5f);
  panels::action_error_line(p, *fr.mem.error, "salv_rec", {controls_left, y + 12, l.R, y + 26});
  panels::action_error_line(p, *fr.mem.error, "salv_dig", {controls_left, y + 12, l.R, y + 26});
}

void title_row(ChopFrame& fr, const Layout& l) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  const Palette& pal = fr.pal;
  const float y = l.T + 10;
  if (fr.mode == Mode::chop)
    chop_mark(p, {l.L + 12, y}, fr.accent);
  else
    record_mark(p, {l.L + 12, y}, fr.accent, pal.bg);
  const Rect cap =
      caption(p, {l.L + 30, y}, pw::k_left_center, fr.mode == Mode::chop ? "CHOP" : "SALVAGE", pal.text);
  // Salvage fills the rest of the row with crate and record controls, so the source dropdown below
  // belongs to Chop alone.
  if (fr.mode == Mode::salvage) {
    salvage_title(fr, l, y, cap.right);
    return;
  }
  const float wd = l.wide ? 220.0f : 150.0f;
  const Rect src{l.R - wd, y - 11, l.R, y + 11};
  const int split = static_cast<int>(std::lround(panels::param_value(fr.ctx, "split")));
  pw::text_clipped(p, {cap.right + 14, y - 8, src.left - 10, y + 8},
                   kit::ellipsized(chop_subtitle(fr.state, fr.keymap, fr.selected, split), 11.5f,
                                   theme::Face::regular, src.left - 10 - cap.right - 14),
                   pal.dim, 11.5f);
  // entries and ids run in parallel. The first pair is the prompt with an empty id, and the tracks
  // follow from index 1, so both lists must grow together.
  std::vector<std::string> entries = {fr.state.slices.empty() ? "Chop a track…" : "Re-chop from a track…"};
  std::vector<std::string> ids = {""};
  // A track can be chopped when it is an audio track with at least one clip; the others are left
  // out of the list.
  for (const model::Track& t : fr.ctx.snapshot.project.tracks)
    if (t.kind == model::TrackKind::audio && !t.clips.empty()) {
      entries.push_back("Chop " + t.name);
      ids.push_back(t.id);
    }
  // The dropdown is used as a menu: it shows the prompt as chosen in every frame, and picking the
  // prompt itself does nothing. A new source keeps the current way of cutting, or starts with
  // "notes" when none is set.
  if (const auto pick = kit::dropdown("chop_src" + fr.ctx.device.id, src, entries, 0, fr.accent);
      pick && *pick > 0)
    panels::send_action(fr.ctx.sink, fr.mem.error, "chop_src", "chop",
                        Json{{"target", fr.ctx.track},
                             {"source", ids[*pick]},
                             {"how", fr.state.how.empty() ? std::string("notes") : fr.state.how}});
  panels::action_error_line(p, *fr.mem.error, "chop_src", {src.left - 200, y + 12, l.R, y + 26});
}

// Paints in layers, each over the last: cut tints, start lines and labels, then the wave, then the
// playhead. Until an overview is there, a line of text takes their place, and the cuts cannot be
// clicked here.
void waveform(ChopFrame& fr, Rect r) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  const Palette& pal = fr.pal;
  fill(p, r, kit::col(pal.raised), 4);
  // Clipping one point inside the box keeps the contents off its outline, which is drawn after the
  // clip has been removed.
  p->PushClipRect(ImVec2(r.left + 1, r.top + 1), ImVec2(r.right - 1, r.bottom - 1), true);
  const auto& ov = fr.mem.chop_overview;
  if (!ov) {
    // A Salvage without a record says where records come from; a line too long for the box
    // breaks after its colon.
    const auto crate = dsp::salvage::crate_records();
    const std::string text =
        fr.state.source         ? "Loading the recording…"
        : fr.mode == Mode::chop ? "No recording yet: choose \"Chop a track…\" above, or ask the assistant to "
                                  "chop a vocal"
        : crate && !crate->empty() ? "Dig a record to cut it onto the pads"
                                   : "Get the crate (top right) to start digging";
    const std::size_t colon = text.find(": ");
    if (pw::text_width(text, 12) > r.width() - 20 && colon != std::string::npos) {
      // The upper line keeps the colon, and the lower one starts two characters on, past the
      // space.
      pw::paint_text(p, pw::k_center, text.substr(0, colon + 1), pal.caption,
                     {r.center().x, r.center().y - 9}, 12);
      pw::paint_text(p, pw::k_center, text.substr(colon + 2), pal.caption, {r.center().x, r.center().y + 9},
                     12);
    } else {
      pw::paint_text(p, pw::k_center, text, pal.caption, r.center(), 12);
    }
  } else {
    const float xl = r.left + 10, xr = r.right - 10, w = xr - xl, yt = r.top + 8, yb = r.bottom - 8;
    // The lower limit keeps x_of from dividing by zero for a recording of no length.
    const double d = std::max(ov->seconds, 0.000001);
    // The loudest excursion in either direction sets the scale, so quiet recordings fill the box
    // too. The small starting value prevents a division by zero when all is silent.
    float peak = 0.0001f;
    for (const auto& [lo, hi] : ov->pairs) peak = std::max({peak, hi, -lo});
    auto x_of = [&](double t) { return xl + static_cast<float>(w * t / d); };
    const auto& cuts = fr.state.slices;
    for (std::size_t i = 0; i < cuts.size(); ++i) {
      const float x0 = x_of(cuts[i].s), x1 = x_of(cuts[i].e);
      // In Pads mode (1) each key has its own cut, so none is marked as the selected one.
      const bool marked = fr.keymap_raw != 1 && i == fr.selected;
      // Neighbouring cuts alternate between two strengths of the same tint, which keeps adjoining
      // cuts apart.
      fill(p, {x0, yt, x1, yb}, kit::col(pal.hover, i % 2 == 0 ? 140 : 63));
      if (marked) fill(p, {x0, yt, x1, yb}, kit::col(pal.accent, 35));
      const float glow = i < fr.mem.chop_glow.size() ? fr.mem.chop_glow[i] : 0;
      // A full glow gives an alpha of 56 out of 255, so the wave and labels stay readable over it.
      // Glows of 0.01 or less are not drawn.
      if (glow > 0.01f)
        fill(p, {x0, yt, x1, yb}, kit::col(pal.accent, std::min(static_cast<int>(glow * 0.22f * 255), 255)));
      const float sx = ::app::widgets::hairline_at(x0);
      p->AddLine(ImVec2(sx, yt), ImVec2(sx, yb), kit::col(marked ? pal.accent : pal.line));
      // Labels appear only where they have room: the number or name in cuts wider than 14 points,
      // the sung note in those wider than 34.
      if (x1 - x0 > 14)
        pw::paint_text(p, pw::k_left_center, cuts[i].name.empty() ? std::to_string(i + 1) : cuts[i].name,
                       marked ? pal.accent : pal.caption, {x0 + 3, yt + 7}, 8.5f, theme::Face::mono);
      if (x1 - x0 > 34 && cuts[i].pitch)
        pw::paint_text(p, pw::k_left_center, sung_note(cuts[i]), pal.caption, {x0 + 3, yb - 7}, 8.5f,
                       theme::Face::mono);
      // The click area is at least one point wide, even for a cut that shrinks to nothing at this
      // scale.
      const panels::Control c = panels::sense_control("chop_cut", fr.ctx.device.id, std::to_string(i),
                                                      {x0, yt, std::max(x1, x0 + 1), yb});
      if (c.hovered) hover_text(cut_hover(cuts[i], i) + " · click to hear");
      if (c.clicked) audition_cut(fr, i, "chop_cut");
    }
    const std::size_t n = ov->pairs.size();
    const std::size_t columns = std::max<std::size_t>(static_cast<std::size_t>(w), 1);
    const float mid = (yt + yb) / 2, scale = (yb - yt) * 0.46f / peak;
    for (std::size_t c = 0; c < columns && n > 0; ++c) {
      // Spreads the overview's pairs over the pixel columns. With 1200 pairs on 500 columns,
      // column 1 covers pairs 2 and 3. With 100 pairs on 400 columns, column 5 starts at pair 1
      // and would also end there, so b is pushed to 2 and the pair is repeated rather than leaving
      // a hole.
      const std::size_t a = std::min(n * c / columns, n - 1);
      const std::size_t b = std::min(std::max(n * (c + 1) / columns, a + 1), n);
      // Both extremes start at zero, so each column touches the middle line even where the samples
      // lie on one side of it.
      float hi = 0, lo = 0;
      for (std::size_t k = a; k < b; ++k) {
        hi = std::max(hi, ov->pairs[k].second);
        lo = std::min(lo, ov->pairs[k].first);
      }
      // The time at the column's centre decides whether it lies in a cut. The start counts as
      // inside and the end does not, so a shared border belongs to the later cut. Columns outside
      // all cuts are drawn fainter.
      const double t = (static_cast<double>(c) + 0.5) / static_cast<double>(columns) * ov->seconds;
      const bool inside =
          std::any_of(cuts.begin(), cuts.end(), [t](const auto& s) { return s.s <= t && t < s.e; });
      // Column c's pixel (AddLine adds the half pixel to reach its centre).
      const float x = ::app::widgets::hairline_at(xl + static_cast<float>(c));
      // The extra half point keeps a silent column visible as part of a thin middle line.
      p->AddLine(ImVec2(x, mid - scale * hi), ImVec2(x, mid - scale * lo + 0.5f),
                 inside ? kit::col(pal.wave) : kit::col(pal.wave, 89));
    }
    // play is a position in seconds within the recording, and a negative one means that nothing is
    // playing. A bypassed device shows no playhead.
    if (fr.play >= 0 && !fr.ctx.device.bypass) {
      const float x = xl + static_cast<float>(w * fr.play / d);
      p->AddLine(ImVec2(x, yt), ImVec2(x, yb), kit::col(pal.text), 1.5f);
    }
  }
  p->PopClipRect();
  ::app::widgets::hairline_outline(p, r, kit::col(pal.hover), 4);
  panels::action_error_line(p, *fr.mem.error, "chop_cut",
                            {r.left + 10, r.bottom - 16, r.right - 10, r.bottom - 2});
}

// Lays the cuts out row by row in the grid from pad_grid and handles the clicks on them. Without
// cuts it draws nothing.
void pads(ChopFrame& fr, Rect r) {
  const std::size_t n = fr.state.slices.size();
  if (n == 0) return;
  ImDrawList* p = ImGui::GetWindowDrawList();
  const Palette& pal = fr.pal;
  const auto [columns, rows] = pad_grid(n);
  // The gaps of 4 points are taken off before dividing, so the last pad ends at the right edge.
  // Sixteen pads in 580 points are (580 − 60) / 16 = 32.5 wide, which is too narrow for the note
  // name below.
  const float pw_ = (r.width() - static_cast<float>(columns - 1) * 4) / static_cast<float>(columns);
  const float ph = (r.height() - static_cast<float>(rows - 1) * 4) / static_cast<float>(rows);
  for (std::size_t i = 0; i < n; ++i) {
    const auto& cut = fr.state.slices[i];
    const float x0 = r.left + static_cast<float>(i % columns) * (pw_ + 4);
    const float y0 = r.top + static_cast<float>(i / columns) * (ph + 4);
    const Rect pad{x0, y0, x0 + pw_, y0 + ph};
    const float glow = i < fr.mem.chop_glow.size() ? fr.mem.chop_glow[i] : 0;
    const bool marked = fr.keymap_raw != 1 && i == fr.selected;
    // The pad's fill moves up to 85 % towards the accent as its cut sounds. Under bypass it stays
    // at the raised colour.
    fill(p, pad, kit::col(theme::mix(pal.raised, pal.accent, fr.ctx.device.bypass ? 0.0f : glow * 0.85f)), 4);
    if (marked)
      p->AddRect(ImVec2(pad.left, pad.top), ImVec2(pad.right, pad.bottom), kit::col(pal.accent), 4, 0, 1.5f);
    else
      ::app::widgets::hairline_outline(p, pad, kit::col(pal.line), 4);
    // Past half glow the fill is close to the accent, so the pad's texts switch to the background
    // colour to stay legible.
    const bool lit = glow > 0.5f;
    pw::paint_text(p, pw::k_left_center, std::to_string(i + 1),
                   lit      ? pal.bg
                   : marked ? pal.accent
                            : pal.text,
                   {x0 + 6, y0 + 9}, 10.5f, theme::Face::mono);
    // Pad i answers to note 36 + i, C2 for the first. Keys mode (2) plays one cut across the whole
    // keyboard, so the pads carry no note names there.
    if (pw_ >= 46 && fr.keymap_raw < 2)
      pw::paint_text(p, pw::k_right_center, sampled::note_name(36 + static_cast<int>(i)),
                     lit ? pal.bg : pal.caption, {pad.right - 5, y0 + 9}, 8.5f, theme::Face::mono);
    if (ph > 34) {
      // The first that applies is shown: the cut's own name, its start time in the record for
      // Salvage, its sung note, or a dot.
      const std::string second = !cut.name.empty()          ? cut.name
                                 : fr.mode == Mode::salvage ? minutes_text(cut.s)
                                 : cut.pitch                ? sung_note(cut)
                                                            : std::string("·");
      pw::paint_text(p, pw::k_left_center, second, lit ? pal.bg : pal.dim, {x0 + 6, pad.bottom - 9}, 10);
    }
    if (cut.rev)
      pw::paint_text(p, pw::k_right_center, "REV", lit ? pal.bg : pal.caption,
                     {pad.right - 5, pad.bottom - 9}, 8, theme::Face::mono);
    const panels::Control c = panels::sense_control("chop_pad", fr.ctx.device.id, std::to_string(i), pad);
    if (c.hovered) hover_text("Click to hear (and pick it for the keys). Right-click to reverse it.");
    if (c.clicked) audition_cut(fr, i, "chop_pad");
    // Sends the opposite of the flag in the device state. The panel keeps no copy of its own, so
    // the REV mark changes once the state does.
    if (c.right_clicked)
      panels::send_action(fr.ctx.sink, fr.mem.error, "chop_pad", "chop_slice",
                          Json{{"target", fr.ctx.track}, {"slice", i}, {"reverse", !cut.rev}});
  }
  panels::action_error_line(p, *fr.mem.error, "chop_pad", {r.left, r.bottom + 2, r.right, r.bottom + 16});
}

void controls(ChopFrame& fr, const Layout& l) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  const Palette& pal = fr.pal;
  const panels::PanelCtx& ctx = fr.ctx;
  const bool salv = fr.mode == Mode::salvage;
  // u is a hundredth of the row after 40 points are set aside. Salvage's shares, 21 + 25 + 11 + 12
  // + 9 + 11 + 11, make 100; its six gaps of 8 need 48 points, and the two toggles give back 4
  // each, so the row ends exactly at the right edge. A changed share has to be made up elsewhere.
  const float u = (l.W - 40) / 100, top = l.y0 - 34, bottom = l.y0 - 10;
  float x = l.L;
  // Each call hands out the next rectangle and moves x past it and a gap, so the order of the
  // calls is the order on screen.
  auto next = [&](float w) {
    const Rect r{x, top, x + w, bottom};
    x += w + 8;
    return r;
  };
  // Docked, the chop's stutter choice takes a little of the two toggles' room, so "No stutter"
  // is not cut; Salvage's, narrower still, says "Off".
  const float spare = l.wide || salv ? 0.0f : 1.0f;
  static const std::vector<std::string> k_keymap = {"Split", "Pads", "Keys"};
  panels::param_segments(ctx, next(21 * u), "keymap", k_keymap, fr.accent);
  const std::vector<std::string> play = {"Gate", l.wide ? "One-shot" : "1-shot", "Loop"};
  panels::param_segments(ctx, next(25 * u), "play", play, fr.accent);
  const std::vector<std::string> stutter =
      l.wide ? std::vector<std::string>{"Stutter off",  "Stutter 1/8",  "Stutter 1/16",
                                        "Stutter 1/32", "Stutter 1/8T", "Stutter 1/16T"}
             : std::vector<std::string>{salv ? "Off" : "No stutter", "1/8", "1/16", "1/32", "1/8T", "1/16T"};
  // Clamped to the six names below, so an out-of-range parameter cannot index past the list.
  const auto stut =
      static_cast<std::size_t>(std::clamp(std::lround(panels::param_value(ctx, "stutter")), 0L, 5L));
  // Docked, Chop's dropdown gets 17 shares and the toggles 10 each instead of 15 and 11, which
  // leaves the total at 100.
  if (const auto pick = kit::dropdown("chop_stut" + ctx.device.id, next((salv ? 11 : 15 + 2 * spare) * u),
                                      stutter, stut, fr.accent))
    panels::set_param(ctx, Json{{"stutter", *pick}});
  // Cutting again asks for as many cuts as there are now, but for no fewer than 16: 6 cuts ask for
  // 16, and 24 ask for 24.
  const std::size_t slices = std::max<std::size_t>(fr.state.slices.size(), 16);
  if (!salv) {
    const std::vector<std::string> how =
        l.wide ? std::vector<std::string>{"Cut by notes", "Cut by transients", "Cut on 1/8 grid",
                                          "Cut on 1/16 grid"}
               : std::vector<std::string>{"Notes", "Hits", "1/8 grid", "1/16 grid"};
    const std::size_t chosen = fr.state.how == "transients" ? 1 : fr.state.how == "grid" ? 2 : 0;
    const Rect hr = next(17 * u);
    if (const auto pick = kit::dropdown("chop_how" + ctx.device.id, hr, how, chosen, fr.accent)) {
      // Both tables are indexed by the picked entry and must match the order of the dropdown. The
      // last two entries share the key "grid" and differ in the step: 0.5 for eighths, 0.25 for
      // sixteenths.
      static constexpr const char* k_how[] = {"notes", "transients", "grid", "grid"};
      static constexpr double k_grid[] = {0.5, 0.5, 0.5, 0.25};
      panels::send_action(
          ctx.sink, fr.mem.error, "chop_how", "chop",
          Json{{"target", ctx.track}, {"how", k_how[*pick]}, {"grid", k_grid[*pick]}, {"slices", slices}});
    }
    panels::action_error_line(p, *fr.mem.error, "chop_how", {hr.left, bottom + 2, l.R, bottom + 16});
  } else {
    static const std::vector<std::string> k_wide = {"Cut on beats", "Cut on bars", "Cut on 1/8s",
                                                    "Cut on hits", "Cut by notes"};
    static const std::vector<std::string> k_short = {"Beats", "Bars", "1/8s", "Hits", "Notes"};
    // The keys sent with the action, in the same order as both lists of names above. A stored
    // value that matches none of them shows the first entry.
    static constexpr const char* k_keys[] = {"beats", "bars", "halves", "hits", "notes"};
    const auto state = salvage_panel::salvage_state(ctx.device);
    std::size_t chosen = 0;
    for (std::size_t i = 0; i < 5; ++i)
      if (state.chop.how == k_keys[i]) chosen = i;
    const Rect hr = next(12 * u);
    if (const auto pick =
            kit::dropdown("salv_how" + ctx.device.id, hr, l.wide ? k_wide : k_short, chosen, fr.accent))
      panels::send_action(ctx.sink, fr.mem.error, "salv_how", "salvage",
                          Json{{"target", ctx.track}, {"how", k_keys[*pick]}, {"slices", slices}});
    // The place is taken even when there is no record to list bars for, so the toggles after it do
    // not shift.
    const Rect br = next(9 * u);
    if (const auto record = salvage_panel::current_record(state)) {
      const auto labels = bar_labels(record->downbeats.size());
      // Finds the first downbeat at or after the stored starting beat. With downbeats at 0, 4, 8
      // and 12 and a start at 4, that is index 1, shown as "From bar 2". If no downbeat is that
      // late, the first bar is shown. The action counts bars from one, hence the + 1 on the pick.
      std::size_t bar = 0;
      for (std::size_t i = 0; i < record->downbeats.size(); ++i)
        if (record->downbeats[i] >= state.from_beat) {
          bar = i;
          break;
        }
      if (const auto pick = kit::dropdown("salv_bar" + ctx.device.id, br, labels, bar, fr.accent))
        panels::send_action(
            ctx.sink, fr.mem.error, "salv_how", "salvage",
            Json{{"target", ctx.track}, {"at_bar", *pick + 1}, {"how", state.chop.how}, {"slices", slices}});
    }
    panels::action_error_line(p, *fr.mem.error, "salv_how", {hr.left, bottom + 2, l.R, bottom + 16});
  }
  panels::param_toggle(ctx, next((11 - spare) * u - 4), "mono", "MONO", fr.accent);
  panels::param_toggle(ctx, next((11 - spare) * u - 4), "pitch_lock", l.wide ? "IN TUNE" : "TUNE", fr.accent);
  // One pixel row ending at y0 (AddLine adds the half pixel).
  const float sep_y = ::app::widgets::hairline_at(l.y0 - 1);
  p->AddLine(ImVec2(l.L, sep_y), ImVec2(l.R, sep_y), kit::col(pal.hover));
  // The knobs.
  struct KnobRow {
    const char* name;
    const char* label;
    bool hz, ms;
  };
  // The colour rules in the loop below go by position in this table: 0 to 2 are the filter's
  // knobs, 5 and 6 are SQUASH and COMP. Moving a row means changing those tests too.
  static constexpr KnobRow k_knobs[] = {
      {"cutoff", "FILTER", true, false},  {"resonance", "RESO", false, false},
      {"wobble", "WOBBLE", false, false}, {"drive", "DRIVE", false, false},
      {"crush", "CRUSH", false, false},   {"squash", "SQUASH", false, false},
      {"comp", "COMP", false, false},     {"delay", "DELAY", false, false},
      {"reverb", "REVERB", false, false}, {"glide_ms", "GLIDE", false, true}};
  // The knobs share the width evenly, up to a spacing of Kh + 60. With a height of 40 and a width
  // of 1200 the spacing stops at 100, so the row ends at 1000 and stays to the left.
  const float K = std::min(l.W / 10, l.Kh + 60);
  const bool filter_off = std::lround(panels::param_value(ctx, "filter")) <= 0;
  const panels::Formatter hz = salvage_panel::hz_text, ms = salvage_panel::ms_text;
  const panels::Formatter pct = [](double v) { return kit::show(units::k_percent, v); };
  for (std::size_t i = 0; i < 10; ++i) {
    const KnobRow& k = k_knobs[i];
    // The tests run in order of weight: bypass greys all the knobs, the two accented ones come
    // next, and the filter's three go grey when the filter is off. The rest keep a blend of accent
    // and text colour.
    Color c = theme::mix(pal.accent, pal.text, 0.35f);
    if (ctx.device.bypass)
      c = pal.caption;
    else if (i == 5 || i == 6)
      c = pal.accent;
    else if (i < 3 && filter_off)
      c = pal.caption;
    panels::param_knob(ctx, k.name, k.label, c,
                       k.hz   ? hz
                       : k.ms ? ms
                              : pct,
                       l.L + K * (static_cast<float>(i) + 0.5f), l.y0 + 10 + l.Kh / 2, l.Kh);
  }
  // The filter row needs the 48-point strip that layout_of reserves for wide panels alone; a
  // narrow panel has no room for it.
  if (l.wide) filter_row(fr, l.L, l.R, l.B, 10, "chop_wr");
}

}  // namespace

// Everything is placed upwards from B. gap widens the filter choice and pushes the rest right by
// the same amount: with 10, the choice ends at L + 230, the wobble dropdown runs from L + 244 to L
// + 334 and the fields start at L + 348. wobble_id comes from the caller and, joined with the
// device id, names the dropdown.
void filter_row(const ChopFrame& fr, float L, float R, float B, float gap, std::string_view wobble_id) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  const panels::PanelCtx& ctx = fr.ctx;
  caption(p, {L + (gap > 0 ? 1.0f : 0.0f), B - 29}, pw::k_left_center, "FILTER", fr.pal.caption);
  caption(p, {L + 234 + gap + (gap > 0 ? 1.0f : 0.0f), B - 29}, pw::k_left_center, "WOBBLE", fr.pal.caption);
  static const std::vector<std::string> k_filter = {"Off", "Low", "High", "Band"};
  panels::param_segments(ctx, {L, B - 22, L + 220 + gap, B}, "filter", k_filter, fr.accent);
  static const std::vector<std::string> k_rates = {"1/1", "1/2", "1/4", "1/8", "1/16", "1/4t"};
  const auto wr =
      static_cast<std::size_t>(std::clamp(std::lround(panels::param_value(ctx, "wobble_rate")), 0L, 5L));
  if (const auto pick = kit::dropdown(std::string(wobble_id) + ctx.device.id,
                                      {L + 234 + gap, B - 22, L + 324 + gap, B}, k_rates, wr, fr.accent))
    panels::set_param(ctx, Json{{"wobble_rate", *pick}});
  struct FieldRow {
    const char* name;
    const char* label;
    kit::Fmt kind;
  };
  static constexpr FieldRow k_fields[] = {
      {"transpose", "TRANSPOSE", units::k_semitones}, {"attack_ms", "ATTACK", units::k_ms},
      {"release_ms", "RELEASE", units::k_ms},         {"velocity", "VELOCITY", units::k_percent},
      {"delay_sync", "DELAY BEATS", units::k_plain},  {"delay_feedback", "REPEATS", units::k_percent},
      {"reverb_size", "SIZE", units::k_percent},      {"width", "WIDTH", units::k_percent},
      {"split", "KEYS FROM", units::k_note},          {"level_db", "LEVEL", units::k_db}};
  // The ten fields share what is left. For a row 1000 points wide with a gap of 10, each gets 65.2
  // points, of which the last 6 stay empty as spacing. The divisor and the loop's limit must both
  // match the table's length.
  const float x0 = L + 338 + gap, f = (R - x0) / 10;
  for (std::size_t i = 0; i < 10; ++i) {
    Rect r{x0 + f * static_cast<float>(i), B - 34, x0 + f * static_cast<float>(i) + f - 6, B};
    panels::param_field(ctx, r, k_fields[i].name, k_fields[i].label, k_fields[i].kind);
  }
}

// Rounds first and then clamps, so 1.6 gives 2, −1 gives 0 and 5 gives 2.
int keymap_mode(double value) noexcept { return static_cast<int>(std::clamp(std::lround(value), 0L, 2L)); }

// Up to 8 cuts use one row of eight places, 9 to 16 one row of exactly n. Beyond that there are
// two rows of half the cuts, rounded up, with at least 12 columns: 17 cuts give 12 by 2, and 30
// give 15 by 2. Zero cuts still give one row, so dividing by either number is possible.
std::pair<std::size_t, std::size_t> pad_grid(std::size_t n) noexcept {
  const std::size_t columns = n <= 8 ? 8 : n <= 16 ? n : std::max<std::size_t>((n + 1) / 2, 12);
  return {columns, std::max<std::size_t>((n + columns - 1) / columns, 1)};
}

std::string chop_subtitle(const dsp::chop::State& state, int keymap, std::size_t selected, int split) {
  const std::size_t n = state.slices.size();
  if (n == 0) return "Pick a track on the right to cut it into a playable instrument";
  // The index is checked before the cut is read, so a selection past the end just leaves out the
  // sung note.
  const std::string sung =
      selected < n && state.slices[selected].pitch ? " (sung " + sung_note(state.slices[selected]) + ")" : "";
  switch (keymap) {
    case 1:
      return fmt::format("{} cuts of {}, one per key from C2", n, state.from);
    case 2:
      return fmt::format("Cut {} of {}{} across the whole keyboard", selected + 1, state.from, sung);
    default:
      // The first pad is note 36, so the last of n is 35 + n: 16 pads end at note 51. Values of
      // keymap other than 1 and 2 are described this way as well.
      return fmt::format("{} cuts of {}. Pads C2–{} pick a cut, keys from {} play cut {}{}", n, state.from,
                         sampled::note_name(35 + static_cast<int>(n)), sampled::note_name(split),
                         selected + 1, sung);
  }
}

// Start and end are in seconds, so a cut from 1.0 to 1.25 reads 250 ms. The index counts from zero
// and is shown from one. Pitch, reversal and tuning are added when present, and a tuning of zero
// is left out.
std::string cut_hover(const dsp::chop::Slice& cut, std::size_t index) {
  std::string s = fmt::format("Cut {} · {:.0f} ms", index + 1, (cut.e - cut.s) * 1000);
  if (cut.pitch) s += " · sung " + sung_note(cut);
  if (cut.rev) s += " · reversed";
  if (cut.tune != 0) s += " · " + signed_text(cut.tune) + " st";
  return s;
}

void audition_cut(const ChopFrame& fr, std::size_t index, std::string where) {
  const panels::PanelCtx& ctx = fr.ctx;
  Json args{{"target", ctx.track}};
  // Outside Pads mode a click also selects the cut. This comes before the action on purpose: in
  // Keys mode the action carries a note and no cut number, so the slice parameter is what tells
  // which cut is meant.
  if (fr.keymap != 1) panels::set_param(ctx, Json{{"slice", index}});
  if (fr.keymap == 2) {
    const auto state = dsp::chop::State::parse(ctx.device.state);
    // In Keys mode the cut is heard at its own sung note, rounded to a whole one. Without a known
    // pitch, or with an index past the end, the root parameter gives the note.
    int note = static_cast<int>(std::trunc(panels::param_value(ctx, "root")));
    if (index < state.slices.size() && state.slices[index].pitch)
      note = static_cast<int>(std::round(*state.slices[index].pitch));
    args["note"] = note;
  } else {
    args["slice"] = index;
  }
  panels::send_action(ctx.sink, fr.mem.error, std::move(where), "chop_audition", std::move(args));
}

ChopPanel::ChopPanel() : mem_(std::make_shared<ChopMemory>()) {}

// Brings the memory in line with this frame's device, cuts and source. It returns early as soon as
// the overview is settled or has to be waited for, so the glow is updated before any of those
// exits.
void ChopPanel::upkeep(ChopFrame& fr) {
  ChopMemory& m = fr.mem;
  const model::Plugin& device = fr.ctx.device;
  // One memory serves whichever device is shown, so another device id clears what belonged to the
  // last one. Dropping the job does not stop its thread: the thread holds its own share, and its
  // result goes away with that.
  if (m.chop_device != device.id) {
    m.chop_art = {};
    m.chop_device = device.id;
    m.chop_glow.clear();
    m.chop_overview.reset();
    m.job.reset();
    m.salvage_disc_angle = 0;
    m.error->reset();
  }
  const std::size_t n = fr.state.slices.size();
  // Existing glows are kept when the number of cuts changes, and added cuts start dark.
  m.chop_glow.resize(n, 0.0f);
  dsp::tap::FxTap* tap = fr.ctx.tap != nullptr && *fr.ctx.tap ? fr.ctx.tap->get() : nullptr;
  for (std::size_t i = 0; i < n; ++i) {
    float level = 0;
    if (tap != nullptr && i < k_hit_bins) {
      // The device raises a cut's level as its voice plays; the panel takes it and leaves 0.
      level = std::min(tap->take_bin(8 + i) * 3, 1.0f);
    }
    // A louder level is taken at once, and a glow falls by 2.5 per second, so a full one fades in
    // 0.4 s. The threefold gain above means that a level of a third already lights the pad fully.
    m.chop_glow[i] = level > m.chop_glow[i] ? level : std::max(m.chop_glow[i] - 2.5f * fr.dt, 0.0f);
  }
  // The overview is made on a thread of its own (decoding a record takes longer than a frame);
  // a failed one is tried again a second later.
  const auto& source = fr.state.source;
  // With no recording there is nothing to show or to wait for, so both the overview and any
  // running job are let go.
  if (!source) {
    m.chop_overview.reset();
    m.job.reset();
    return;
  }
  if (m.chop_overview && m.chop_overview->path == *source) return;
  const double now = fr.ctx.snapshot.frame_time;
  if (m.job && m.job->path == *source) {
    const std::lock_guard guard(m.job->lock);
    if (!m.job->done) {
      fr.ctx.sink.request_repaint_after(0.1);
      return;
    }
    if (m.job->result) {
      m.chop_overview = std::move(m.job->result);
      m.job.reset();
      return;
    }
    if (now - m.job->finished_at < 1.0) {
      fr.ctx.sink.request_repaint_after(1.0);
      return;
    }
  }
  // Reached when no job fits this source or a failed one is due again. An overview of another
  // recording is removed now, so the waveform shows the loading text meanwhile.
  m.chop_overview.reset();
  // Shared by the panel and the thread. The path is set before the thread starts and not written
  // afterwards; result, done and finished_at are written under the lock.
  auto job = std::make_shared<OverviewJob>();
  job->path = *source;
  m.job = job;
  const std::size_t pairs = fr.mode == Mode::salvage ? 6000 : 1200;
  (void)util::background::start("chop-overview", [job, pairs, now] {
    // Decoding happens before the lock is taken, so a frame that looks at the job does not have to
    // wait for it.
    auto made = dsp::chop::engine::overview(job->path, pairs);
    const std::lock_guard guard(job->lock);
    if (made) job->result = Overview{job->path, std::move(made->columns), made->seconds};
    job->done = true;
    job->finished_at = now;
  });
  // An idle window might draw no further frame, and the finished overview would go unnoticed, so
  // another look is asked for shortly.
  fr.ctx.sink.request_repaint_after(0.1);
}

// Fills in the frame, runs upkeep and draws the layout that fits. The numbers in the initializer
// below are all replaced by values from the parameters, the tap and the clock before upkeep or a
// drawing function reads them.
void ChopPanel::draw(const panels::FxFrame& f, Mode mode) {
  const panels::PanelCtx& ctx = f.ctx;
  const Palette& pal = mode == Mode::chop ? chop_palette() : salvage_palette();
  const dsp::tap::FxTap* tap = kit::tap_of(ctx);
  ImDrawList* p = ImGui::GetWindowDrawList();
  fill(p, f.rect, kit::col(pal.bg));
  ChopFrame fr{ctx, pal, mode, *mem_, dsp::chop::State::parse(ctx.device.state), 0, 0, 0, -1, 0, pal.accent};
  const double km = panels::param_value(ctx, "keymap");
  fr.keymap_raw = static_cast<int>(std::lround(km));
  fr.keymap = keymap_mode(km);
  const std::size_t n = fr.state.slices.size();
  // With a tap, the selected cut is the one the device reports in bin 1; without one, the
  // parameter has to do.
  const double sel = tap != nullptr ? tap->bin(1) : panels::param_value(ctx, "slice");
  // Negative values are raised to zero before the cast, since converting them to an unsigned type
  // is undefined. The upper limit is the last cut, so 20 with 16 cuts becomes 15. With no cuts the
  // index is 0 and must not be used to read one.
  fr.selected = std::min(static_cast<std::size_t>(std::max(std::trunc(sel), 0.0)), n > 0 ? n - 1 : 0);
  fr.play = tap != nullptr ? tap->bin(5) : -1.0;
  // The cap limits what a long stall can do: a glow loses at most 0.25 in one frame.
  fr.dt = std::min(ImGui::GetIO().DeltaTime, 0.1f);
  fr.accent = ctx.device.bypass ? pal.caption : pal.accent;
  if (!mem_->chop_art.repaint) mem_->chop_art.repaint = [] {};
  upkeep(fr);
  // Checked after upkeep has updated the glows. Frames are requested while a pad is still fading
  // or the playhead moves, and the panel falls quiet afterwards.
  if (std::any_of(mem_->chop_glow.begin(), mem_->chop_glow.end(), [](float g) { return g > 0; }) ||
      fr.play >= 0)
    ctx.sink.request_repaint();
  // Below 900 by 560, Salvage is drawn with the same compact rows as Chop. Upkeep has run by this
  // point, so both forms find fresh glows and the overview.
  if (mode == Mode::salvage && f.rect.width() >= 900 && f.rect.height() >= 560) {
    salvage_panel::salvage_panel(fr, f.rect);
    return;
  }
  const Layout l = layout_of(f.rect);
  title_row(fr, l);
  waveform(fr, {l.L, l.T + 28, l.R, l.yP - l.H - 10});
  pads(fr, {l.L, l.yP - l.H, l.R, l.yP});
  controls(fr, l);
}

}  // namespace app::inspector::chop

namespace app::inspector::panels {

// The panel object is made on first use and shared with the Salvage entry point below, together
// with its memory. The device check in upkeep keeps the glows and overview of one from appearing
// in the other.
void chop_panel(const PanelCtx& ctx, ::panels::Rect rect, DevicePanelState& state) {
  FxPanels& all = fx_panels(ctx.inspector);
  if (!all.chop) all.chop = std::make_unique<chop::ChopPanel>();
  all.chop->draw(FxFrame{ctx, state, rect}, chop::Mode::chop);
}

// Differs from chop_panel only in the mode, which selects the palette, the title row and the
// cutting controls. Either function may be the first to create the shared object.
void salvage_device_panel(const PanelCtx& ctx, ::panels::Rect rect, DevicePanelState& state) {
  FxPanels& all = fx_panels(ctx.inspector);
  if (!all.chop) all.chop = std::make_unique<chop::ChopPanel>();
  all.chop->draw(FxFrame{ctx, state, rect}, chop::Mode::salvage);
}

}  // namespace app::inspector::panels
