/*
 * Draws the bar across the top of the window afresh on each call and turns clicks on it into
 * commands. top_bar works out the geometry, then hands it to four helpers that draw the left end,
 * the transport buttons, the position and tempo boxes, and the right end. They read project and
 * transport values from the snapshot and never change them: edits leave through the command sink
 * or the request object, and a button lights up once a later snapshot shows the new state. The
 * text, colour and width functions between them work out what is shown without drawing.
 */
#include "app/features/transport/top_bar.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <nlohmann/json.hpp>
#include <numbers>
#include <tuple>

#include "app/features/assistant/assistant_view.h"
#include "app/features/menu/menu_draw.h"
#include "app/features/tempo/ruler_paint.h"
#include "app/features/views/shared_views.h"
#include "app/features/views/view_io.h"
#include "app/kit/app/transport_status.h"
#include "app/kit/app/usage.h"
#include "app/kit/views/dark_field.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/icons.h"
#include "app/kit/widgets/value_controls.h"
#include "app/kit/widgets/widgets.h"
#include "engine/model/project.h"
#include "engine/tempo/tempo_map.h"
#include "engine/tempo/tempo_record.h"
#include "panels/format.h"
#include "panels/theme.h"
#include "panels/widgets.h"
#include "ui/actions/actions.h"
#include "ui/actions/context_menus.h"
#include "ui/projects_model/project_texts.h"
#include "video/lib/timecode.h"

