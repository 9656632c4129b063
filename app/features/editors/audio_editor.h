#pragma once
// The audio clip editor: one audio clip large in the lower panel. A header with the clip's gain
// and fades and its one-click processing (mute, normalise, strip silence, reverse, revert), the
// stretch and pitch strip (engine, length, pitch, formants, tempo following, warp tools), a bar
// ruler, and the waveform with its fades, draggable fade handles and the playhead. Every change
// is a command; slow ones run on a thread of their own with a busy label. Main thread, once per
// frame.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/features/editors/editor_kit.h"
#include "app/features/editors/warp_area.h"
#include "engine/util/cmd_result.h"

struct ImDrawList;

namespace model {
struct Clip;
struct Track;
}  // namespace model
namespace tempo {
class TempoMap;
}
namespace app::arrange {
struct Peaks;
}
namespace app::views {
struct Area;
struct ViewIo;
class CommandSink;
}  // namespace app::views

namespace app::editors {

// The stretch and warp jobs running and the busy label of the latest; the quantize settings of
// the strip (grid text and strength in percent).
struct StretchJobs {
  std::uint32_t busy_count = 0;
  std::string busy_label;
  std::string grid = "1/16";
  double strength = 100;
};

struct AudioEditorState {
  // The fade being dragged with its handle: fade-in (true) or fade-out, and the length shown.
  std::optional<std::pair<bool, double>> fade_drag;
  bool fade_in_dragging = false, fade_out_dragging = false;
  StretchJobs jobs;
  warp_ui::WarpState warp;
};

// What the editor needs of the application beside its io: the cached peaks of an asset (null
// while they are asked for) and the Waveform / Notes choice.
struct AudioEditorHooks {
  std::function<std::shared_ptr<const arrange::Peaks>(const std::string& asset)> peaks;
  bool notes_view = false;
  std::function<void(bool notes)> set_notes_view;
  WarpHooks warp;
};

void audio_clip_editor(const views::ViewIo& io, AudioEditorState& state, const AudioEditorHooks& hooks,
                       const views::Area& area, const model::Track& track, const model::Clip& clip);

// The "Waveform" / "Notes" chips at (x, top); x moves past them. A click on the other chip
// calls `set`.
void view_switch(float& x, float top, bool notes_view, const std::function<void(bool)>& set);

// The status text of a successful stretch reply.
std::string stretch_done_text(const nlohmann::json& result);
// "  ·  rendered N× realtime" from a reply's "render_speed_x_realtime" (N whole, halves away
// from zero); empty without that figure.
std::string render_speed_text(const nlohmann::json& reply);
// The reply of a clip job: its done text, or the error, as the status.
void clip_job_reply(views::CommandSink& sink, const std::string& done, const commands::CmdResult& r);
// The status of a slow processing command ("audio normalize…") and its done text afterwards.
void start_clip_job(const views::ViewIo& io, std::string_view name, nlohmann::json args, std::string done);

// Bar numbers, bar lines and beat ticks of `start`..`end` seconds over the ruler strip, the
// lines running through `content` (with `content_painter` when given).
void paint_ruler(ImDrawList* ruler_painter, ImDrawList* content_painter, Rect ruler, Rect content,
                 const ::tempo::TempoMap& map, const std::function<float(double)>& x_of, double start,
                 double end);

// The fade length a handle drag at time `t` (from the clip's start) gives, against the other
// fade: fade-in min(t, length - fade_out), fade-out min(length - t, length - fade_in).
double dragged_fade(bool fade_in, double t, double length, double other);

}  // namespace app::editors

namespace app::tempo_ui {

// The 27-point stretch and pitch strip of the audio clip editor.
// `warp`: the warp area's state, whose marker selection the quantize control acts on.
void stretch_panel(const views::ViewIo& io, editors::StretchJobs& jobs, warp_ui::WarpState& warp,
                   panels::Rect rect, const model::Clip& clip);
// Sends a stretch or warp command on its own thread: the status shows "<label>…", the running
// count rises until the reply, which shows "Done  ·  <engine> engine…" or the error.
void start_stretch_job(const views::ViewIo& io, editors::StretchJobs& jobs, std::string_view name,
                       nlohmann::json args, std::string_view label);
// The reply of a stretch or warp job: one job fewer running (never below 0), then the done
// text or the error as the status.
void stretch_job_reply(views::CommandSink& sink, editors::StretchJobs& jobs, const commands::CmdResult& r);

}  // namespace app::tempo_ui
