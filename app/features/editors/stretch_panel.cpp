// The audio clip editor's stretch and pitch strip: the stretch engine, length, pitch, formants,
// tempo following and fitting, and the warp tools (automatic markers, quantize, reset). Every
// control sends one command through the stretch-job road, which renders the clip again.
#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <nlohmann/json.hpp>

#include "app/features/editors/audio_editor.h"
#include "app/features/inspector/panels/panel_kit.h"
#include "app/features/inspector/space/note_menus.h"
#include "app/features/views/view_io.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/value_controls.h"
#include "app/kit/widgets/widgets.h"
#include "engine/model/project.h"
#include "panels/widgets.h"

namespace app::editors {

// A reply for one clip names its engine at the top level, while a reply for several holds a result
// per clip, and the first clip's engine then stands for them all. The speed is read from the top
// level in both cases. For example, a top-level mode of "poly" with a speed of 36.5 gives "Done ·
// poly engine · rendered 37× realtime"; with no engine found the text is plain "Done".
std::string stretch_done_text(const nlohmann::json& r) {
  std::string engine;
  if (r.is_object() && r.contains("mode") && r["mode"].is_string()) {
    engine = r["mode"].get<std::string>();
  } else if (r.is_object() && r.contains("clips") && r["clips"].is_array() && !r["clips"].empty()) {
    const nlohmann::json& first = r["clips"][0];
    if (first.is_object() && first.contains("result") && first["result"].is_object() &&
        first["result"].contains("mode") && first["result"]["mode"].is_string())
      engine = first["result"]["mode"].get<std::string>();
  }
  if (engine.empty()) return "Done";
  return "Done  \u00b7  " + engine + " engine" + render_speed_text(r);
}

// Returns an empty string when there is no numeric speed, so the caller can append the result
// without a check. The explicit std::round matters because formatting with no decimals takes ties
// to the even number and would print 36.5 as 36 instead of 37.
std::string render_speed_text(const nlohmann::json& r) {
  if (!r.is_object() || !r.contains("render_speed_x_realtime") || !r["render_speed_x_realtime"].is_number())
    return {};
  // Whole numbers with halves away from zero (the engine reports tenths, so 36.5 is common).
  return fmt::format("  \u00b7  rendered {:.0f}\u00d7 realtime",
                     std::round(r["render_speed_x_realtime"].get<double>()));
}

}  // namespace app::editors

