/*
 * Draws a take over the lanes while it is being recorded: a placeholder on armed tracks that have
 * no waveform yet, and a growing waveform region on audio tracks that do. live_regions runs per
 * frame, keeps the take's start, the engine's copy of it and the grace time in ArrangeState::live,
 * and syncs the copy before the drawing reads it. After the end the regions stay for a short
 * grace, so that a new clip whose peaks are not ready doesn't leave a gap.
 */
#include "app/features/arrange/live_region.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "app/features/arrange/arrange_state.h"
#include "app/features/arrange/clip_lanes.h"
#include "app/features/arrange/peaks.h"
#include "app/features/arrange/timeline.h"
#include "app/features/views/view_io.h"
#include "app/kit/app/transport_status.h"
#include "app/kit/widgets/draw.h"
#include "engine/model/project.h"
#include "panels/widgets.h"

namespace app::arrange {
namespace {

namespace theme = panels::theme;
using theme::Color;
using theme::rgb;

using ::app::widgets::col;
using ::app::widgets::v2;

// While recording, every armed track without a waveform of its own gets a placeholder from the
// recording start to the playhead; an instrument track's holds the notes heard so far, a held
// one reaching to the placeholder's end.
void placeholders(const views::ViewIo& io, ImDrawList* p, const model::Project& project, const TimeView& view,
                  const RowLayout& rows, const engine::LiveCopy& copy, double started) {
  // The engine's start of the take is exact; the first frame's position stands in until the
  // picture of this take arrives.
  const bool take_here = copy.recording && copy.sample_rate > 0;
  const double s = take_here ? copy.start : started;
  // Counted from the start of the take: a transport at 12.5 s and a start at 10 s give 2.5.
  const double playhead = io.snap.transport.position - s;
  const panels::Rect& lanes = view.lanes;
  const float h = rows.track_height;
  static const std::vector<engine::LiveNote> k_none;
  for (std::size_t i = 0; i < project.tracks.size(); ++i) {
    const model::Track& t = project.tracks[i];
    if (!t.armed || t.kind == model::TrackKind::bus) continue;
    // live_regions draws a track on the same condition while recording, so an audio track gets
    // either a placeholder or a waveform, not both.
    if (take_here && t.kind == model::TrackKind::audio &&
        std::any_of(copy.tracks.begin(), copy.tracks.end(),
                    [&](const engine::CopyTrack& c) { return c.id == t.id && !c.mins.empty(); }))
      continue;
    const auto heard = std::find_if(copy.midi.begin(), copy.midi.end(),
                                    [&](const engine::CopyMidiTrack& m) { return m.id == t.id; });
    const std::vector<engine::LiveNote>& notes =
        take_here && heard != copy.midi.end() ? heard->notes : k_none;
    const double e = placeholder_extent(playhead, notes);
    const float top = rows.y(i) + 2, bottom = rows.y(i) + h - 2;
    const float x0 = view.x(s), x1 = view.x(s + e);
    if (bottom < lanes.top || top > lanes.bottom || x1 < lanes.left || x0 > lanes.right) continue;
    p->AddRectFilled(v2(x0, top), v2(x1, bottom), ::app::widgets::unmultiplied(61, 21, 18, 71), 3);
    if (!notes.empty()) {
      // The limits start at the wrong ends of the MIDI range so that the first note sets both;
      // this needs the test for an empty list above.
      int lo = 127, hi = 0;
      for (const engine::LiveNote& n : notes)
        lo = std::min<int>(lo, n.pitch), hi = std::max<int>(hi, n.pitch);
      const NoteRows note_area = note_rows(lo, hi, top + 2, bottom);
      const Color nc = theme::mix(lane_colour(t), rgb(255, 255, 255), 0.55f);
      for (const engine::LiveNote& n : notes) {
        // A held note has no final length yet.
        const double te = n.held ? e : n.start + n.length;
        paint_note_bar(p, note_area, nc, view.x(s + n.start), view.x(s + te), n.pitch, n.velocity);
      }
    }
    ::app::widgets::hairline_outline(p, {x0, top, x1, bottom}, col(rgb(0xdc, 0x4a, 0x41)), 3);
  }
}

}  // namespace

double live_extent(double recorded, double playhead, bool recording) {
  if (!recording) return recorded;
  // The edge follows the playhead between two arrivals of audio, but at most 0.08 s past what is
  // recorded and never back behind it. With 2.00 s recorded, a playhead at 2.05 gives 2.05, one at
  // 2.50 gives 2.08 and one at 1.90 gives 2.00.
  return std::min(recorded + 0.08, std::max(recorded, playhead));
}

double placeholder_extent(double playhead, const std::vector<engine::LiveNote>& notes) {
  double e = std::max(playhead, 0.0);
  for (const engine::LiveNote& n : notes)
    if (!n.held) e = std::max(e, n.start + n.length);
  return e;
}

bool live_bridges(const PeaksCache& cache, const model::Track& t, double start) {
  return std::any_of(t.clips.begin(), t.clips.end(), [&](const model::Clip& c) {
    // A clip needs bridging when it starts where the take did, to within a microsecond, and its
    // asset's peaks are not in the cache. Once they are, this turns false and the live region
    // gives way to the clip.
    return std::abs(c.start - start) <= 1e-6 && !c.takes && c.asset && !cache.ready.contains(*c.asset);
  });
}

bool live_region_shown(bool recording, const engine::CopyTrack& live, const PeaksCache& peaks,
                       const model::Track& track, double start) {
  return recording ? !live.mins.empty() : live_bridges(peaks, track, start);
}

void live_regions(const views::ViewIo& io, ArrangeState& st, ImDrawList* p, const model::Project& project,
                  const TimeView& view, const RowLayout& rows) {
  LivePeaks& lp = st.live;
  const bool transport_recording = io.snap.transport.recording;
  if (!transport_recording) {
    // Cleared so that the next recording notes a start of its own.
    lp.started.reset();
  } else if (!lp.started) {
    lp.started = io.snap.transport.position;
  }
  // The sync starts the copy afresh when a new take began (a new generation).
  if (transport_recording || lp.copy.recording) io.reads.sync_live_take(lp.copy);
  // Transport and copy may change on different frames, so either one keeps the recording state.
  // After the transport stops, the sync above goes on until the copy reports the end as well.
  const bool recording = transport_recording || lp.copy.recording;
  // True only on the frame on which recording ends, which is why was_recording is updated after
  // this test.
  if (lp.was_recording && !recording) lp.grace_until = io.snap.frame_time + k_live_grace;
  if (recording) lp.grace_until.reset();
  lp.was_recording = recording;
  if (lp.started) placeholders(io, p, project, view, rows, lp.copy, *lp.started);
  if (!recording && (!lp.grace_until || io.snap.frame_time > *lp.grace_until)) return;
  const engine::LiveCopy& copy = lp.copy;
  // Without a sample rate there is no take to show, and the divisions below need one above 0.
  if (copy.sample_rate <= 0) return;

  const double s = copy.start;
  // Frames to seconds: 96000 frames at 48000 Hz are 2 s.
  const double r = static_cast<double>(copy.length) / copy.sample_rate;
  const double e = live_extent(r, io.snap.transport.position - s, transport_recording);
  const panels::Rect& lanes = view.lanes;
  const float h = rows.track_height;
  bool drawn = false;
  for (std::size_t i = 0; i < project.tracks.size(); ++i) {
    const model::Track& t = project.tracks[i];
    const auto live = std::find_if(copy.tracks.begin(), copy.tracks.end(),
                                   [&](const engine::CopyTrack& c) { return c.id == t.id; });
    if (live == copy.tracks.end() || t.kind != model::TrackKind::audio) continue;
    if (!live_region_shown(recording, *live, st.shared.peaks, t, s)) continue;
    // Set before the visibility tests, so a region scrolled out of sight still counts and doesn't
    // end the grace.
    drawn = true;
    const float top = rows.y(i) + 2, bottom = rows.y(i) + h - 2;
    if (bottom < lanes.top || top > lanes.bottom) continue;
    const float x0 = view.x(s), x1 = view.x(s + e);
    if (x1 < lanes.left || x0 > lanes.right) continue;
    // The title strip is 14 points high, or less where the row is too short for it.
    const float hb = std::min(top + 14, bottom);
    const Color c = theme::hex(t.color);
    const Color R = theme::mix(c, rgb(220, 74, 65), 0.35f);
    const Color wave = theme::mix(c, rgb(255, 255, 255), 0.45f);
    p->AddRectFilled(v2(x0, top), v2(x1, bottom), col(theme::mix(rgb(0x12, 0x13, 0x15), R, 0.3f)), 3);
    p->AddRectFilled(v2(x0, top), v2(x1, hb), col(rgb(0xaa, 0x3c, 0x36)), 3, ImDrawFlags_RoundCornersTop);
    const float mid = ::app::widgets::hairline_at((hb + bottom) / 2);
    p->AddLine(v2(x0, mid), v2(x1, mid), col(rgb(wave.r, wave.g, wave.b, 63)), 1);
    if (e > 0 && !live->mins.empty()) {
      const Peaks peaks{live->mins, live->maxs};
      // The time covered by the peaks comes from their number of bins and not from e, which may
      // run ahead of the audio; using e would stretch the waveform.
      const double duration = static_cast<double>(live->mins.size()) *
                              static_cast<double>(engine::k_bin_frames) / copy.sample_rate;
      paint_waveform(p, {x0, hb + 2, x1, bottom - 2}, lanes, peaks, wave, duration, 0, e, 1.0);
    }
    if (x1 - x0 > 40)
      panels::widgets::text_clipped(p, {x0 + 5, top, x1 - 4, hb},
                                    recording ? t.name + "  \u00b7  recording" : t.name,
                                    rgb(0x14, 0x0f, 0x10), 10.5f);
    ::app::widgets::hairline_outline(p, {x0, top, x1, bottom}, col(rgb(0xdc, 0x4a, 0x41)), 3);
  }
  if (!recording && !drawn) lp.grace_until.reset();  // nothing to bridge: the grace ends at once
}

}  // namespace app::arrange
