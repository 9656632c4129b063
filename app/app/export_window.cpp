// The export dialog's window and its left column: the tab bar, the Mix, Stems and Delivery
// panels, the range and tail panel and the destination panel. The right column and the bottom
// band are in export_window_results.cpp. Main thread.
#include "app/app/export_window.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "app/app/app.h"
#include "app/app/export_window_draw.h"
#include "app/app/view_sink.h"
#include "app/features/inspector/panels/panel_kit.h"
#include "app/features/inspector/panels/param_widgets.h"
#include "app/kit/views/dark_field.h"
#include "app/kit/widgets/buttons.h"
#include "app/kit/widgets/widgets.h"
#include "engine/export/job.h"
#include "engine/export/request.h"
#include "engine/model/project.h"
#include "engine/platform/file_dialog.h"
#include "engine/platform/folders.h"
#include "engine/util/utf8.h"
#include "panels/widgets.h"

namespace app::export_ui {

namespace {

using Json = nlohmann::json;
namespace th = ::panels::theme;
namespace pw = ::panels::widgets;
namespace ip = ::app::inspector::panels;

// Roughly 30 repaints a second while an export is busy, so that progress moves without any user
// input.
constexpr double k_busy_repaint = 0.033;  // seconds
// The size of the window's body. export_dialog places its panels by fixed offsets that have to fit
// into it.
constexpr float k_width = 940, k_height = 640;

// Panel captions share one place, 12 in from the left edge and centred 14 below the top, so the
// panels line up.
void caption(ImDrawList* p, const panels::Rect& panel, std::string_view text) {
  pw::caps(p, pw::k_left_center, text, th::k_text_faint, {panel.left + 12, panel.top + 14});
}

// cy is the vertical centre of the text, the same value the callers use to place the control
// beside it.
void label(ImDrawList* p, float x, float cy, std::string_view text) {
  pw::paint_text(p, pw::k_left_center, text, th::k_text_dim, {x, cy}, 11.5f);
}

// An empty result means there is no new choice and the caller leaves its setting alone. The
// options become strings because the control takes a vector of them.
std::optional<std::uint32_t> segments(std::string_view id, panels::Rect r,
                                      std::initializer_list<const char*> options, std::uint32_t chosen,
                                      th::Color accent) {
  std::vector<std::string> items(options.begin(), options.end());
  return ip::segmented(id, r, items, chosen, accent);
}

// Rate 0 stands for the session's own rate, and an index past the table falls back to it as well.
double output_rate(const ExportDialog& d, const model::Project& project) {
  return d.rate == 0 || d.rate >= std::size(SAMPLE_RATES) ? project.sample_rate : SAMPLE_RATES[d.rate].hz;
}

// The length in seconds without any tail. A range whose end lies before its start counts as 0
// instead of going negative.
double range_length(const ExportDialog& d, const model::Project& project) {
  switch (d.range) {
    case Range::song:
      return song_end(project);
    case Range::loop:
      return std::max(0.0, project.loop_end - project.loop_start);
    case Range::custom:
      break;
  }
  return std::max(0.0, d.end - d.start);
}

// The format picker of the Mix and Stems panels: codec and its depth, then the rate.
void format_picker(ExportDialog& d, const model::Project& project, bool mp3_ok, panels::Rect row1,
                   panels::Rect row2) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  const float x = row1.left, cy1 = row1.center().y, cy2 = row2.center().y;
  label(p, x, cy1, "Format");
  // The index is capped at 2, the last of the three options, so a larger stored value still marks
  // a valid segment.
  if (auto c = segments("exp_codec", {x + 100, row1.top, x + 280, row1.bottom}, {"WAV", "FLAC", "MP3"},
                        static_cast<std::uint32_t>(std::min<std::size_t>(d.format, 2)), th::k_accent)) {
    // FLAC offers no 32-bit float, so a depth of 2 becomes 1 (24-bit) while 16-bit stays. This has
    // to run before d.format is overwritten, because it tests the format being left.
    if (*c == 1 && d.format != 1) d.bits = d.bits == 0 ? 0 : 1;
    d.format = *c;
  }
  // Three WAV depths need the wider control; FLAC and MP3 have two options each.
  const panels::Rect sub{x + 292, row1.top, x + 292 + (d.format == 0 ? 232.0f : 154.0f), row1.bottom};
  // bits is 0 for 16-bit, 1 for 24-bit and 2 for 32-bit float. MP3 uses mp3_vbr instead and leaves
  // bits alone, so the depth is still there when the user goes back to WAV.
  if (d.format == 0) {
    if (auto c = segments("exp_bits_wav", sub, {"16-bit", "24-bit", "32 float"},
                          static_cast<std::uint32_t>(std::min<std::size_t>(d.bits, 2)), dlg::k_teal))
      d.bits = *c;
  } else if (d.format == 1) {
    if (auto c = segments("exp_bits_flac", sub, {"16-bit", "24-bit"}, d.bits != 0 ? 1u : 0u, dlg::k_teal))
      d.bits = *c;
  } else if (auto c = segments("exp_mp3", sub, {"320 kbps", "VBR"}, d.mp3_vbr ? 1u : 0u, dlg::k_teal)) {
    d.mp3_vbr = *c == 1;
  }
  label(p, x, cy2, "Sample rate");
  // The session's rate takes the place of table entry 0, which the loop skips. Positions in the
  // list therefore equal the indices in SAMPLE_RATES that output_rate reads from d.rate.
  std::vector<std::string> rates = {fmt::format("Session ({} kHz)", khz_text(project.sample_rate))};
  for (std::size_t i = 1; i < std::size(SAMPLE_RATES); ++i) rates.emplace_back(SAMPLE_RATES[i].label);
  if (auto c = ip::kit::dropdown("exp_rate", {x + 100, row2.top, x + 280, row2.bottom}, rates, d.rate,
                                 th::k_accent))
    d.rate = *c;
  // The dither switch is offered only for 16-bit WAV and FLAC. Its setting is kept while it is
  // hidden, and other choices show a line of text in its place.
  const bool sixteen = d.format < 2 && d.bits == 0;
  if (d.format == 2) {
    pw::paint_text(
        p, pw::k_left_center,
        mp3_ok ? "Constant 320 kbps or highest-quality VBR" : "Unavailable: libmp3lame is not installed",
        mp3_ok ? th::k_text_faint : th::k_error, {x + 292, cy2}, 10.5f);
  } else if (sixteen) {
    if (widgets::choice_pill({x + 292, cy2 - 12, x + 396, cy2 + 12}, "exp_dither", "TPDF dither", d.dither,
                             dlg::k_teal)
            .clicked)
      d.dither = !d.dither;
  } else {
    pw::paint_text(
        p, pw::k_left_center,
        d.format == 0 && d.bits >= 2 ? "Float: nothing is rounded or clipped" : "No dither needed at 24-bit",
        th::k_text_faint, {x + 292, cy2}, 10.5f);
  }
}

void mix_panel(ExportDialog& d, const model::Project& project, bool mp3_ok, panels::Rect r) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  caption(p, r, "MIX");
  const float x = r.left + 12, w = r.right - 12;
  format_picker(d, project, mp3_ok, {x, r.top + 28, w, r.top + 52}, {x, r.top + 59, w, r.top + 83});
  const float cy = r.top + 102;
  label(p, x, cy, "Master chain");
  // On is segment 0 here, so the index is the opposite of the flag. The stems panel lists Off
  // first, where index and flag agree.
  if (auto c = segments("exp_mix_master", {x + 100, cy - 12, x + 280, cy + 12}, {"On", "Off"},
                        d.mix_master ? 0u : 1u, th::k_accent))
    d.mix_master = *c == 0;
  pw::paint_text(p, pw::k_left_center,
                 d.mix_master ? "As you hear it" : "The raw sum of the tracks, before the master",
                 th::k_text_faint, {x + 192 + 100, cy}, 10.5f);
  // The tiles share the inner width below the master row.
  const float top = cy + 12 + 16, bottom = std::min(r.bottom - 10, top + 60);
  // Two gaps of 8 separate the three tiles. The 550-wide panel has 526 inside its margins, so each
  // tile is (526 - 16) / 3 = 170 wide.
  const float tw = (w - x - 16) / 3;
  const std::string length = minutes_text(range_length(d, project), 1);
  const char* codec[] = {"WAV", "FLAC", "MP3"};
  std::string depth;
  if (d.format == 0) depth = d.bits == 0 ? "16" : d.bits == 1 ? "24" : "32f";
  if (d.format == 1) depth = d.bits == 0 ? "16" : "24";
  if (d.format == 2) depth = d.mp3_vbr ? "VBR" : "320";
  const double rate = output_rate(d, project), secs = range_length(d, project);
  // Bytes for one sample of one channel: 2, 3 or 4 for WAV, and 2 or 3 for FLAC. The value does
  // not matter for MP3, whose size is worked out from its bit rate below.
  const double bytes_per = d.format == 0 ? (d.bits == 0 ? 2 : d.bits == 1 ? 3 : 4) : (d.bits == 0 ? 2 : 3);
  // Two channels of uncompressed audio: 60 s at 44100 Hz and 24-bit give 60 * 44100 * 2 * 3 =
  // 15,876,000 bytes.
  double bytes = secs * rate * 2 * bytes_per;
  // FLAC is assumed to shrink to 60 percent. The real ratio depends on the material, which is why
  // the tile says "about".
  if (d.format == 1) bytes *= 0.6;
  // This replaces the sample-based figure. 320 kbps is 40000 bytes a second whatever the sample
  // rate, and VBR is estimated at 30000.
  if (d.format == 2) bytes = secs * (d.mp3_vbr ? 30000 : 40000);
  // With 20 or less of height left, the tiles are dropped instead of being drawn squashed.
  if (bottom - top > 20) {
    pw::stat_tile(p, {x, top, x + tw, bottom}, d.tail == Tail::none ? "LENGTH" : "LENGTH + TAIL", length,
                  th::k_text);
    pw::stat_tile(
        p, {x + tw + 8, top, x + 2 * tw + 8, bottom}, "FILE",
        fmt::format("{} {} \u00b7 {}k", codec[std::min<std::size_t>(d.format, 2)], depth, khz_text(rate)),
        dlg::k_teal);
    pw::stat_tile(p, {x + 2 * tw + 16, top, w, bottom}, d.format == 0 ? "SIZE" : "SIZE, ABOUT",
                  size_text(bytes), th::k_text_dim);
  }
}

