#pragma once
// The device marks as pictures: the Videz, Current, Vero ("core"), Tide, record (Salvage),
// Tonecast phantom and Breaker marks, drawn once at build time into PNG pictures built into the program
// (mark_pictures_tool.cpp), decoded on first use and held as textures. A mark painted without
// the window's renderer (a headless frame) or whose picture does not decode is not painted,
// and its caller draws its vector stand-in. Main thread, inside a frame.

#include <cstdint>

#include "panels/geometry.h"
#include "panels/theme.h"

struct ImDrawList;

namespace app::widgets {

struct Picture;

enum class Mark : std::uint8_t { videz, current, core, tide, record_disc, record_label, phantom, breaker };

// The mark's decoded picture (512 × 512 RGBA; the phantom and Breaker marks 256 × 256), or
// null when it does not decode.
const Picture* mark_picture(Mark mark);

// Paints the mark over `rect` multiplied by `tint` (white: as drawn; the core mark and the
// record's two layers are white, for their panels' colours); false when it was not painted.
bool paint_mark_picture(ImDrawList* p, Mark mark, ::panels::Rect rect,
                        ::panels::theme::Color tint = ::panels::theme::rgb(255, 255, 255));

}  // namespace app::widgets
