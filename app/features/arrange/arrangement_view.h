#pragma once
// The arrangement's view object: it owns the arrangement's record and draws the arrangement
// panel into its slot each frame.

#include "app/features/arrange/arrange_state.h"
#include "app/kit/views/view.h"

namespace app::arrange {

class ArrangementView final : public views::View {
 public:
  // `shared`: the application's shared arrangement record; `video`: the video lane's record.
  // Both outlive the view.
  ArrangementView(views::ArrangeShared& shared, video_ui::VideoLaneState& video);

  void draw(const views::ViewIo& io, const views::Area& area) override;

  // The record the arrangement keeps between frames (the screenshot scenes and tests reach it).
  ArrangeState& record() { return record_; }

 private:
  ArrangeState record_;
};

}  // namespace app::arrange
