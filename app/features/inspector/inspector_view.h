#pragma once
// The inspector's view object: it owns the inspector's record and draws the device inspector
// into its slot each frame.

#include "app/features/inspector/param_model.h"
#include "app/kit/views/view.h"

namespace app::views {
struct SharedViews;
}

namespace app::inspector {

class InspectorView final : public views::View {
 public:
  // `shared`: the application's shared views record (the learn target, the floating switch);
  // it outlives the view.
  explicit InspectorView(views::SharedViews& shared);

  void draw(const views::ViewIo& io, const views::Area& area) override;

  // The record the inspector keeps between frames (the Delete key, the screenshot scenes and
  // tests reach it).
  InspectorState& record() { return record_; }

 private:
  InspectorState record_;
};

}  // namespace app::inspector