void stems_panel(ExportDialog& d, const model::Project& project, bool mp3_ok, panels::Rect r) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  caption(p, r, "STEMS");
  const float x = r.left + 12, w = r.right - 12, cy = r.top + 40;
  label(p, x, cy, "One file per");
  if (auto c = segments("exp_stem_src", {x + 100, cy - 12, x + 280, cy + 12}, {"Track", "Bus"},
                        d.stems_buses ? 1u : 0u, th::k_accent))
    d.stems_buses = *c == 1;
  label(p, x + 192 + 100, cy, "Master chain");
  if (auto c = segments("exp_stem_master", {x + 272 + 100, cy - 12, x + 382 + 100, cy + 12}, {"Off", "On"},
                        d.stems_master ? 1u : 0u, th::k_accent))
    d.stems_master = *c == 1;
  // Leaves 74 at the bottom for the two rows of the format picker, the first of which starts 66
  // above the panel's edge.
  const panels::Rect box{x, r.top + 60, w, r.bottom - 74};
  dlg::inset_box(p, box);
  // Rebuilt on each frame from the project and the stored choices, so a click below shows from the
  // next frame on.
  const std::vector<StemRow> rows = stem_rows(project, d);
  const float colw = (box.width() - 12) / 3;
  // Rows are 21 high. In the dialog the box is 240 - 60 - 74 = 106 high, and (106 - 8) / 21 rounds
  // down to 4 rows, or 12 places over three columns. The minimum of 1 keeps the division by
  // per_col below from dividing by zero.
  const std::size_t per_col = static_cast<std::size_t>(std::max(1.0f, std::floor((box.height() - 8) / 21)));
  const std::size_t places = per_col * 3;
  for (std::size_t i = 0; i < rows.size() && i < places; ++i) {
    const StemRow& row = rows[i];
    // The rows fill one column before starting the next: with 4 per column, row index 5 lands in
    // the second column, second from the top.
    const float cx = box.left + 6 + colw * static_cast<float>(i / per_col);
    const float ry = box.top + 5 + 21.0f * static_cast<float>(i % per_col);
    th::Color colour = th::hex(row.track->color);
    // A bus shows its track colour blended with the dim text colour, which sets it apart from the
    // plain tracks.
    if (row.bus) colour = th::mix(colour, th::k_text_dim, 0.35f);
    // "muted" takes precedence, so a bus that is off by default shows that tag and not "bus".
    const char* tag = !row.default_on ? "muted" : row.bus ? "bus" : "";
    // A click stores the opposite of the shown state under the track's id, so the choice does not
    // depend on the row's place in the list.
    if (dlg::check_row(row.track->id, {cx, ry, cx + colw - 10, ry + 20}, row.track->name, row.chosen, colour,
                       tag))
      d.stem_choices[row.track->id] = !row.chosen;
  }
  // Rows beyond the available places are counted but get no check box: 15 rows with 12 places show
  // "+3 more".
  if (rows.size() > places)
    pw::paint_text(p, 0x202, fmt::format("+{} more, all included", rows.size() - places), th::k_text_faint,
                   {box.right - 8, box.bottom - 9}, 10);
  if (rows.empty())
    pw::paint_text(p, pw::k_center, "No tracks with anything on them", th::k_text_faint, box.center(), 11);
  // The same picker on the same fields as the Mix tab, so a format chosen in one tab applies in
  // the other.
  format_picker(d, project, mp3_ok, {x, r.bottom - 66, w, r.bottom - 42},
                {x, r.bottom - 36, w, r.bottom - 12});
}

