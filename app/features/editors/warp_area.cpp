/*
 * Shows and edits the warp markers of one audio clip over its ruler and waveform. Each frame,
 * warp_area works out the source span the clip plays, places markers and transients in timeline
 * seconds, turns the pointer gesture into a drag, rubber band, click or menu, and then paints.
 * Edits go to the engine as threaded commands through start_warp_job; a dropped drag also leaves
 * its expected result as pending, which is shown until the render is done and its peaks can be
 * drawn. A marker is known by its source time, compared exactly, in both the selection and the
 * drag. Replies write into WarpState and StretchJobs, so both must outlive every job sent.
 */
#include "app/features/editors/warp_area.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <nlohmann/json.hpp>

#include "app/features/arrange/arrange_state.h"
#include "app/features/editors/audio_editor.h"
#include "app/features/views/view_io.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/widgets.h"
#include "engine/commands/warp_markers.h"
#include "engine/model/project.h"
#include "engine/stretch/time_map.h"
#include "engine/tempo/tempo_record.h"
#include "panels/widgets.h"
#include "ui/actions/actions.h"
#include "ui/actions/context_menus.h"

namespace app::editors {

// An error or an answer of the wrong shape gives an empty list, so callers can't tell a failure
// from audio without transients. Entries lacking a numeric "source" are skipped and the others
// kept.
std::vector<double> transients_of(const commands::CmdResult& r) {
  std::vector<double> out;
  // The result is tested before it is dereferenced, and the object test comes before the key
  // lookup.
  if (!r || !r->is_object() || !r->contains("transients") || !(*r)["transients"].is_array()) return out;
  for (const nlohmann::json& e : (*r)["transients"])
    if (e.is_object() && e.contains("source") && e["source"].is_number())
      out.push_back(e["source"].get<double>());
  return out;
}

}  // namespace app::editors

