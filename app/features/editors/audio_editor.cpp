/*
 * Draws the editor for one audio clip and turns what the user does there into commands. Clip data
 * is read from the project snapshot and never written here: edits leave through `io.sink` as named
 * commands, and the result is seen when a later snapshot carries it. What lasts between frames,
 * such as a fade being dragged, the warp state and the running jobs, lives in the caller's
 * `AudioEditorState`. Within a frame the header comes first, then the stretch strip, the ruler,
 * the waveform, the fades and the captions, and that order decides both what covers what and who
 * gets the pointer. The bar ruler is drawn by a routine that can also split its output over two
 * draw lists.
 */
#include "app/features/editors/audio_editor.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <nlohmann/json.hpp>

#include "app/features/arrange/arrange_state.h"
#include "app/features/arrange/peaks.h"
#include "app/features/takes/take_comp.h"
#include "app/features/views/view_io.h"
#include "app/kit/app/transport_status.h"
#include "app/kit/views/view.h"
#include "app/kit/widgets/buttons.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/value_controls.h"
#include "app/kit/widgets/widgets.h"
#include "engine/model/project.h"
#include "engine/stretch/time_map.h"
#include "engine/tempo/tempo_record.h"
#include "panels/widgets.h"

namespace app::editors {

namespace theme = panels::theme;
namespace pw = panels::widgets;
using widgets::col;
using widgets::v2;

namespace {

constexpr Color k_ae_header = theme::k_panel;
constexpr Color k_ae_rule = theme::k_line;
constexpr Color k_ae_muted = theme::rgb(0xc9, 0x7a, 0x3a);

// Null both for a clip without an asset and for an id the project does not hold. The pointer goes
// into the project's own map, so it is good only as long as that snapshot is.
const model::Asset* asset_of(const model::Project& p, const model::Clip& clip) {
  if (!clip.asset) return nullptr;
  const auto it = p.assets.find(*clip.asset);
  return it == p.assets.end() ? nullptr : &it->second;
}

// Turns decibels into the amplitude factor the waveform is drawn with: 0 dB gives 1, -20 dB gives
// 0.1. The gain field's lowest value, -60, counts as silence and gives exactly 0 instead of 0.001.
double gain_factor(double db) { return db <= -60 ? 0.0 : std::pow(10.0, db / 20.0); }

// The reply of a clip_set or clip_revert: an error goes to the status line.
views::CommandSink::ReportingReply error_reply() {
  // Only a failure is reported; after a success the status line keeps what it showed.
  return [](views::CommandSink& sink, const commands::CmdResult& r) {
    if (!r) sink.show_status(r.error(), true);
  };
}

// A drag field at `rect` (its label before it), reporting once when the edit ends.
std::pair<bool, double> field_at(Rect rect, std::string_view key, std::pair<double, double> range,
                                 int decimals, std::string_view suffix, double value, float speed) {
  // The cursor is set outright, so the field lands at `rect` whatever the layout did before. Both
  // pushes below need their pops before the return, or the width and padding would leak into later
  // widgets.
  ImGui::SetCursorScreenPos(v2(rect.left, rect.top));
  ImGui::PushItemWidth(rect.width());
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(4, 2));
  const auto edit = widgets::num_drag(key, range, decimals, suffix, value, speed);
  ImGui::PopStyleVar();
  ImGui::PopItemWidth();
  return edit;
}

// Returns where the next control may start: the text's right end plus a gap of 5.
float label_at(ImDrawList* p, float x, float mid, std::string_view text) {
  pw::paint_text(p, pw::k_left_center, text, theme::k_text_faint, {x, mid}, 10.5f);
  return x + pw::text_width(text, 10.5f) + 5;
}

// One fade handle's input: the 10-point square at `x`, dragged along the clip. Whether the
// pointer is over it.
bool sense_fade_handle(const views::ViewIo& io, AudioEditorState& st, bool fade_in, float x, Rect wave,
                       const model::Clip& clip, double pxps) {
  // Keeps the whole square inside the waveform, so a fade of length 0 still has a handle to grab,
  // centred 5 points in from the edge. `paint_fade_handle` clamps the same way; the two must agree
  // or the picture and the input area drift apart.
  x = std::clamp(x, wave.left + 5, wave.right - 5);
  const float y = wave.top + 7;
  bool& dragging = fade_in ? st.fade_in_dragging : st.fade_out_dragging;
  // The area that senses the pointer is 18 points wide, 4 more on every side than the painted
  // square.
  const PointerGesture g =
      sense_gesture(fade_in ? "ae_fade_in" : "ae_fade_out", {x - 9, y - 9, x + 9, y + 9}, dragging);
  // The pointer's distance from the waveform's left edge becomes seconds into the clip: 150 points
  // at 100 points per second is 1.5 s. The other fade's length goes along as a limit, so the two
  // cannot overlap. Nothing is sent yet; the length only waits in `st.fade_drag` for the painting
  // and the release.
  if (dragging && g.held) {
    const double t = std::clamp((g.pointer.x - wave.left) / pxps, 0.0, clip.length);
    st.fade_drag =
        std::pair{fade_in, dragged_fade(fade_in, t, clip.length, fade_in ? clip.fade_out : clip.fade_in)};
  }
  // Both handles share `st.fade_drag`, so the flag in it is checked before this handle takes the
  // value as its own.
  if (g.drag_stop && st.fade_drag && st.fade_drag->first == fade_in) {
    // Rounded to a tenth of a millisecond, so 1.23456 s is sent as 1.2346. The value has to be
    // read before the reset below discards it.
    const double len = std::round(st.fade_drag->second * 10000) / 10000;
    st.fade_drag.reset();
    io.sink.send_reporting("clip_set", {{"clip", clip.id}, {fade_in ? "fade_in" : "fade_out", len}},
                           error_reply());
  }
  widgets::hover_text(hovered_only(g.hovered), fade_in ? "Drag: fade in" : "Drag: fade out");
  return g.hovered;
}

// One fade handle's square, plain white while hovered or dragged.
void paint_fade_handle(ImDrawList* p, float x, Rect wave, bool hot) {
  // The same clamp as in `sense_fade_handle`, so the square is painted where it is sensed.
  x = std::clamp(x, wave.left + 5, wave.right - 5);
  const float y = wave.top + 7;
  p->AddRectFilled(v2(x - 5, y - 5), v2(x + 5, y + 5), hot ? IM_COL32_WHITE : IM_COL32(255, 255, 255, 215),
                   2);
  widgets::hairline_outline(p, {x - 5, y - 5, x + 5, y + 5}, col(k_ae_rule), 2);
}

// What the waveform's sections read: the clip, its area and scale, its audio and gain.
struct AudioFrame {
  // Holds references and pointers only, so it must not outlive the frame and the snapshot it was
  // built from.
  ImDrawList* p;
  const model::Project& project;
  const model::Clip& clip;
  Color colour;
  Rect wave;
  double pxps;
  const model::Asset* asset;  // null for a comp of takes
  double g;                   // the clip's gain as a factor
};

// The header: the title, the view switch, gain and the fades' fields, the clip's buttons.
void audio_header(const views::ViewIo& io, const AudioEditorHooks& hooks, Rect r, const model::Track& track,
                  const model::Clip& clip) {
  // The controls are laid out by hand from left to right: `x` is the next free position, and
  // whatever is placed moves it on.
  ImDrawList* p = ImGui::GetWindowDrawList();
  const float x0 = r.left, y0 = r.top, x1 = r.right;
  p->AddRectFilled(v2(x0, y0), v2(x1, y0 + 30), col(k_ae_header));
  // The rule on the header's last pixel row: the strip below fills from y0 + 30 and would
  // paint over a line on its first row.
  const float rule = widgets::hairline_at(y0 + 29);
  p->AddLine(v2(x0, rule), v2(x1, rule), col(k_ae_rule));
  const float top = y0 + 4, mid = y0 + 15;
  float x = x0 + 8;
  const std::string title = track.name + "  \u00b7  " + clip.name;
  // The title gets what is left after 560 points for the controls, but at least 70: a header 900
  // wide allows 340, one 600 wide would leave 40 and so gets 70. A shorter title takes only its
  // own width.
  const float tw = std::min(pw::text_width(title, 11.5f), std::max((x1 - x0) - 560, 70.0f));
  pw::text_clipped(p, {x, mid - 9, x + tw, mid + 9}, title, theme::k_text, 11.5f);
  x += tw + 4;
  view_switch(x, top + 1, hooks.notes_view, hooks.set_notes_view);
  x += 6;
  x = label_at(p, x, mid, "Gain");
  {
    // Unlike the fade fields, which send once when an edit ends, this one sends in whichever frame
    // the widget hands back a gesture value, and passes that value on with the gain. The clip's id
    // in the key keeps the fields of different clips apart.
    ImGui::SetCursorScreenPos(v2(x, top));
    ImGui::PushItemWidth(72);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(4, 2));
    const auto [shown, gesture] =
        widgets::num_drag_live("gain" + clip.id, {-60.0, 36.0}, 1, " dB", clip.gain_db, 0.1f);
    ImGui::PopStyleVar();
    ImGui::PopItemWidth();
    if (gesture)
      io.sink.send_reporting("clip_set", {{"clip", clip.id}, {"gain_db", shown}, {"gesture", *gesture}},
                             error_reply());
    x += 72 + 8;
  }
  // In a header of 700 points or less the fade fields are left out; the handles on the waveform
  // still set both fades.
  if (x1 - x0 > 700) {
    // The fields' upper limit, the clip's length in milliseconds; a negative length counts as 0 so
    // the range stays valid.
    const double most = std::max(clip.length, 0.0) * 1000;
    // The two fade fields: label, milliseconds shown, seconds sent when an edit ends.
    auto fade_field = [&](const char* label, const char* salt, const char* key, double seconds) {
      // `x` is captured by reference, so the second call continues where the first one ended. The
      // salts "fi" and "fo" give the two fields of one clip different keys. The value is shown in
      // milliseconds and sent in seconds: 250 becomes 0.25.
      x = label_at(p, x, mid, label);
      if (const auto [done, v] = field_at({x, top, x + 64, top + 20}, salt + clip.id, {0.0, most}, 0, " ms",
                                          seconds * 1000, 2.0f);
          done)
        io.sink.send_reporting("clip_set", {{"clip", clip.id}, {key, v / 1000}}, error_reply());
      x += 64 + 8;
    };
    fade_field("Fade in", "fi", "fade_in", clip.fade_in);
    fade_field("Fade out", "fo", "fade_out", clip.fade_out);
  }
  x += 6;
  // The position in this list is what the switch below acts on, so a new or moved entry needs its
  // case changed too. Revert is optional and therefore stays last, where its absence shifts no
  // other index.
  std::vector<ToolbarItem> items{
      {clip.muted ? "Unmute" : "Mute", clip.muted ? "Unmute" : "Mute",
       "Silence this clip without removing it"},
      {"Normalize", "Normalize", "Set clip gain so the peak sits at -1 dBFS"},
      {"Strip silence", "Strip Silence", "Cut the silent gaps out, leaving a clip per phrase"},
      {"Reverse", "Reverse", "Play the clip backwards"}};
  if (clip.original_asset)
    items.push_back({"Revert", "Revert Processing",
                     "Back to the audio as it was before tuning, noise reduction or reversing"});
  if (const auto chosen = overflow_buttons("clip", items, x, top - 1, x1 - 8)) {
    switch (*chosen) {
      case 0:
        io.sink.send_reporting("clip_set", {{"clip", clip.id}, {"muted", !clip.muted}}, error_reply());
        break;
      case 1:
        // The audio jobs go through `start_clip_job`, which announces them and sends them
        // threaded; mute and revert are sent directly and report only errors.
        start_clip_job(io, "audio_normalize", {{"clip", clip.id}, {"peak_db", -1.0}},
                       "Normalized to -1 dB peak");
        break;
      case 2:
        start_clip_job(io, "audio_strip_silence", {{"clip", clip.id}}, "Silence stripped");
        break;
      case 3:
        start_clip_job(io, "audio_reverse", {{"clip", clip.id}}, "Reversed");
        break;
      default:
        // Index 4, which exists only when the clip has an original asset and Revert was added
        // above.
        io.sink.send_reporting("clip_revert", {{"clip", clip.id}}, error_reply());
        break;
    }
  }
}

