#pragma once
// Compiles one track's MIDI clips (notes, per-note expression, controller events and their
// reset at the clip end) and, on audio tracks, the notes that steer a vocoder or tuner, into
// the track's sorted list of timed events. Engine thread, part of the plan builder.

#include <vector>

#include "engine/graph/midi_at.h"

namespace model {
struct Project;
struct Track;
}  // namespace model
namespace tempo {
class TempoMap;
}

namespace graph {

struct TrackMidi {
  std::vector<MidiAt> events;  // sorted
  bool steered = false;        // an audio track whose chain asks for MIDI
};

TrackMidi compile_midi(const model::Project& project, const model::Track& track, const tempo::TempoMap& tempo,
                       double rate);

// Seconds to samples: rate × max(t, 0), rounded half away from zero.
std::uint64_t to_samples(double seconds, double rate) noexcept;

}  // namespace graph
