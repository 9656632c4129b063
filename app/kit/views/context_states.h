#pragma once
// The records of the pieces many views draw with (the widgets' memory of the control being
// dragged or typed in, the textures made, what the last frame drew for the tests to read):
// one of each type per toolkit context, that is per window, made with its defaults on first
// use and freed when the context is destroyed. Main thread, with a toolkit context current.

#include "app/kit/views/view_state.h"

namespace app::views {

// The records of the current toolkit context.
ViewStates& context_states();

}  // namespace app::views