namespace app::transport {
namespace {

namespace theme = panels::theme;
namespace pw = panels::widgets;
using widgets::Response;

// The icon colour of a pill: its accent while active, white while hovered, else bright text.
theme::Color pill_icon_colour(const Response& r, bool active, theme::Color accent) {
  return active ? accent : r.hovered ? theme::rgb(0xff, 0xff, 0xff) : theme::k_text;
}

// Draws an instance's icon around the pill's centre in the icon colour.
using IconPainter = void (*)(ImDrawList*, panels::Rect, theme::Color);

// A pill of the top bar: the rounded button, its icon and its hover text.
Response pill_button(std::string_view id, panels::Rect r, bool active, theme::Color accent,
                     std::string_view tip, IconPainter icon) {
  // Sensing comes first because both the pill and the icon colour depend on the hover state. The
  // icon is painted after the pill, since a draw list paints in call order and the pill's fill
  // would cover it.
  Response resp = widgets::sense(id, r);
  widgets::paint_pill(resp, active, accent);
  icon(widgets::painter(), resp.rect, pill_icon_colour(resp, active, accent));
  widgets::hover_text(resp, tip);
  return resp;
}

ImVec2 centre(panels::Rect r) { return ImVec2((r.left + r.right) / 2, (r.top + r.bottom) / 2); }

// Projects: four squares in a 2 x 2 grid with a 2-point gap.
void paint_projects_icon(ImDrawList* p, panels::Rect r, theme::Color c) {
  const float cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  // The squares are 4.5 wide, so the first runs from -5.5 to -1 and the second from +1 to +5.5,
  // which keeps the 2-point gap on the centre.
  for (const float x : {cx - 5.5f, cx + 1.0f})
    for (const float y : {cy - 5.5f, cy + 1.0f})
      p->AddRectFilled(ImVec2(x, y), ImVec2(x + 4.5f, y + 4.5f), theme::packed(c), 1);
}

// Project files: a folder's outline.
void paint_files_icon(ImDrawList* p, panels::Rect r, theme::Color c) {
  const float cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  const ImVec2 folder[] = {{cx - 6.5f, cy + 5}, {cx - 6.5f, cy - 5}, {cx - 2, cy - 5},
                           {cx - 0.5f, cy - 3}, {cx + 6.5f, cy - 3}, {cx + 6.5f, cy + 5}};
  // The closed flag joins the last point to the first and so draws the folder's bottom edge; the
  // two points at -2 and -0.5 form the slope of its tab.
  p->AddPolyline(folder, 6, theme::packed(c), ImDrawFlags_Closed, 1.3f);
}

// Undo: an arrow that leaves to the left and curves over the top; mirrored, redo's.
void paint_undo_icon(ImDrawList* p, panels::Rect r, theme::Color c, bool mirrored) {
  const float cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2, s = mirrored ? -1.0f : 1.0f;
  if (c.a != 0) {
    ImVec2 arc[11];
    // Screen y grows downwards, so angles from pi upwards run over the top: the arc starts at (cx
    // - 5, cy + 3), peaks near cy - 2 and stops at 171 degrees, close to (cx + 4.9, cy + 2.2). The
    // factor s flips x alone, which gives the mirrored arrow.
    for (int i = 0; i <= 10; ++i) {
      const double a = std::numbers::pi + (i / 10.0) * std::numbers::pi * 0.95;
      arc[i] =
          ImVec2(cx + s * 5 * static_cast<float>(std::cos(a)), cy + 3 + 5 * static_cast<float>(std::sin(a)));
    }
    p->AddPolyline(arc, 11, theme::packed(c), ImDrawFlags_None, 1.5f);
  }
  // The head points down and is centred on the arc's first point, cx - 5 * s, so it moves to the
  // right side together with the mirrored arc.
  p->AddTriangleFilled(ImVec2(cx - 5 * s - 3.2f, cy + 1), ImVec2(cx - 5 * s + 3.2f, cy + 1),
                       ImVec2(cx - 5 * s, cy + 6), theme::packed(c));
}

// IconPainter is a plain pointer to a function of three parameters, so the mirrored flag has to be
// bound in these two wrappers.
void paint_redo_icon(ImDrawList* p, panels::Rect r, theme::Color c) { paint_undo_icon(p, r, c, true); }
void paint_plain_undo_icon(ImDrawList* p, panels::Rect r, theme::Color c) { paint_undo_icon(p, r, c, false); }

void paint_to_start_icon(ImDrawList* p, panels::Rect r, theme::Color c) {
  const ImVec2 m = centre(r);
  // The bar ends at -3.5 and the arrow's tip lies at -3, which leaves half a point between them.
  p->AddRectFilled(ImVec2(m.x - 5.5f, m.y - 5), ImVec2(m.x - 3.5f, m.y + 5), theme::packed(c));
  p->AddTriangleFilled(ImVec2(m.x + 5, m.y - 5), ImVec2(m.x - 3, m.y), ImVec2(m.x + 5, m.y + 5),
                       theme::packed(c));
}

void paint_play_icon(ImDrawList* p, panels::Rect r, theme::Color c) {
  const ImVec2 m = centre(r);
  p->AddTriangleFilled(ImVec2(m.x - 4, m.y - 5.5f), ImVec2(m.x + 5.5f, m.y), ImVec2(m.x - 4, m.y + 5.5f),
                       theme::packed(c));
}

void paint_stop_icon(ImDrawList* p, panels::Rect r, theme::Color c) {
  const ImVec2 m = centre(r);
  p->AddRectFilled(ImVec2(m.x - 4.5f, m.y - 4.5f), ImVec2(m.x + 4.5f, m.y + 4.5f), theme::packed(c), 1);
}

// Red whether or not recording: only the pill's fill and outline show the state.
void paint_record_icon(ImDrawList* p, panels::Rect r, theme::Color) {
  p->AddCircleFilled(centre(r), 5, theme::packed(theme::k_record));
}

// A loop: a rounded frame with a gap in its top edge and an arrowhead on it.
void paint_loop_icon(ImDrawList* p, panels::Rect r, theme::Color c) {
  const ImVec2 m = centre(r);
  const ImU32 ink = theme::packed(c);
  p->AddRect(ImVec2(m.x - 7.5f, m.y - 4.5f), ImVec2(m.x + 7.5f, m.y + 4.5f), ink, 4, 0, 1.5f);
  // The gap is made by painting over the frame's top edge, which lies at -4.5, with a patch in the
  // bar's colour from -6.5 to -2.5. It must come after the frame and before the arrowhead, or it
  // would miss the edge or hide the arrow.
  p->AddRectFilled(ImVec2(m.x - 2, m.y - 6.5f), ImVec2(m.x + 4, m.y - 2.5f), theme::packed(theme::k_bar));
  p->AddTriangleFilled(ImVec2(m.x - 1, m.y - 8), ImVec2(m.x + 4, m.y - 4.5f), ImVec2(m.x - 1, m.y - 1), ink);
}

void paint_metronome_icon(ImDrawList* p, panels::Rect r, theme::Color c) {
  const ImVec2 m = centre(r);
  const ImU32 ink = theme::packed(c);
  const ImVec2 body[] = {
      {m.x - 2.5f, m.y - 6}, {m.x + 2.5f, m.y - 6}, {m.x + 5.5f, m.y + 6}, {m.x - 5.5f, m.y + 6}};
  p->AddPolyline(body, 4, ink, ImDrawFlags_Closed, 1.4f);
  // The arm starts inside the body and ends at +4.5, outside the sloping right side, so it reads
  // as swung out.
  p->AddLine(ImVec2(m.x, m.y + 4), ImVec2(m.x + 4.5f, m.y - 5), ink, 1.4f);
}

// The ten pills of the top bar, left to right; each is given its rectangle.
Response projects_button(panels::Rect r) {
  // Active is fixed at false here, as for undo, redo, to start and stop: these pills show no
  // lasting state, while the others light up from a flag the caller passes.
  return pill_button("projects", r, false, theme::k_accent, shortcuts::with_key("Projects", "projects"),
                     &paint_projects_icon);
}
Response project_files_button(panels::Rect r, bool open) {
  return pill_button("files", r, open, theme::k_accent, shortcuts::with_key("Project files", "files"),
                     &paint_files_icon);
}
Response undo_button(panels::Rect r) {
  return pill_button("undo", r, false, theme::k_accent, shortcuts::with_key("Undo", "undo"),
                     &paint_plain_undo_icon);
}
Response redo_button(panels::Rect r) {
  return pill_button("redo", r, false, theme::k_accent, shortcuts::with_key("Redo", "redo"),
                     &paint_redo_icon);
}
Response to_start_button(panels::Rect r) {
  return pill_button("to_start", r, false, theme::k_accent, "Return to start", &paint_to_start_icon);
}
Response play_button(panels::Rect r, bool playing) {
  return pill_button("play", r, playing, theme::k_ok, "Play (Space)", &paint_play_icon);
}
Response stop_button(panels::Rect r) {
  return pill_button("stop", r, false, theme::k_accent, "Stop (Space) \u2014 twice returns to start",
                     &paint_stop_icon);
}
Response record_button(panels::Rect r, bool recording) {
  return pill_button("record", r, recording, theme::k_record, "Record armed tracks (R)", &paint_record_icon);
}
Response loop_button(panels::Rect r, bool on) {
  return pill_button("loop", r, on, theme::k_accent, "Loop \u2014 drag the top of the ruler to set the range",
                     &paint_loop_icon);
}
Response metronome_button(panels::Rect r, bool on) {
  return pill_button("metronome", r, on, theme::k_accent, "Metronome", &paint_metronome_icon);
}

// A caption and value box of the transport cluster.
Response bar_text_field(std::string_view id, panels::Rect r, std::string_view caption,
                        std::string_view value) {
  // The prefix keeps the box's id apart from the bare name: "key" becomes "fieldkey".
  Response resp = widgets::sense(fmt::format("field{}", id), r);
  ImDrawList* p = widgets::painter();
  p->AddRectFilled(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom),
                   theme::packed(resp.hovered ? theme::k_panel : theme::k_window), 3);
  widgets::hairline_outline(p, r, theme::packed(theme::k_line), 3);
  // In the 34-point boxes of this bar, the caption lands at C - 17 + 9 = C - 8 and the value at C
  // + 17 - 10.5 = C + 6.5. tempo_field reaches the same two heights by its own sums, so a change
  // here must be made there too.
  pw::caps(p, pw::k_left_center, caption, theme::k_text_faint, {r.left + 7, r.top + 9});
  if (!value.empty())
    pw::paint_text(p, pw::k_left_center, value, theme::k_text, {r.left + 7, r.bottom - 10.5f}, 12.5f);
  return resp;
}

// Shown by cpu_colour for loads above one half and up to 0.8.
constexpr theme::Color k_cpu_warm = theme::rgb(0xd9, 0xb8, 0x3c);

// The TEMPO value: a drag field in the box's value area.
std::pair<bool, double> tempo_drag(std::string_view key, panels::Rect area, double bpm) {
  // Returns whether the value changed in this frame, and the value. The item width, four colours
  // and one style variable pushed here must all be popped before returning, or they would leak
  // into widgets drawn later.
  ImGui::SetCursorScreenPos(ImVec2(area.left, area.top));
  ImGui::PushItemWidth(area.width());
  // A fully transparent frame lets the box drawn by tempo_field show through until the field is
  // hovered or dragged.
  ImGui::PushStyleColor(ImGuiCol_FrameBg, 0);
  ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, theme::packed(theme::k_panel));
  ImGui::PushStyleColor(ImGuiCol_FrameBgActive, theme::packed(theme::k_panel));
  ImGui::PushStyleColor(ImGuiCol_Text, theme::packed(theme::k_text));
  // The field fills the value area, its number centred there as the read-only tempo is.
  constexpr float k_size = 12.5f;
  // For the 17-point value area this gives (17 - 12.5) / 2 = 2.25 above and below the number; the
  // maximum with 0 keeps the padding from going negative in a lower area.
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(4, std::max(0.0f, (area.height() - k_size) / 2)));
  std::pair<bool, double> edit;
  {
    // The inner braces end the text size scope before the style pops below, so everything is
    // undone in the reverse of the order it was set up.
    const views::TextSizeScope mono(k_size, theme::Face::mono);
    edit = widgets::num_drag(key, {20.0, 400.0}, 1, "", bpm, 0.25f);
  }
  ImGui::PopStyleVar();
  ImGui::PopStyleColor(4);
  ImGui::PopItemWidth();
  return edit;
}

