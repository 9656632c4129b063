#pragma once
// A MIDI clip played through a private Current built from a device record, offline and faster
// than real time: the notes the device would play for the clip's keys (chords, strums,
// arpeggios), in beats from the clip's start. Runs on the calling thread; shares nothing with
// a running device.

#include <vector>

#include "engine/model/clip.h"
#include "engine/model/note.h"
#include "engine/model/plugin.h"

namespace tempo {
class TempoMap;
}

namespace proc {

// Sorted by start, then pitch. Never fails: a clip without notes gives none.
std::vector<model::Note> render_clip(const model::Plugin& device, const model::Clip& clip,
                                     const tempo::TempoMap& map);

}  // namespace proc