void delivery_panel(ExportDialog& d, bool mp3_ok, panels::Rect r) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  caption(p, r, "DELIVERY TARGETS");
  const float x = r.left + 12, w = r.right - 12, hy = r.top + 38;
  pw::caps(p, pw::k_left_center, "TARGET", th::k_text_faint, {x + 22, hy});
  pw::caps(p, pw::k_left_center, "LOUDNESS", th::k_text_faint, {x + 232, hy});
  pw::caps(p, pw::k_left_center, "CEILING", th::k_text_faint, {x + 322, hy});
  pw::caps(p, pw::k_left_center, "FILE", th::k_text_faint, {x + 404, hy});
  // The labels are taken in table order, so a target's preset is an index into TARGET_FORMATS.
  std::vector<std::string> formats;
  for (const TargetFormat& f : TARGET_FORMATS) formats.emplace_back(f.label);
  // Becomes true when an enabled target is set to MP3. If the encoder is missing, the notice at
  // the bottom then turns from faint to the error colour.
  bool mp3_used = false;
  for (std::size_t i = 0; i < d.targets.size(); ++i) {
    DeliveryTarget& t = d.targets[i];
    // Rows are 34 apart: the first starts 52 below the panel's top, the second 86.
    const float top = r.top + 52 + 34.0f * static_cast<float>(i);
    if (i > 0) p->AddLine(ImVec2(x, top - 4), ImVec2(w, top - 4), ip::kit::col(th::rgb(0x15, 0x17, 0x1a)));
    if (dlg::check_row(t.key, {x, top, x + 220, top + 16}, t.key, t.enabled, std::nullopt, ""))
      t.enabled = !t.enabled;
    // The line under the name ends above the next row's rule (4 points above that row).
    pw::paint_text(p, pw::k_left_center, t.description, th::k_text_faint, {x + 22, top + 23}, 10);
    // A target without a loudness value is not adjusted by level, so it gets plain text where the
    // others have two editable fields.
    if (t.lufs) {
      // The row number is part of the id, because two ImGui controls with the same id in one
      // window would be confused with each other.
      views::number_field_body(fmt::format("exp_num_lufs{}", i), {x + 232, top - 3, x + 312, top + 19},
                               *t.lufs, -30, -5, 0.05f, " LUFS", 1);
      views::number_field_body(fmt::format("exp_num_ceil{}", i), {x + 322, top - 3, x + 394, top + 19},
                               t.ceiling_db, -6, 0, 0.02f, " dBTP", 1);
    } else {
      pw::paint_text(p, pw::k_left_center, "as mixed", th::k_text_dim, {x + 232, top + 8}, 11);
      pw::paint_text(p, pw::k_left_center, "as mixed", th::k_text_dim, {x + 322, top + 8}, 11);
    }
    if (auto c = ip::kit::dropdown(fmt::format("target_fmt{}", i), {x + 404, top - 3, w, top + 19}, formats,
                                   t.preset, th::k_accent))
      t.preset = *c;
    // Presets 5 and 6 are the ones counted as MP3. They are positions in TARGET_FORMATS, so
    // reordering that table means changing these numbers too. Disabled targets do not count.
    mp3_used = mp3_used || (t.enabled && (t.preset == 5 || t.preset == 6));
  }
  if (!mp3_ok)
    pw::paint_text(
        p, pw::k_left_center,
        "MP3 is unavailable: the encoder library (libmp3lame) is not installed. WAV and FLAC work.",
        mp3_used ? th::k_error : th::k_text_faint, {x, r.bottom - 13}, 10.5f);
}