// The waveform: as it will sound while a warp drag or edit is pending, else as it is.
void audio_wave(const AudioFrame& f, const views::ViewIo& io, const AudioEditorState& st,
                const AudioEditorHooks& hooks) {
  ImDrawList* p = f.p;
  const model::Project& project = f.project;
  const model::Clip& clip = f.clip;
  const Color colour = f.colour;
  const Rect wave = f.wave;
  const double pxps = f.pxps;
  const model::Asset* asset = f.asset;
  const double g = f.g;
  p->AddRectFilled(v2(wave.left, wave.top), v2(wave.right, wave.bottom),
                   col(theme::mix(theme::k_window, colour, 0.16f)), 3);
  const float cy = widgets::hairline_at((wave.top + wave.bottom) / 2);
  p->AddLine(v2(wave.left, cy), v2(wave.right, cy), IM_COL32(255, 255, 255, 28));
  if (asset != nullptr) {
    // Null when there is no hook or the hook has no peaks to give; the "Reading waveform" text is
    // then drawn instead.
    const auto peaks = hooks.peaks ? hooks.peaks(asset->id) : nullptr;
    // The warp state belongs to the editor, not to a clip, so its clip id is compared before its
    // drag or pending edit is applied to this one.
    const warp_ui::WarpState& ws = st.warp;
    const auto view = warp_ui::warp_view(clip, project);
    bool warped = false;
    if (peaks && view && ws.clip == clip.id && (ws.drag || ws.pending)) {
      // The expected result of the drag or of the edit being rendered: each column shows where
      // the preview's marker positions take the committed audio.
      const stretch::StretchState c = ws.drag ? view->state : ws.pending->before;
      const stretch::StretchState pv =
          ws.drag ? warp_ui::with_marker_moved(clip, ws.drag->state, view->src_left, ws.drag->src, ws.drag->t)
                  : ws.pending->after;
      // When the committed audio is the source file itself, its times start at the source offset;
      // a separately rendered file gets no offset.
      const double a = c.source_asset == c.rendered_asset ? c.source_offset : 0;
      // The preview's time at the clip's left edge, added below so that the first column starts
      // there and not at time 0.
      const double p0 = stretch::dst_at(pv, view->src_left);
      // A pending edit that already names its asset is drawn from that one, otherwise from the
      // clip's. Reading `*clip.asset` relies on `asset` being non-null, which `asset_of` grants
      // only when the clip has an id.
      const std::string shown_asset = ws.pending && ws.pending->asset ? *ws.pending->asset : *clip.asset;
      const auto shown_peaks = hooks.peaks ? hooks.peaks(shown_asset) : nullptr;
      const auto it = project.assets.find(shown_asset);
      if (shown_peaks && it != project.assets.end()) {
        // For a column, the function goes from screen to preview time, from there back to source
        // time, and forward through the committed map to a time in the file. Say column 200 at 100
        // points per second with `p0` 0: that is 2.0 s in the preview; if the preview puts source
        // 1.5 s there and the committed map plays 1.5 s at 1.8 s, the audio at `a` + 1.8 is drawn.
        warp_ui::draw_waveform_mesh(
            p, {wave.left, wave.top + 6, wave.right, wave.bottom - 6}, wave, *shown_peaks,
            toward_white(colour, 0.45f),
            [&](float x) { return a + stretch::dst_at(c, stretch::src_at(pv, (x - wave.left) / pxps + p0)); },
            it->second.duration, g);
        // Set only once the preview is really drawn. If its peaks or asset are not there, the flag
        // stays false and the committed waveform is painted below, so the area does not go blank.
        warped = true;
      }
    }
    if (!peaks) {
      pw::paint_text(p, pw::k_center, "Reading waveform\u2026", theme::k_text_faint, wave.center(), 11.0f);
    } else if (!warped) {
      arrange::paint_waveform(p, {wave.left, wave.top + 6, wave.right, wave.bottom - 6}, wave, *peaks,
                              toward_white(colour, 0.45f), asset->duration, clip.offset, clip.length, g);
    }
  } else if (takes_ui::paint_take_label(io.requests, p,
                                        {wave.left, wave.top + 6, wave.right, wave.bottom - 6}, wave, clip,
                                        project, false)) {
    // Reads `clip.takes`, so this branch may run only for a clip that has takes.
    const std::string note =
        "Comp of " + std::to_string(clip.takes->takes.size()) +
        " takes  \u00b7  the first stretch or warp edit flattens it to one file (takes kept)";
    // A plate under the note, so a take's number pill under it never shows through the text.
    const float nw = pw::text_width(note, 10.0f);
    p->AddRectFilled(v2(wave.right - 14 - nw, wave.bottom - 21), v2(wave.right - 6, wave.bottom - 1),
                     col(theme::k_window, 230), 3);
    pw::paint_text(p, pw::k_right_center, note, theme::rgb(255, 255, 255, 140),
                   {wave.right - 10, wave.bottom - 10}, 10.0f);
  }
}

