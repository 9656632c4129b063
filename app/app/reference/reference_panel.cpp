// The reference panel's frame: the reference list with adding and dropping, the A/B switch,
// level match and the "you are hearing" banner; the loudness curve with its section, the tone
// comparison and the report with the match box; the senders and reply handlers of the
// `reference_*` commands. Main thread.
#include "app/app/reference/reference_panel.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "app/app/export_window.h"
#include "app/features/inspector/panels/curves.h"
#include "app/features/inspector/panels/panel_kit.h"
#include "app/features/inspector/panels/param_widgets.h"
#include "app/kit/app/transport_status.h"
#include "app/kit/shell/shell.h"
#include "app/kit/views/dark_field.h"
#include "app/kit/widgets/buttons.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/value_controls.h"
#include "app/kit/widgets/widgets.h"
#include "engine/model/project.h"
#include "engine/platform/file_dialog.h"
#include "panels/widgets.h"

namespace app::reference_ui {

namespace {

using Json = nlohmann::json;
using ::panels::Rect;
using ::panels::Vec2;
namespace th = ::panels::theme;
namespace pw = ::panels::widgets;
namespace ip = ::app::inspector::panels;

constexpr th::Color k_bg = th::k_panel;
constexpr th::Color k_box = th::rgb(0x0d, 0x0e, 0x10);
constexpr th::Color k_muted = th::k_text_faint;
constexpr th::Color k_second = th::k_text_dim;
constexpr th::Color k_primary = th::k_text;
constexpr th::Color k_amber = th::k_accent;
constexpr th::Color k_teal = th::rgb(0x4f, 0xb3, 0xc8);
constexpr th::Color k_green = th::rgb(0x58, 0xb9, 0x8a);
constexpr const char* k_measuring_mix = "Measuring the mix\u2026";
// Doubles as a state: right_column compares reference_busy with this text to label the Match
// button, so both uses must share the constant.
constexpr const char* k_matching = "Matching\u2026";

using ::app::widgets::v2;

void box(ImDrawList* p, Rect r) {
  p->AddRectFilled(v2(r.left, r.top), v2(r.right, r.bottom), widgets::col(k_box), 4);
}
// The two 1-point outlines of a box, on whole pixels wherever the columns' widths put it.
void outlines(ImDrawList* p, Rect r) {
  widgets::hairline_outline(p, r, widgets::col(th::k_line), 4);
  widgets::hairline_outline(p, {r.left - 1, r.top - 1, r.right + 1, r.bottom + 1},
                            widgets::col(th::rgb(0x26, 0x29, 0x2e)), 5);
}

// Gives a shared null for a non-object or an absent key, so calls can be nested without checks:
// at(at(r, "reference"), "id") is null when either level is absent. The result refers into the
// given object, which must outlive it.
const Json& at(const Json& o, const char* key) {
  static const Json k_null;
  return o.is_object() && o.contains(key) ? o[key] : k_null;
}

// The default reply, for commands whose success needs no message: only an error reaches the status
// line.
views::AppRequests::RequestingReply failure_report() {
  return [](views::CommandSink& sink, views::AppRequests&, const commands::CmdResult& r) {
    if (!r) sink.show_status(r.error(), true);
  };
}

void send(views::AppRequests& requests, std::string_view name, Json args, bool threaded,
          views::AppRequests::RequestingReply reply = failure_report()) {
  requests.send_requesting(name, std::move(args), std::move(reply), threaded);
}

// JSON has no NaN or infinity, so a value that is not finite goes out as an explicit null.
Json number(double v) { return std::isfinite(v) ? Json(v) : Json(nullptr); }

}  // namespace

namespace {

using views::AppRequests;
using views::CommandSink;

// Stores a finished comparison together with the project it was made from. The busy text is
// cleared and the measured copy taken out before the error check, so a failed compare neither
// blocks the next one nor leaves its copy behind; the earlier result then stays as it was.
void on_compare_reply(ReferencePanel& s, CommandSink& sink, AppRequests& requests,
                      const commands::CmdResult& r) {
  s.reference_busy.reset();
  std::shared_ptr<const model::Project> measured = std::move(s.measuring_mix);
  if (!r) return sink.show_status(r.error(), true);
  s.compared_mix = std::move(measured);
  // Forgetting the checked generation makes the next frame compare the project with the new copy,
  // even if the project itself did not change. Without it, mix_changed could keep describing the
  // copy before.
  s.mix_checked_at.reset();
  const Json& id = at(at(r.value(), "reference"), "id");
  // Remembers which reference the figures belong to. reference_panel compares this id with the
  // current reference and drops the result when they differ, for instance when another song was
  // picked while the compare ran.
  s.compared_reference_id = id.is_string() ? std::optional<std::string>(id.get<std::string>()) : std::nullopt;
  s.reference_compare_result = r.value();
  if (s.flip_after_compare) {
    // Cleared before the switch is sent, so one request to flip leads to one flip and later
    // compares leave the listening side alone.
    s.flip_after_compare = false;
    toggle_reference_ab(requests, "reference");
  }
}

void on_ab_reply(CommandSink& sink, const commands::CmdResult& r) {
  if (!r) return sink.show_status(r.error(), true);
  // A success can still carry a note for the user; it is shown as plain status, not as an error.
  if (const Json& note = at(r.value(), "note"); note.is_string())
    sink.show_status(note.get<std::string>(), false);
}

// After a match the master has changed, so the old figures no longer describe it. The handler has
// no project to measure, so it only sets compare_due, and reference_panel starts the compare when
// it next draws.
void on_match_reply(ReferencePanel& s, CommandSink& sink, AppRequests& requests,
                    const commands::CmdResult& r) {
  s.reference_busy.reset();
  if (!r) return sink.show_status(r.error(), true);
  const Json& applied = at(r.value(), "applied");
  const Json& tone = at(at(applied, "tone"), "plugin");
  const Json& width = at(at(applied, "width"), "plugin");
  // One device can be selected, so the tone plugin goes first and the width plugin is shown only
  // when no tone plugin was reported. With neither, the selection stays.
  if (tone.is_string())
    requests.select_device("master", tone.get<std::string>());
  else if (width.is_string())
    requests.select_device("master", width.get<std::string>());
  s.reference_match_result = r.value();
  s.compare_due = true;
}

// A successful add drops the comparison and the match report, which were made before this song was
// in the list. A failed add keeps both and only shows its error.
void on_add_reply(ReferencePanel& s, CommandSink& sink, const commands::CmdResult& r) {
  s.reference_busy.reset();
  if (!r) return sink.show_status(r.error(), true);
  s.reference_compare_result.reset();
  s.reference_match_result.reset();
  if (!s.reference_busy) s.compare_due = true;
}

}  // namespace

// Keeps a full copy of the project as it is when the command is sent. Edits made during the
// measuring then show up as a difference between this copy and the live project, and the figures
// get marked out of date.
void start_compare(views::AppRequests& requests, ReferencePanel& s, const model::Project& project) {
  s.reference_busy = k_measuring_mix;
  s.measuring_mix = std::make_shared<const model::Project>(project);
  send(requests, "reference_compare", Json::object(), true,
       [&s](CommandSink& sink, AppRequests& requests, const commands::CmdResult& r) {
         on_compare_reply(s, sink, requests, r);
       });
}

// The caller names the side to hear, "mix" or "reference"; nothing here reads the present side and
// inverts it.
void toggle_reference_ab(views::AppRequests& requests, std::string_view listen) {
  send(requests, "reference_ab", {{"listen", std::string(listen)}}, true,
       [](CommandSink& sink, AppRequests&, const commands::CmdResult& r) { on_ab_reply(sink, r); });
}

void match_reference(views::AppRequests& requests, ReferencePanel& s) {
  // One busy text serves all long jobs, so a match is refused while a compare, an add or another
  // match is running.
  if (s.reference_busy) return;
  s.reference_busy = k_matching;
  // The amount goes out as a whole percentage: a fader at 62.4 sends 62.
  Json args = {{"amount", std::round(s.match_amount)},
               {"tone", s.match_tone},
               {"loudness", s.match_loudness},
               {"width", s.match_width}};
  send(requests, "reference_match", std::move(args), true,
       [&s](CommandSink& sink, AppRequests& requests, const commands::CmdResult& r) {
         on_match_reply(s, sink, requests, r);
       });
}

// Serves both the file dialog and files dropped on the panel. A path that is not accepted audio is
// reported and skipped without stopping the rest; each accepted one is sent as a command of its
// own.
void add_reference(const views::ViewIo& io, ReferencePanel& s, const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    if (!accepted_audio(path)) {
      io.sink.show_status("Not an audio file: " + path, true);
      continue;
    }
    s.reference_busy = k_measuring_reference;
    send(io.requests, "reference_add", {{"path", path}}, true,
         [&s](CommandSink& sink, AppRequests&, const commands::CmdResult& r) { on_add_reply(s, sink, r); });
  }
}