std::string time_text(double s) { return minutes_text(s, 3); }

void range_panel(ExportDialog& d, const model::Project& project, panels::Rect r) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  caption(p, r, "RANGE");
  const float x = r.left + 12, cy = r.top + 40, cy2 = r.top + 71;
  label(p, x, cy, "From");
  if (auto c = segments("exp_range", {x + 100, cy - 12, x + 316, cy + 12}, {"Whole song", "Loop", "Custom"},
                        static_cast<std::uint32_t>(d.range), th::k_accent)) {
    // A loop of 0.01 s or less counts as no loop. The pick is refused: the previous range stays
    // and the reason goes into start_error.
    if (*c == 1 && !(project.loop_end > project.loop_start + 0.01)) {
      d.start_error = "There is no loop range. Drag one on the top of the ruler.";
    } else {
      // The cast relies on the segments being listed in the order of the Range enum.
      d.range = static_cast<Range>(*c);
      d.start_error.reset();
    }
  }
  const float fx = x + 100 + 228;
  if (d.range == Range::custom) {
    // Custom times may run 600 s past the end of the song, which is counted as at least 1 s long:
    // a 200 s song allows 800, an empty one 601.
    const double top = std::max(song_end(project), 1.0) + 600;
    // Each field has only its own limits. An end before the start is possible while editing, and
    // range_length counts it as zero.
    views::number_field_body("exp_num_start", {fx, cy - 11, fx + 86, cy + 11}, d.start, 0, top, 0.05f, " s",
                             2);
    pw::paint_text(p, pw::k_center, "to", th::k_text_faint, {fx + 98, cy}, 11);
    views::number_field_body("exp_num_end", {fx + 110, cy - 11, fx + 196, cy + 11}, d.end, 0, top, 0.05f,
                             " s", 2);
  } else {
    // For the other two ranges the times are shown as text and cannot be edited. A loop start
    // below 0 is shown as 0, and the end is not shown before the start.
    double a = 0, b = song_end(project);
    if (d.range == Range::loop) {
      a = std::max(0.0, project.loop_start);
      b = std::max(a, project.loop_end);
    }
    pw::paint_text(p, pw::k_left_center, time_text(a) + "  to  " + time_text(b), th::k_text_dim, {fx + 2, cy},
                   11);
  }
  label(p, x, cy2, "Tail");
  // As with the range, segment order and Tail enum order must agree, since the value is cast both
  // ways.
  if (auto c = segments("exp_tail", {x + 100, cy2 - 12, x + 316, cy2 + 12}, {"Until silent", "None", "Fixed"},
                        static_cast<std::uint32_t>(d.tail), th::k_accent))
    d.tail = static_cast<Tail>(*c);
  // This mode has two limits: the level in dBFS that counts as silent, and the longest tail
  // allowed if that level is not reached.
  if (d.tail == Tail::auto_) {
    views::number_field_body("exp_num_tail_db", {fx, cy2 - 11, fx + 86, cy2 + 11}, d.tail_db, -120, -30, 0.2f,
                             " dBFS", 0);
    pw::paint_text(p, pw::k_center, "max", th::k_text_faint, {x + 100 + 334, cy2}, 11);
    views::number_field_body("exp_num_tail_max", {x + 100 + 354, cy2 - 11, x + 100 + 418, cy2 + 11},
                             d.tail_max, 0.5, 120, 0.1f, " s", 0);
  } else if (d.tail == Tail::fixed) {
    views::number_field_body("exp_num_tail_fixed", {fx, cy2 - 11, fx + 86, cy2 + 11}, d.tail_secs, 0.1, 120,
                             0.05f, " s", 1);
  } else {
    pw::paint_text(p, pw::k_left_center, "Stops dead at the end of the range", th::k_text_faint,
                   {fx + 2, cy2}, 10.5f);
  }
}