// Rounds to a tenth, the precision of the read-only display: 120.26 becomes 1202.6, then 1203,
// then 120.3.
double round_bpm(double v) { return std::round(v * 10.0) / 10.0; }

// The pill from x0 - 140 to x0 - 14: the microphone, what the request is doing and its last
// levels, in the phase's colour.
void voice_pill(ImDrawList* p, const views::AppRequests::VoiceInput& voice, float x0, float C) {
  using Phase = views::AppRequests::VoiceInput::Phase;
  const bool listening = voice.phase == Phase::listening;
  const theme::Color c = listening ? theme::k_accent : theme::k_text_dim;
  // Any phase other than listening and finishing reads as sending.
  const char* label = listening ? "Listening" : voice.phase == Phase::finishing ? "Finishing" : "Sending";
  const panels::Rect r{x0 - 140, C - 12, x0 - 14, C + 12};
  // The border: the colour mixed 70 % over (44, 48, 53).
  auto mix = [](std::uint8_t base, std::uint8_t ch) {
    // The subtraction is done in int, so a channel darker than the base works too: 0 over 44 gives
    // 44 - 30.8 = 13.2, stored as 13, and 200 over 44 gives 153.
    return static_cast<std::uint8_t>(std::lround(base + 0.7 * (ch - base)));
  };
  const theme::Color border = theme::rgb(mix(44, c.r), mix(48, c.g), mix(53, c.b));
  p->AddRectFilled(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom),
                   theme::packed(theme::rgb(0x12, 0x13, 0x15)), 12);
  widgets::hairline_outline(p, r, theme::packed(border), 12);  // a half-point middle when the bar is odd
  widgets::paint_mic_icon(p, c, {r.left + 14, C}, 0.85f);
  const panels::Rect text = pw::paint_text(p, pw::k_left_center, label, theme::k_text, {r.left + 25, C}, 11);
  // Takes at most the newest nine levels. The minimum keeps the start iterator inside the
  // container when fewer have arrived, and with none the copy is simply empty.
  const std::size_t n = std::min<std::size_t>(voice.voice_levels.size(), 9);
  const std::deque<float> last(voice.voice_levels.end() - static_cast<std::ptrdiff_t>(n),
                               voice.voice_levels.end());
  // The bars begin 7 points after the label as it was really painted, so a longer label leaves
  // them less room instead of running into them.
  assistant::level_bars(p, {text.right + 7, C - 8, r.right - 10, C + 8}, last, c);
}

}  // namespace

