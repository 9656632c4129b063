#pragma once
// The timeline part of the arrangement: one lane per track with its clips (waveforms, notes,
// fades, gains, labels), and the one interactive area through which clips are moved, trimmed,
// faded, cut and selected. Every edit leaves as a command on release. Main thread, per frame.

#include <string>

#include "app/features/arrange/timeline.h"
#include "app/kit/views/view.h"
#include "panels/theme.h"

struct ImDrawList;

namespace model {
struct Clip;
struct Track;
}  // namespace model
namespace app::views {
struct ViewIo;
}

namespace app::arrange {

// A track's colour in the lanes and headers (a bus's moved 35 % toward #9aa0a9).
panels::theme::Color lane_colour(const model::Track& t);

struct ArrangeState;

// The rows of a clip's note preview: pitches from `lowest` to `highest` (two rows spare each
// side) over the body from `top` to `bottom`.
struct NoteRows {
  float lo = 0;
  float range = 1;
  float top = 0;
  float bottom = 0;
  float bar = 1.5f;  // a note's height, 1.5 to 5 points
};
NoteRows note_rows(int lowest, int highest, float top, float bottom);
// One note of a preview from x `xs` to `xe`, on its pitch's row, the brighter the louder.
void paint_note_bar(ImDrawList* p, const NoteRows& rows, panels::theme::Color colour, float xs, float xe,
                    int pitch, int velocity);

// Draws from the snapshot; the take and automation lanes from their records in `state`;
// selection and menus go through the requests.
void clip_lanes(const views::ViewIo& io, ArrangeState& state, const views::Area& area, const TimeView& view,
                const RowLayout& rows);

}  // namespace app::arrange