// A text field with its hint painted while empty.
void text_field(std::string_view id, panels::Rect r, std::string& text, std::string_view hint) {
  // The field has to be drawn first, because IsItemActive asks about the last item submitted. The
  // hint disappears as soon as the field is active, even before anything is typed.
  views::text_field_body(id, r, text);
  if (text.empty() && !ImGui::IsItemActive())
    pw::paint_text(ImGui::GetWindowDrawList(), pw::k_left_center, hint, th::k_text_faint,
                   {r.left + 7, r.center().y}, 11.5f);
}

void destination_panel(ExportDialog& d, panels::Rect r) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  caption(p, r, "DESTINATION");
  const float x = r.left + 12, w = r.right - 12, cy = r.top + 40;
  label(p, x, cy, "Folder");
  const panels::Rect path{x + 100, cy - 12, w - 84 - 8, cy + 12};
  p->AddRectFilled(ImVec2(path.left, path.top), ImVec2(path.right, path.bottom), ip::kit::col(dlg::k_inset),
                   3);
  p->AddRect(ImVec2(path.left, path.top), ImVec2(path.right, path.bottom), ip::kit::col(th::k_line), 3);
  const auto home = platform::home_dir();
  std::string shown = tilde_dir(d.dir, home ? home->string() : std::string());
  // Only the displayed text gets the subfolder; d.dir stays the folder that was chosen, so
  // changing tabs does not alter it.
  if (d.tab == Tab::stems) shown += "/Stems";
  pw::text_clipped(p, {path.left + 7, path.top, path.right - 7, path.bottom}, shown, th::k_text, 11);
  // The chooser's result is optional at two levels, and both must hold a value before the folder
  // is replaced. Otherwise the old one stays.
  if (dlg::dialog_button("choose", {w - 84, cy - 12, w, cy + 12}, "Choose\u2026", dlg::Button::normal)) {
    // The chooser is modal: the frame waits for the user's answer as a native dialog would.
    if (auto chosen = platform::choose_folder("Export to folder", d.dir); chosen && *chosen)
      d.dir = util::mended_utf8(**chosen);
  }
  const float cy2 = r.top + 71;
  // The stems prefix and the file name are separate fields, so each keeps its text when the user
  // switches tabs.
  if (d.tab == Tab::stems) {
    label(p, x, cy2, "Name prefix");
    text_field("exp_prefix", {x + 100, cy2 - 12, x + 332, cy2 + 12}, d.stems_prefix,
               "none: files are 01 Kick, 02 Snare\u2026");
  } else {
    label(p, x, cy2, "File name");
    text_field("exp_name", {x + 100, cy2 - 12, x + 332, cy2 + 12}, d.name, "the project name");
  }
  const widgets::Response realtime = widgets::choice_pill({w - 120, cy2 - 12, w, cy2 + 12}, "exp_rt",
                                                          "Real-time render", d.realtime, dlg::k_gold);
  widgets::hover_text(
      realtime,
      "Renders at playback speed with hosted plugins in their realtime mode.\nFor a VST3 or AU that "
      "misbehaves when bounced faster than real time.");
  if (realtime.clicked) d.realtime = !d.realtime;
  const float cy3 = cy + 62;
  label(p, x, cy3, "Tags");
  // Three equal fields with gaps of 8 between them. In the 550-wide panel they start at 112, are
  // about 131 wide and end 16 short of the right margin.
  const float fw = (w - 16 - (x + 100) - 16) / 3;
  // Pointers to the dialog's own strings, so typing edits them in place. The order must match the
  // hints below.
  std::string* fields[] = {&d.title, &d.artist, &d.album};
  const char* hints[] = {"Title", "Artist", "Album"};
  for (int i = 0; i < 3; ++i) {
    const float fx = x + 100 + (fw + 8) * static_cast<float>(i);
    text_field(fmt::format("exp_tag{}", i), {fx, cy3 - 12, fx + fw, cy3 + 12}, *fields[i], hints[i]);
  }
  const float cy4 = cy3 + 31;
  // The year and track row is drawn only if it ends at least 6 above the panel's edge. In the
  // dialog the panel is 164 high and the row ends at 145, so it fits.
  if (cy4 + 12 <= r.bottom - 6) {
    text_field("exp_year", {x + 100, cy4 - 12, x + 170, cy4 + 12}, d.year, "Year");
    text_field("exp_track", {x + 178, cy4 - 12, x + 248, cy4 + 12}, d.track, "Track");
    pw::paint_text(p, pw::k_left_center, "Written into WAV, FLAC and MP3 files", th::k_text_faint,
                   {x + 260, cy4}, 10.5f);
  }
}

}  // namespace

