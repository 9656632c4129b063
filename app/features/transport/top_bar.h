#pragma once
// The top bar: projects and files buttons, the product caption with the project name and its
// edited mark, undo and redo, the transport cluster with the position and the TEMPO, SIG and
// KEY fields, and the Assistant, Audio and Export toggles with the CPU meter and, while a
// spoken request runs, the voice pill on the right.
// Every click is a command; the bar keeps no state of its own.

#include <optional>
#include <string>
#include <utility>

#include "engine/util/cmd_result.h"
#include "panels/geometry.h"
#include "panels/theme.h"

namespace app::views {
struct Snapshot;
class CommandSink;
class AppRequests;
struct ViewIo;
}  // namespace app::views

namespace model {
struct Project;
}

namespace app::transport {

// The position box's texts at a playhead: bar.beat.sixteenth through the project's tempo map and
// signature changes ("1.1.1" at 0), and the second text, the video's timecode when the project
// has a video, else the clock time ("1:05.250").
std::string position_text(const model::Project& project, double playhead);
std::string position_clock(const model::Project& project, double playhead);

// The bar draws from the snapshot and sends commands; the windows it opens and the project's
// edited mark are the application's (`views::AppRequests`).
void top_bar(const views::ViewIo& io, panels::Rect bar);

// The KEY field's text: the key and the scale shortened ("C maj", "A min", "E minor pen").
std::string key_text(const std::string& key, const std::string& scale);

// The record action of the record button and the record key: stops while recording or counting
// in, records when a track is armed, else says how to arm one (an error on the status line).
void toggle_record(const views::ViewIo& io);
// What the window says when recording is asked for with no track armed (the header's R arms).
std::string no_armed_track_text();
// The reply of a transport command that needs an audio output: without one the audio settings
// open and say so.
void transport_reply(views::CommandSink& sink, views::AppRequests& requests,
                     const commands::CmdResult& result);

// The places of the bar's right side for a bar whose right edge is `right` and whose transport cluster
// ends at `cluster_right`: the three toggles' x ranges (narrow widths when less than 304
// points are spare) and the CPU meter's left edge, when it clears the cluster by 10 points; the
// voice pill (140 to 14 points left of the meter) goes with the meter while it clears it too.
struct TopBarRight {
  std::pair<float, float> assistant, audio, export_;
  std::optional<float> cpu;
  bool voice = false;
};
TopBarRight top_bar_right(float right, float cluster_right);
// The CPU meter's fill colour for a load of 0..1, and its fill width in whole points of 56.
panels::theme::Color cpu_colour(float load);
float cpu_fill_width(float load);

// The TEMPO box: a drag field on the project tempo, or on the tempo point in force at the
// playhead; read-only (and following ramps) while that point ramps or the transport plays.
void tempo_field(const views::Snapshot& snapshot, views::CommandSink& sink, panels::Rect box);

}  // namespace app::transport