// Any scale other than major and minor is shown by name, cut to fit the Key box: "mixolydian" on D
// gives "D mixolydia".
std::string key_text(const std::string& key, const std::string& scale) {
  if (scale == "major") return key + " maj";
  if (scale == "minor") return key + " min";
  // The first nine characters, not bytes.
  std::size_t i = 0;
  // Each turn steps over one lead byte and then its UTF-8 continuation bytes, those of the form
  // 10xxxxxx, so the cut never splits a character.
  for (int n = 0; i < scale.size() && n < 9; ++n) {
    ++i;
    while (i < scale.size() && (static_cast<unsigned char>(scale[i]) & 0xC0) == 0x80) ++i;
  }
  return key + " " + scale.substr(0, i);
}

// Lays the buttons out from the right edge inwards. With right at 1400 and the cluster ending at
// 1043, E is 1388: Assistant takes 1304 to 1388, Audio 1238 to 1296, Export 1168 to 1230. The
// meter starts at 1098, which clears 1053, but the voice pill would start at 958 and is left out.
TopBarRight top_bar_right(float right, float cluster_right) {
  TopBarRight r;
  const float E = right - 12;
  // The wide buttons with their gaps, the meter and its 10-point clearance need 300 points, so the
  // meter always fits beside them at this threshold. The narrow set needs 268, and below that the
  // meter goes.
  const bool narrow = E - cluster_right < 304;
  const float assistant = narrow ? 72 : 84, audio = narrow ? 48 : 58, export_w = narrow ? 52 : 62;
  r.assistant = {E - assistant, E};
  r.audio = {r.assistant.first - 8 - audio, r.assistant.first - 8};
  r.export_ = {r.audio.first - 8 - export_w, r.audio.first - 8};
  // 14 is the gap to Export and 56 the meter's width. The same 56 stands in cpu_fill_width and in
  // the track drawn by bar_right, and the three must agree.
  const float x0 = r.export_.first - 14 - 56;
  r.cpu = x0 >= cluster_right + 10 ? std::optional<float>(x0) : std::nullopt;
  // The pill hangs on the meter's left edge, so without a meter there is no place for it.
  r.voice = r.cpu && x0 - 140 >= cluster_right + 10;
  return r;
}