void open_export_dialog(ExportDialog& d, const model::Project& project, std::optional<Tab> tab) {
  d.open = true;
  if (tab) d.tab = *tab;
  // Folder and name are filled in only when empty, so whatever the user entered survives closing
  // and reopening the dialog.
  if (d.dir.empty()) d.dir = export_::exports_dir(project).string();
  if (d.name.empty()) d.name = export_::sanitize(project.name);
  // Whatever range is chosen: a switch to Custom then starts from the whole song.
  if (!(d.end > d.start)) d.end = song_end(project);
  // A message from an earlier attempt should not greet the user on reopening.
  d.start_error.reset();
}

void on_export_reply(ExportDialog& d, const commands::CmdResult& result) {
  // Cleared on success and failure alike. If it stayed set after a failure, the dialog would go on
  // waiting for a reply that has already come.
  d.waiting = false;
  if (!result) d.start_error = result.error();
}

void start_export(views::CommandSink& sink, ExportDialog& d, const model::Project& project) {
  auto [name, args] = export_command(d, project);
  args["background"] = true;
  // The old error and the waiting flag are settled before sending. If the flag were set
  // afterwards, a reply that had already arrived would have its clearing undone.
  d.start_error.reset();
  d.waiting = true;
  // The callback keeps a reference to the dialog and can run after this function returns, so the
  // dialog record must outlive the reply.
  sink.send_threaded(name, std::move(args), [&d](const commands::CmdResult& r) { on_export_reply(d, r); });
}

