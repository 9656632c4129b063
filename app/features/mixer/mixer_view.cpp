/*
 * Forwards each draw to mixer_panel with a record that lives across frames.
 */
#include "app/features/mixer/mixer_view.h"

namespace app::mixer {

MixerView::MixerView(views::MixerShared& shared) : record_(shared) {}

void MixerView::draw(const views::ViewIo& io, const views::Area& area) { mixer_panel(io, record_, area); }

}  // namespace app::mixer