namespace {

// ---- the left column: the list, the add row, the loudness view ----

void reference_rows(const views::ViewIo& io, ImDrawList* p, float x0, float y0, float cw,
                    const reference::Reference* current, float& y) {
  const auto& refs = io.snap.project.references;
  pw::caps(p, pw::k_left_center, "REFERENCES", k_muted, {x0, y0 + 6});
  pw::paint_text(p, pw::k_right_center, fmt::format("{}/4", refs.size()), k_muted, {x0 + cw, y0 + 6}, 9,
                 th::Face::mono);
  y = y0 + 16;
  for (const reference::Reference& r : refs) {
    // Compares addresses, not ids: current must point into this same references vector, as it does
    // when it was found in this frame's project.
    const bool selected = current == &r;
    const Rect row{x0, y, x0 + cw, y + 36};
    // Every row uses the same two widget names, so the reference's id is pushed to keep their
    // states apart, also when rows move up after a removal.
    ImGui::PushID(r.id.c_str());
    // The cross first: of two overlapping items the toolkit gives the pointer to the one
    // sensed first, and the row would take every press on its cross.
    const widgets::Response x = widgets::sense("ref_x", {x0 + cw - 20, y + 9, x0 + cw - 4, y + 27});
    const widgets::Response hit = widgets::sense("ref_row", row);
    ImGui::PopID();
    const th::Color fill = selected                   ? th::rgb(0x48, 0x41, 0x36)
                           : hit.hovered || x.hovered ? th::k_chip
                                                      : th::rgb(0x20, 0x23, 0x27);
    p->AddRectFilled(v2(row.left, row.top), v2(row.right, row.bottom), widgets::col(fill), 3);
    widgets::hairline_outline(p, row, widgets::col(selected ? th::rgb(0x8c, 0x67, 0x2e) : th::k_line), 3);
    pw::text_clipped(p, {x0 + 8, y + 3, x0 + cw - 24, y + 19}, r.name, selected ? k_primary : k_second, 11);
    std::string second = "not measured";
    if (r.analysis) {
      // A negative length counts as 0. The minutes and seconds are cut, not rounded: 225.7 s shows
      // as 3:45.
      const double d = std::max(0.0, r.analysis->duration_s);
      second = fmt::format("{:.1f} LUFS  \u00b7  {}:{:02}", r.analysis->integrated_lufs,
                           static_cast<int>(d / 60), static_cast<int>(d) % 60);
    }
    pw::paint_text(p, pw::k_left_center, second, k_second, {x0 + 8, y + 27}, 9, th::Face::mono);
    const float cx = x0 + cw - 12, cy = y + 18;
    const ImU32 xc = widgets::col(x.hovered ? k_primary : k_muted);
    p->AddLine(v2(cx - 3.5f, cy - 3.5f), v2(cx + 3.5f, cy + 3.5f), xc, 1.4f);
    p->AddLine(v2(cx - 3.5f, cy + 3.5f), v2(cx + 3.5f, cy - 3.5f), xc, 1.4f);
    widgets::hover_text(x, "Remove this reference");
    // The cross is tested before the row, so one press can never both select and remove. A click
    // on the row already selected sends nothing.
    if (x.clicked) {
      send(io.requests, "reference_remove", {{"reference", r.id}}, false);
    } else if (hit.clicked && !selected) {
      send(io.requests, "reference_ab", {{"reference", r.id}}, false);
    }
    // The row's 36 points and a gap of 3. The caller goes on from the y left here, so the add row
    // always follows the last reference.
    y += 39;
  }
}

void add_row(const views::ViewIo& io, ReferencePanel& s, ImDrawList* p, float x0, float cw, float& y,
             bool drop_hover) {
  // A full list has no add row, and y stays where it is, so the loudness view moves up into the
  // space.
  if (io.snap.project.references.size() >= 4) return;
  const Rect r{x0, y, x0 + cw, y + 26};
  const widgets::Response hit = widgets::sense("ref_add", r);
  const bool active = hit.hovered || drop_hover;
  p->AddRectFilled(v2(r.left, r.top), v2(r.right, r.bottom), widgets::col(active ? th::k_chip : th::k_window),
                   3);
  // The dashed border: dashes of 4 with gaps of 3 along each edge.
  const ImU32 dash = widgets::col(active ? k_amber : th::rgb(0x2c, 0x30, 0x35));
  // Each step of 7 is a dash and its gap. The min cuts the last dash 3 points before the corner,
  // so it stays clear of the rounding.
  for (float x = r.left + 3; x < r.right - 3; x += 7) {
    p->AddLine(v2(x, r.top), v2(std::min(x + 4, r.right - 3), r.top), dash);
    p->AddLine(v2(x, r.bottom - 1), v2(std::min(x + 4, r.right - 3), r.bottom - 1), dash);
  }
  const float side_l = widgets::hairline_at(r.left), side_r = widgets::hairline_at(r.right) - 1;
  for (float yy = r.top + 3; yy < r.bottom - 3; yy += 7) {
    p->AddLine(v2(side_l, yy), v2(side_l, std::min(yy + 4, r.bottom - 3)), dash);
    p->AddLine(v2(side_r, yy), v2(side_r, std::min(yy + 4, r.bottom - 3)), dash);
  }
  pw::paint_text(p, pw::k_center, drop_hover ? "Drop to add as reference" : "+  Add a song, or drop one here",
                 active ? k_primary : k_second, r.center(), 10.5f);
  if (hit.clicked) {
    auto chosen = platform::choose_files("Choose a reference song", "Audio",
                                         {"wav", "aif", "aiff", "flac", "mp3", "ogg", "m4a"});
    // A cancelled dialog gives no list and an empty choice gives an empty one; neither adds
    // anything.
    if (chosen && !chosen->empty()) add_reference(io, s, *chosen);
  }
  y += 32;
}

// Draws the loudness curve with its section and, below it, the fields that edit the section. The
// reference must have been analysed, as the profile is read without a check. Edits go out as
// reference_set commands, and the fields show the new values once the project carries them.
void loudness_view(const views::ViewIo& io, ReferencePanel& panel, ImDrawList* p,
                   const reference::Reference& ref, float x0, float cw, float y, float yb,
                   const Json& monitor) {
  const reference::Profile& a = *ref.analysis;
  // The floor keeps the time scale from dividing by zero for a song of no length.
  const double D = std::max(0.1, a.duration_s);
  float hi = -120;
  for (float v : a.short_term_lufs) hi = std::max(hi, v);
  // The scale covers 24 LU and ends 2 above the loudest value: a peak of -8 gives a range from -30
  // to -6, and quieter passages lie flat on the bottom edge.
  hi += 2;
  const float lo = hi - 24;
  // The bottom 56 points are kept for the fields. With less than 92 in all the curve would be a
  // sliver, so it is left out and only the fields are drawn.
  if (yb - y >= 92) {
    const Rect b{x0, y + 2, x0 + cw, yb - 56};
    box(p, b);
    const Rect plot{x0 + 1, b.top + 17, x0 + cw - 1, b.bottom - 2};
    p->PushClipRect(v2(b.left + 1, b.top + 1), v2(b.right - 1, b.bottom - 1), true);
    const auto tx = [&](double t) {
      return plot.left + plot.width() * static_cast<float>(std::clamp(t / D, 0.0, 1.0));
    };
    const widgets::Response drag = widgets::sense("ref_curve", plot);
    widgets::hover_text(drag, "Drag across the loud part to play and measure only that section");
    std::optional<std::pair<double, double>> shown;
    const ImGuiIO& mouse = ImGui::GetIO();
    // The deactivation test speaks of the last item submitted, so no other item may be added
    // between the curve's sense call and this line.
    const bool released = ImGui::IsMouseReleased(0) && ImGui::IsItemDeactivated();
    // Only while the toolkit knows both where the press began and where the pointer is now
    // (the window may have lost the pointer mid-drag).
    const bool known = ImGui::IsMousePosValid(&mouse.MouseClickedPos[0]) && ImGui::IsMousePosValid();
    if ((drag.dragging || drag.held || released) && known) {
      // Taking the smaller and larger x lets the drag run in either direction.
      const float xa = std::min(mouse.MouseClickedPos[0].x, mouse.MousePos.x),
                  xb = std::max(mouse.MouseClickedPos[0].x, mouse.MousePos.x);
      // Maps points to seconds and holds them inside the song: 50 points into a plot 200 wide,
      // with a song of 180 s, is 45 s.
      const double ta = std::clamp((xa - plot.left) / plot.width(), 0.0f, 1.0f) * D;
      const double tb = std::clamp((xb - plot.left) / plot.width(), 0.0f, 1.0f) * D;
      // A plain click or a very short drag makes no section, so the stored one is kept and drawn.
      if (tb - ta >= 0.5) {
        shown = {ta, tb};
        // During the drag the section is only drawn from the mouse; the command goes out once, on
        // release, with times rounded to a tenth, such as 45.04 to 45.0.
        if (released)
          send(io.requests, "reference_set",
               {{"reference", ref.id},
                {"loop_start", std::round(ta * 10) / 10},
                {"loop_end", std::round(tb * 10) / 10},
                {"loop_enabled", true}},
               false);
      }
    }
    // The stored section shows only when no drag is under way, so the two never overlap.
    if (!shown && ref.loop_enabled) shown = {ref.loop_start, ref.loop_end};
    if (shown) {
      const float l = tx(shown->first), r = tx(shown->second);
      p->AddRectFilled(v2(l, plot.top), v2(r, plot.bottom), widgets::col(k_amber, 40));
      // The right edge is moved 1 point inwards, so that its line falls within the shaded section.
      const float le = widgets::hairline_at(l), re = widgets::hairline_at(r - 1);
      p->AddLine(v2(le, plot.top), v2(le, plot.bottom), widgets::col(k_amber));
      p->AddLine(v2(re, plot.top), v2(re, plot.bottom), widgets::col(k_amber));
    }
    if (a.short_term_lufs.size() >= 2) {
      std::vector<Vec2> pts;
      for (std::size_t i = 0; i < a.short_term_lufs.size(); ++i) {
        // Values are placed 1.5 s after their hop's start: with a hop of 1 s, index 10 is drawn at
        // 11.5 s.
        const double t = a.short_term_hop_s * static_cast<double>(i) + 1.5;
        // With a range from -30 to -6, a value of -18 gives 12 / 24 = 0.5, half the plot's height.
        const float v = std::clamp((a.short_term_lufs[i] - lo) / (hi - lo), 0.0f, 1.0f);
        pts.push_back({tx(t), plot.bottom - plot.height() * v});
      }
      pts = smooth_curve(pts);
      ip::kit::fill_under(p, pts, plot.bottom, widgets::col(k_second, 76), widgets::col(k_second, 12));
      ip::kit::polyline(p, pts, widgets::col(k_second), 1.2f);
    }
    // The playhead needs both a running transport and a position in the monitor's report; without
    // either no line is drawn.
    if (io.snap.transport.playing && at(monitor, "reference_position").is_number()) {
      const float x = widgets::hairline_at(tx(monitor["reference_position"].get<double>()));
      p->AddLine(v2(x, plot.top), v2(x, plot.bottom), widgets::col(th::rgb(255, 255, 255)));
    }
    p->PopClipRect();
    pw::caps(p, pw::k_left_center, "LOUDNESS OVER TIME", k_muted, {x0 + 8, b.top + 9});
    outlines(p, b);
  }
  const float h = (cw - 6) / 2;
  // Edits a copy and returns it only when it changed, so the panel never holds a value that
  // differs from the project's.
  const auto field = [&](const char* id, Rect r, double value, double min,
                         double max) -> std::optional<double> {
    double v = value;
    const views::FieldResponse f = pattern_ui::kit_field_body(id, r, v, min, max, 0.05f, "", 2);
    return f.changed ? std::optional<double>(v) : std::nullopt;
  };
  std::uint64_t& gesture = panel.field_gesture;
  // A new press gets a new number, so this reset must run before the fields. While the button
  // stays down, every edit sends the same text, such as "ui-17", which marks the commands as one
  // gesture.
  if (!ImGui::IsMouseDown(0)) gesture = 0;
  const auto gesture_text = [&gesture] {
    if (gesture == 0) gesture = pw::next_gesture();
    return fmt::format("ui-{}", gesture);
  };
  float top = yb - 50;
  pw::caps(p, pw::k_left_center, "OFFSET", k_muted, {x0, top + 9});
  const Rect off{x0 + 50, top, x0 + h + 20, top + 18};
  if (auto v = field("ref_off", off, ref.offset, -3600, 3600))
    send(io.requests, "reference_set",
         {{"reference", ref.id}, {"offset", number(*v)}, {"gesture", gesture_text()}}, false);
  pw::paint_text(p, pw::k_left_center, "s", k_muted, {off.right + 5, top + 9}, 9, th::Face::mono);
  const widgets::Response loop = widgets::choice_pill({x0 + cw - 62, top, x0 + cw, top + 18}, "ref_loop",
                                                      "SECTION", ref.loop_enabled, k_amber);
  widgets::hover_text(loop, "Play and measure only the section below, looped");
  if (loop.clicked) {
    double s = ref.loop_start, e = ref.loop_end;
    // A section of half a second or less is replaced by the whole song: start 0 and end 0 in a
    // song of 200 s become 0 to 200. Written as a negation, so a NaN bound also ends up here.
    if (!(e > s + 0.5)) {
      s = 0;
      e = a.duration_s;
    }
    send(io.requests, "reference_set",
         {{"reference", ref.id},
          {"loop_enabled", !ref.loop_enabled},
          {"loop_start", number(s)},
          {"loop_end", number(e)}},
         false);
  }
  top = yb - 24;
  pw::caps(p, pw::k_left_center, "FROM", k_muted, {x0, top + 9});
  // Moving the start past the end pushes the end along: a start of 30 with the end at 20 sends an
  // end of 30.5. The section thus keeps at least half a second.
  if (auto v = field("ref_ls", {x0 + 38, top, x0 + h - 4, top + 18}, ref.loop_start, 0, a.duration_s))
    send(io.requests, "reference_set",
         {{"reference", ref.id},
          {"loop_start", number(*v)},
          {"loop_end", number(std::max(ref.loop_end, *v + 0.5))},
          {"gesture", gesture_text()}},
         false);
  pw::caps(p, pw::k_left_center, "TO", k_muted, {x0 + h + 6, top + 9});
  // Here the start stands firm: an end of 10 with the start at 30 is raised to 30.5.
  if (auto v = field("ref_le", {x0 + h + 30, top, x0 + 2 * h + 6, top + 18}, ref.loop_end, 0, a.duration_s))
    send(io.requests, "reference_set",
         {{"reference", ref.id},
          {"loop_end", number(std::max(*v, ref.loop_start + 0.5))},
          {"gesture", gesture_text()}},
         false);
}

// ---- the middle column: A/B, level match, banner, tone view ----

// The A/B switch and the level match's choice; the match's mode (0 integrated, 1 short-term,
// 2 off).
std::uint32_t ab_row(const views::ViewIo& io, ImDrawList* p, const reference::Reference* current, float L,
                     float M, float y0, const Json& monitor, bool heard) {
  // The switch leaves 116 points for the level match, within its own limits: a column of 400 gives
  // it the full 196, one of 260 gives 144.
  const float a = std::clamp(M - L - 116, 120.0f, 196.0f);
  const std::vector<std::string> ab = {"MIX", "REFERENCE"};
  if (auto c =
          ip::segmented("ref_ab", {L, y0, L + a, y0 + 26}, ab, heard ? 1 : 0, heard ? k_amber : k_teal)) {
    // Without a reference the click only explains itself, and no command is sent.
    if (!current)
      io.sink.show_status("Load a reference song first.", false);
    else
      toggle_reference_ab(io.requests, *c == 1 ? "reference" : "mix");
  }
  const Json& match = at(monitor, "match");
  // An absent or unknown value counts as integrated. The number indexes both modes and words, so
  // the three lists must keep the same order.
  const std::uint32_t mode = match == "short_term" ? 1 : match == "off" ? 2 : 0;
  const std::vector<std::string> modes = {"Integrated", "Short-term", "Off"};
  const char* words[] = {"integrated", "short_term", "off"};
  const float space = (M - L) - a - 12;
  float control_left;
  std::optional<std::size_t> picked;
  // Three segments need 210 points. A column of 620 leaves 620 - 196 - 12 = 412 and gets them; one
  // of 400 leaves 192 and gets a dropdown 104 wide.
  if (space >= 210) {
    control_left = M - 210;
    if (auto c = ip::segmented("ref_match", {M - 210, y0 + 2, M, y0 + 24}, modes, mode, k_green)) picked = *c;
  } else {
    const float w = std::clamp(space, 60.0f, 104.0f);
    control_left = M - w;
    picked = ip::kit::dropdown("ref_match_dd", {M - w, y0 + 2, M, y0 + 24}, modes, mode, k_green);
  }
  // A pick made without a reference is dropped without a message.
  if (picked && current) send(io.requests, "reference_ab", {{"match", words[*picked]}}, true);
  if (control_left - (L + a) > 96)
    pw::caps(p, pw::k_right_center, "LEVEL MATCH", k_muted, {control_left - 8, y0 + 13});

  // This is the mode the monitor reported, not a pick made just now, so the banner keeps
  // describing what is being heard.
  return mode;
}

// The banner: its colour follows the crossfade from teal to amber.
void hearing_banner(ImDrawList* p, const reference::Reference* current, float L, float M, float y0,
                    const Json& monitor, bool heard, std::uint32_t mode) {
  // The wording follows heard, which changes with the listening side, while the colour follows
  // this fraction and so can lag behind during the crossfade.
  const double h =
      at(monitor, "heard_reference").is_number() ? monitor["heard_reference"].get<double>() : 0.0;
  const auto ch = [&](double v) { return static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0, 255.0)); };
  // Each channel runs on its own line: 0 gives 79, 179, 200, the teal; 1 gives 227, 165, 69;
  // halfway gives 153, 172, 135.
  const th::Color c = th::rgb(ch(79 + 148 * h), ch(179 - 14 * h), ch(200 - 131 * h));
  const Rect b{L, y0 + 32, M, y0 + 54};
  const float mid = b.center().y;
  p->AddRectFilled(v2(b.left, b.top), v2(b.right, b.bottom),
                   widgets::col(th::mix(th::rgb(32, 35, 39), c, 0.16f)), 3);
  widgets::hairline_outline(p, b, widgets::col(th::mix(th::k_line, c, 0.55f)), 3);
  p->AddCircleFilled(v2(L + 11, mid), 3.5f, widgets::col(c));
  const Rect cap =
      pw::caps(p, pw::k_left_center, heard ? "YOU ARE HEARING: REFERENCE" : "YOU ARE HEARING: MIX",
               th::mix(c, th::rgb(255, 255, 255), 0.45f), {L + 21, mid});
  std::string detail = "no reference loaded";
  if (current && !heard) detail = "Shift-B flips to the reference";
  if (current && heard) {
    // The gain is printed with its sign, as in -3.2, and counts as 0 while the monitor gives no
    // number.
    const double g =
        at(monitor, "reference_gain_db").is_number() ? monitor["reference_gain_db"].get<double>() : 0.0;
    const std::string how = mode == 0   ? fmt::format("level-matched {:+.1f} dB to the mix", g)
                            : mode == 1 ? fmt::format("following the mix {:+.1f} dB", g)
                                        : std::string("as mastered, not level-matched");
    detail = current->name + " \u00b7 " + how + " \u00b7 bypasses the master chain";
  }
  pw::text_clipped(p, {cap.right + 12, b.top, M - 8, b.bottom}, detail, k_second, 10.5f);
}

