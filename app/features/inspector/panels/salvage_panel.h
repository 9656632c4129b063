#pragma once
// The full-size Salvage panel (a Salvage shown at least 900 × 560): the record's sleeve and its
// spinning disc, the record header with its chips, the crate browser (style filter, DIG, the
// strip of sleeves) or the crate download button, the sound styles, the whole record with its
// bars, the cuts and the pads, the playing controls, four knob groups and the filter row.
// Also the crate download button the compact panel shows. Main thread, inside a frame.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/features/inspector/panels/chop_panel.h"

namespace dsp::salvage {
struct Record;
struct State;
}  // namespace dsp::salvage
namespace model {
struct Plugin;
}

namespace app::inspector::salvage_panel {

// The knob value texts of the cutoff and the glide.
std::string hz_text(double hz);
std::string ms_text(double ms);

// The device's Salvage state (an empty one when it does not read).
dsp::salvage::State salvage_state(const model::Plugin& device);
// The crate's record of the state, or none.
std::optional<dsp::salvage::Record> current_record(const dsp::salvage::State& state);

// How a cut shows that it is picked or sounding, in the cut strip and on its pad. The picked
// cut's shading and pad outline stay off in the Pads keymap (each pad plays its own cut there);
// its number and its pad's waveform still show it in the accent. A pad lit past 0.5 draws its
// waveform dark instead.
struct CutMarks {
  bool shaded = false;      // the picked cut's shading in the strip and its pad's outline
  bool number_lit = false;  // the cut's number in the accent
  bool wave_lit = false;    // the pad's waveform in the accent
  bool operator==(const CutMarks&) const = default;
};
CutMarks cut_marks(bool picked, int keymap, float glow) noexcept;

// The smallest minimum and the largest maximum of the overview entries [a, b) (at least entry
// a), so a stretch that lies wholly on one side of zero keeps its own extremes.
std::pair<float, float> entry_extremes(const std::vector<std::pair<float, float>>& pairs, std::size_t a,
                                       std::size_t b) noexcept;

// The sound style whose parameter set the device's values match within 0.001, or none.
std::optional<std::size_t> lit_style(const panels::PanelCtx& ctx);

// The crate download button (a progress bar while the download runs with a known size).
void crate_button(const chop::ChopFrame& fr, ::panels::Rect r);

// The whole panel in `rect`.
void salvage_panel(chop::ChopFrame& fr, ::panels::Rect rect);

}  // namespace app::inspector::salvage_panel
