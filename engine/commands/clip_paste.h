#pragma once
// Pasting a copied clip: clip_paste puts a clip object, as the clip lists give it (a copy the
// window keeps on its clipboard, so the original may since be cut), onto a track at a time
// with a new id. The audio it plays must be in the project. One edit; several pastes with one
// "gesture" are one undo step.

#include <vector>

#include "engine/engine/command_table.h"
#include "engine/model/cmd_spec.h"

namespace commands::clip_paste {

// The module's command records.
::commands::CommandList command_list();

}  // namespace commands::clip_paste