// The tone view in `t`: both long-term spectra, the difference below them, or what to do to
// see it.
void tone_view(const views::ViewIo& io, const ReferencePanel& s, ImDrawList* p,
               const reference::Reference* current, Rect t) {
  const float L = t.left, M = t.right;
  box(p, t);
  p->PushClipRect(v2(t.left + 1, t.top + 1), v2(t.right - 1, t.bottom - 1), true);
  const float T = t.top, B = t.bottom;
  ip::kit::freq_axis(p, {L, T + 20, M, B}, {L, M, 16.0, 24000.0});
  p->AddLine(v2(L, T + 20), v2(M, T + 20), widgets::col(th::rgb(0x25, 0x28, 0x2d)));
  // Below the 20 points of heading the spectra take 64 percent and the difference the rest: a view
  // 220 high splits at 148.
  const float S = T + 20 + (B - T - 20) * 0.64f;
  p->AddLine(v2(L, widgets::hairline_at(S)), v2(M, widgets::hairline_at(S)),
             widgets::col(th::rgb(0x25, 0x28, 0x2d)));
  pw::caps(p, pw::k_left_center, "LONG-TERM SPECTRUM  \u00b7  LOUD SECTIONS", k_muted, {L + 8, T + 10});
  // The legend is built from the right, and each name is drawn only if it stays clear of the
  // caption. In a narrow column MIX goes first, then REFERENCE.
  if (L + 250 <= M - 98) {
    const Rect ref = pw::caps(p, pw::k_right_center, "REFERENCE", k_amber, {M - 8, T + 10});
    p->AddRectFilled(v2(ref.left - 10, T + 9), v2(ref.left - 4, T + 11), widgets::col(k_amber));
    if (L + 250 <= ref.left - 22 - 90) {
      const Rect mix = pw::caps(p, pw::k_right_center, "MIX", k_teal, {ref.left - 22, T + 10});
      p->AddRectFilled(v2(mix.left - 10, T + 9), v2(mix.left - 4, T + 11), widgets::col(k_teal));
    }
  }
  // A logarithmic scale from 16 Hz at the left edge to 24000 Hz at the right, the same range as
  // the axis above; about 620 Hz falls in the middle. The floor of 1 keeps zero out of the
  // logarithm.
  const auto fx = [&](double f) {
    return L + (M - L) * static_cast<float>(std::log(std::max(f, 1.0) / 16.0) / std::log(24000.0 / 16.0));
  };
  std::vector<double> bands;
  std::vector<std::optional<float>> refc, mixc, diff;
  // An entry that is not a number stays in the list as an empty one, so that the values after it
  // keep their index and thus their band.
  const auto curve = [](const Json& a) {
    std::vector<std::optional<float>> out;
    for (const Json& v : a.is_array() ? a : Json::array())
      out.push_back(v.is_number() ? std::optional<float>(v.get<float>()) : std::nullopt);
    return out;
  };
  // The conditional yields a value, not a reference into the result, so this is a copy that lives
  // as long as tone does.
  const Json& tone = s.reference_compare_result ? at(*s.reference_compare_result, "tone") : Json();
  if (s.reference_compare_result) {
    for (const Json& f : at(tone, "band_hz").is_array() ? tone["band_hz"] : Json::array())
      if (f.is_number()) bands.push_back(f.get<double>());
    refc = curve(at(tone, "reference_db"));
    mixc = curve(at(tone, "mix_db"));
    diff = curve(at(tone, "difference_db"));
  } else if (current && current->analysis) {
    // Before any compare, the reference's own stored spectrum is shown alone; the mix and the
    // difference stay empty.
    bands.assign(current->analysis->band_hz.begin(), current->analysis->band_hz.end());
    for (float v : current->analysis->spectrum_db) refc.push_back(v);
  }
  float m = -200;
  for (const auto* cv : {&refc, &mixc})
    for (const auto& v : *cv)
      if (v) m = std::max(m, *v);
  // Both curves share one scale of 42 dB with at least 5 dB of headroom: a top value of -22.3
  // gives -17 down to -59. With nothing to show the top is 0.
  const float hi = m > -150 ? std::ceil(m + 5) : 0, lo = hi - 42;
  const auto points = [&](const std::vector<std::optional<float>>& cv) {
    std::vector<Vec2> pts;
    // Stops at the shorter list, so a curve and bands of unequal length cannot be read past their
    // end. The clamp lets a curve dip slightly under the dividing line instead of running flat
    // along it.
    for (std::size_t i = 0; i < std::min(cv.size(), bands.size()); ++i)
      if (cv[i] && *cv[i] > -110)
        pts.push_back(
            {fx(bands[i]), S - (S - (T + 20)) * std::clamp((*cv[i] - lo) / (hi - lo), -0.05f, 1.0f)});
    return smooth_curve(pts);
  };
  const std::vector<Vec2> mp = points(mixc), rp = points(refc);
  if (!mp.empty()) {
    ip::kit::fill_under(p, mp, S, widgets::col(k_teal, 66), widgets::col(k_teal, 10));
    ip::kit::polyline(p, mp, widgets::col(k_teal), 1.6f);
  }
  if (!rp.empty()) {
    // The reference is filled only when it stands alone; two fills over each other would blur
    // both.
    if (mp.empty()) ip::kit::fill_under(p, rp, S, widgets::col(k_amber, 40), widgets::col(k_amber, 7));
    ip::kit::polyline(p, rp, widgets::col(k_amber), 1.6f);
  }
  // Here k is the points per dB, and the zero line sits 4 above the middle. With 88 points of
  // height k is 4, so a difference held to 10 dB reaches 40 points, just up to the top of this
  // part.
  const float O = S + 1, cy = (B + O) / 2 - 4, k = ((B - O) / 2 - 8) / 9;
  const auto grid = [&](float y, th::Color col) {
    const float yy = ip::kit::hairline_at(y);
    p->AddLine(v2(L, yy), v2(M, yy), widgets::col(col));
    return yy;
  };
  // Screen y grows downwards, so the minus line has the larger y.
  const float minus = grid(cy + 6 * k, th::rgb(0x1a, 0x1c, 0x20)),
              plus = grid(cy - 6 * k, th::rgb(0x1a, 0x1c, 0x20));
  const float zero = grid(cy, th::rgb(0x3a, 0x3e, 0x45));
  if (s.reference_compare_result) {
    std::vector<Vec2> pts;
    // A positive difference, the mix above the reference in that band, is drawn upwards. Values
    // beyond 10 dB either way are held at the limit.
    for (std::size_t i = 0; i < std::min(diff.size(), bands.size()); ++i)
      if (diff[i]) pts.push_back({fx(bands[i]), cy - std::clamp(*diff[i], -10.0f, 10.0f) * k});
    pts = smooth_curve(pts);
    if (pts.size() >= 2) {
      std::vector<Vec2> base;
      // The base repeats each x of the curve on the zero line, which gives the fill a matching
      // point for every point above or below.
      for (const Vec2& q : pts) base.push_back({q.x, zero});
      ip::kit::fill_between(p, pts, base, widgets::col(k_primary, 40));
      ip::kit::polyline(p, pts, widgets::col(k_primary), 1.5f);
    }
    // The long caption where it fits, else its first word.
    const char* full = "DIFFERENCE  \u00b7  MIX MINUS REFERENCE AT EQUAL LOUDNESS";
    // Without a painter caps draws nothing and only returns the space the text would take.
    const bool fits = pw::caps(nullptr, pw::k_left_center, full, k_muted, {L + 8, O + 9}).right < M - 30;
    pw::caps(p, pw::k_left_center, fits ? full : "DIFFERENCE", k_muted, {L + 8, O + 9});
  } else {
    // The first reason that applies is shown: a running job, then no reference, then an empty
    // song, and only then the hint to press Compare.
    const std::string msg = s.reference_busy ? *s.reference_busy
                            : !current       ? "Load a reference to see how the mix compares"
                            : !song_has_content(io.snap.project)
                                ? "Nothing in the song yet to compare"
                                : "Press Compare to measure the mix against the reference";
    pw::paint_text(p, pw::k_center, msg, k_second, {(L + M) / 2, cy - 12}, 11);
  }
  // The scale over the curve, 5 above the pixel row of each line (AddLine's half pixel added).
  pw::paint_text(p, pw::k_right_center, "-6", k_muted, {M - 4, minus + 0.5f - 5}, 8, th::Face::mono);
  pw::paint_text(p, pw::k_right_center, "+6", k_muted, {M - 4, plus + 0.5f - 5}, 8, th::Face::mono);
  // The clip must end before the outlines, because they run along and 1 point outside the edge
  // that it cuts away.
  p->PopClipRect();
  outlines(p, t);
}

