#pragma once
// Voice input: the step the frame loop runs for voice requests to the assistant (the talk key,
// the end of a spoken request, its auto-send); the assistant panel keeps the voice state.

namespace app::app {
struct App;
}
namespace app::assistant {
void talk_frame(app::App& app);
}

namespace app::app {

// Main thread, once a frame (before the window-wide keys).
inline void talk_step(App& app) { assistant::talk_frame(app); }

}  // namespace app::app
