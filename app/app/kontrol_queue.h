#pragma once
// The hand-over from a hardware keyboard controller's link thread to the frame loop: actions
// of 64 bits (low byte the kind, second byte the channel in the bank, high 32 bits a signed
// value). This build has no controller link, so the frame loop drains the queue and nothing
// else happens; the link and its actions come with the controller module.

#include <cstdint>
#include <vector>

namespace app::app {

struct App;

// Any thread: appends an action.
void push_kontrol_action(std::uint64_t action);
// Main thread, once a frame (after the window-wide keys): takes every queued action.
void kontrol_step(App& app);
// The queued actions, taken out whole.
std::vector<std::uint64_t> take_kontrol_actions();

}  // namespace app::app