// The fade lengths shown: the snapshot's, or the one being dragged.
std::pair<double, double> shown_fades(const AudioEditorState& st, const model::Clip& clip) {
  // The drag's flag tells which fade it replaces; the other one keeps the snapshot's length.
  return {st.fade_drag && st.fade_drag->first ? st.fade_drag->second : clip.fade_in,
          st.fade_drag && !st.fade_drag->first ? st.fade_drag->second : clip.fade_out};
}

// The warp area, with the fade handles sensed before it (it takes the rest of the waveform's
// input), and the fades and their handles painted over it.
void audio_fades(const AudioFrame& f, const views::ViewIo& io, AudioEditorState& st,
                 const AudioEditorHooks& hooks, Rect ruler) {
  ImDrawList* p = f.p;
  const model::Clip& clip = f.clip;
  const Rect wave = f.wave;
  const double pxps = f.pxps;
  // The handles are sensed at the positions from before this frame's input, which are the ones the
  // user sees and aims at.
  const auto [in_before, out_before] = shown_fades(st, clip);
  const bool in_hover =
      sense_fade_handle(io, st, true, wave.left + static_cast<float>(in_before * pxps), wave, clip, pxps);
  const bool out_hover =
      sense_fade_handle(io, st, false, wave.right - static_cast<float>(out_before * pxps), wave, clip, pxps);
  warp_ui::warp_area(io, st.warp, st.jobs, hooks.warp, ruler, wave, clip, pxps);
  // Asked again because the sensing above may have changed or ended the drag; with the earlier
  // values the painted fade would trail the pointer by a frame.
  const auto [fade_in, fade_out] = shown_fades(st, clip);
  const float win = static_cast<float>(fade_in * pxps), wout = static_cast<float>(fade_out * pxps);
  // The triangle darkens what lies above the rising line, the part the fade takes away. A fade of
  // length 0 draws neither, though its handle is still painted.
  if (win > 0) {
    p->AddTriangleFilled(v2(wave.left, wave.top), v2(wave.left + win, wave.top), v2(wave.left, wave.bottom),
                         IM_COL32(0, 0, 0, 110));
    p->AddLine(v2(wave.left, wave.bottom), v2(wave.left + win, wave.top), IM_COL32(255, 255, 255, 200), 1.2f);
  }
  if (wout > 0) {
    p->AddTriangleFilled(v2(wave.right - wout, wave.top), v2(wave.right, wave.top),
                         v2(wave.right, wave.bottom), IM_COL32(0, 0, 0, 110));
    p->AddLine(v2(wave.right - wout, wave.top), v2(wave.right, wave.bottom), IM_COL32(255, 255, 255, 200),
               1.2f);
  }
  // The dragging flag keeps the handle lit when the pointer runs off the square during a drag.
  paint_fade_handle(p, wave.left + win, wave, in_hover || st.fade_in_dragging);
  paint_fade_handle(p, wave.right - wout, wave, out_hover || st.fade_out_dragging);
}