void export_dialog(const views::ViewIo& io, ExportDialog& d, const panels::Rect& r, const Json& status,
                   bool busy) {
  const model::Project& project = io.snap.project;
  ImDrawList* p = ImGui::GetWindowDrawList();
  // A status without this entry counts as MP3 being available, so the notice appears only on a
  // definite false.
  const bool mp3_ok = status.value("mp3_available", true);
  const float x0 = r.left, y0 = r.top, x1 = r.right, y1 = r.bottom;
  if (auto c = segments("exp_tab", {x0 + 16, y0 + 14, x0 + 316, y0 + 40}, {"Mix", "Stems", "Delivery"},
                        static_cast<std::uint32_t>(d.tab), th::k_accent)) {
    d.tab = static_cast<Tab>(*c);
    // A start error belongs to the tab where it arose, so it goes when another tab is picked.
    d.start_error.reset();
  }
  // Indexed by the Tab enum, so the texts must stay in the order mix, stems, delivery.
  const char* about[] = {
      "One file of the whole mix.", "One file per track or bus, all the same length, lined up at zero.",
      "Several masters in one pass, each matched to its own loudness and ceiling. The session is not "
      "changed."};
  pw::text_clipped(p, {x0 + 330, y0 + 14, x1 - 16, y0 + 40}, about[static_cast<int>(d.tab)], th::k_text_dim,
                   11.5f);

  // The left column is 550 wide. Measured from the top of the 640-high body, the tab panel covers
  // 52 to 292, the range panel 300 to 396 and the destination 404 to 568, leaving 72 for the
  // bottom band.
  const panels::Rect tab_panel{x0 + 16, y0 + 52, x0 + 566, y0 + 292};
  const panels::Rect range{x0 + 16, tab_panel.bottom + 8, x0 + 566, tab_panel.bottom + 104};
  const panels::Rect dest{x0 + 16, range.bottom + 8, x0 + 566, y1 - 72};
  // Backgrounds are painted before the contents, because later drawing in the same draw list
  // covers earlier drawing.
  for (const panels::Rect& s : {tab_panel, range, dest}) dlg::section_panel(p, s);
  // d.tab was updated above, so a tab click changes the panel within the same frame.
  if (d.tab == Tab::mix) mix_panel(d, project, mp3_ok, tab_panel);
  if (d.tab == Tab::stems) stems_panel(d, project, mp3_ok, tab_panel);
  if (d.tab == Tab::delivery) delivery_panel(d, mp3_ok, tab_panel);
  range_panel(d, project, range);
  destination_panel(d, dest);
  right_column(io, d, {x0 + 578, y0 + 52, x1 - 16, y1 - 72}, status, busy);
  bottom_band(io, d, r, status, busy, mp3_ok);
}

