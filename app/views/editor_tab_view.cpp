/*
 * Fills the lower panel's editor slot with a view that hands its records and the shared editor
 * state to editor_tab.
 */
#include "app/views/editor_tab_view.h"

#include <memory>

#include "app/views/shared_views.h"

namespace app::views {

void EditorTabView::draw(const ViewIo& io, const Area& area) { editor_tab(io, io.shared.editor, records(), area); }

EditorTabView& editor_tab_view(ViewTable& table) {
  if (EditorTabView* view = table.find<EditorTabView>(Slot::lower_editor)) return *view;
  auto made = std::make_unique<EditorTabView>();
  // Taken before the move empties the pointer; the table owns the view.
  EditorTabView& view = *made;
  table.set(Slot::lower_editor, std::move(made));
  return view;
}

}  // namespace app::views