namespace app::tempo_ui {

using panels::Rect;
using panels::theme::Color;
namespace theme = panels::theme;
namespace pw = panels::widgets;
using widgets::col;
using widgets::v2;

namespace {

constexpr Color k_formant_accent = theme::rgb(0x4f, 0xb3, 0xc8);
constexpr Color k_sg_quant = theme::rgb(0xd9, 0xb8, 0x3c);
// The quantize picker's choices: the clip editors' grid values.
const std::vector<std::string> k_quantize_grids(inspector::space::grid_values().begin(),
                                                inspector::space::grid_values().end());

// The stretch state when it belongs to the clip's present audio.
const stretch::StretchState* valid_stretch(const model::Clip& clip) {
  // A clip whose audio was replaced after the stretch was rendered counts as unstretched, so the
  // strip shows its defaults instead of values that describe other audio. The pointer reaches into
  // the clip and is good only as long as the clip is.
  if (!clip.stretch || !clip.asset || clip.stretch->rendered_asset != *clip.asset) return nullptr;
  return &*clip.stretch;
}

// A left-to-right row that places an item only when it fits before the strip's right edge.
struct StripRow {
  // x is the row's cursor: each placed item starts there and moves it past itself plus a gap.
  // Items are 19 points high, hence the 9.5 of mid().
  ImDrawList* p;
  float x;
  float top;
  float right;
  bool fits(float w) const { return x + w <= right; }
  float mid() const { return top + 9.5f; }
};

// False means either not clicked or not placed. An item that does not fit leaves x alone, so a
// narrower one after it can still take the space: with 60 points left an 82-point chip is skipped
// and a 50-point button is drawn.
bool strip_button(StripRow& row, std::string_view id, std::string_view label, std::string_view hover) {
  const float w = pw::text_width(label, 11.0f) + 16;
  if (!row.fits(w)) return false;
  const widgets::Response r = widgets::sense(id, {row.x, row.top, row.x + w, row.top + 19});
  widgets::paint_pill(r, false, theme::k_accent);
  pw::paint_text(row.p, pw::k_center, label, r.hovered ? theme::k_text : theme::k_text_dim, r.rect.center(),
                 11.0f);
  widgets::hover_text(r, hover);
  row.x += w + 6;
  return r.clicked;
}

// Works like strip_button, but the caller sets the width and the gap after it. The chip does not
// change its own state; `on` is what the caller read from the clip.
bool strip_chip(StripRow& row, std::string_view id, std::string_view label, float w, bool on, Color accent,
                std::string_view hover, float gap = 6) {
  if (!row.fits(w)) return false;
  const widgets::Response r = widgets::sense(id, {row.x, row.top, row.x + w, row.top + 19});
  widgets::paint_chip(r, label, on, accent);
  widgets::hover_text(r, hover);
  row.x += w + gap;
  return r.clicked;
}

// Does not ask fits(), so the caller must see to the room where that matters.
void strip_label(StripRow& row, std::string_view text, bool caps) {
  if (caps) {
    const Rect r = pw::caps(row.p, pw::k_left_center, text, theme::k_text_faint, {row.x, row.mid()});
    row.x = r.right + 6;
  } else {
    pw::paint_text(row.p, pw::k_left_center, text, theme::k_text_faint, {row.x, row.mid()}, 10.5f);
    row.x += pw::text_width(text, 10.5f) + 6;
  }
}

// Returns whether an edit is due and the value. A field with no room reports no edit and hands the
// value back, so callers need no separate case for it.
std::pair<bool, double> strip_field(StripRow& row, std::string_view key, std::pair<double, double> range,
                                    int decimals, std::string_view suffix, double value, float speed, float w,
                                    std::string_view hover = {}) {
  if (!row.fits(w)) return {false, value};
  // num_drag is given no rectangle, so its place and width come from ImGui's cursor and item
  // width. The pushes here must be matched by the pops below or they would leak into later
  // widgets.
  ImGui::SetCursorScreenPos(v2(row.x, row.top));
  ImGui::PushItemWidth(w);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(4, 2));
  const auto edit = widgets::num_drag(key, range, decimals, suffix, value, speed);
  // IsItemHovered speaks of the last item submitted, so it has to be asked straight after
  // num_drag. hover_text wants a Response, and one with just the hover flag is built for it.
  widgets::Response field;
  field.hovered = ImGui::IsItemHovered();
  widgets::hover_text(field, hover);
  ImGui::PopStyleVar();
  ImGui::PopItemWidth();
  row.x += w + 6;
  return edit;
}

}  // namespace

// The count goes down before the result is looked at, so a failed job ends the spinner as well.
// The test against zero keeps the count from wrapping or going negative.
void stretch_job_reply(views::CommandSink& sink, editors::StretchJobs& jobs, const commands::CmdResult& r) {
  if (jobs.busy_count > 0) --jobs.busy_count;
  if (!r)
    sink.show_status(r.error(), true);
  else
    sink.show_status(editors::stretch_done_text(*r), false);
}

// The count rises before the command is sent and falls in its reply. busy_label holds the newest
// job's text, so with two jobs running the spinner shows the later label until both have replied.
void start_stretch_job(const views::ViewIo& io, editors::StretchJobs& jobs, std::string_view name,
                       nlohmann::json args, std::string_view label) {
  const std::string text = std::string(label) + "\u2026";
  io.sink.show_status(text, false);
  ++jobs.busy_count;
  jobs.busy_label = text;
  // The record lives with the window, so the reply may count down through it.
  io.sink.send_threaded_reporting(name, std::move(args),
                                  [jobs = &jobs](views::CommandSink& sink, const commands::CmdResult& r) {
                                    stretch_job_reply(sink, *jobs, r);
                                  });
}

