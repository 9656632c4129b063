#pragma once
// The plugin browser: the lower panel's Plugins tab. It lists every device a track can take
// (built-in instruments and effects and the scanned VST3 and AU plugins) from the sound list,
// shows how the last plugin scan went, starts a scan after the user confirms, lists the files
// the last scan skipped with a retry for each, and adds the chosen device where the sound
// library's rule puts it. Main thread.

#include <cstdint>
#include <optional>
#include <string>

#include "app/kit/views/view.h"

namespace app::views {
struct ViewIo;
}

namespace app::browser {

// The plugin browser's own record (nothing of it is saved).
struct PluginBrowserState {
  std::string plugin_query;
  std::uint8_t plugin_filter = 0;  // PluginFilter: 0 all, 1 effects, 2 instruments
  std::optional<std::string> plugin_selected;
  bool scan_prompt_open = false;
  bool skipped_open = false;
};

// Every frame while the tab is shown, in `area`: drawn from the snapshot and the browser's own
// record `state`; the sound list, the plugin scan and the adds go through the requests.
void plugin_browser(const views::ViewIo& io, PluginBrowserState& state, const views::Area& area);

// The Plugins tab's view object: it owns the browser's record.
class PluginBrowserView final : public views::View {
 public:
  void draw(const views::ViewIo& io, const views::Area& area) override { plugin_browser(io, record_, area); }

  // The record the browser keeps between frames (tests reach it).
  PluginBrowserState& record() { return record_; }

 private:
  PluginBrowserState record_;
};

}  // namespace app::browser
