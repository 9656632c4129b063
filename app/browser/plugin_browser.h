#pragma once
// The plugin browser: the lower panel's Plugins tab. It lists every device a track can take
// (built-in instruments and effects and the scanned VST3 and AU plugins) from the sound list,
// shows how the last plugin scan went, starts a scan after the user confirms, lists the files
// the last scan skipped with a retry for each, and adds the chosen device where the sound
// library's rule puts it. Main thread.

#include "app/views/view.h"

namespace app::views {
struct ViewIo;
}
namespace app::picker {
struct PluginBrowserState;
}

namespace app::browser {

// Every frame while the tab is shown, in `area`: drawn from the snapshot and the browser's own
// record `state`; the sound list, the plugin scan and the adds go through the requests.
void plugin_browser(const views::ViewIo& io, picker::PluginBrowserState& state, const views::Area& area);
// The same over the application's io and record, for the lower panel that still hands out the
// application.
void plugin_browser(app::App& app, const views::Area& area);

}  // namespace app::browser