void middle_column(const views::ViewIo& io, ReferencePanel& s, ImDrawList* p,
                   const reference::Reference* current, float L, float M, float y0, float yb,
                   const Json& monitor) {
  const bool heard = at(monitor, "listening") == "reference";
  const std::uint32_t mode = ab_row(io, p, current, L, M, y0, monitor, heard);
  hearing_banner(p, current, L, M, y0, monitor, heard, mode);

  // The tone view.
  const Rect t{L, y0 + 62, M, yb};
  // In a very low panel the switch and the banner still show, but the spectra would have no usable
  // height.
  if (t.height() < 30) return;
  tone_view(io, s, p, current, t);
}

// ---- the right column: the report table and the match box ----

void right_column(const views::ViewIo& io, ReferencePanel& s, ImDrawList* p,
                  const reference::Reference* current, float colX, float right, float y0, float yb) {
  const float LW = right - colX;
  const Rect table{colX, y0, right, y0 + 136};
  box(p, table);
  pw::caps(p, pw::k_right_center, "MIX", k_teal, {right - 112, y0 + 10});
  pw::caps(p, pw::k_right_center, "REF", k_amber, {right - 58, y0 + 10});
  pw::caps(p, pw::k_right_center, "DIFF", k_muted, {right - 8, y0 + 10});
  // Figures of a mix that has changed since: marked, the mix's column dimmed.
  const bool out_of_date = s.reference_compare_result && s.mix_changed;
  if (out_of_date) {
    const Rect mark = pw::caps(p, pw::k_left_center, "OUT OF DATE", k_amber, {colX + 8, y0 + 10});
    widgets::hover_text(widgets::sense("ref_out_of_date", mark),
                        "The mix has changed since it was measured: Compare measures it again");
  }
  const std::vector<ReportRow> rows = report_rows(current, s.reference_compare_result);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const float yi = y0 + 28 + 19 * static_cast<float>(i);
    p->AddLine(v2(colX + 1, yi - 10), v2(right - 1, yi - 10), widgets::col(th::rgb(0x1a, 0x1c, 0x20)));
    const std::string mix = report_value(rows[i].mix);
    // A narrow column shows the label's short form where the full one would run into the MIX
    // value (and clips only what still does not fit).
    static const char* const k_short[] = {"LOUD", "PEAK", "CREST", "RANGE", "WIDTH", "LOW"};
    // The label's limit depends on this row's own value: a longer figure in the MIX column leaves
    // less room for the name beside it.
    const float label_end = right - 112 - pw::text_width(mix, 10, th::Face::mono) - 6;
    const bool fits =
        pw::caps(nullptr, pw::k_left_center, rows[i].label, k_muted, {colX + 8, yi}).right <= label_end;
    p->PushClipRect(v2(colX + 1, yi - 9), v2(label_end, yi + 9), true);
    // The short names are picked by row number, so they must keep the order of report_rows and
    // have an entry for each of its rows.
    pw::caps(p, pw::k_left_center, fits ? std::string_view(rows[i].label) : k_short[i], k_muted,
             {colX + 8, yi});
    p->PopClipRect();
    pw::paint_text(p, pw::k_right_center, mix, out_of_date ? k_muted : k_primary, {right - 112, yi}, 10,
                   th::Face::mono);
    pw::paint_text(p, pw::k_right_center, report_value(rows[i].reference), k_primary, {right - 58, yi}, 10,
                   th::Face::mono);
    // A row without a difference leaves its cell blank. The second part of the pair picks the
    // colour, amber when set and green otherwise.
    if (auto d = report_difference(rows[i]))
      pw::paint_text(p, pw::k_right_center, d->first, d->second ? k_amber : k_green, {right - 8, yi}, 10,
                     th::Face::mono);
  }
  outlines(p, table);

  const float Y = y0 + 144;
  p->AddRectFilled(v2(colX, Y), v2(right, Y + 78), widgets::col(th::rgb(0x20, 0x23, 0x27)), 4);
  widgets::hairline_outline(p, {colX, Y, right, Y + 78}, widgets::col(th::k_line), 4);
  pw::caps(p, pw::k_left_center, "AMOUNT", k_muted, {colX + 8, Y + 12});
  const widgets::FaderEdit amount = widgets::percent_fader({colX + 62, Y + 5, right - 46, Y + 19},
                                                           "ref_amount", k_amber, s.match_amount, 100);
  if (amount.commit) s.match_amount = amount.value;
  // The live value comes after the committed one, so during a drag the number and the next match
  // follow the fader.
  if (amount.live) s.match_amount = amount.live_value;
  pw::paint_text(p, pw::k_right_center, fmt::format("{:.0f} %", s.match_amount), k_primary,
                 {right - 8, Y + 12}, 10.5f, th::Face::mono);
  const float w = (LW - 24) / 3;
  // Pointers into the record, in the order of the labels, so a click flips the stored choice
  // directly. The pills share one name and are told apart by their index.
  bool* flags[] = {&s.match_tone, &s.match_loudness, &s.match_width};
  const char* labels[] = {"TONE", "LOUDNESS", "WIDTH"};
  for (int i = 0; i < 3; ++i) {
    const float x = colX + 8 + (w + 4) * static_cast<float>(i);
    if (widgets::choice_pill({x, Y + 27, x + w, Y + 45}, "ref_aspect", static_cast<std::uint64_t>(i),
                             labels[i], *flags[i], k_amber)
            .clicked)
      *flags[i] = !*flags[i];
  }
  // Both buttons are drawn in any case; this only decides whether a click acts. It needs a
  // reference, a song with content and no job under way.
  const bool ready = current && song_has_content(io.snap.project) && !s.reference_busy;
  const float bw = (LW - 20) / 2;
  const widgets::Response compare = widgets::choice_pill({colX + 8, Y + 51, colX + 8 + bw, Y + 71},
                                                         "ref_compare", "Compare", false, k_primary);
  widgets::hover_text(
      compare, "Measure the mix (the loop range if looping, else the whole song) against the reference");
  if (compare.clicked && ready) start_compare(io.requests, s, io.snap.project);
  const Rect mb{colX + 12 + bw, Y + 51, colX + 12 + 2 * bw, Y + 71};
  const widgets::Response mr = widgets::sense("ref_do_match", mb);
  // Match also needs at least one of the three aspects, since with none chosen there is nothing to
  // apply.
  const bool active = ready && (s.match_tone || s.match_loudness || s.match_width);
  p->AddRectFilled(v2(mb.left, mb.top), v2(mb.right, mb.bottom),
                   widgets::col(active ? (mr.hovered ? th::rgb(0xe7, 0xb3, 0x61) : k_amber) : th::k_chip), 3);
  pw::paint_text(p, pw::k_center,
                 s.reference_busy == std::optional<std::string>(k_matching) ? k_matching : "Match",
                 active ? th::rgb(0x14, 0x14, 0x14) : k_muted, mb.center(), 11);
  widgets::hover_text(
      mr,
      "Move the mix toward the reference with an EQ, an imager and the limiter on the master. One "
      "undo step.");
  if (mr.clicked && active) match_reference(io.requests, s);

  // The report is left out when 28 points or less remain under the box.
  if (yb - (Y + 86) <= 28) return;
  pw::caps(p, pw::k_left_center, "WHAT MATCH DID", k_muted, {colX, Y + 91});
  p->PushClipRect(v2(colX, Y + 96), v2(right, yb), true);
  float y = Y + 101;
  const std::vector<std::string> lines = match_lines(s.reference_match_result);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    th::Color c = k_muted;
    // Without a result all lines are muted. With one, the first is bright, the second dimmer, the
    // last muted and those between yellow; with just two lines, the second keeps its own colour.
    if (s.reference_match_result)
      c = i == 0                  ? k_primary
          : i == 1                ? k_second
          : i + 1 == lines.size() ? k_muted
                                  : th::rgb(0xd9, 0xb8, 0x3c);
    // A wrapped line may take several rows, so the next one starts below its measured height plus
    // 2.
    y += pw::paint_wrapped_text(p, lines[i], c, {colX, y}, LW, 10) + 2;
  }
  p->PopClipRect();
}

}  // namespace

