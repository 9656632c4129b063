#pragma once
// Voice input: the state machine the frame loop runs for push-to-talk requests to the
// assistant. This build has no speech recogniser and no assistant, so the state stays idle and
// the step does nothing; both come with the voice layer.

namespace app::app {

struct App;

// Main thread, once a frame (before the window-wide keys).
inline void talk_step(App&) {}

}  // namespace app::app