// Both limits are exclusive: a load of exactly 0.5 is still the normal colour, and one of exactly
// 0.8 still the warm one.
theme::Color cpu_colour(float load) {
  const float v = std::clamp(load, 0.0f, 1.0f);
  return v > 0.8f ? theme::k_error : (v > 0.5f ? k_cpu_warm : theme::k_ok);
}

// A load of 0.333 gives 18.6, drawn as 19 points. Loads below about 0.9 % round to 0, for which
// bar_right draws no fill, and a load that is not finite counts as 0.
float cpu_fill_width(float load) {
  // Whole points: a load that wanders by a fraction of a point draws the same frame.
  return std::round(56.0f * std::clamp(std::isfinite(load) ? load : 0.0f, 0.0f, 1.0f));
}

// Receives the results of the play and record commands. Errors are told apart by their opening
// words, so these prefixes must follow the engine's wording; a text that matches none of them is
// shown as it came.
void transport_reply(views::CommandSink& sink, views::AppRequests& requests,
                     const commands::CmdResult& result) {
  if (result) return;
  // The engine's text names its command for outside callers; here the window has the panel.
  const std::string& error = result.error();
  if (error.starts_with("no track is armed")) {
    sink.show_status(no_armed_track_text(), true);
    return;
  }
  const bool output = error.starts_with("no audio output is open");
  if (!output && !error.starts_with("no audio input is open")) {
    sink.show_status(error, true);
    return;
  }
  sink.show_status(output ? "No audio output is open: choose one in the Audio settings."
                          : "No audio input is open: choose one in the Audio settings.",
                   true);
  // Reached for the two missing-device errors alone, so that the user lands where a device can be
  // chosen.
  requests.set_window_open(views::AppRequests::Window::audio, true);
}

// Stopping is tested first, so a take can be ended even if no track is armed any more. The armed
// test on the snapshot then answers at once without a command; should the engine still refuse,
// transport_reply shows the same text.
void toggle_record(const views::ViewIo& io) {
  // A count-in is the start of a take: pressing record again calls it off.
  if (io.snap.transport.recording || io.snap.transport.count_in) {
    io.sink.send("transport_stop", nlohmann::json::object());
    return;
  }
  const auto& tracks = io.snap.project.tracks;
  if (std::any_of(tracks.begin(), tracks.end(), [](const model::Track& t) { return t.armed; })) {
    io.requests.send_requesting("transport_record", nlohmann::json::object(), &transport_reply, false);
    return;
  }
  io.sink.show_status(no_armed_track_text(), true);
}

// Shared by toggle_record and transport_reply, so the user reads one wording whichever of them
// finds that nothing is armed.
std::string no_armed_track_text() {
  return "Arm a track to record (R on its header), or press " + shortcuts::shortcut_text("record_now") +
         " to record now on a new one.";
}

std::string position_text(const model::Project& project, double playhead) {
  return menu::bar_beat_text(::tempo::map_of(project), playhead);
}

// With a video the clock shows its timecode, otherwise plain time.
std::string position_clock(const model::Project& project, double playhead) {
  if (const std::optional<model::Video>& v = project.video) {
    const double t = std::isfinite(playhead) ? playhead : 0.0;
    // The start timecode and the time since the video's start are floored to whole frames
    // separately, then added. At 25 fps with tc_start 3600, start 2 and the playhead at 3.5, that
    // is 90000 + 37 = 90037. The 1e-6 stops a product such as 36.9999999 from losing a frame. A
    // playhead before the video's start gives a negative second part.
    const auto frames = static_cast<std::int64_t>(std::floor(v->fps * v->tc_start + 1e-6)) +
                        static_cast<std::int64_t>(std::floor(v->fps * (t - v->start) + 1e-6));
    return ::video::timecode::frames_to_tc(frames, v->drop_frame, v->fps);
  }
  return panels::format::clock(playhead);
}

