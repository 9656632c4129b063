#pragma once
// The context key hints of the status strip: a title and a few rows of keys and verbs for what
// the user is doing now. The keys of a row that names an action are that action's first
// binding in the action table, so the strip always shows the keys really bound. Pure: reads
// the application state and the snapshot, sends nothing.

#include "app/kit/views/hint_strip.h"

namespace app::app {

struct App;

// Main thread, once a frame. The first context that applies, in this order: counting in,
// recording, a browser drag, the cut tool, several tracks, the clip editor's views, a clip, a
// track, nothing selected, an empty project.
HintStrip hint_strip(const App& app);

}  // namespace app::app
