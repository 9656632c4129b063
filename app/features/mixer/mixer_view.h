#pragma once
// The mixer's view object: it owns the mixer's record and draws the mixer tab's strips into
// its slot each frame.

#include "app/features/mixer/mixer_panel.h"
#include "app/kit/views/view.h"

namespace app::mixer {

class MixerView final : public views::View {
 public:
  // `shared`: the application's shared mixer record; it outlives the view.
  explicit MixerView(views::MixerShared& shared);

  void draw(const views::ViewIo& io, const views::Area& area) override;

  // The record the mixer keeps between frames (tests reach it).
  MixerState& record() { return record_; }

 private:
  MixerState record_;
};

}  // namespace app::mixer
