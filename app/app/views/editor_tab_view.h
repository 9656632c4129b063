#pragma once
// The editor tab's view object: it owns the clip editors' records (the piano roll's, the step
// grid's, the vocal notes view's and the audio editor's) and draws the selected clip's editor
// into the lower panel's editor slot each frame.

#include "app/app/views/lower_tabs.h"
#include "app/features/editors/audio_editor.h"
#include "app/features/editors/piano_roll.h"
#include "app/features/editors/step_grid.h"
#include "app/features/editors/vocal_notes.h"
#include "app/kit/views/view.h"

namespace app::views {

class EditorTabView final : public View {
 public:
  void draw(const ViewIo& io, const Area& area) override;

  // The clip editors' records (the editors' actions in the menus, the keys, the clipboard, the
  // screenshot scenes and tests reach them).
  ClipEditorRecords records() { return {piano_roll_, step_grid_, vocal_notes_, audio_}; }

 private:
  editors::PianoRollView piano_roll_;
  editors::StepGridState step_grid_;
  editors::VocalNotesState vocal_notes_;
  editors::AudioEditorState audio_;
};

// The editor tab's view of the application's table (made there when it has none).
EditorTabView& editor_tab_view(ViewTable& table);

}  // namespace app::views