void export_window(const views::ViewIo& io, ExportDialog& d, float window_width, float window_height) {
  // Read once and passed down, so that every part of the window shows the same state of the job in
  // this frame.
  const Json status = io.reads.export_status();
  if (!d.open) {
    // An export started elsewhere (a command, the assistant) shows its progress and its cancel
    // here as well.
    if (!export_running(status)) return;
    // Without a tab argument the dialog opens on the tab it last had.
    open_export_dialog(d, io.snap.project, std::nullopt);
  }
  const bool busy = dialog_busy(d, status);
  if (busy) io.sink.request_repaint_after(k_busy_repaint);
  // The position is set only when the window appears, so the user can move it afterwards. The
  // pivot of 0.5 centres the window on that point, 10 above the middle.
  ImGui::SetNextWindowPos(ImVec2(window_width * 0.5f, window_height * 0.5f - 10), ImGuiCond_Appearing,
                          ImVec2(0.5f, 0.5f));
  // Pushed before Begin because the window's background is painted there. It is popped after End,
  // whether or not the contents were drawn.
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ip::kit::col(th::k_panel));
  // ImGui sets this to false when the close box is clicked. It is kept apart from d.open so that a
  // running export can overrule the click.
  bool open = true;
  // ImGui takes the window's identity from the part after "###", so the visible title could change
  // without it becoming a new window.
  if (ImGui::Begin("Export###export_dialog", &open,
                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                       ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoScrollbar)) {
    // Pushed after Begin, so the zero padding does not affect the outer window, and popped in the
    // same branch to keep the style stack balanced.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    if (ImGui::BeginChild("export_body", ImVec2(k_width, k_height), false,
                          ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse)) {
      // Draw lists work in screen coordinates, so the layout starts from the child window's screen
      // position.
      const ImVec2 at = ImGui::GetWindowPos();
      export_dialog(io, d, {at.x, at.y, at.x + k_width, at.y + k_height}, status, busy);
    }
    // EndChild must be called whatever BeginChild returned, and the same holds for End below;
    // skipping either breaks ImGui's window stack.
    ImGui::EndChild();
    ImGui::PopStyleVar();
  }
  ImGui::End();
  ImGui::PopStyleColor();
  // While its export runs the window stays: its progress and its cancel remain in view.
  if (!open && !export_running(status)) d.open = false;
}

// The application's side: its record of the dialog and the frame loop's and menus' entries.
ExportDialog& dialog_of(app::App& app) { return app.view_states.of<ExportDialog>(); }
const ExportDialog& dialog_of(const app::App& app) { return app.view_states.read<ExportDialog>(); }

void open_export_dialog(app::App& app, std::optional<Tab> tab) {
  open_export_dialog(dialog_of(app), *app.project, tab);
}

// The sink lives only for this call. The reply callback does not use it; it refers to the dialog
// record held in the app's view states.
void start_export(app::App& app) {
  app::AppSink sink(app);
  start_export(sink, dialog_of(app), *app.project);
}

// The temporary AppViewIo lives until the end of the full expression, so what io() gives can be
// used throughout the call but must not be kept.
void export_window(app::App& app, float window_width, float window_height) {
  export_window(app::AppViewIo(app).io(), dialog_of(app), window_width, window_height);
}

}  // namespace app::export_ui