// Shows the tempo in one of three ways: with no tempo points a drag edits the project's bpm; at
// rest on a steady stretch it edits the point in force at the playhead; while playing or on a ramp
// the number is read-only, because it moves with the playhead.
void tempo_field(const views::Snapshot& snapshot, views::CommandSink& sink, panels::Rect box) {
  const model::Project& project = snapshot.project;
  ImDrawList* p = widgets::painter();
  const float C = box.center().y;
  p->AddRectFilled(ImVec2(box.left, box.top), ImVec2(box.right, box.bottom), theme::packed(theme::k_window),
                   3);
  // The cluster is centred on the bar, so on a bar of odd width its boxes start between pixels.
  widgets::hairline_outline(p, box, theme::packed(theme::k_line), 3);
  pw::caps(p, pw::k_left_center, "TEMPO", theme::k_text_faint, {box.left + 7, C - 8});
  const panels::Rect value{box.left + 3, C - 2, box.right - 3, C + 15};
  const auto& points = project.tempo.points;
  // Returning here also skips the glyph at the end, so the glyph appears only when the project has
  // tempo points.
  if (points.empty()) {
    if (const auto [changed, v] = tempo_drag("bpm", value, project.bpm); changed)
      sink.send("project_set", {{"bpm", round_bpm(v)}});
    return;
  }
  const ::tempo::TempoMap map = ::tempo::map_of(project);
  const double b = map.sec_to_beat(snapshot.transport.position);
  // Finds the last point at or before the playhead, which relies on the points being in beat
  // order. The 1e-9 absorbs rounding from seconds to beats: at beat 15.9999999999 a point at 16
  // already counts. Before every point, index stays 0.
  std::size_t index = 0;
  for (std::size_t i = 0; i < points.size(); ++i)
    if (points[i].beat <= b + 1e-9) index = i;
  // A ramp flag on the last point has no next point to lead to, so that stretch counts as steady
  // and stays editable.
  const bool ramps = points[index].ramp && index + 1 < points.size();
  if (ramps || snapshot.transport.playing) {
    double bpm = map.bpm_at_beat(b);
    // The last segment that starts at or before b decides, and a ramp is interpolated inside it:
    // from 120 to 140 over 8 beats, 2 beats in gives 125. Segments of endless or zero length keep
    // their starting bpm, which avoids a meaningless division.
    for (const ::tempo::Seg& g : map.segments()) {
      if (g.beat > b) break;
      bpm = g.bpm0;
      if (std::isfinite(g.len) && g.len > 0 && std::fabs(g.bpm1 - g.bpm0) > 1e-9)
        bpm = g.bpm0 + (g.bpm1 - g.bpm0) * std::clamp((b - g.beat) / g.len, 0.0, 1.0);
    }
    pw::paint_text(p, pw::k_left_center, fmt::format("{:.1f}", bpm), theme::k_text,
                   {box.left + 8, value.center().y}, 12.5f, theme::Face::mono);
  } else {
    // The point's index becomes part of the field's id, so ImGui treats each point's field as a
    // separate widget and a drag begun on one point does not carry on into another.
    ImGui::PushID(static_cast<int>(index));
    const auto [changed, v] = tempo_drag("bpm_at", value, points[index].bpm);
    ImGui::PopID();
    if (changed) sink.send_threaded("tempo_point_set", {{"index", index}, {"bpm", round_bpm(v)}});
  }
  // The tempo-map glyph at the box's top right.
  paint_small_icon(p, {box.right - 19, C - 13, box.right - 5, C - 3}, views::rgba(0xe3a545, 229));
}