// Draws one frame. State left by replies is settled first: a due compare is started, results for
// another reference are dropped and the mix is checked for changes. Only then are the three
// columns drawn, so all of them see the same state.
void reference_panel(const views::ViewIo& io, ReferencePanel& s, const views::Area& area) {
  ImDrawList* p = area.painter;
  const Rect R = area.rect;
  p->AddRectFilled(v2(R.left, R.top), v2(R.right, R.bottom), widgets::col(k_bg));
  // Read once and passed on, so the switch, the banner and the playhead agree within the frame.
  const Json monitor = io.reads.reference_monitor();
  const model::Project& project = io.snap.project;
  // A compare a reply asked for, once there is a song to measure.
  if (s.compare_due) {
    // Cleared also when the song is empty, so the request lapses instead of starting a compare
    // later, when the first notes arrive.
    s.compare_due = false;
    if (song_has_content(project)) start_compare(io.requests, s, project);
  }
  const reference::Reference* current = current_reference(project, monitor);
  const std::optional<std::string> current_id =
      current ? std::optional<std::string>(current->id) : std::nullopt;
  // Figures belong to one reference. When the current one changes, or the last is removed, the
  // result goes and the new id is noted, so this happens once per change.
  if (current_id != s.compared_reference_id) {
    s.reference_compare_result.reset();
    s.compared_reference_id = current_id;
  }
  // Comparing two projects on every frame would be wasted work; it is done when the generation
  // moves on or after a compare has reset this field. With nothing measured yet the mix counts as
  // unchanged.
  if (s.mix_checked_at != io.snap.generation) {
    s.mix_checked_at = io.snap.generation;
    s.mix_changed = s.compared_mix && !same_mix(*s.compared_mix, project);
  }
  const ImVec2 mouse = ImGui::GetMousePos();
  bool drop_hover = false;
  // Dropped files are taken only while the pointer is over the panel; elsewhere they are left for
  // whoever else asks for them.
  if (mouse.x >= R.left && mouse.x <= R.right && mouse.y >= R.top && mouse.y <= R.bottom) {
    const std::vector<std::string> dropped = shell::take_dropped_files();
    if (!dropped.empty()) add_reference(io, s, dropped);
    drop_hover = ImGui::GetDragDropPayload() != nullptr;
  }
  const float x0 = R.left + 10, y0 = R.top + 10, yb = R.bottom - 10, W = R.width() - 20,
              inner_right = R.right - 10;
  // The side columns grow with the panel within limits: a width of 800 gives 200 and 224 and
  // leaves 356 for the middle after two gaps of 10; a width of 1000 reaches both upper limits, 230
  // and 260.
  const float CW = std::clamp(0.25f * W, 170.0f, 230.0f), LW = std::clamp(0.28f * W, 196.0f, 260.0f);
  float y = y0;
  // The left column is stacked through y: the rows set it, the add row moves it on, and the help
  // text or the loudness view starts there.
  reference_rows(io, p, x0, y0, CW, current, y);
  add_row(io, s, p, x0, CW, y, drop_hover);
  if (project.references.empty()) {
    pw::paint_wrapped_text(
        p,
        "A reference is a finished song you want this mix to sit like. It plays beside the mix for "
        "comparison only: it never goes through the master chain and is never in an export.",
        k_muted, {x0, y + 4}, CW, 10.5f);
  } else if (current && current->analysis) {
    loudness_view(io, s, p, *current, x0, CW, y, yb, monitor);
  }
  middle_column(io, s, p, current, x0 + CW + 10, inner_right - LW - 10, y0, yb, monitor);
  right_column(io, s, p, current, inner_right - LW, inner_right, y0, yb);
  const double h =
      at(monitor, "heard_reference").is_number() ? monitor["heard_reference"].get<double>() : 0.0;
  // Replies and the crossfade go on without any mouse or key input, so frames are asked for until
  // the job ends and the fade has reached 0 or 1.
  if (s.reference_busy || (h > 0 && h < 1)) io.sink.request_repaint();
}

// Any end later than zero counts as content; this gates both the automatic compare and the two
// buttons.
bool song_has_content(const model::Project& project) { return export_ui::song_end(project) > 0; }

void ReferenceView::draw(const views::ViewIo& io, const views::Area& area) {
  // The record lives in the view, not in the frame, because replies that arrive later write into
  // it.
  reference_panel(io, record_, area);
}

}  // namespace app::reference_ui
