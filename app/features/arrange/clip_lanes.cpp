#include "app/features/arrange/clip_lanes.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "app/features/arrange/arrange_replies.h"
#include "app/features/arrange/arrangement_panel.h"
#include "app/features/arrange/automation_lanes.h"
#include "app/features/arrange/clip_gesture.h"
#include "app/features/arrange/crossfades.h"
#include "app/features/arrange/peaks.h"
#include "app/features/arrange/starter.h"
#include "app/features/takes/take_comp.h"
#include "app/features/takes/take_lanes.h"
#include "app/features/tempo/ruler_paint.h"
#include "app/features/tempo/tempo_lane.h"
#include "app/features/views/view_io.h"
#include "app/kit/layout/layout_rules.h"
#include "app/kit/shell/shell.h"
#include "app/kit/widgets/clip_paint.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/widgets.h"
#include "engine/automation/param_desc.h"
#include "engine/model/project.h"
#include "engine/tempo/tempo_record.h"
#include "engine/util/level_text.h"
#include "panels/widgets.h"
#include "ui/actions/actions.h"
#include "ui/actions/selection.h"
#include "ui/view_calc/ruler_grid.h"
#include "ui/view_calc/stretch_badge.h"

namespace app::arrange {
namespace {

namespace theme = panels::theme;
using theme::Color;
using theme::rgb;

constexpr Color k_mute_grey = rgb(0x60, 0x64, 0x6a);
constexpr Color k_bus_grey = rgb(0x9a, 0xa0, 0xa9);
constexpr Color k_white = rgb(255, 255, 255);

using ::app::widgets::col;
using ::app::widgets::v2;
// A premultiplied colour given as 8-bit channels and alpha.
constexpr auto pre = ::app::widgets::unmultiplied;

Color clip_colour(const model::Track& track, const model::Clip& clip) {
  Color c = theme::hex(track.color);
  if (track.kind == model::TrackKind::bus) c = theme::mix(c, k_bus_grey, 0.35f);
  if (clip.muted || track.mute) c = theme::mix(c, k_mute_grey, 0.8f);
  return c;
}

bool clip_selected(const app::Selection& s, const std::string& id) {
  return (s.selected_clip && *s.selected_clip == id) ||
         std::find(s.selected_clips.begin(), s.selected_clips.end(), id) != s.selected_clips.end();
}

std::vector<std::string> selected_ids(const app::Selection& s) {
  std::vector<std::string> out;
  if (s.selected_clip) out.push_back(*s.selected_clip);
  for (const std::string& id : s.selected_clips)
    if (std::find(out.begin(), out.end(), id) == out.end()) out.push_back(id);
  return out;
}

// The fades as the engine plays them (equal gain or equal power), with handles when asked.
void paint_fades(ImDrawList* p, float x0, float x1, float y0, float y1, const model::Clip& c, float z,
                 bool handles) {
  paint_fades_picture(p, fades_picture({x0, y0, x1, y1}, c, handles, z));
}

float paint_stretch_badge(ImDrawList* p, float x0, float x1, float top, float bottom, const model::Clip& c);

}  // namespace

NoteRows note_rows(int lowest, int highest, float top, float bottom) {
  NoteRows rows;
  rows.lo = static_cast<float>(lowest - 2);
  rows.range = static_cast<float>(highest + 2) - rows.lo;
  rows.top = top;
  rows.bottom = bottom;
  rows.bar = std::clamp((bottom - top) / (rows.range + 1), 1.5f, 5.0f);
  return rows;
}

void paint_note_bar(ImDrawList* p, const NoteRows& rows, Color colour, float xs, float xe, int pitch,
                    int velocity) {
  xe = std::max(xe - 1, xs + 1.5f);
  const float yb =
      (rows.bottom - 2) - (rows.bottom - rows.top - 4) * (static_cast<float>(pitch) - rows.lo) / rows.range;
  const auto a = static_cast<std::uint8_t>((static_cast<float>(velocity) * 0.55f / 127.0f + 0.45f) * 255.0f);
  p->AddRectFilled(v2(xs, yb - rows.bar), v2(xe, yb), col(colour, a));
}

namespace {

void paint_clip(const views::ViewIo& io, PeaksCache& peaks_cache, ImDrawList* p, const panels::Rect& lanes,
                const model::Project& project, const ::tempo::TempoMap& map, const model::Track& track,
                const model::Clip& c, double start, float row_top, float h, const TimeView& view,
                bool preview, bool hovered) {
  const float x0 = view.x(start);
  const float x1 = std::max(view.x(start + c.length), x0 + 2);
  const float bt = row_top + 2, bb = row_top + h - 2;
  if (x1 < lanes.left || x0 > lanes.right || bb < lanes.top || bt > lanes.bottom) return;
  const float hb = std::min(row_top + 16, bb);
  const bool sel = clip_selected(io.snap.selection, c.id);
  const Color cc = clip_colour(track, c);
  p->AddRectFilled(v2(x0, bt), v2(x1, bb), col(theme::mix(theme::k_window, cc, sel ? 0.4f : 0.27f)), 3);
  p->AddRectFilled(v2(x0, bt), v2(x1, hb), col(theme::mix(theme::k_window, cc, sel ? 0.95f : 0.7f)), 3,
                   ImDrawFlags_RoundCornersTop);
  const auto z = static_cast<float>(view.zoom);
  if (c.kind == model::ClipKind::audio) {
    const Color w = theme::mix(cc, k_white, sel ? 0.55f : 0.38f);
    const float mid = ::app::widgets::hairline_at((hb + bb) * 0.5f);
    p->AddLine(v2(x0, mid), v2(x1, mid), col(w, 63), 1);
    const bool comp = takes_ui::paint_take_label(io.requests, p, {x0, hb, x1, bb}, lanes, c, project, sel);
    // The clip's own peaks are fetched even while its comp stands in for them, so they are at
    // hand once the comp lets go of the picture.
    if (c.asset) {
      PeaksPtr peaks = request_peaks(io, peaks_cache, *c.asset);
      if (peaks && !comp) {
        const auto it = project.assets.find(*c.asset);
        if (it != project.assets.end()) {
          const double gain = c.gain_db <= -60 ? 0.0 : std::pow(10.0, c.gain_db / 20.0);
          paint_waveform(p, {x0, hb + 2, x1, bb - 2}, lanes, peaks, w, it->second.duration, c.offset,
                         c.length, gain);
        }
      }
    }
    paint_fades(p, x0, x1, hb, bb, c, z, x1 - x0 > 28 && (hovered || preview || sel));
    if (std::abs(c.gain_db) > 0.05 && bb - hb >= 30 && x1 - x0 > 70) {
      // The pill's text: (215, 215, 215, 215) premultiplied, white at alpha 215.
      const std::string text = util::gain_text(c.gain_db) + " dB";
      const float w_pill = 8 + 5.6f * static_cast<float>(text.size());
      p->AddRectFilled(v2(x0 + 3, bb - 15), v2(x0 + 3 + w_pill, bb - 3), pre(0, 0, 0, 150), 2);
      panels::widgets::paint_text(p, panels::widgets::k_left_center, text, rgb(255, 255, 255, 215),
                                  {x0 + 7, bb - 9}, 9.0f);
    }
  } else if (!c.notes.empty()) {
    int lo_p = 127, hi_p = 0;
    for (const model::Note& n : c.notes)
      lo_p = std::min<int>(lo_p, n.pitch), hi_p = std::max<int>(hi_p, n.pitch);
    const NoteRows note_area = note_rows(lo_p, hi_p, hb, bb);
    // Note beats count from the clip's start beat, through the tempo changes after it.
    const double first_beat = map.sec_to_beat(start);
    const Color nc = theme::mix(cc, k_white, 0.55f);
    const double first_visible = view.t(lanes.left), last_visible = view.t(lanes.right);
    for (const model::Note& n : c.notes) {
      const double ts = map.beat_to_sec(first_beat + n.start),
                   te = map.beat_to_sec(first_beat + n.start + n.length);
      if (te < first_visible || ts > last_visible) continue;
      paint_note_bar(p, note_area, nc, view.x(ts), view.x(te), n.pitch, n.velocity);
    }
  }
  if (x1 - x0 > 22) {
    const float w = paint_stretch_badge(p, x0, x1, bt, hb, c);
    const std::string label = c.original_asset && w == 0 ? c.name + "  (processed)" : c.name;
    // Unselected: (11, 11, 13, 235) premultiplied.
    panels::widgets::text_clipped(p, {x0 + 5, bt, x1 - 3 - w, hb}, label,
                                  sel ? rgb(0x10, 0x10, 0x12) : rgb(12, 12, 14, 235), 10.5f);
  }
  // The clip's ends lie where the zoom puts them: the outline goes on whole pixels.
  ::app::widgets::hairline_outline(
      p, {x0, bt, x1, bb}, col(sel ? rgb(0xf2, 0xf3, 0xf5) : theme::mix(cc, theme::k_line, 0.55f)), 3);
}

// Draws the stretch badge at the header's right end; the width it took (0 when none).
float paint_stretch_badge(ImDrawList* p, float x0, float x1, float top, float bottom, const model::Clip& c) {
  const StretchBadge badge = stretch_badge({x0, top, x1, bottom}, c);
  if (badge.taken <= 0) return 0;
  p->AddRectFilled(v2(badge.box.left, badge.box.top), v2(badge.box.right, badge.box.bottom),
                   pre(0, 0, 0, 165), 2);
  views::paint_lines(p, {std::begin(badge.arrow), std::end(badge.arrow)});
  views::paint_labels(p, {badge.text});
  return badge.taken;
}

std::uint64_t frame_ms(double frame_time) {
  return static_cast<std::uint64_t>(std::max(frame_time, 0.0) * 1000.0);
}

// Every shown automation lane of every track (at the bottom of its row) and of the master
// (under the add-track row and a 22-pt strip), then the copy and paste keys.
void automation_lane_rows(const views::ViewIo& io, ArrangeState& st, const views::Area& area,
                          const TimeView& view, const RowLayout& rows) {
  const model::Project& project = io.snap.project;
  automation_ui::AutomationUiState& ast = st.automation;
  begin_frame(io, ast);
  const panels::Rect& r = view.lanes;
  const panels::Rect visible{std::max(r.left, area.clip.left), std::max(r.top, area.clip.top),
                             std::min(r.right, area.clip.right), std::min(r.bottom, area.clip.bottom)};
  auto lanes_of = [&](const std::string& target, const automation::Automation& a, float top, Color colour,
                      const model::Track* track) {
    for (const automation::Lane& lane : a.lanes) {
      if (!lane.shown) continue;
      const float y0 = top;
      top += k_lane_height;
      if (y0 + k_lane_height < r.top || y0 > r.bottom) continue;
      const auto desc = automation::describe(project, target, lane.param);
      if (!desc) continue;
      const LaneGeometry g{{r.left, y0, r.right, y0 + k_lane_height}, r.left, view.view_start, view.zoom};
      automation_ui::automation_lanes(io, ast, st.pencil, visible, g, target, lane, *desc, colour, track);
    }
  };
  for (std::size_t i = 0; i < project.tracks.size(); ++i) {
    const model::Track& t = project.tracks[i];
    const std::size_t n = shown_lanes(t.automation);
    if (n == 0) continue;
    lanes_of(t.id, t.automation, rows.y(i + 1) - k_lane_height * static_cast<float>(n), lane_colour(t), &t);
  }
  if (shown_lanes(project.master.automation) > 0) {
    const float y = rows.y(project.tracks.size()) + k_add_row;
    if (y <= r.bottom && y + 22 >= r.top) {
      ImDrawList* p = area.painter;
      p->AddRectFilled(v2(r.left, y), v2(r.right, y + 22), col(theme::k_panel));
      const float top_line = ::app::widgets::hairline_at(y),
                  bottom_line = ::app::widgets::hairline_at(y + 21);
      p->AddLine(v2(r.left, top_line), v2(r.right, top_line), col(theme::k_line));
      p->AddLine(v2(r.left, bottom_line), v2(r.right, bottom_line), col(theme::k_line));
    }
    lanes_of(std::string(app::k_master), project.master.automation, y + 22, k_bus_grey, nullptr);
  }
  copy_paste_keys(io, ast);
}

}  // namespace

Color lane_colour(const model::Track& t) {
  const Color c = theme::hex(t.color);
  return t.kind == model::TrackKind::bus ? theme::mix(c, k_bus_grey, 0.35f) : c;
}

namespace {

// What every step of one frame of the lanes reads: the project, the view, the rows, the keys
// held and the pointer.
struct LanesFrame {
  const views::ViewIo& vio;
  ArrangeState& st;
  const views::Area& area;
  const TimeView& view;
  const RowLayout& rows;
  const model::Project& project;
  const app::Selection& selection;
  views::AppRequests& requests;
  views::CommandSink& sink;
  ImDrawList* p;
  const panels::Rect& r;
  float h;
  bool alt, shift, command;
  LaneContext lanes;
  SnapRule rule;
  panels::Vec2 mouse;
  bool mouse_known;
};

// 1. Background and lane rows.
void lane_rows(const LanesFrame& f) {
  ImDrawList* p = f.p;
  const panels::Rect& r = f.r;
  p->AddRectFilled(v2(r.left, r.top), v2(r.right, r.bottom), col(theme::k_window));
  for (std::size_t i = 0; i < f.project.tracks.size(); ++i) {
    const float y0 = f.rows.y(i);
    if (y0 + f.h < r.top || y0 > r.bottom) continue;
    const model::Track& t = f.project.tracks[i];
    Color lane = t.kind == model::TrackKind::bus ? rgb(0x15, 0x16, 0x19) : rgb(0x16, 0x18, 0x1a);
    if (f.selection.selected_track && *f.selection.selected_track == t.id)
      lane = theme::mix(lane, k_white, 0.035f);
    p->AddRectFilled(v2(r.left, y0), v2(r.right, y0 + f.h), col(lane));
    const float bottom = ::app::widgets::hairline_at(y0 + f.h - 1);  // the lane's last pixel row
    p->AddLine(v2(r.left, bottom), v2(r.right, bottom), col(theme::k_line), 1);
  }
}

// Drag start: on a clip it starts the clip's drag (selecting it unless it is selected), on no
// clip a rubber band. Returns whether a drag stopped this frame.
bool start_or_stop_drag(const LanesFrame& f, const widgets::Response& res) {
  ArrangeState& st = f.st;
  const ImGuiIO& io = ImGui::GetIO();
  if (res.held && !st.lanes_dragging && ImGui::IsMouseDragging(ImGuiMouseButton_Left)) {
    st.lanes_dragging = true;
    const panels::Vec2 origin{io.MouseClickedPos[0].x, io.MouseClickedPos[0].y};
    const std::optional<ClipHit> hit = clip_at(f.lanes, origin);
    if (!hit) {
      st.band_start = origin;
      st.band_ids = (f.shift || f.command) ? selected_ids(f.selection) : std::vector<std::string>{};
    } else if (!st.shared.cut_tool) {
      const bool keep = hit->zone == ClipZone::body && clip_selected(f.selection, hit->clip.id);
      if (!keep) f.requests.select_clip(hit->clip.id);
      ClipDrag d;
      d.initial = d.preview = hit->clip;
      d.grab_offset = f.view.t(origin.x) - hit->clip.start;
      d.source_track = d.target_track = hit->row;
      d.zone = hit->zone;
      st.clip_drag = std::move(d);
    }
    return false;
  }
  if (st.lanes_dragging && !res.held) {
    st.lanes_dragging = false;
    return true;
  }
  return false;
}

// Rubber band: selects every clip it touches, beside those kept with Shift or Ctrl.
void rubber_band(const LanesFrame& f) {
  ArrangeState& st = f.st;
  const panels::Rect& r = f.r;
  const panels::Vec2 end = f.mouse_known ? f.mouse : st.band_start;
  const panels::Rect band{std::min(st.band_start.x, end.x), std::min(st.band_start.y, end.y),
                          std::max(st.band_start.x, end.x), std::max(st.band_start.y, end.y)};
  std::vector<std::string> ids = *st.band_ids;
  for (std::size_t i = 0; i < f.project.tracks.size(); ++i) {
    const float top = f.rows.y(i);
    if (top + f.h - 2 < band.top || top + 2 > band.bottom) continue;
    for (const model::Clip& c : f.project.tracks[i].clips) {
      const float x0 = f.view.x(c.start), x1 = std::max(f.view.x(c.start + c.length), x0 + 2);
      if (x1 < band.left || x0 > band.right) continue;
      if (std::find(ids.begin(), ids.end(), c.id) == ids.end()) ids.push_back(c.id);
    }
  }
  if (std::max(band.width(), band.height()) > 3) f.requests.select_clips(ids);
  if (st.lanes_dragging)
    st.band_rect = panels::Rect{std::max(band.left, r.left), std::max(band.top, r.top),
                                std::min(band.right, r.right), std::min(band.bottom, r.bottom)};
  else
    st.band_ids.reset();
}

// Drop: the drag's commands, the selected others moving along; the clip settles where it went.
void drop(const LanesFrame& f) {
  ArrangeState& st = f.st;
  ClipDrag d = std::move(*st.clip_drag);
  st.clip_drag.reset();
  std::vector<std::string> others = selected_ids(f.selection);
  others.erase(std::remove(others.begin(), others.end(), d.initial.id), others.end());
  const std::vector<Command> cmds =
      drop_commands(d, f.project, others, f.alt, frame_ms(f.vio.snap.frame_time));
  // A body dragged below the last track is the one command that makes its new track.
  const bool to_new_track = d.zone == ClipZone::body && d.new_track;
  for (const Command& c : cmds) {
    if (to_new_track)
      f.requests.send_requesting(c.name, c.args, &on_clip_to_new_track, false);
    else
      f.sink.send(c.name, c.args);
  }
  if (!cmds.empty() && !to_new_track)
    st.settling = SettlingDrag{std::move(d), f.vio.snap.generation, f.vio.snap.frame_time};
}

// A click on a clip: Shift or Ctrl adds or removes it, a secondary click keeps a selection it
// is in; a double click opens the editor.
void click_clip(const LanesFrame& f, const ClipHit& hit, bool primary, bool secondary, bool double_clicked) {
  if ((f.shift || f.command) && primary) {
    std::vector<std::string> ids = selected_ids(f.selection);
    const auto it = std::find(ids.begin(), ids.end(), hit.clip.id);
    if (it != ids.end())
      ids.erase(it);
    else
      ids.insert(ids.begin(), hit.clip.id);
    f.requests.select_clips(ids);
  } else if (secondary) {
    if (!clip_selected(f.selection, hit.clip.id)) f.requests.select_clip(hit.clip.id);
  } else {
    f.requests.select_clip(hit.clip.id);
  }
  if (double_clicked) {
    // The editor opens on the clip with the keyboard: select-all then takes its notes.
    f.requests.panel_layout().lower_tab = layout::LowerTab::editor;
    if (bool* focus = f.requests.notes_focus()) *focus = true;
  }
}

// A click on a track's empty lane focuses the track; a double click on an instrument track
// makes a MIDI clip of the bar under it.
void click_row(const LanesFrame& f, std::size_t row, bool double_clicked) {
  const model::Project& project = f.project;
  if (!f.shift && !f.command) f.requests.select_clips({});
  f.requests.focus_lane_track(project.tracks[row].id);
  if (double_clicked && project.tracks[row].kind == model::TrackKind::instrument) {
    const tempo_ui::BarSpan bar = tempo_ui::bar_span_at(::tempo::map_of(project), f.view.t(f.mouse.x));
    f.requests.send_requesting(
        "midi_clip_create", {{"track", project.tracks[row].id}, {"start", bar.start}, {"length", bar.length}},
        &on_midi_clip_created, false);
  }
}

// Clicks (a release that ended a drag is no click), then the context menu.
void clicks(const LanesFrame& f, const widgets::Response& res, bool drag_stopped) {
  ArrangeState& st = f.st;
  const model::Project& project = f.project;
  const panels::Vec2 mouse = f.mouse;
  const bool secondary = res.hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right);
  const bool primary = res.clicked && !drag_stopped;
  if ((primary || secondary || res.double_clicked) && f.mouse_known) {
    const std::optional<ClipHit> hit = clip_at(f.lanes, mouse);
    const std::size_t row = hit ? hit->row : f.rows.row_at(mouse.y);
    st.shared.context_clip = hit ? std::optional<std::string>(hit->clip.id) : std::nullopt;
    st.shared.context_track =
        row < project.tracks.size() ? std::optional<std::string>(project.tracks[row].id) : std::nullopt;
    st.shared.context_time = snap_clip_time(f.rule, project, f.alt, f.view.t(mouse.x));
    if (st.shared.cut_tool && primary && hit) {
      const auto [allowed, cut] =
          split_point(f.rule, project, f.alt, hit->clip.start, hit->clip.length, f.view.t(mouse.x));
      if (allowed)
        f.requests.send_requesting("clip_split", {{"clip", hit->clip.id}, {"time", time_arg(cut)}},
                                   &on_clip_split, false);
      else
        f.sink.show_status("Too close to the clip's edge to cut there.", false);
    } else if (hit) {
      click_clip(f, *hit, primary, secondary, res.double_clicked);
    } else if (row < project.tracks.size()) {
      click_row(f, row, res.double_clicked);
    } else if (!f.shift && !f.command) {
      f.requests.select_clips({});
    }
  }
  if (secondary && f.mouse_known) ImGui::OpenPopup("arrange_context_menu");
  if (::app::widgets::begin_popup("arrange_context_menu")) {
    f.requests.arrange_context_menu();
    ImGui::EndPopup();
  }
}

// The row under the last track while a drag would move (or, with the option key, copy) the
// clip to a new track.
void new_track_row(const LanesFrame& f, const model::Track* source) {
  ImDrawList* p = f.p;
  const panels::Rect& r = f.r;
  const float y0 = f.rows.y(f.project.tracks.size()) + 1, y1 = y0 + f.h - 2;
  if (y0 > r.bottom) return;
  p->AddRectFilled(v2(r.left, y0), v2(r.right, y1), pre(13, 10, 4, 15));
  ::app::widgets::hairline_outline(p, {r.left + 1, y0 + 1, r.right - 1, y1 - 1}, pre(125, 91, 38, 140), 3);
  const std::string text = std::string(f.alt ? "Copy to a new track" : "Move to a new track") + ": " +
                           (source ? source->name : std::string()) + " copy, with its effects and sends";
  panels::widgets::paint_text(p, panels::widgets::k_left_center, text, theme::k_accent,
                              {r.left + 10, y0 + 10}, 10.5f);
  if (!f.alt) {
    const std::string hint =
        "hold " + std::string(shortcuts::modifier_name(shortcuts::Modifier::option)) + " to copy the clip";
    panels::widgets::paint_text(p, panels::widgets::k_right_center, hint, theme::k_text_faint,
                                {r.right - 10, y0 + 10}, 10.0f);
  }
}

// 5. The clips: the gesture's clip from its preview (running or settling), the others from the
// snapshot, shifted along while a multi-clip move runs.
void paint_clips(const LanesFrame& f, const std::optional<ClipHit>& hover) {
  ArrangeState& st = f.st;
  const model::Project& project = f.project;
  // MIDI clips place their notes through the tempo map, built once for the frame's clips.
  const ::tempo::TempoMap map = ::tempo::map_of(project);
  const panels::Rect& r = f.r;
  const float h = f.h;
  const ClipDrag* active = st.clip_drag ? &*st.clip_drag : (st.settling ? &st.settling->drag : nullptr);
  const double multi_delta =
      active && active->zone == ClipZone::body ? active->preview.start - active->initial.start : 0.0;
  const bool any_selected = f.selection.selected_clip.has_value();
  const double first_visible = f.view.t(r.left), last_visible = f.view.t(r.right);
  const model::Track* source = nullptr;
  for (std::size_t i = 0; i < project.tracks.size(); ++i) {
    const float top = f.rows.y(i);
    const model::Track& t = project.tracks[i];
    if (active && i == active->source_track) source = &t;
    if (top + h < r.top || top > r.bottom) continue;
    for (const model::Clip& c : t.clips) {
      if (active && c.id == active->initial.id) continue;
      const bool shifted =
          active && std::abs(multi_delta) > 1e-9 && any_selected && clip_selected(f.selection, c.id);
      const double start = shifted ? std::max(c.start + multi_delta, 0.0) : c.start;
      if (start > last_visible || start + c.length < first_visible) continue;
      paint_clip(f.vio, st.shared.peaks, f.p, r, project, map, t, c, start, top, h, f.view, shifted,
                 hover && hover->clip.id == c.id);
    }
  }
  // A gesture whose clip has left the project (undone, deleted elsewhere) shows no preview.
  if (active && active->source_track < project.tracks.size() && project.find_clip(active->initial.id)) {
    if (active->new_track) new_track_row(f, source);
    const std::size_t row = active->new_track ? project.tracks.size() : active->target_track;
    // The preview takes the colours of the track it would land on; the new-track row has none
    // yet and shows the source's.
    const model::Track& t =
        row < project.tracks.size() ? project.tracks[row] : project.tracks[active->source_track];
    paint_clip(f.vio, st.shared.peaks, f.p, r, project, map, t, active->preview, active->preview.start,
               f.rows.y(row), h, f.view, true, false);
  }
}

// 6. The cut marker.
// A small pair of scissors with its pivot at `at`: two blades crossing there and two rings
// below them, white over a dark shadow.
void paint_scissors(ImDrawList* p, panels::Vec2 at) {
  const auto strokes = [&](float dx, float dy, ImU32 c, float w) {
    const auto q = [&](float x, float y) { return v2(at.x + x + dx, at.y + y + dy); };
    p->AddLine(q(-4, -7), q(2.2f, 3.2f), c, w);
    p->AddLine(q(4, -7), q(-2.2f, 3.2f), c, w);
    p->AddCircle(q(3.2f, 5.6f), 2.4f, c, 12, w);
    p->AddCircle(q(-3.2f, 5.6f), 2.4f, c, 12, w);
  };
  strokes(0.8f, 0.8f, IM_COL32(0, 0, 0, 170), 2.6f);
  strokes(0, 0, IM_COL32(255, 255, 255, 255), 1.3f);
}

void cut_marker(const LanesFrame& f, const ClipHit& hover) {
  const auto [allowed, cut] =
      split_point(f.rule, f.project, f.alt, hover.clip.start, hover.clip.length, f.view.t(f.mouse.x));
  if (!allowed) return;
  const float x = f.view.x(cut), top = f.rows.y(hover.row);
  f.p->AddLine(v2(x, top + 3), v2(x, top + f.h - 3), IM_COL32(0, 0, 0, 140), 3);
  const float lx = ::app::widgets::hairline_at(x);
  f.p->AddLine(v2(lx, top + 3), v2(lx, top + f.h - 3), col(theme::k_accent), 1);
  // The pointer is hidden over a point where a cut is allowed: the scissors stand in for it.
  if (f.mouse_known) paint_scissors(f.p, f.mouse);
}

// The scroll bar along the bottom, over the song and a little past it.
void scroll_bar(const LanesFrame& f) {
  ArrangeState& st = f.st;
  const panels::Rect& r = f.r;
  const TimeView& view = f.view;
  const double V = r.width() / view.zoom;
  const double L = std::max({song_end(f.project) + 0.5 * V, view.view_start + V, 1.0});
  const panels::Rect strip{r.left, r.bottom - 9, r.right, r.bottom};
  const widgets::Response bar = widgets::sense("hscroll", strip);
  if (bar.held && r.width() > 0)
    st.shared.view_start = std::max(st.shared.view_start + L * bar.drag_delta.x / r.width(), 0.0);
  if (V < L) {
    const float a = r.left + r.width() * static_cast<float>(view.view_start / L);
    const float b = r.left + r.width() * static_cast<float>((view.view_start + V) / L);
    f.p->AddRectFilled(v2(a, strip.top + 2), v2(b, strip.bottom - 2),
                       bar.hovered || bar.held ? pre(90, 90, 90, 90) : pre(38, 38, 38, 38), 2);
  }
}

}  // namespace

