#pragma once
// The panel of Vero, the sampled-instrument device, as a view object: a header band with the
// instrument's hero picture, the device mark, the title and subtitle and the instrument picker
// (installed instruments and the SFZ import); when an instrument is loaded, the articulation
// row, the knobs, the string options of a fretted instrument and a playing surface (a
// fingerboard above a keyboard, or a description above a keyboard) that lights up with the
// playing and plays a note on a click. One object for whichever Vero the inspector shows.
// Main thread, inside a frame.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/features/inspector/panels/fx_frame.h"
#include "app/features/inspector/panels/sampled_header.h"
#include "engine/util/result.h"

namespace app::inspector::sampled {

// The SFZ file chooser: the desktop's open dialog, or the answer a test put in its place (the
// chosen path; none when cancelled).
using SfzChooser = std::function<util::Result<std::optional<std::string>>()>;
void set_sfz_chooser(SfzChooser chooser);

// The panel's layout: compact below an inner width of 760 or a height of 470; the header
// band's height.
bool compact(::panels::Rect panel) noexcept;
float header_height(::panels::Rect panel) noexcept;

// The fret positions of the fingerboard from the nut `x0` to `xr` for `frets` frets.
float fret_x(float x0, float xr, int frets, int k) noexcept;

// Inside the open instrument menu, `width` wide (at least 260): one 42-high row per installed
// instrument (its thumbnail, name and family, a bar in `accent` on the current one), then the
// import row. The chosen entry's path, or "Import SFZ…"; none when nothing was clicked.
std::optional<std::string> instrument_menu(float width, const std::vector<InstrumentEntry>& entries,
                                           sampled_art::ArtCache& art, std::optional<std::size_t> current,
                                           ::panels::theme::Color accent);

class SampledPanel {
 public:
  SampledPanel();
  void draw(const panels::FxFrame& f);
  SampledPanelState& state() noexcept { return *st_; }

 private:
  struct Frame;
  void header(Frame& fr);
  void picker(Frame& fr, ::panels::Rect r);
  void choose(Frame& fr, const std::string& choice);
  void articulations(Frame& fr, float ys);
  void body(Frame& fr, float ys);
  void fingerboard(Frame& fr, ::panels::Rect area);
  void keyboard(Frame& fr, ::panels::Rect r);
  // Sends a command whose failure shows beside the control `where` and on the status line.
  void send_action(Frame& fr, std::string where, std::string_view name, nlohmann::json args);
  void error_line(std::string_view where, ::panels::Vec2 at, float width);

  std::shared_ptr<SampledPanelState> st_;
};

}  // namespace app::inspector::sampled

namespace app::inspector::panels {
// The dispatcher's entry (one panel object for the inspector).
void sampled_panel(const PanelCtx& ctx, ::panels::Rect rect, DevicePanelState& state);
}  // namespace app::inspector::panels
