/*
 * Keeps the arrangement's record between frames, stores the video lane pointer in it once at
 * construction, and forwards each draw to the panel.
 */
#include "app/features/arrange/arrangement_view.h"

#include "app/features/arrange/arrangement_panel.h"

namespace app::arrange {

ArrangementView::ArrangementView(views::ArrangeShared& shared, video_ui::VideoLaneState& video)
    : record_(shared) {
  record_.video = &video;
}

void ArrangementView::draw(const views::ViewIo& io, const views::Area& area) {
  arrangement_panel(io, record_, area);
}

}  // namespace app::arrange
