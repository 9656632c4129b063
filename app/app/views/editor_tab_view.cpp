/*
 * Joins the view's own clip editor records with the shared editor state for editor_tab, which does
 * the drawing.
 */
#include "app/app/views/editor_tab_view.h"

#include <memory>

#include "app/features/views/shared_views.h"

namespace app::views {

void EditorTabView::draw(const ViewIo& io, const Area& area) {
  editor_tab(io, io.shared.editor, records(), area);
}

EditorTabView& editor_tab_view(ViewTable& table) {
  return table.find_or_make<EditorTabView>(Slot::lower_editor);
}

}  // namespace app::views