void clip_lanes(const views::ViewIo& vio, ArrangeState& st, const views::Area& area, const TimeView& view,
                const RowLayout& rows) {
  const model::Project& project = vio.snap.project;
  ImDrawList* p = area.painter;
  const panels::Rect& r = view.lanes;
  const float h = st.shared.track_height;
  const ImGuiIO& io = ImGui::GetIO();
  const LanesFrame f{vio,
                     st,
                     area,
                     view,
                     rows,
                     project,
                     vio.snap.selection,
                     vio.requests,
                     vio.sink,
                     p,
                     r,
                     h,
                     io.KeyAlt,
                     io.KeyShift,
                     io.KeyCtrl,
                     LaneContext{&project, view, rows, h},
                     SnapRule{st.shared.snap, st.shared.grid, view.zoom},
                     panels::Vec2{io.MousePos.x, io.MousePos.y},
                     ImGui::IsMousePosValid()};

  p->PushClipRect(v2(std::max(r.left, area.clip.left), std::max(r.top, area.clip.top)),
                  v2(std::min(r.right, area.clip.right), std::min(r.bottom, area.clip.bottom)), true);
  lane_rows(f);
  // 2. Grid lines of the grid setting, down to the lower of the last row's bottom and the view's.
  arrange::paint_grid_lines(
      p, {r.left, r.top, r.right, r.bottom}, ::tempo::map_of(project), st.shared.grid,
      std::max(r.bottom, rows.y(project.tracks.size())), view.zoom, [&view](double t) { return view.x(t); },
      [&view](float x) { return view.t(x); });

  // 3. The settling drag expires with a new snapshot or after 0.6 s.
  if (st.settling) {
    if (st.settling->generation != vio.snap.generation ||
        vio.snap.frame_time - st.settling->time > k_settle_seconds)
      st.settling.reset();
    else
      vio.sink.request_repaint();
  }

  // 4. The crossfade handles take the pointer before the lanes' area; then the area.
  const std::string gesture_clip =
      st.clip_drag ? st.clip_drag->initial.id : (st.settling ? st.settling->drag.initial.id : std::string());
  const std::vector<ShownCrossfade> crossfades =
      crossfade_handles(st, vio.sink, project, view, rows, gesture_clip);
  // The automation lanes under the tracks and the master take the pointer before the area.
  // A pending reveal of a track's take lanes moves this view first; it shows from the next frame.
  takes_ui::take_reveal(st, vio.sink, project, view.lanes, rows);
  takes_ui::take_lanes(vio, st.takes, area, view, rows);
  automation_lane_rows(vio, st, area, view, rows);
  // An empty project shows the starter; its cards and field take the pointer before the area.
  const bool starter_shown = project.tracks.empty() && r.width() >= 300;
  if (starter_shown) starter(vio, st, p, r);
  const panels::Rect sensed{r.left, r.top, r.right, r.bottom - 9};
  const widgets::Response res = widgets::sense("lanes", sensed);
  if (res.held || res.clicked) vio.requests.clear_selected_tracks();
  // A press in the lanes takes the keyboard from the clip editor's notes (every click begins
  // with one; the release of a double click that opened the editor leaves it there).
  if (res.hovered &&
      (ImGui::IsMouseClicked(ImGuiMouseButton_Left) || ImGui::IsMouseClicked(ImGuiMouseButton_Right)))
    if (bool* focus = vio.requests.notes_focus()) *focus = false;
  // Hover.
  std::optional<ClipHit> hover;
  if (!st.clip_drag && f.mouse_known && res.hovered) {
    hover = clip_at(f.lanes, f.mouse);
    if (hover && st.shared.cut_tool) {
      // The cut marker stands for the pointer where a cut is allowed.
      const bool allowed =
          split_point(f.rule, project, f.alt, hover->clip.start, hover->clip.length, view.t(f.mouse.x)).first;
      ImGui::SetMouseCursor(allowed ? ImGuiMouseCursor_None : ImGuiMouseCursor_NotAllowed);
    } else if (hover) {
      if (hover->zone == ClipZone::left_edge || hover->zone == ClipZone::right_edge)
        ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
      if (hover->zone == ClipZone::fade_in || hover->zone == ClipZone::fade_out)
        shell::show_crosshair_pointer();
    }
  }
  const bool drag_stopped = start_or_stop_drag(f, res);
  if (st.band_ids) rubber_band(f);
  // Drag update.
  if (st.clip_drag && st.lanes_dragging && f.mouse_known) {
    drag_update(*st.clip_drag, f.lanes, f.rule, f.mouse, f.alt);
    // The toolkit's one hand shape stands for the grabbing hand of a move.
    if (st.clip_drag->zone == ClipZone::body) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    if (st.clip_drag->zone == ClipZone::left_edge || st.clip_drag->zone == ClipZone::right_edge)
      ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
    vio.sink.request_repaint();
  }
  if (drag_stopped && st.clip_drag) drop(f);
  clicks(f, res, drag_stopped);

  paint_clips(f, hover);
  paint_crossfades(p, crossfades, view, rows);
  if (st.shared.cut_tool && hover) cut_marker(f, *hover);
  live_regions(vio, st, p, project, view, rows);

  // 7. Rubber band, hint, scroll bar.
  if (st.band_rect) {
    const panels::Rect b = *st.band_rect;
    st.band_rect.reset();
    p->AddRectFilled(v2(b.left, b.top), v2(b.right, b.bottom), pre(22, 16, 7, 25), 2);
    ::app::widgets::hairline_outline(p, b, pre(158, 115, 48, 178), 2);
  }
  if (project.tracks.empty() && !starter_shown)
    panels::widgets::paint_text(p, panels::widgets::k_center,
                                "Drop audio files here, or add a track to start.", theme::k_text_faint,
                                r.center(), 13.0f);
  scroll_bar(f);
  p->PopClipRect();
}

}  // namespace app::arrange