namespace app::warp_ui {

using editors::PointerGesture;
using editors::sense_gesture;
using editors::StretchJobs;
using editors::toward_white;
using editors::WarpHooks;
using panels::Rect;
using panels::Vec2;
using panels::theme::Color;
namespace theme = panels::theme;
namespace pw = panels::widgets;
using widgets::col;
using widgets::hairline_at;
// The area's translucent colours are written premultiplied; the toolkit blends straight alpha.
using widgets::unmultiplied;
using widgets::v2;

namespace {

constexpr Color k_warp = theme::rgb(0xd9, 0xb8, 0x3c);
constexpr Color k_warp_hover = theme::rgb(0xea, 0xd8, 0x94);
// A span longer than its source (ratio above 1) is painted with k_slower, a shorter one with
// k_faster.
constexpr Color k_slower = theme::rgb(0x4f, 0xb3, 0xc8);
constexpr Color k_faster = theme::rgb(0xc9, 0x7a, 0x3a);

// NaN and infinity have no JSON number, so they are sent as an explicit null.
nlohmann::json finite(double v) { return std::isfinite(v) ? nlohmann::json(v) : nlohmann::json(); }

// Exact comparison of doubles: a selected time matches only a marker that holds the very same
// value, so source times must be copied about and not recomputed or rounded.
bool has_src(const std::vector<double>& sel, double s) {
  return std::find(sel.begin(), sel.end(), s) != sel.end();
}

// A dashed vertical line.
void dashed(ImDrawList* p, float x, float y0, float y1, ImU32 c, float width) {
  // Four points drawn in every seven; the last dash is cut at `y1`.
  for (float y = y0; y < y1; y += 7) p->AddLine(v2(x, y), v2(x, std::min(y + 4, y1)), c, width);
}

// The geometry of one frame. Three time scales meet here: source time (`src`, seconds in the
// recorded audio), destination time (`dst`, seconds after warping) and timeline time (`t`, where
// the clip begins at clip.start). It is built as an aggregate, so the order of the first members
// must match the initializer in warp_area.
struct Frame {
  const model::Clip& clip;
  Rect ruler, wave;
  double pxps;
  WarpView view;
  // `committed` is the pending edit's result if there is one, else the clip's own state;
  // `displayed` is the same with the marker under the drag moved.
  stretch::StretchState committed, displayed;
  // With clip.start 10 and 100 pixels per second, t = 10.5 lies 50 pixels right of wave.left.
  float x_of(double t) const { return wave.left + static_cast<float>((t - clip.start) * pxps); }
  // Destination to timeline time. The destination of the clip's left edge is taken off, so that
  // edge falls on clip.start: with start 8 and the left edge at 1.5, a destination of 2 gives 8.5.
  double tl(const stretch::StretchState& s, double dst) const {
    return clip.start + dst - stretch::dst_at(s, view.src_left);
  }
  struct Mark {
    double src, t;
  };
  // Both lists are filled by warp_area after construction; markers outside the clip's visible
  // source span are left out and so can't be hit.
  std::vector<Mark> markers{};
  std::vector<Mark> transients{};
  // The reach is 9 points in the ruler, where the heads are, and for 2 points below it; over the
  // waveform it is 6.
  float radius(float y) const { return y < ruler.bottom + 2 ? 9.0f : 6.0f; }
  // Gives the source time of the closest marker within reach, or nothing. On a tie the earlier one
  // in the list stays.
  std::optional<double> marker_near(Vec2 q) const {
    std::optional<double> best;
    float bd = 1e9f;
    for (const Mark& m : markers) {
      const float d = std::abs(x_of(m.t) - q.x);
      if (d <= radius(q.y) && d < bd) {
        bd = d;
        best = m.src;
      }
    }
    return best;
  }
  // Markers win: near one, no transient is offered, so a press there moves the marker and doesn't
  // add a second beside it.
  std::optional<double> transient_at(Vec2 q) const {
    if (marker_near(q)) return std::nullopt;
    std::optional<double> best;
    float bd = 1e9f;
    for (const Mark& tr : transients) {
      const float d = std::abs(x_of(tr.t) - q.x);
      if (d > 6) continue;
      // A transient counts as marked when a marker lies within 2 ms of it in the source or within
      // 4 points on screen.
      const bool taken = std::any_of(markers.begin(), markers.end(), [&](const Mark& m) {
        return std::abs(m.src - tr.src) < 0.002 || std::abs(x_of(m.t) - x_of(tr.t)) < 4;
      });
      if (!taken && d < bd) {
        bd = d;
        best = tr.src;
      }
    }
    return best;
  }
  // With `snap`, the closest transient within 14 points gives its own source time, marked or not;
  // otherwise the pixel is mapped back through the displayed warp.
  double src_time_at_x(bool snap, float x) const {
    if (snap) {
      std::optional<double> best;
      float bd = 1e9f;
      for (const Mark& tr : transients) {
        const float d = std::abs(x_of(tr.t) - x);
        if (d <= 14 && d < bd) {
          bd = d;
          best = tr.src;
        }
      }
      if (best) return *best;
    }
    // The inverse of x_of and tl together: pixels to seconds from the clip's left edge, plus that
    // edge's destination, then back to source time. At 100 pixels per second and a left edge at
    // 1.5, a point 50 pixels in is destination 2.
    return stretch::src_at(displayed, (x - wave.left) / pxps + stretch::dst_at(displayed, view.src_left));
  }
  // Prepares a drag of the marker at source time `a` on a copy of the committed state; nothing is
  // sent until the drop. An empty result means the marker can't be dragged or placed, and the
  // gesture then does nothing.
  std::optional<WarpDrag> begin_drag(bool is_new, double a, float x) const {
    stretch::StretchState s = committed;
    if (is_new) {
      for (const auto& m : s.markers)
        if (std::abs(m.src - a) < 0.002) return std::nullopt;
      // A new marker must keep more than 2 ms from both edges of the visible source, and at least
      // 2 ms from the markers already there.
      if (a <= view.src_left + 0.002 || a >= view.src_right - 0.002) return std::nullopt;
      // The destination is read from the map as it stands, so the new marker begins where that
      // sound already plays.
      s.markers.push_back({a, stretch::dst_at(s, a)});
      // The new marker was appended, so source order has to be restored before the steps that
      // follow.
      std::stable_sort(
          s.markers.begin(), s.markers.end(),
          [](const stretch::WarpMarker& p, const stretch::WarpMarker& q) { return p.src < q.src; });
      std::vector<double> srcs;
      for (const Mark& t : transients) srcs.push_back(t.src);
      stretch::markers::pin_around(s, srcs, view.src_left, view.src_right, a);
    }
    std::optional<std::size_t> index;
    // The index is looked up only now, since inserting and sorting shift positions. Exact equality
    // holds because `a` was stored unchanged.
    for (std::size_t i = 0; i < s.markers.size(); ++i)
      if (s.markers[i].src == a) index = i;
    if (!index) return std::nullopt;
    const auto range = stretch::markers::marker_range(s, *index);
    if (!range) return std::nullopt;
    // `k` turns a destination of this state into timeline time, as tl does. With clip.start 8 and
    // the left edge at 1.5 it is 6.5, so a marker at 2 starts at 8.5; the range limits are shifted
    // by the same amount.
    const double k = clip.start - stretch::dst_at(s, view.src_left);
    WarpDrag d;
    d.t0 = s.markers[*index].dst + k;
    d.t = d.t0;
    d.lo = range->first + k;
    d.hi = range->second + k;
    // How far from the marker's line it was grabbed, so it doesn't jump to the pointer. Grabbed 4
    // points to the right, it stays 4 points left of the pointer throughout.
    d.grab_dx = x - x_of(d.t0);
    d.src = a;
    d.is_new = is_new;
    // The whole prepared state travels with the drag, including a marker not yet known to the
    // engine; it is used for the display and for the pending result.
    d.state = std::move(s);
    return d;
  }
};

// Runs on every frame the popup is open. `menu_target` holds the marker clicked, if there was one,
// and the timeline time of the click.
void warp_menu(const views::ViewIo& io, WarpState& st, StretchJobs& jobs, const Frame& f) {
  if (!st.menu_target) return;
  const std::string& id = f.clip.id;
  if (st.menu_target->first) {
    const std::string del = st.selection.size() <= 1
                                ? "Delete marker"
                                : "Delete " + std::to_string(st.selection.size()) + " markers";
    if (ImGui::Selectable(del.c_str())) {
      // The list is moved into the job, and clear() then gives the moved-from vector a definite
      // empty state. The label above had to read the size before this.
      std::vector<double> taken = std::move(st.selection);
      st.selection.clear();
      start_warp_job(io, st, jobs, "clip_warp_marker_remove", {{"clip", id}, {"src", taken}},
                     "Removing markers", std::nullopt);
    }
    const std::string q =
        fmt::format("Quantize {} to {}", st.selection.size() <= 1 ? "marker" : "selected", jobs.grid);
    if (ImGui::Selectable(q.c_str())) {
      // This command takes marker indices, so the selected source times are looked up in the
      // clip's stored state, not the displayed one. A time without a marker there drops out. The
      // strength is a percentage here and a fraction in the command: 50 is sent as 0.5.
      std::vector<std::size_t> idx;
      for (double s : st.selection)
        for (std::size_t i = 0; i < f.view.state.markers.size(); ++i)
          if (f.view.state.markers[i].src == s) idx.push_back(i);
      start_warp_job(io, st, jobs, "clip_warp_quantize",
                     {{"clip", id}, {"markers", idx}, {"grid", jobs.grid}, {"strength", jobs.strength / 100}},
                     "Quantizing", std::nullopt);
    }
  } else if (ImGui::Selectable("Add warp marker here")) {
    // Uses the time remembered from the click, not the pointer, which has since moved onto the
    // menu. It goes through the displayed warp, without snapping to a transient.
    const double s = stretch::src_at(
        f.displayed, st.menu_target->second - f.clip.start + stretch::dst_at(f.displayed, f.view.src_left));
    start_warp_job(io, st, jobs, "clip_warp_marker_add", {{"clip", id}, {"src_time", finite(s)}},
                   "Adding marker", std::nullopt);
  }
  // Tests the stored markers, so the reset is offered even when they all lie outside the visible
  // span.
  if (!f.view.state.markers.empty()) {
    ImGui::Separator();
    if (ImGui::Selectable("Reset warp (remove every marker)")) {
      st.selection.clear();
      start_warp_job(io, st, jobs, "clip_warp_set", {{"clip", id}, {"clear", true}}, "Resetting warp",
                     std::nullopt);
    }
  }
}

// A marker's head, a pin pointing down into the ruler at `x`, `g` wider on each side.
std::array<ImVec2, 5> marker_head(const Frame& f, float x, float g) {
  // With `g` 0 the head runs from 1 to 17 points below the ruler's top, its shoulders at 0.58 of
  // the way from the top edge to 15. Growing by `g` widens and raises it, but the tip stays put,
  // so it still points at the same time.
  const float top = f.ruler.top + 1 - g / 2, mid = top + 0.58f * (f.ruler.top + 15 - top),
              tip = f.ruler.top + 17;
  // Clockwise from the top left; the outline stays convex, which AddConvexPolyFilled needs.
  return {v2(x - 6 - g, top), v2(x + 6 + g, top), v2(x + 6 + g, mid), v2(x, tip), v2(x - 6 - g, mid)};
}

// Paints a head with the wide painter: `p` clipped to `wide` (the area 12 points wider on each
// side, within the window) for the head alone.
void paint_head(ImDrawList* p, const Rect& wide, const std::array<ImVec2, 5>& head, ImU32 fill, ImU32 outline,
                float width) {
  // The false replaces the current clip instead of intersecting with it; otherwise a head at the
  // area's edge would still be cut by the narrow clip.
  p->PushClipRect(v2(wide.left, wide.top), v2(wide.right, wide.bottom), false);
  p->AddConvexPolyFilled(head.data(), 5, fill);
  p->AddPolyline(head.data(), 5, outline, ImDrawFlags_Closed, width);
  p->PopClipRect();
}

// Draws a marker's line and foot with the narrow clip and its head with the wide one. Being
// selected takes precedence over being hovered in every colour choice.
void paint_marker(const Rect& wide, ImDrawList* narrow, const Frame& f, float x, bool selected, bool hovered,
                  bool dragged) {
  const Rect& w = f.wave;
  const float rb = f.ruler.bottom;
  if (selected || hovered)
    narrow->AddRectFilled(v2(x - 6, rb), v2(x + 6, w.bottom),
                          col(selected ? theme::rgb(255, 255, 255) : k_warp, dragged ? 25 : 15));
  const ImU32 line = selected  ? unmultiplied(242, 242, 242, 242)
                     : hovered ? unmultiplied(224, 209, 150, 242)
                               : unmultiplied(134, 114, 37, 158);
  // A plain one-point line is moved to a hairline position; the thicker active line stays at the
  // exact time.
  const float lx = selected || hovered ? x : hairline_at(x);
  narrow->AddLine(v2(lx, rb), v2(lx, w.bottom), line, selected || hovered ? 1.5f : 1.0f);
  const std::array<ImVec2, 5> head = marker_head(f, x, hovered ? 1.5f : 0);
  const ImU32 fill = selected ? IM_COL32_WHITE : hovered ? col(k_warp_hover) : col(k_warp);
  paint_head(narrow, wide, head, fill, selected ? col(k_warp) : IM_COL32(0, 0, 0, 160), selected ? 1.5f : 1);
  narrow->AddTriangleFilled(v2(x - 4, w.bottom), v2(x, w.bottom - 5), v2(x + 4, w.bottom), fill);
}

}  // namespace

// Gives the warp state the clip plays and the source times at its two edges. A clip without an
// asset has no view, and callers must handle that.
std::optional<WarpView> warp_view(const model::Clip& clip, const model::Project& project) {
  if (!clip.asset) return std::nullopt;
  WarpView v;
  // The stored stretch counts only while the clip plays the asset rendered from it. Otherwise a
  // plain state without markers is made from the clip's own offset and length.
  if (clip.stretch && clip.stretch->rendered_asset == *clip.asset) {
    v.state = *clip.stretch;
  } else {
    const auto it = project.assets.find(*clip.asset);
    // For an asset the project doesn't list, the clip's length stands in for the duration.
    const double duration = it != project.assets.end() ? it->second.duration : clip.length;
    v.state.source_asset = v.state.rendered_asset = *clip.asset;
    v.state.source_offset = clip.offset;
    // The source can't run past the end of the asset: a clip of length 4 at offset 3 in a 5 second
    // asset gets 2. An offset beyond the end gives 0, not a negative length.
    v.state.source_length = v.state.length = std::max(0.0, std::min(clip.length, duration - clip.offset));
  }
  // In an unrendered asset the clip's offset counts from the start of the file, but the state
  // counts from source_offset, so that is taken off. A rendered asset starts where the state
  // starts: there an offset of 0.5 is already destination 0.5.
  const double d = v.state.source_asset == v.state.rendered_asset ? v.state.source_offset : 0;
  v.src_left = stretch::src_at(v.state, clip.offset - d);
  v.src_right = stretch::src_at(v.state, clip.offset - d + clip.length);
  return v;
}

// Returns a copy with the marker at `src` placed at timeline time `t`, where `a` is the source
// time at the clip's left edge. If no marker has that source time, the copy is unchanged.
stretch::StretchState with_marker_moved(const model::Clip& clip, const stretch::StretchState& s, double a,
                                        double src, double t) {
  stretch::StretchState out = s;
  for (stretch::WarpMarker& m : out.markers)
    if (m.src == src) {
      // The left edge is measured in the untouched `s`, the state the drag's limits were computed
      // from. With that edge at 1.5 and clip.start 8, t = 8.5 gives a destination of 2, the
      // reverse of `k` in begin_drag.
      m.dst = stretch::dst_at(s, a) + (t - clip.start);
      break;
    }
  return out;
}

namespace {

// The reply of warp job `n`: the busy count falls; an error drops the job's own pending warp
// and is shown; success settles it and says "Warped" with the render speed when given.
views::CommandSink::ReportingReply on_warp_job_reply(std::uint64_t n, WarpState& st, StretchJobs& jobs) {
  // Both records live with the window, so the reply may reach them.
  return [n, st = &st, jobs = &jobs](views::CommandSink& sink, const commands::CmdResult& r) {
    // The guard keeps the count from falling below zero.
    if (jobs->busy_count > 0) --jobs->busy_count;
    if (!r) {
      // Only the job that set the pending warp may end it. If job 5 replaced the pending warp of
      // job 4, a late failure of job 4 must leave it alone.
      if (st->pending && st->pending_job == n) st->pending.reset();
      sink.show_status(r.error(), true);
      return;
    }
    // Success only marks the pending warp as done; settle_warp_state drops it in a later frame,
    // once the new waveform can be drawn.
    if (st->pending && st->pending_job == n) st->pending_done = true;
    sink.show_status("Warped" + editors::render_speed_text(*r), false);
  };
}

// The reply of clip_warp_transients for the cache key `key`: its transients (an empty list for
// an error or a malformed answer) replace the key's "asked" entry.
views::CommandSink::ReportingReply on_transients_reply(WarpState& st, std::string key) {
  return [st = &st, key = std::move(key)](views::CommandSink&, const commands::CmdResult& r) {
    // A value is stored even after an error, so a failed request isn't sent again for the same
    // key.
    st->transients[key] = editors::transients_of(r);
  };
}

}  // namespace

// The common path of every warp edit. Without `pending`, the display stays as it is until the clip
// itself changes, and a pending warp from an earlier job is left in place.
void start_warp_job(const views::ViewIo& io, WarpState& st, StretchJobs& jobs, std::string_view name,
                    nlohmann::json args, std::string_view label, std::optional<PendingWarp> pending) {
  const std::string text = std::string(label) + "\u2026";
  io.sink.show_status(text, false);
  // Counted before sending, so the reply always finds its own job in the count.
  ++jobs.busy_count;
  jobs.busy_label = text;
  const std::uint64_t n = ++st.job_counter;
  if (pending) {
    // When one drag follows another before the first has settled, the asset and state from before
    // the first are kept: settling compares the clip's asset with the one that was playing before
    // any of these edits.
    if (st.pending) {
      pending->asset = st.pending->asset;
      pending->before = st.pending->before;
    }
    st.pending = std::move(pending);
    st.pending_job = n;
    // The flag may still be set from the job just replaced, which would settle this warp too
    // early.
    st.pending_done = false;
  }
  io.sink.send_threaded_reporting(name, std::move(args), on_warp_job_reply(n, st, jobs));
}

// Moves the selected markers by `ms`, negative being earlier. Selected times without a marker in
// `s` are ignored, and if none is left nothing is sent.
void nudge_markers(const views::ViewIo& io, WarpState& st, StretchJobs& jobs, const std::string& clip,
                   const stretch::StretchState& s, double ms) {
  std::vector<std::size_t> idx;
  for (double src : st.selection)
    for (std::size_t i = 0; i < s.markers.size(); ++i)
      if (s.markers[i].src == src) idx.push_back(i);
  if (idx.empty()) return;
  nlohmann::json args{{"clip", clip}, {"nudge_ms", ms}};
  // A single marker is named by its source time, several by their indices in `s`.
  if (idx.size() == 1)
    args["src"] = s.markers[idx[0]].src;
  else
    args["markers"] = idx;
  start_warp_job(io, st, jobs, "clip_warp_marker_move", std::move(args), "Nudging", std::nullopt);
}

// The indices refer to the state warp_view gives for this clip and follow the order of selection,
// not that of the markers.
std::vector<std::size_t> selected_marker_indices(const WarpState& st, const model::Clip& clip,
                                                 const model::Project& project) {
  std::vector<std::size_t> out;
  const auto view = warp_view(clip, project);
  // The selection belongs to st.clip, so for any other clip the answer is empty.
  if (!view || st.clip != clip.id) return out;
  for (double s : st.selection)
    for (std::size_t i = 0; i < view->state.markers.size(); ++i)
      if (view->state.markers[i].src == s) out.push_back(i);
  return out;
}

// Draws the peaks as one filled strip, with a top and a bottom vertex per pixel column.
// `source_of_x` maps a screen x to source seconds and may be any warp; the peak blocks are taken
// as spread evenly over `duration`.
void draw_waveform_mesh(ImDrawList* p, Rect rect, Rect clip_rect, const arrange::Peaks& peaks, Color colour,
                        const std::function<double(float)>& source_of_x, double duration, double gain) {
  const std::size_t n = std::min(peaks.min.size(), peaks.max.size());
  // Written as a negation so that a NaN duration is refused too.
  if (!(duration > 0) || n == 0) return;
  const int x0 = static_cast<int>(std::floor(std::max(rect.left, clip_rect.left)));
  const int x1 = static_cast<int>(std::ceil(std::min(rect.right, clip_rect.right)));
  if (x0 >= x1) return;
  // One point is kept free above and below a full-scale wave.
  const float centre = (rect.top + rect.bottom) / 2, reach = (rect.bottom - rect.top) / 2 - 1;
  const ImU32 c = col(colour);
  // The atlas's white pixel gives the plain colour without a texture of its own.
  const ImVec2 uv = ImGui::GetFontTexUvWhitePixel();
  const int columns = x1 - x0 + 1;
  // The loop below must write exactly what is reserved: two vertices per column and six indices
  // per gap between columns. From x0 = 100 to x1 = 103 that is 4 columns, 8 vertices and 18
  // indices.
  p->PrimReserve((columns - 1) * 6, columns * 2);
  // Read after PrimReserve, which may start a new vertex range, and before the first PrimWriteVtx,
  // which advances the counter.
  const ImDrawIdx base = static_cast<ImDrawIdx>(p->_VtxCurrentIdx);
  double a = source_of_x(static_cast<float>(x0));
  for (int k = 0; k < columns; ++k) {
    const float x = static_cast<float>(x0 + k);
    const double b = source_of_x(x + 1);
    // The blocks this column covers, `hi` excluded. With 1000 blocks over 10 s, a column from
    // 2.003 to 2.015 s takes blocks 200 and 201. The min and max allow a map that runs backwards,
    // and the clamps keep at least one valid block even outside the audio.
    const auto lo = static_cast<std::size_t>(std::clamp(
        std::floor(static_cast<double>(n) * std::min(a, b) / duration), 0.0, static_cast<double>(n - 1)));
    const auto hi =
        static_cast<std::size_t>(std::clamp(std::ceil(static_cast<double>(n) * std::max(a, b) / duration),
                                            static_cast<double>(lo + 1), static_cast<double>(n)));
    // The column's own blocks only: a block wholly past full scale keeps its level before the gain.
    float top = peaks.max[lo], bottom = peaks.min[lo];
    for (std::size_t i = lo + 1; i < hi; ++i) {
      top = std::max(top, peaks.max[i]);
      bottom = std::min(bottom, peaks.min[i]);
    }
    const float tv = std::clamp(static_cast<float>(gain) * top, -1.0f, 1.0f);
    const float bv = std::clamp(static_cast<float>(gain) * bottom, -1.0f, 1.0f);
    float yt = centre - tv * reach, yb = centre - bv * reach;
    // Silence would have no height; such a column is widened to one point about its middle so the
    // line stays visible.
    if (yb - yt < 1) {
      const float m = (yt + yb) / 2;
      yt = m - 0.5f;
      yb = m + 0.5f;
    }
    p->PrimWriteVtx(v2(x, yt), uv, c);
    p->PrimWriteVtx(v2(x, yb), uv, c);
    if (k > 0) {
      // `i` is this column's top vertex and i - 2 the one before it. For k = 1 and base 0 the two
      // triangles are 0, 1, 2 and 1, 3, 2.
      const auto i = static_cast<ImDrawIdx>(base + 2 * k);
      p->PrimWriteIdx(static_cast<ImDrawIdx>(i - 2));
      p->PrimWriteIdx(static_cast<ImDrawIdx>(i - 1));
      p->PrimWriteIdx(i);
      p->PrimWriteIdx(static_cast<ImDrawIdx>(i - 1));
      p->PrimWriteIdx(static_cast<ImDrawIdx>(i + 1));
      p->PrimWriteIdx(i);
    }
    // This column's right edge is the next one's left, so no source is skipped between columns and
    // the map is called once per column.
    a = b;
  }
}

namespace {

// What every step of one frame of the warp area reads beside the marks.
struct WarpCtx {
  // References to the caller's data and to locals of warp_area, valid for that call only; job
  // replies must not capture this.
  const views::ViewIo& io;
  WarpState& st;
  StretchJobs& jobs;
  const WarpHooks& hooks;
  const model::Clip& clip;
  const WarpView& view;
  const ::tempo::TempoMap& map;
  const Frame& f;
};

// A new clip resets the area; a pending edit settles once its render is done and its peaks read.
void settle_warp_state(WarpState& st, const WarpHooks& hooks, const model::Clip& clip) {
  // The selection, drag, band and pending warp are all source times or states of the old clip and
  // mean nothing for the new one.
  if (st.clip != clip.id) {
    st.clip = clip.id;
    st.selection.clear();
    st.drag.reset();
    st.rubber_base.reset();
    st.pending.reset();
  } else if (st.pending) {
    // If the finished job left the asset as it was, there are no new peaks to wait for. Otherwise
    // the dragged layout stays up until the clip's new asset has peaks.
    const bool ready =
        st.pending_done && (clip.asset == st.pending->asset ||
                            (clip.asset && hooks.peaks_ready && hooks.peaks_ready(*clip.asset)));
    if (st.pending->clip != clip.id || ready) st.pending.reset();
  }
}

// The transients, asked for once per key.
std::vector<double> warp_transients(const views::ViewIo& io, WarpState& st, const model::Clip& clip,
                                    const WarpView& view) {
  // The key covers the source and the visible span, so a trim asks again while going back to an
  // earlier span finds its stored list.
  const std::string key =
      fmt::format("{}|{}|{:.5f}|{:.5f}|{:.4f}|{:.4f}", clip.id, view.state.source_asset,
                  view.state.source_offset, view.state.source_length, view.src_left, view.src_right);
  std::vector<double> transients;
  if (const auto it = st.transients.find(key); it != st.transients.end()) {
    // Until the reply is in, the entry is empty and the area simply shows no transients.
    if (it->second) transients = *it->second;
  } else {
    // The empty entry is stored before sending; without it every frame would send the request
    // again.
    st.transients[key] = std::nullopt;
    io.sink.send_threaded_reporting("clip_warp_transients", {{"clip", clip.id}},
                                    on_transients_reply(st, key));
  }
  return transients;
}

// A press that starts dragging: a marker (selecting it), a transient (a new marker on it), the
// waveform below the ruler (a rubber band), else the ruler (a new marker there).
void warp_drag_start(const WarpCtx& c, const PointerGesture& g) {
  WarpState& st = c.st;
  const Frame& f = c.f;
  // The press point decides what was grabbed, since the pointer has already moved on by the time a
  // drag is recognised.
  const Vec2 q = g.press;
  if (const auto m = f.marker_near(q)) {
    if (!has_src(st.selection, *m)) {
      // Pressing a marker that is already selected keeps the whole selection; another one replaces
      // it, or joins it with Shift.
      if (!g.shift) st.selection.clear();
      st.selection.push_back(*m);
    }
    // The drag moves this one marker, however many are selected.
    st.drag = f.begin_drag(false, *m, q.x);
  } else if (const auto t = f.transient_at(q)) {
    st.drag = f.begin_drag(true, *t, q.x);
  } else if (q.y > f.ruler.bottom) {
    st.rubber_origin = q;
    // Having a value, even an empty list, is what marks the band as active.
    st.rubber_base = g.shift ? st.selection : std::vector<double>{};
  } else {
    st.drag = f.begin_drag(true, f.src_time_at_x(c.hooks.snap, q.x), q.x);
  }
}

// The marker dragged to the pointer, snapped to the grid unless `snap` is off, within its range.
void warp_drag_move(const WarpCtx& c, const PointerGesture& g, bool snap) {
  WarpState& st = c.st;
  double t = c.clip.start + (g.pointer.x - st.drag->grab_dx - c.f.wave.left) / c.f.pxps;
  const double raw = t;
  // The grid step is chosen for the zoom and for the tempo map at this time.
  if (snap) t = tempo_ui::snap_time(c.map, tempo_ui::grid_step(c.map, c.hooks.grid, c.f.pxps, t), t);
  // Clamping after snapping keeps the marker in its range even when the nearest grid line is
  // outside it. With a grid line at 4.0 and a limit of 3.95 it stops at 3.95 and isn't shown as on
  // the grid.
  st.drag->t = std::clamp(t, st.drag->lo, st.drag->hi);
  st.drag->on_grid = snap && std::abs(st.drag->t - t) < 1e-9 && raw == raw;
  ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
}

// The rubber band selects the markers across it, beside those kept with Shift.
void warp_rubber_select(const WarpCtx& c, const PointerGesture& g) {
  WarpState& st = c.st;
  // Starts again from the selection at the press each time, so a marker the band has moved off is
  // dropped again. Only the horizontal extent counts.
  std::vector<double> sel = *st.rubber_base;
  const float a = std::min(st.rubber_origin.x, g.pointer.x), b = std::max(st.rubber_origin.x, g.pointer.x);
  for (const Frame::Mark& m : c.f.markers) {
    const float x = c.f.x_of(m.t);
    if (x >= a && x <= b && !has_src(sel, m.src)) sel.push_back(m.src);
  }
  st.selection = std::move(sel);
}

// A finished drag that moved adds its new marker or moves the marker, as a warp job.
void warp_drop(const WarpCtx& c) {
  WarpState& st = c.st;
  const model::Clip& clip = c.clip;
  // Taken out before the reset, as the rest of the function needs its state.
  const WarpDrag d = std::move(*st.drag);
  st.drag.reset();
  // A move of 20 microseconds or less counts as none, so a drag brought back to its start neither
  // moves a marker nor adds a new one.
  if (!(std::abs(d.t - d.t0) > 2e-5)) return;
  // Rounded to whole microseconds for the command: 3.14159265 is sent as 3.141593.
  const double to = std::round(d.t * 1e6) / 1e6;
  // The expected result, built from the state the drag began with; start_warp_job puts it on show
  // at once.
  PendingWarp pending{clip.id, clip.asset, c.view.state,
                      with_marker_moved(clip, d.state, c.view.src_left, d.src, d.t)};
  if (d.is_new) {
    // A new marker has been absent from the selection until now; an existing one was selected at
    // the press.
    st.selection = {d.src};
    start_warp_job(c.io, st, c.jobs, "clip_warp_marker_add",
                   {{"clip", clip.id}, {"src_time", finite(d.src)}, {"to", finite(to)}, {"pin", true}},
                   "Warping", std::move(pending));
  } else {
    start_warp_job(c.io, st, c.jobs, "clip_warp_marker_move",
                   {{"clip", clip.id}, {"src", finite(d.src)}, {"to", finite(to)}}, "Warping",
                   std::move(pending));
  }
}

// The secondary click opens the menu on the marker under it (selecting it) or on the time.
void warp_context_menu(const WarpCtx& c, const PointerGesture& g) {
  WarpState& st = c.st;
  const std::string menu = "warp_menu" + c.clip.id;
  if (g.secondary) {
    const double time = c.clip.start + (g.pointer.x - c.f.wave.left) / c.f.pxps;
    if (const auto m = c.f.marker_near(g.pointer)) {
      // On a marker that is already selected the selection stays, so the menu acts on all of it.
      if (!has_src(st.selection, *m)) st.selection = {*m};
      st.menu_target = std::pair{std::optional<double>(*m), time};
    } else {
      st.menu_target = std::pair{std::optional<double>(), time};
    }
    ImGui::OpenPopup(menu.c_str());
  }
  // Runs every frame, not just on the click, because an open popup has to be submitted again each
  // time.
  if (::app::widgets::begin_popup(menu.c_str())) {
    warp_menu(c.io, st, c.jobs, c.f);
    ImGui::EndPopup();
  }
}

// A marker added at a source time, selected.
void add_marker_at(const WarpCtx& c, double s) {
  // Selected by source time ahead of the reply, so the highlight appears once a marker with that
  // time exists.
  c.st.selection = {s};
  start_warp_job(c.io, c.st, c.jobs, "clip_warp_marker_add", {{"clip", c.clip.id}, {"src_time", finite(s)}},
                 "Adding marker", std::nullopt);
}

// A double click removes the marker under it or adds one; a click selects a marker (Shift adds
// or removes it), marks a transient, or with the command key adds a marker.
void warp_clicks(const WarpCtx& c, const PointerGesture& g) {
  WarpState& st = c.st;
  const Frame& f = c.f;
  if (g.double_clicked) {
    if (const auto m = f.marker_near(g.pointer)) {
      std::erase(st.selection, *m);
      start_warp_job(c.io, st, c.jobs, "clip_warp_marker_remove", {{"clip", c.clip.id}, {"src", {*m}}},
                     "Removing marker", std::nullopt);
    } else if (!f.transient_at(g.pointer) && !g.cmd) {
      // On a transient, or with the command key, the first click of the pair has already added a
      // marker, so the second must not add another.
      add_marker_at(c, f.src_time_at_x(c.hooks.snap, g.pointer.x));
    }
  } else if (g.clicked && ImGui::GetIO().MouseClickedLastCount[ImGuiMouseButton_Left] < 2) {
    // The release that ends a double click is part of it, not a click of its own: it would
    // clear the selection the double click just made, or mark its transient a second time.
    if (const auto m = f.marker_near(g.pointer)) {
      if (g.shift && has_src(st.selection, *m))
        std::erase(st.selection, *m);
      else if (g.shift)
        st.selection.push_back(*m);
      else
        st.selection = {*m};
    } else if (const auto t = f.transient_at(g.pointer)) {
      // The transient's source time is selected in the same step as its marker is requested.
      if (g.shift)
        st.selection.push_back(*t);
      else
        st.selection = {*t};
      start_warp_job(c.io, st, c.jobs, "clip_warp_marker_add", {{"clip", c.clip.id}, {"src_time", *t}},
                     "Adding marker", std::nullopt);
    } else if (g.cmd) {
      add_marker_at(c, f.src_time_at_x(c.hooks.snap, g.pointer.x));
    } else if (!g.shift) {
      // A click on empty space clears the selection; with Shift it is kept, so a near miss doesn't
      // lose it.
      st.selection.clear();
    }
  }
}

// The rubber band across the waveform.
void paint_warp_rubber(ImDrawList* p, const WarpCtx& c, const PointerGesture& g) {
  const WarpState& st = c.st;
  const Rect wave = c.f.wave, ruler = c.f.ruler;
  // The pointer may leave the area during the drag, so the band's corners are held within it.
  const float a = std::clamp(std::min(st.rubber_origin.x, g.pointer.x), wave.left, wave.right);
  const float b = std::clamp(std::max(st.rubber_origin.x, g.pointer.x), wave.left, wave.right);
  const float y0 = std::clamp(std::min(st.rubber_origin.y, g.pointer.y), ruler.top, wave.bottom);
  const float y1 = std::clamp(std::max(st.rubber_origin.y, g.pointer.y), ruler.top, wave.bottom);
  p->AddRectFilled(v2(a, y0), v2(b, y1), unmultiplied(17, 14, 5, 20), 2);
  widgets::hairline_outline(p, {a, y0, b, y1}, unmultiplied(151, 128, 42, 178), 2);
}

// The stretch between markers: slower spans one colour, faster the other, deeper the more
// they stretch, with the ratio where it fits.
void paint_stretch_ratios(ImDrawList* p, const WarpCtx& c, const std::vector<stretch::Anchor>& anchors) {
  const Rect wave = c.f.wave;
  const double pxps = c.f.pxps;
  // The left edge's destination, the origin for every span's x below.
  const double D = stretch::map_time(anchors, false, c.view.src_left);
  for (std::size_t i = 0; i + 1 < anchors.size(); ++i) {
    const auto [s0, d0] = anchors[i];
    const auto [s1, d1] = anchors[i + 1];
    // Destination length over source length: 2 s of source played over 3 s is 1.5. The lower bound
    // avoids a division by zero for anchors at the same source time.
    const double ratio = (d1 - d0) / std::max(s1 - s0, 1e-9);
    // Spans within 0.4 % of their natural length are left unpainted.
    if (std::abs(ratio - 1) < 0.004) continue;
    // Opacity runs from 0.08 to 0.28 of full. The logarithm treats double and half speed alike,
    // and the tint is deepest from a ratio of about 1.42, or 0.70, onwards: 1.5 gives an alpha of
    // 71.
    const int alpha = static_cast<int>((0.08 + std::min(1.0, std::abs(std::log(ratio)) / 0.35) * 0.2) * 255);
    const Color base = ratio > 1 ? k_slower : k_faster;
    const float xa = wave.left + static_cast<float>((d0 - D) * pxps),
                xb = wave.left + static_cast<float>((d1 - D) * pxps);
    p->AddRectFilled(v2(std::max(xa, wave.left), wave.top), v2(std::min(xb, wave.right), wave.bottom),
                     col(base, alpha));
    if (xb - xa > 44) {
      Color label = toward_white(base, 0.5f);
      label.a = 229;
      pw::paint_text(p, pw::k_center, fmt::format("\u00d7{:.2f}", ratio), label,
                     {(xa + xb) / 2, wave.bottom - 22}, 9.0f, theme::Face::mono);
    }
  }
}

// The drag's read-out: where it started, its range, and the bar and beat it is at.
void paint_warp_drag(ImDrawList* p, const WarpCtx& c, const PointerGesture& g) {
  const Frame& f = c.f;
  const Rect wave = f.wave, ruler = f.ruler;
  const WarpDrag& d = *c.st.drag;
  const float x0 = hairline_at(f.x_of(d.t0));
  p->AddLine(v2(x0, ruler.bottom), v2(x0, wave.bottom), unmultiplied(65, 55, 18, 76));
  // The 2-point range bar centred on wave.bottom - 3, on two whole pixel rows.
  p->AddRectFilled(v2(std::max(f.x_of(d.lo), wave.left), wave.bottom - 4),
                   v2(std::min(f.x_of(d.hi), wave.right), wave.bottom - 2), unmultiplied(54, 45, 15, 63));
  // The size is formatted without its sign, which the text adds itself so that it can use a true
  // minus character.
  const double ms = std::abs(d.t - d.t0) * 1000;
  const std::string text = menu::bar_beat_text(c.map, d.t) + "  \u00b7  " + (d.t >= d.t0 ? "+" : "\u2212") +
                           fmt::format("{:.1f} ms", ms) +
                           (d.on_grid ? "  \u00b7  on grid"
                            : g.alt   ? "  \u00b7  free"
                                      : "");
  // The box sits 10 points right of the marker but stops 2 points short of the waveform's right
  // edge.
  const float w = pw::text_width(text, 10.0f) + 14, l = std::min(f.x_of(d.t) + 10, wave.right - w - 2);
  p->AddRectFilled(v2(l, wave.top + 24), v2(l + w, wave.top + 41), IM_COL32(0, 0, 0, 215), 3);
  widgets::hairline_outline(p, {l, wave.top + 24, l + w, wave.top + 41},
                            d.on_grid ? col(theme::k_accent) : unmultiplied(130, 110, 36, 153), 3);
  pw::paint_text(p, pw::k_left_center, text, theme::k_text, {l + 7, wave.top + 32.5f}, 10.0f);
}

// The hint over the waveform: what the selection does, or how to add the first marker.
void paint_warp_hint(ImDrawList* p, const WarpCtx& c, bool hovered_transient) {
  const WarpState& st = c.st;
  const Rect wave = c.f.wave;
  // The hint on adding a marker appears only with no marker in view, no drag and no transient
  // under the pointer; the selection's hint only with neither of the last two.
  if (st.drag || !c.f.markers.empty() || hovered_transient) {
    if (!st.drag && !st.selection.empty() && !hovered_transient) {
      const std::string text = fmt::format(
          "{} selected  \u00b7  drag to move  \u00b7  \u2190/\u2192 nudge  \u00b7  Quantize moves only these "
          " \u00b7  Delete removes",
          st.selection.size());
      const float w = pw::text_width(text, 10.0f) + 18, l = wave.right - w - 8;
      // In a narrow area the hint is dropped rather than drawn over the left end.
      if (l > wave.left + 40) {
        p->AddRectFilled(v2(l, wave.top + 6), v2(l + w, wave.top + 23), IM_COL32(0, 0, 0, 160), 8);
        pw::paint_text(p, pw::k_left_center, text, theme::k_text_dim, {l + 9, wave.top + 14.5f}, 10.0f);
      }
    }
    return;
  }
  const std::string text = "Double-click (or " +
                           std::string(shortcuts::modifier_name(shortcuts::Modifier::command)) +
                           "-click) the waveform to add a warp marker  \u00b7  click a faint tick to mark "
                           "that hit  \u00b7  drag a "
                           "marker or the ruler to move audio in time";
  // Long text is cut to the waveform's width less 40 points, and at 120 points or less the hint is
  // left out.
  const float w = std::min(pw::text_width(text, 10.5f) + 22, wave.width() - 40);
  if (w > 120) {
    const float l = wave.center().x - w / 2;
    p->AddRectFilled(v2(l, wave.top + 8), v2(l + w, wave.top + 28), IM_COL32(0, 0, 0, 150), 10);
    widgets::hairline_outline(p, {l, wave.top + 8, l + w, wave.top + 28}, unmultiplied(97, 82, 27, 114), 10);
    pw::text_clipped(p, {l + 11, wave.top + 8, l + w - 11, wave.top + 28}, text, theme::k_text_dim, 10.5f);
  }
}

}  // namespace

// Runs one frame of the area. The marks are laid out before input is handled, so hit tests use the
// layout computed from the state at the start of the frame.
void warp_area(const views::ViewIo& io, WarpState& st, StretchJobs& jobs, const WarpHooks& hooks, Rect ruler,
               Rect wave, const model::Clip& clip, double pxps) {
  const model::Project& project = io.snap.project;
  const auto view = warp_view(clip, project);
  if (!view) return;
  // Must come before the Frame is built, which reads the pending warp and the drag that this may
  // drop.
  settle_warp_state(st, hooks, clip);
  const ::tempo::TempoMap map = ::tempo::map_of(project);
  const std::vector<double> transients = warp_transients(io, st, clip, *view);

  // A pending warp takes the place of the clip's state, so a further drag starts from what the
  // user sees and not from the older render.
  Frame f{clip, ruler, wave, pxps, *view, st.pending ? st.pending->after : view->state, {}};
  f.displayed = st.drag ? with_marker_moved(clip, st.drag->state, view->src_left, st.drag->src, st.drag->t)
                        : f.committed;
  const auto anchors =
      stretch::clean_anchors(f.displayed.markers, f.displayed.source_length, f.displayed.length);
  // The small tolerance keeps markers lying exactly on the clip's edges despite rounding.
  for (const stretch::WarpMarker& m : f.displayed.markers)
    if (m.src >= view->src_left - 1e-9 && m.src <= view->src_right + 1e-9)
      f.markers.push_back({m.src, clip.start + m.dst - stretch::map_time(anchors, false, view->src_left)});
  for (double s : transients) f.transients.push_back({s, f.tl(f.displayed, stretch::dst_at(f.displayed, s))});
  const WarpCtx c{io, st, jobs, hooks, clip, *view, map, f};

  const Rect area{wave.left, ruler.top, wave.right, wave.bottom};
  const PointerGesture g = sense_gesture("warp_area" + clip.id, area, st.dragging);
  const ImGuiIO& in = ImGui::GetIO();
  std::optional<double> hovered_marker, hovered_transient;
  // Hover is dropped during a drag, so other marks the pointer passes over don't light up.
  if (g.hovered && !st.drag) hovered_marker = f.marker_near(g.pointer);
  if (g.hovered && !st.drag && !st.rubber_base) hovered_transient = f.transient_at(g.pointer);
  // Holding Alt frees the drag from the grid for as long as it is held.
  const bool snap = hooks.snap && !g.alt;

  // The start comes first because the next two steps read the drag or band it sets, and the drop
  // comes last because it takes the drag away.
  if (g.drag_start) warp_drag_start(c, g);
  if (st.dragging && st.drag) warp_drag_move(c, g, snap);
  if (st.dragging && st.rubber_base) warp_rubber_select(c, g);
  if (g.drag_stop) {
    // Only the band ends here; the selection it made stays.
    st.rubber_base.reset();
    if (st.drag) warp_drop(c);
  }
  warp_context_menu(c, g);
  warp_clicks(c, g);
  // The arrow keys nudge the selection by 1 ms (10 with Shift). A chord with Alt or the command
  // key is not theirs: Alt with an arrow is the application's grid-step nudge.
  if (!st.selection.empty() && !st.drag && (g.hovered || hooks.focus) && !in.WantTextInput && !in.KeyAlt &&
      !in.KeyCtrl && !in.KeySuper) {
    // Both arrows in one frame cancel out. IsKeyPressed also reports key repeat, so a held arrow
    // keeps nudging.
    int n = 0;
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_LeftArrow))) n -= in.KeyShift ? 10 : 1;
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_RightArrow))) n += in.KeyShift ? 10 : 1;
    if (n != 0) nudge_markers(io, st, jobs, clip.id, view->state, n);
  }
  if (hovered_marker)
    ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
  else if (hovered_transient)
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);

  // Drawing.
  ImDrawList* p = ImGui::GetWindowDrawList();
  // The narrow painter clips to the area; heads may reach 12 points past it, within the window.
  const ImVec2 outer_min = p->GetClipRectMin(), outer_max = p->GetClipRectMax();
  // Wider to the left and right only, and limited by the window's own clip because paint_head
  // replaces the clip instead of intersecting.
  const Rect wide{std::max(area.left - 12, outer_min.x), std::max(area.top, outer_min.y),
                  std::min(area.right + 12, outer_max.x), std::min(area.bottom, outer_max.y)};
  p->PushClipRect(v2(area.left, area.top), v2(area.right, area.bottom), true);
  if (st.rubber_base) paint_warp_rubber(p, c, g);
  if (anchors.size() >= 2) paint_stretch_ratios(p, c, anchors);
  for (const Frame::Mark& t : f.transients) {
    const float x = hairline_at(f.x_of(t.t));
    if (x < wave.left || x > wave.right) continue;
    const ImU32 tick = unmultiplied(97, 89, 58, 107);
    p->AddLine(v2(x, wave.top), v2(x, wave.top + 9), tick);
    p->AddLine(v2(x, wave.bottom - 9), v2(x, wave.bottom), tick);
    p->AddLine(v2(x, ruler.bottom - 4), v2(x, ruler.bottom), tick);
  }
  if (hovered_transient) {
    const float x = f.x_of(f.tl(f.displayed, stretch::dst_at(f.displayed, *hovered_transient)));
    dashed(p, hairline_at(x), ruler.bottom, wave.bottom, unmultiplied(163, 138, 45, 191), 1);
    const std::array<ImVec2, 5> head = marker_head(f, x, 0);
    // The same head a real marker would have, previewed where a click would put it.
    paint_head(p, wide, head, unmultiplied(195, 165, 54, 229), unmultiplied(38, 32, 11, 45), 1.2f);
    const std::string chip = "click: marker on this hit  \u00b7  drag: move it";
    const float w = pw::text_width(chip, 9.5f) + 12, l = std::min(x + 9, wave.right - w - 2);
    p->AddRectFilled(v2(l, wave.top + 6), v2(l + w, wave.top + 21), IM_COL32(0, 0, 0, 205), 3);
    pw::paint_text(p, pw::k_left_center, chip, theme::k_text, {l + 6, wave.top + 13.5f}, 9.5f);
  }
  if (st.drag) paint_warp_drag(p, c, g);
  for (const Frame::Mark& m : f.markers) {
    const float x = f.x_of(m.t);
    // A marker slightly outside is still drawn, since its head and highlight reach back into view.
    if (x < wave.left - 12 || x > wave.right + 12) continue;
    const bool dragged = st.drag && st.drag->src == m.src;
    paint_marker(wide, p, f, x, has_src(st.selection, m.src), dragged || hovered_marker == m.src, dragged);
  }
  // Painted after the markers, so the grid line and its triangle lie over them.
  if (st.drag && st.drag->on_grid) {
    const float x = f.x_of(st.drag->t);
    dashed(p, x, ruler.top, wave.bottom, col(theme::k_accent), 1.5f);
    p->AddTriangleFilled(v2(x - 5, ruler.bottom), v2(x + 5, ruler.bottom), v2(x, ruler.bottom + 6),
                         col(theme::k_accent));
  }
  paint_warp_hint(p, c, hovered_transient.has_value());
  p->PopClipRect();
  // Settling is checked once per frame, so frames must keep coming while a warp is pending, even
  // with no input.
  if (st.drag || st.rubber_base || st.pending) io.sink.request_repaint();
}

}  // namespace app::warp_ui