// The playhead and the captions over the waveform.
void audio_captions(const AudioFrame& f, const views::ViewIo& io, float y0) {
  ImDrawList* p = f.p;
  const model::Clip& clip = f.clip;
  const Rect wave = f.wave;
  const double pxps = f.pxps;
  const model::Asset* asset = f.asset;
  // The playhead in clip time. With the transport at 12 s and a clip starting at 10 s it is 2 s,
  // drawn 200 points in at 100 points per second; outside the clip no line is drawn.
  const double t = io.snap.transport.position - clip.start;
  if (t >= 0 && t <= clip.length) {
    const float px = widgets::hairline_at(wave.left + static_cast<float>(t * pxps));
    p->AddLine(v2(px, y0 + 57), v2(px, wave.bottom), col(theme::k_accent));
  }
  // Drawn after the waveform and the fades, which would otherwise cover the border.
  p->AddRect(v2(wave.left, wave.top), v2(wave.right, wave.bottom), col(k_ae_rule), 3, 0, 1);
  if (asset != nullptr)
    pw::paint_text(
        p, pw::k_left_center,
        fmt::format("{}  \u00b7  {} ch  \u00b7  {:.1f} kHz  \u00b7  offset {:.3f} s  \u00b7  length {:.3f} s",
                    asset->name, asset->channels, asset->sample_rate / 1000, clip.offset, clip.length),
        theme::rgb(255, 255, 255, 120), {wave.left + 8, wave.bottom - 10}, 10.0f);
  if (clip.muted) pw::caps(p, pw::k_right_center, "MUTED", k_ae_muted, {wave.right - 10, wave.top + 12});
}

}  // namespace

