#pragma once
// The scripted gestures of the insert screenshot fixtures: the application's raw-input hook adds
// synthetic pointer events frame by frame so the picture shows an insert being copied by drag
// ("insert-copy-drag") or the empty slot's menu open ("insert-menu"). Main thread only.

#include <cstdint>
#include <optional>
#include <string_view>

#include "app/kit/shell/shell.h"
#include "panels/geometry.h"

namespace app::app {
struct App;
}  // namespace app::app

namespace app::capture {

using ::app::app::App;

// The events of script step `step` of `fixture`, given the source slot (slot 1 of "Lead Vox")
// and the target slot (the empty slot after "BV 1"'s last device). Every step states the whole
// pointer, as the platform reports the real one each frame. copy-drag: the copy modifier held,
// then 0 at the source, 1 pressed there, 2 to 12 held while moving in eleven even steps to the
// target's centre moved by (6, 2), later steps held there. menu: 0 at the target, 1 secondary
// press, 2 its release (the slot's menu opens), 3 to 5 at the target, from 6 on 60 points right
// over the menu.
shell::RawInput insert_script_step(std::string_view fixture, std::uint32_t step, panels::Rect source,
                                   panels::Rect target);

// Start-up of an insert fixture's screenshot run: the arrangement scrolls so that "Lead Vox" is
// its top row and its slots and those of "BV 1" below it show.
void prepare_insert_fixture(App& app);

// The raw-input hook: with an insert fixture of a screenshot run not yet captured and both
// tracks present, appends this frame's step to `input` once the headers have registered their
// slots, and counts the step. Any other run passes the input on untouched.
void handle_raw_input(App& app, shell::RawInput& input);

}  // namespace app::capture
