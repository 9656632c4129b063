#pragma once
// The lower panel: its tab bar (Mixer, the editor of the selected clip, Plugins, Reference)
// with the inspector chip and the full-height and fold buttons, then the chosen tab's content
// with the device inspector beside it, or in its place when the panel is too narrow.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <utility>

#include "app/features/views/view_io.h"
#include "app/kit/views/view.h"

namespace model {
struct Project;
}
namespace app::app {
struct Selection;
}
namespace app::editors {
struct AudioEditorState;
struct PianoRollView;
struct StepGridState;
struct VocalNotesState;
}  // namespace app::editors
namespace app::layout {
enum class LowerTab : std::uint8_t;
struct PanelState;
}  // namespace app::layout

namespace app::views {

struct EditorShared;  // app/features/views/shared_views.h

// Which editor the selected clip opens in; `audio_notes`: audio clips open in the notes view.
enum class ClipEditor { none, piano_roll, step_grid, audio, notes };
ClipEditor clip_editor(const model::Project& project, const app::Selection& selection,
                       const EditorShared& state, bool audio_notes);
// The editor tab's label: "Piano Roll", "Step Grid", "Audio Editor" or "Editor".
std::string editor_tab_label(ClipEditor editor);
// The reference tab's label: "Reference (on air)" while the A/B monitor (`monitor`, the engine's
// reference_monitor answer) plays the reference and the project has one, else "Reference".
std::string reference_tab_label(const model::Project& project, const nlohmann::json& monitor);
// The least content width of the lower tab `tab`, the editor tab showing `editor` (points).
float lower_tab_need(layout::LowerTab tab, ClipEditor editor);
// The inspector's width beside the content of a panel `width` wide: 0 when closed or (narrow)
// not in place, the whole panel when in place, else the saved width within 450..max(min(width
// - need, 620), 450).
float lower_inspector_width(const layout::PanelState& panels, const EditorShared& state, ClipEditor editor,
                            float width);
// Whether a panel `width` wide is too narrow for the inspector beside the tab's content, and
// whether the inspector then shows in the content's place.
bool lower_panel_narrow(const layout::PanelState& panels, ClipEditor editor, float width);
bool inspector_shown_in_place(const layout::PanelState& panels, const EditorShared& state, ClipEditor editor,
                              float width);

// Draws from the snapshot and the window's layout; the chosen tab's content and the inspector
// are views of their own, drawn through the requests.
void lower_tabs(const ViewIo& io, EditorShared& state, const Area& area);

// The lower panel's view object. It keeps no record of its own: the editor tab's state is
// shared (`io.shared.editor`).
class LowerPanelView final : public View {
 public:
  void draw(const ViewIo& io, const Area& area) override;
};

// The clip editors' own records, kept by the application beside the editor tab's (the editors'
// actions in the menus and the keys read them too).
struct ClipEditorRecords {
  editors::PianoRollView& piano_roll;
  editors::StepGridState& step_grid;
  editors::VocalNotesState& vocal_notes;
  editors::AudioEditorState& audio;
};

// The editor tab's content: the selected clip's editor, or how to get one. The selection's note
// set and note focus, which the editors change in place, come through the requests.
void editor_tab(const ViewIo& io, EditorShared& state, const ClipEditorRecords& editors, const Area& area);

}  // namespace app::views