// The fade's length for a handle at `t` seconds into the clip: measured from the start for a fade
// in, from the end for a fade out. It may take only what the other fade leaves. With a length of 4
// and another fade of 1, a fade in dragged to 3.5 stops at 3, and a fade out dragged to 0.5 would
// be 3.5 and also stops at 3. If the other fade fills the clip, the result is 0.
double dragged_fade(bool fade_in, double t, double length, double other) {
  t = std::clamp(t, 0.0, std::max(length, 0.0));
  return std::max(fade_in ? std::min(t, length - other) : std::min(length - t, length - other), 0.0);
}

// Moves the caller's `x` past both chips, 113 points in all. `set` is called only for the chip
// that is not the current view, and an empty `set` is tolerated.
void view_switch(float& x, float top, bool notes_view, const std::function<void(bool)>& set) {
  const widgets::Response wave =
      widgets::chip("ae_view_wave", {x, top, x + 66, top + 19}, "Waveform", !notes_view, theme::k_accent);
  x += 67;
  const widgets::Response notes =
      widgets::chip("ae_view_notes", {x, top, x + 46, top + 19}, "Notes", notes_view, theme::k_accent);
  x += 46;
  if (wave.clicked && notes_view && set) set(false);
  if (notes.clicked && !notes_view && set) set(true);
}