namespace {

// Where the bar's parts go: its ends and middle, the transport cluster's left edge and width,
// the gaps and the fields' widths, and whether the bar is the narrow one.
struct BarRow {
  // top_bar fills these by position, so their order matters: swapping two floats would still
  // compile and put boxes in the wrong place. bar_left gets a row with just L, R and C set.
  float L = 0, R = 0, C = 0;
  float X0 = 0, W = 0, gap = 0, pos_w = 0, tempo_w = 0, sig_w = 0, key_w = 0;
  bool compact = false;
};

// The left end: Projects and Files, the project's name, undo and redo.
void bar_left(const views::ViewIo& io, const BarRow& k) {
  using Window = views::AppRequests::Window;
  ImDrawList* p = widgets::painter();
  const float L = k.L, C = k.C;
  const model::Project& project = io.snap.project;
  const bool edited = io.requests.project_edited();
  if (projects_button({L + 9, C - 13, L + 35, C + 13}).clicked)
    io.requests.set_window_open(Window::projects_home, !io.requests.window_open(Window::projects_home));
  // Read once, so the pill's look and the toggle below rest on the same value.
  const bool files_open = io.requests.window_open(Window::files);
  if (project_files_button({L + 38, C - 13, L + 64, C + 13}, files_open).clicked)
    io.requests.set_window_open(Window::files, !files_open);

  pw::caps(p, pw::k_left_center, "Tembrix", theme::k_text, {L + 74, C - 6});
  float name_x = L + 74;
  if (edited) {
    p->AddCircleFilled(ImVec2(L + 77, C + 8), 2.6f, theme::packed(theme::k_accent));
    name_x = L + 84;
  }
  pw::text_clipped(p, {name_x, C + 1, L + 166, C + 15}, project.name, theme::k_text_dim, 11.0f);
  // The hover area spans the whole name line, dot included, and its text gives the full name,
  // which may be clipped above.
  const Response name = widgets::sense("proj_name", {L + 74, C + 1, L + 166, C + 15});
  widgets::hover_text(name, project.name + (edited ? " \u2014 edited, not saved" : "") + "\n" +
                                (project.path ? projects_ui::tilde_path(*project.path) : "Not saved yet"));

  if (undo_button({L + 172, C - 13, L + 200, C + 13}).clicked) io.sink.send("undo", nlohmann::json::object());
  if (redo_button({L + 203, C - 13, L + 231, C + 13}).clicked) io.sink.send("redo", nlohmann::json::object());
}

// The transport buttons: to start, play, stop, record, loop and the metronome.
void bar_transport(const views::ViewIo& io, const BarRow& k) {
  const float C = k.C, X0 = k.X0;
  const model::Project& project = io.snap.project;
  const auto& t = io.snap.transport;
  // Buttons are 30 wide with 3 between them. Six steps of 33 make the 198 that top_bar counts in W
  // and that bar_position skips as 165 + 33.
  auto slot = [&](int i) {
    const float x = X0 + 33.0f * static_cast<float>(i);
    return panels::Rect{x, C - 15, x + 30, C + 15};
  };
  if (to_start_button(slot(0)).clicked) io.sink.send("transport_seek", {{"time", 0.0}});
  app::set_coach_target(io.shared.first_run, slot(1));  // the play coach points at Play
  // While recording, Play stays unlit and Record alone shows the running transport. Play is sent
  // with transport_reply attached, so a missing audio output opens the Audio settings.
  if (play_button(slot(1), t.playing && !t.recording).clicked)
    io.requests.send_requesting("transport_play", nlohmann::json::object(), &transport_reply, false);
  if (stop_button(slot(2)).clicked) io.sink.send("transport_stop", nlohmann::json::object());
  if (record_button(slot(3), t.recording).clicked) toggle_record(io);
  // Sends the opposite of the snapshot's value; the metronome below works alike.
  if (loop_button(slot(4), project.loop_enabled).clicked)
    io.sink.send("transport_set", {{"loop_enabled", !project.loop_enabled}});
  if (metronome_button(slot(5), project.metronome).clicked)
    io.sink.send("transport_set", {{"metronome", !project.metronome}});
}

// Walks from left to right over the position, Tempo, Sig and Key boxes. The steps of gap, 10, 6
// and 6 must match the sum for W in top_bar, or the cluster would end somewhere other than where
// bar_right assumes.
void bar_position(const views::ViewIo& io, const BarRow& k) {
  ImDrawList* p = widgets::painter();
  const float C = k.C, X0 = k.X0, gap = k.gap, pos_w = k.pos_w, tempo_w = k.tempo_w, sig_w = k.sig_w,
              key_w = k.key_w;
  const bool compact = k.compact;
  const model::Project& project = io.snap.project;
  const auto& t = io.snap.transport;
  // Position box.
  const float P0 = X0 + 165 + 33 + gap;
  p->AddRectFilled(ImVec2(P0, C - 17), ImVec2(P0 + pos_w, C + 17), theme::packed(theme::k_window), 3);
  widgets::hairline_outline(p, {P0, C - 17, P0 + pos_w, C + 17}, theme::packed(theme::k_line), 3);
  const theme::Color pos_colour =
      t.recording ? theme::k_record : (t.playing ? theme::k_accent : theme::k_text);
  pw::paint_text(p, pw::k_left_center, position_text(project, t.position), pos_colour, {P0 + 12, C}, 18,
                 theme::Face::mono);
  // The compact box is 140 wide instead of 214 and leaves the clock out.
  if (!compact)
    pw::paint_text(p, pw::k_right_center, position_clock(project, t.position), theme::k_text_dim,
                   {P0 + pos_w - 10, C + 1}, 12, theme::Face::mono);

  float fx = P0 + pos_w + 10;
  tempo_field(io.snap, io.sink, {fx, C - 17, fx + tempo_w, C + 17});
  fx += tempo_w + 6;
  // The meter is the one at the playhead, so the Sig box changes as the playhead passes a meter
  // change.
  const ::tempo::BarPos at = ::tempo::map_of(project).bar_beat_at_sec(t.position);
  if (bar_text_field("sig", {fx, C - 17, fx + sig_w, C + 17}, "Sig", fmt::format("{}/{}", at.num, at.den))
          .clicked)
    ImGui::OpenPopup("meter_popup");
  // Runs in every frame, not just after the click, because an ImGui popup stays visible only while
  // it is submitted. EndPopup belongs inside the branch: it may be called only when the popup was
  // begun.
  if (::app::widgets::begin_popup("meter_popup")) {
    io.requests.meter_field_popup();
    ImGui::EndPopup();
  }
  fx += sig_w + 6;
  if (bar_text_field("key", {fx, C - 17, fx + key_w, C + 17}, "Key", key_text(project.key, project.scale))
          .clicked)
    ImGui::OpenPopup("key_popup");
  menu::show_key_popup(io.requests, project, "key_popup");
}

void bar_right(const views::ViewIo& io, const BarRow& k) {
  using Window = views::AppRequests::Window;
  ImDrawList* p = widgets::painter();
  const float R = k.R, C = k.C, X0 = k.X0, W = k.W;
  const auto& t = io.snap.transport;
  // Right side: the Assistant, Audio and Export toggles from the right edge inwards, then the
  // CPU meter where it clears the cluster.
  const TopBarRight right = top_bar_right(R, X0 + W);
  auto toggle = [&](const char* id, const char* label, bool on, std::pair<float, float> x) {
    const Response resp = widgets::sense(id, {x.first, C - 13, x.second, C + 13});
    widgets::paint_chip(resp, label, on, theme::k_accent);
    return resp;
  };
  for (const auto& [window, id, label, x] :
       {std::tuple{Window::assistant, "asst_toggle", "Assistant", right.assistant},
        std::tuple{Window::audio, "audio_toggle", "Audio", right.audio}}) {
    const bool on = io.requests.window_open(window);
    if (toggle(id, label, on, x).clicked) io.requests.set_window_open(window, !on);
  }
  // Drawn after the Audio chip so that the dot lies on top of its corner.
  if (io.requests.audio_output_failed())
    p->AddCircleFilled(ImVec2(right.audio.second - 5, C - 8), 3.5f, theme::packed(theme::k_error));
  // Kept out of the loop above because this button also has a hover text.
  const bool exporting = io.requests.window_open(Window::export_dialog);
  const Response exp = toggle("export_toggle", "Export", exporting, right.export_);
  widgets::hover_text(exp, shortcuts::with_key("Export the mix, stems or delivery masters", "export"));
  if (exp.clicked) io.requests.set_window_open(Window::export_dialog, !exporting);
  // The voice pill goes left of the meter while a spoken request runs.
  if (!right.cpu) return;
  const float x0 = *right.cpu;
  if (right.voice)
    if (const std::optional<views::AppRequests::VoiceInput> voice = io.requests.voice_input())
      voice_pill(p, *voice, x0, C);
  // Cleaned before use because lround below has no defined result for a value that is not a
  // number.
  const float cpu = std::clamp(std::isfinite(t.cpu) ? t.cpu : 0.0f, 0.0f, 1.0f);
  pw::caps(p, pw::k_left_center, "CPU", theme::k_text_faint, {x0, C - 6});
  p->AddRectFilled(ImVec2(x0, C + 3), ImVec2(x0 + 56, C + 7), theme::packed(theme::k_line), 1);
  if (const float w = cpu_fill_width(cpu); w > 0)
    p->AddRectFilled(ImVec2(x0, C + 3), ImVec2(x0 + w, C + 7), theme::packed(cpu_colour(cpu)), 1);
  // The percentage comes from the load itself, not from the fill rounded to whole points, so it
  // can change while the bar stands still.
  pw::paint_text(p, pw::k_right_center, fmt::format("{}%", static_cast<int>(std::lround(100.0f * cpu))),
                 theme::k_text_dim, {x0 + 56, C - 6}, 10, theme::Face::mono);
}

}  // namespace

