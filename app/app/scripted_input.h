#pragma once
// The scripted gestures of the insert screenshot fixtures: the application's raw-input hook adds
// synthetic pointer events frame by frame so the picture shows an insert being copied by drag
// ("insert-copy-drag") or the empty slot's menu open ("insert-menu"). Main thread only.

#include <cstdint>
#include <optional>
#include <string_view>

#include "app/shell/shell.h"
#include "panels/geometry.h"

namespace app::app {

struct App;

// The events of script step `step` of `fixture`, given the source slot (slot 1 of "Lead Vox")
// and the target slot (the empty slot after "BV 1"'s last device). copy-drag: every step first
// holds the copy modifier; 0 moves to the source, 1 presses there, 2 to 12 move in eleven even
// steps to the target's centre moved by (6, 2), later steps add nothing. menu: 0 moves to the
// target, 1 presses the secondary button, 2 releases it (the slot's menu opens), 6 moves 60
// points right over the menu; other steps add nothing.
shell::RawInput insert_script_step(std::string_view fixture, std::uint32_t step, panels::Rect source,
                                   panels::Rect target);

// The raw-input hook: with an insert fixture of a screenshot run not yet captured and both
// tracks present, appends this frame's step to `input` once the headers have registered their
// slots, and counts the step. Any other run passes the input on untouched.
void handle_raw_input(App& app, shell::RawInput& input);

}  // namespace app::app