void stretch_panel(const views::ViewIo& io, editors::StretchJobs& jobs, warp_ui::WarpState& warp, Rect rect,
                   const model::Clip& clip) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  p->AddRectFilled(v2(rect.left, rect.top), v2(rect.right, rect.bottom), col(theme::k_panel));
  const float bottom = widgets::hairline_at(rect.bottom - 1);
  p->AddLine(v2(rect.left, bottom), v2(rect.right, bottom), col(theme::k_line));
  StripRow row{p, rect.left + 8, rect.top + 4, rect.right - 8};
  const stretch::StretchState* s = valid_stretch(clip);
  // The mode numbers double as indexes into k_engines below: 0 is Auto and 3 is Mono. `resolved`
  // is the engine Auto settled on, with 0 standing for none.
  const int mode = s ? static_cast<int>(s->mode) : 0;
  const int resolved = s ? static_cast<int>(s->resolved) : 0;
  // A clip of 3 s made from 2 s of source shows 150 %. A source length of zero or less shows 100 %
  // and avoids the division.
  const double percent = s ? (s->source_length <= 0 ? 100 : s->length / s->source_length * 100) : 100;
  const double pitch = s ? s->pitch : 0;
  const bool formant = s ? s->formant : true;
  const bool follow = s ? s->follow_tempo : false;
  const bool has_markers = s && !s->markers.empty();
  nlohmann::json base{{"clip", clip.id}};
  // Builds the arguments of a one-setting command: a copy of the clip's id plus one key, leaving
  // `base` as it was for the next control.
  auto with = [&](const char* key, nlohmann::json v) {
    nlohmann::json a = base;
    a[key] = std::move(v);
    return a;
  };

  if (jobs.busy_count > 0) {
    // The angle grows by 6 radians a second, about one turn a second. The repaint request below
    // keeps frames coming while a job runs, even without input.
    const float a = static_cast<float>(ImGui::GetTime() * 6);
    // A 12-point spinner, then the row's 6 points of spacing.
    p->PathArcTo(v2(row.x + 6, row.mid()), 6, a, a + 4.2f, 12);
    p->PathStroke(col(theme::k_accent), 0, 1.5f);
    row.x += 12 + 6;
    pw::paint_text(p, pw::k_left_center, jobs.busy_label, theme::k_text_dim, {row.x, row.mid()}, 10.5f);
    row.x += pw::text_width(jobs.busy_label, 10.5f) + 4;
    io.sink.request_repaint();
  }
  strip_label(row, "STRETCH", true);
  row.x -= 4;  // the engine chips follow the caption 2 points after it
  struct Engine {
    const char* label;
    float w;
    const char* hover;
  };
  // The order must follow stretch::Mode, because the index is compared with the clip's mode and
  // cast back to a Mode when a chip is clicked.
  static constexpr Engine k_engines[] = {
      {"Auto", 38, "Pick the engine from the material"},
      {"Poly", 36, "Full mixes, guitars, keys, pads: attacks kept, sustained sound stretched"},
      {"Rhythmic", 58, "Drums and percussion: every hit copied intact, only the tails stretched"},
      {"Mono", 40, "One voice or instrument playing single notes: keeps formants when pitch is shifted"}};
  for (int m = 0; m < 4; ++m) {
    std::string label = k_engines[m].label;
    if (m == 0 && mode == 0 && resolved != 0)
      label = "Auto \u00b7 " + std::string(stretch::to_string(static_cast<stretch::Mode>(resolved)));
    // The size is in bytes, and the middle dot takes two in UTF-8, so "Auto · " is already 8 and
    // any engine name after it selects the 92-point width. "Rhythmic" is 8 bytes and keeps its 58.
    const float w = label.size() >= 9 ? 92 : k_engines[m].w;
    // The chip is the first operand so that it is painted for the current engine too; the test
    // after it drops a click that would change nothing.
    if (strip_chip(row, "st_mode" + std::to_string(m), label, w, m == mode, theme::k_accent,
                   k_engines[m].hover, m == 3 ? 6 : 1) &&
        m != mode)
      start_stretch_job(io, jobs, "clip_stretch",
                        with("mode", std::string(stretch::to_string(static_cast<stretch::Mode>(m)))),
                        "Rendering");
  }
  row.x += 6;
  strip_label(row, "Length", false);
  // The field shows percent and the command takes a factor rounded to thousandths: 133.33 becomes
  // round(1333.3) / 1000 = 1.333. The clip's id in the key keeps the fields of different clips
  // apart.
  if (const auto [done, v] =
          strip_field(row, "st_ratio" + clip.id, {25.0, 400.0}, 1, " %", percent, 0.25f, 66);
      done)
    start_stretch_job(io, jobs, "clip_stretch", with("ratio", std::round(v * 10) / 1000), "Stretching");
  strip_label(row, "Pitch", false);
  if (const auto [done, v] =
          strip_field(row, "st_pitch" + clip.id, {-24.0, 24.0}, 2, " st", pitch, 0.05f, 66);
      done)
    start_stretch_job(io, jobs, "clip_pitch", with("semitones", std::round(v * 100) / 100), "Shifting pitch");
  // Offered when Mono is chosen or when Auto resolved to it. The test comes first, so otherwise
  // the chip takes no room in the row.
  if ((mode == 3 || resolved == 3) && strip_chip(row, "st_formant", "Formants", 60, formant, k_formant_accent,
                                                 "Keep the voice's character when the pitch moves"))
    start_stretch_job(io, jobs, "clip_stretch", with("formant", !formant), "Rendering");
  if (strip_chip(row, "st_follow", "Follow tempo", 82, follow, theme::k_accent,
                 "Stretch this clip whenever the session tempo changes, so it stays on its bars"))
    start_stretch_job(io, jobs, "clip_stretch", with("follow_tempo", !follow), "Updating");
  if (strip_button(row, "st_fit", "Fit to tempo",
                   "Work out how many beats this loop is and stretch it to the session tempo"))
    start_stretch_job(io, jobs, "clip_stretch", with("fit", "tempo"), "Fitting to tempo");
  row.x += 6;
  // The WARP caption does not check for room itself, so a row with less than 40 points left ends
  // here, without the warp tools and Reset.
  if (!row.fits(40)) return;
  strip_label(row, "WARP", true);
  if (strip_button(row, "st_auto", "Auto markers",
                   "Put a warp marker on every transient (nothing moves until you drag one)"))
    start_stretch_job(io, jobs, "clip_warp_auto", base, "Finding transients");
  if (row.fits(52)) {
    // One past the last index means no match, for a stored grid that is not among the choices.
    std::size_t current = k_quantize_grids.size();
    for (std::size_t i = 0; i < k_quantize_grids.size(); ++i)
      if (k_quantize_grids[i] == jobs.grid) current = i;
    if (const auto picked =
            inspector::panels::kit::dropdown("st_qgrid", {row.x, row.top, row.x + 52, row.top + 19},
                                             k_quantize_grids, current, theme::k_accent))
      jobs.grid = k_quantize_grids[*picked];
    row.x += 58;
  }
  // The strength is kept in percent in `jobs` and sends no command by itself; the quantize buttons
  // below pass it on as a fraction, 80 as 0.8.
  if (const auto [done, v] = strip_field(row, "st_qstrength", {10.0, 100.0}, 0, " %", jobs.strength, 1.0f, 52,
                                         "Quantize strength");
      done)
    jobs.strength = v;
  // With markers selected, clip_warp_quantize gets their indices; with none, audio_quantize gets
  // the whole clip.
  const std::vector<std::size_t> picked = warp_ui::selected_marker_indices(warp, clip, io.snap.project);
  if (!picked.empty()) {
    if (strip_chip(row, "st_quantize_sel", "Quantize " + std::to_string(picked.size()), 78, true, k_sg_quant,
                   "Quantize only the selected warp markers; every other hit stays where it is")) {
      nlohmann::json a = base;
      a["markers"] = picked;
      a["grid"] = jobs.grid;
      a["strength"] = jobs.strength / 100;
      start_stretch_job(io, jobs, "clip_warp_quantize", std::move(a), "Quantizing");
    }
  } else if (strip_button(
                 row, "st_quantize", "Quantize",
                 "Elastic quantize: move every warp marker and every note start toward the grid and stretch "
                 "the "
                 "audio between (drums are sliced instead). Select markers first to quantize only those")) {
    nlohmann::json a = base;
    a["grid"] = jobs.grid;
    a["strength"] = jobs.strength / 100;
    start_stretch_job(io, jobs, "audio_quantize", std::move(a), "Quantizing");
  }
  if (has_markers && strip_button(row, "st_reset_warp", "Reset warp",
                                  "Remove every warp marker (the clip keeps its length)")) {
    // The selection refers to markers that this command removes, so it is emptied along with them.
    warp.selection.clear();
    start_stretch_job(io, jobs, "clip_warp_set", with("clear", true), "Resetting warp");
  }
  if (s && strip_button(row, "st_reset", "Reset", "Remove stretch, pitch shift and warp markers"))
    start_stretch_job(io, jobs, "clip_stretch", with("reset", true), "Restoring");
}

}  // namespace app::tempo_ui
