#pragma once
// The made-up recording of demo runs (--rec-demo): a "Lead Take" track, armed, whose live
// recording picture is filled with made-up input as if a take had been recording for 6.5 s
// from 16 beats into the song. Engine commands and the engine's live picture only, no window.

#include <string>
#include <utility>
#include <vector>

namespace engine {
class Engine;
}

namespace app::capture {

// Fills the engine's live recording picture with `inputs` (track id, mono samples at `rate`)
// as one take starting at `start` seconds: track i is channel i of one interleaved recording,
// shorter inputs padded with silence. The picture stays active, as while recording.
void rec_live_demo(engine::Engine& engine,
                   const std::vector<std::pair<std::string, std::vector<float>>>& inputs, double rate,
                   double start);

// Adds the audio track "Lead Take", arms it, fills the live picture with the made-up input of
// that track at the project's rate (at least 8000 Hz) from 16 beats into the song and seeks the
// transport 6.5 s past that point. When the track cannot be added it prints "tembrix:
// --rec-demo could not add a track" on standard error and returns false; other failed steps are
// reported as "tembrix: demo <command>: <error>" and the next step runs. Main thread, start-up.
bool start_rec_demo(engine::Engine& engine);

}  // namespace app::capture
