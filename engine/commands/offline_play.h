#pragma once
// Offline renders of one device for auditions and measurements, and the hand-over of a
// rendered sound to the preview output. Caller's thread; never the audio thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/dsp/processor.h"
#include "engine/util/result.h"

namespace engine {
class Engine;
}

namespace commands {

struct Rendered {
  std::vector<float> left, right;
};

// One three-byte MIDI message at an absolute frame of a render.
struct Timed {
  std::size_t frame = 0;
  std::uint8_t status = 0x90, note = 0, velocity = 0;
};

// Plays `events` (sorted by frame) through a prepared device in blocks of 512 frames, the
// transport playing at `bpm` in 4/4, into at most `frames` frames. With `silence_after`, the
// render ends after a block once more than 50 ms of blocks starting after that frame stayed
// below 0.00001, and only the frames rendered are returned.
Rendered play_offline(dsp::Processor& device, const std::vector<Timed>& events, std::size_t frames,
                      double rate, double bpm, std::optional<std::size_t> silence_after);

// Starts the preview output on the sound, unless a count-in is running ("a count-in is
// running", the preview keeps what it had). Returns the sound's length in seconds.
util::Result<double> start_preview(engine::Engine& engine, Rendered sound, double rate);

}  // namespace commands