void clip_job_reply(views::CommandSink& sink, const std::string& done, const commands::CmdResult& r) {
  if (r)
    sink.show_status(done, false);
  else
    sink.show_status(r.error(), true);
}

// The command's name doubles as the progress text: "audio_strip_silence" is shown as "audio strip
// silence…". That message goes out before the command, so it cannot overwrite the reply's result.
// The reply owns its copy of `done`, since it may run after this function has returned.
void start_clip_job(const views::ViewIo& io, std::string_view name, nlohmann::json args, std::string done) {
  std::string busy(name);
  std::replace(busy.begin(), busy.end(), '_', ' ');
  io.sink.show_status(busy + "\u2026", false);
  io.sink.send_threaded_reporting(
      name, std::move(args),
      [done = std::move(done)](views::CommandSink& sink, const commands::CmdResult& r) {
        clip_job_reply(sink, done, r);
      });
}

void audio_clip_editor(const views::ViewIo& io, AudioEditorState& st, const AudioEditorHooks& hooks,
                       const views::Area& area, const model::Track& track, const model::Clip& clip) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  const Rect r = area.rect;
  const float x0 = r.left, y0 = r.top, x1 = r.right, y1 = r.bottom;
  const model::Project& project = io.snap.project;
  const Color colour = clip_colour(track);

  audio_header(io, hooks, r, track, clip);

  // The stretch and pitch strip, then the ruler.
  tempo_ui::stretch_panel(io, st.jobs, st.warp, {x0, y0 + 30, x1, y0 + 57}, clip);
  // Measured from the panel's top, the header takes 0 to 30, the stretch strip 30 to 57 and the
  // ruler 57 to 75; the waveform starts at 81. These offsets are repeated in `audio_header` and
  // `audio_captions` and have to change together.
  const Rect wave{x0 + 10, y0 + 81, x1 - 10, y1 - 10};
  const Rect ruler{x0, y0 + 57, x1, y0 + 75};
  // Points per second: 800 points for a clip of 4 s give 200. The floor keeps a clip of length 0
  // from dividing by zero.
  const double pxps = wave.width() / std::max(clip.length, 1e-6);
  // Takes project time, as the ruler does, whereas the fades and the playhead work in time from
  // the clip's start.
  auto x_of = [&](double t) { return wave.left + static_cast<float>((t - clip.start) * pxps); };
  p->AddRectFilled(v2(ruler.left, ruler.top), v2(ruler.right, ruler.bottom), col(theme::k_bar));
  // The ruler's first bar usually begins before the clip does; the clipping cuts its line and
  // number off at the waveform's margins.
  p->PushClipRect(v2(x0 + 10, y0 + 57), v2(x1 - 10, y1 - 10), true);
  paint_ruler(p, nullptr, ruler, wave, ::tempo::map_of(project), x_of, clip.start, clip.start + clip.length);
  p->PopClipRect();

  // The waveform.
  if (wave.width() < 2 || wave.height() < 2) return;
  const AudioFrame f{
      p, project, clip, colour, wave, pxps, asset_of(project, clip), gain_factor(clip.gain_db)};
  // The waveform is painted before `audio_fades` handles the warp area's input, so whatever that
  // changes in `st.warp` shows in the waveform from the next frame on.
  audio_wave(f, io, st, hooks);
  audio_fades(f, io, st, hooks, ruler);
  audio_captions(f, io, y0);
  // Keeps frames coming during a fade drag or while jobs are running, even when no input arrives
  // to cause one.
  if (st.fade_drag || st.jobs.busy_count > 0) io.sink.request_repaint();
}

