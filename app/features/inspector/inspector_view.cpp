/*
 * Builds one record from two members of the shared views and passes that same record to
 * inspector_panel on every draw.
 */
#include "app/features/inspector/inspector_view.h"

#include "app/features/inspector/inspector.h"
#include "app/features/views/shared_views.h"

namespace app::inspector {

InspectorView::InspectorView(views::SharedViews& shared) : record_(shared.learn, shared.inspector) {}

void InspectorView::draw(const views::ViewIo& io, const views::Area& area) {
  inspector_panel(io, record_, area);
}

}  // namespace app::inspector