void top_bar(const views::ViewIo& io, panels::Rect bar) {
  ImDrawList* p = widgets::painter();
  const float L = bar.left, R = bar.right, C = (bar.top + bar.bottom) * 0.5f;
  p->AddLine(ImVec2(L, bar.bottom - 1), ImVec2(R, bar.bottom - 1), theme::packed(theme::k_line));

  // The left end has fixed offsets from L, so it can be drawn before the cluster is measured.
  const BarRow k0{L, R, C};
  bar_left(io, k0);

  // The transport cluster, centred but never left of L + 250.
  const bool compact = R - L < 1250;
  const float gap = compact ? 8 : 12, pos_w = compact ? 140 : 214, tempo_w = compact ? 66 : 74,
              sig_w = compact ? 48 : 54, key_w = compact ? 84 : 112;
  // Sums the six buttons, the four boxes and the gaps between them: 686 points in the wide layout,
  // 566 in the compact one.
  const float W = 198 + gap + pos_w + 10 + tempo_w + 6 + sig_w + 6 + key_w;
  // On a bar from 0 to 1400 the cluster starts at 700 - 343 = 357. On one of 1000 centring would
  // give 217, so 250 is used, which stays 19 points clear of the redo button's end at L + 231.
  const float X0 = std::max((L + R) / 2 - W / 2, L + 250);
  const BarRow k{L, R, C, X0, W, gap, pos_w, tempo_w, sig_w, key_w, compact};
  bar_transport(io, k);
  bar_position(io, k);
  bar_right(io, k);
}

}  // namespace app::transport