void paint_ruler(ImDrawList* rp, ImDrawList* cp, Rect ruler, Rect content, const ::tempo::TempoMap& map,
                 const std::function<float(double)>& x_of, double start, double end) {
  // The tempo map's signature segments must be in rising order and not empty: the lookups below
  // search them by bisection and fall back to the first.
  const auto& sigs = map.sig_segments();
  auto sig_by_bar = [&](std::int64_t bar) {
    // Finds the first segment that starts after the bar and steps back one. With segments at bars
    // 0 and 8, bar 5 finds the one at 8 and gets the one at 0; bar 8 itself already gets the new
    // signature.
    auto it = std::upper_bound(sigs.begin(), sigs.end(), bar,
                               [](std::int64_t b, const ::tempo::SigSeg& s) { return b < s.bar; });
    return it == sigs.begin() ? sigs.front() : *(it - 1);
  };
  auto sig_by_beat = [&](double beat) {
    auto it = std::upper_bound(sigs.begin(), sigs.end(), beat,
                               [](double b, const ::tempo::SigSeg& s) { return b < s.beat; });
    return it == sigs.begin() ? sigs.front() : *(it - 1);
  };
  auto bar_start = [&](std::int64_t bar) {
    // Beats are counted in quarters, so a bar of 6/8 is 4 * 6 / 8 = 3 long. If a 6/8 segment
    // starts at bar 8 on beat 32, bar 10 starts at 32 + 2 * 3 = 38.
    const ::tempo::SigSeg s = sig_by_bar(bar);
    return s.beat + static_cast<double>(bar - s.bar) * 4.0 * s.num / std::max<std::uint32_t>(s.den, 1);
  };
  // Starts at the bar that contains `start`, so its beat ticks appear even when its line lies
  // further left. Times before 0 begin at the first bar.
  std::int64_t b = map.bar_beat_at_sec(std::max(start, 0.0)).bar;
  // So far left that the first bar passes the spacing test and gets a number.
  float last = -3.4e38f;
  const float mid = (ruler.top + ruler.bottom) / 2;
  // Bounds the work to 20000 bars should the bar times not reach `end`.
  for (int guard = 0; guard < 20000; ++guard) {
    const double B = bar_start(b);
    const double t = map.beat_to_sec(B);
    if (t > end) break;
    const float x = x_of(t);
    // The small nudge makes a bar that starts exactly on a signature change take the new signature
    // even if rounding put its beat a hair too early.
    const ::tempo::SigSeg here = sig_by_beat(B + 1e-9);
    // From here `b` is the next bar, which gives this bar's right end. Bars count from 0, so the
    // same value is also the number to print for the current one.
    ++b;
    const float x2 = x_of(map.beat_to_sec(bar_start(b)));
    // Thins out the numbers when bars are narrow: at 20 points a bar they come at 0, 60 and 120,
    // every third bar. A bar at least 50 wide is marked even when the last number is closer than
    // that.
    if (x - last >= 50 || x2 - x >= 50) {
      const float lx = widgets::hairline_at(x);
      // With a single draw list the line runs on through the content; with two it stops at the
      // ruler's bottom and `cp` draws the rest.
      rp->AddLine(v2(lx, ruler.top + 4), v2(lx, cp != nullptr ? ruler.bottom : content.bottom),
                  IM_COL32(255, 255, 255, 22));
      if (cp != nullptr)
        cp->AddLine(v2(lx, content.top), v2(lx, content.bottom), IM_COL32(255, 255, 255, 20));
      pw::paint_text(rp, pw::k_left_center, std::to_string(b), theme::k_text_dim, {x + 3, mid}, 9.5f);
      last = x;
    }
    // Beat ticks need more than 12 points between them: a 4/4 bar 60 wide gives 15 and shows them,
    // one 40 wide gives 10 and does not.
    if (here.num >= 2 && (x2 - x) / static_cast<float>(here.num) > 12) {
      ImDrawList* tp = cp != nullptr ? cp : rp;
      // Starts at 1 because beat 0 is the bar's own start. Every tick goes through the tempo map
      // by itself, so the spacing follows a tempo change inside the bar.
      for (std::uint32_t k = 1; k < here.num; ++k) {
        const float tx =
            widgets::hairline_at(x_of(map.beat_to_sec(B + 4.0 * k / std::max<std::uint32_t>(here.den, 1))));
        tp->AddLine(v2(tx, content.top), v2(tx, content.bottom), IM_COL32(255, 255, 255, 9));
      }
    }
  }
}

}  // namespace app::editors
