#pragma once
// The state more than one view reads and sets, held once by the application and handed to the
// views with their frame's `ViewIo`. A view's own state stays in its own record; what lives here
// is what the other views, the key bindings, the menus and the saved layout reach as well.
// Main thread only.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/features/arrange/automation_range.h"
#include "app/features/arrange/marker_strip.h"
#include "app/features/arrange/peaks_cache.h"
#include "app/features/mixer/insert_drag.h"
#include "app/features/takes/take_reveal.h"
#include "app/kit/app/usage.h"
#include "app/kit/views/learn_target.h"
#include "ui/actions/sound_entry.h"
#include "ui/actions/sound_rules.h"
#include "ui/projects_model/crate_fetch.h"
#include "ui/projects_model/project_texts.h"
#include "ui/view_calc/ruler_grid.h"

namespace app::views {

// The arrangement's time view and tools (the clip editors, the sound drag, the device picker,
// the key bindings and the per-project layout record share them with the arrangement), its
// toast that other views ask for, the waveform cache, the shown take lanes, the target and
// renames of its context menus, and the automation range the Delete key acts on.
struct ArrangeShared {
  // Pixels per second, seconds at the left edge, track height (30..160) and the vertical
  // scroll of the track rows.
  double px_per_sec = 58;
  double view_start = 0;
  float track_height = 68;
  float vscroll = 0;
  // The track rows as the arrangement last laid them out: the screen y where the first row
  // starts (under the ruler and the strips) and each row's top below it, take and automation
  // lanes included, one per track plus one after the last; empty before the first layout.
  float rows_top = 0;
  std::vector<float> row_tops;
  // The top of row `index` of `count` below the first row: as last laid out while the layout
  // matches the tracks, else whole rows of the track height.
  float row_top(std::size_t index, std::size_t count) const {
    return row_tops.size() == count + 1 && index < row_tops.size() ? row_tops[index]
                                                                   : static_cast<float>(index) * track_height;
  }
  // The snap switch and the grid it snaps to.
  bool snap = true;
  tempo_ui::Grid grid;
  // The headers' insert slots hidden (saved per project).
  bool headers_hide_inserts = false;
  // A fit of the song still to come once a project opened.
  bool fit_pending = false;
  bool cut_tool = false;
  std::uint8_t tempo_lane_mode = 2;  // 0 off, 1 on, 2 automatic
  // The note the arrangement shows over its lanes for a moment: text and frame time.
  std::optional<std::pair<std::string, double>> toast;
  // The waveform peaks the arrangement, the take lanes and the clip editors draw.
  arrange::PeaksCache peaks;
  // The tracks whose take lanes show, and a range to bring into view with its take lanes open
  // (the lanes take it once their area is usable); the menus and the start-up set them.
  std::set<std::string> take_lanes_shown;
  std::optional<takes_ui::TakeReveal> take_reveal;
  // The target of the last click in the lanes, which the context menu acts on.
  std::optional<std::string> context_clip;
  std::optional<std::string> context_track;
  double context_time = 0;
  // A marker's and a track's name being edited in place (the context menus start them).
  std::optional<arrange::MarkerRename> marker_rename;
  std::optional<arrange::RenameTrack> rename_track;
  // The automation lanes' selected time range and selected point, which the Delete key removes.
  std::optional<arrange::TimeSelection> automation_range;
  std::optional<arrange::PointSelection> automation_point;
};

// The mixer's strip toggles (saved per project), the insert copied for pasting (the menus and
// the scripted runs copy it, the slots' menus paste it), and the meters' peak holds and clip
// lights (a project opened forgets them).
struct MixerShared {
  bool mix_narrow = false;
  bool mix_inserts = true;
  bool mix_sends = true;
  bool mix_io = true;
  std::optional<mixer::InsertClipboard> insert_clip;
  std::map<std::string, float> peak_hold;    // strip id → highest level since play (dBFS)
  std::map<std::string, double> clip_marks;  // strip id → frame time it clipped
  // The insert slots the mixer drew in the frame `effect_slots_time` (strip id: a track id or
  // "master"): where a dragged effect can be dropped while the mixer shows.
  std::vector<mixer::InsertTarget> effect_slots;
  double effect_slots_time = -1;
};

// Whether a built-in device's panel shows in the floating window instead of the inspector's
// body (the inspector's Expand button, the instrument slots and the strips' device windows set
// it). With it the Salvage crate's fetch, which the Salvage panels show and start wherever
// they are drawn and whose fetch thread holds it while it runs.
struct InspectorShared {
  bool float_panel = false;
  std::shared_ptr<salvage_get::CrateFetch> crate = std::make_shared<salvage_get::CrateFetch>();
};

// The lower panel's editor tab: the clip editor's track and view range (seconds); which editor
// MIDI clips open in (drum tracks in the piano roll rather than the step grid, other tracks in
// the step grid rather than the piano roll); and the inspector shown in place of a tab too
// narrow for it beside, set when a device is selected and cleared by a tab click. The menus,
// the hints and the start-up read and set it as well.
struct EditorShared {
  std::optional<std::string> editor_track;
  std::pair<double, double> editor_range{0, 0};
  bool drums_in_piano_roll = false;
  bool melodic_in_step_grid = false;
  bool inspector_in_place = false;
};

// The application's copy of the sound list, which the sounds browser, the device picker, the
// plugin browser and the palette draw from and the sound library's replies fill: its entries,
// the user's sound folders, the online library's state and the request's bookkeeping. With it
// the sound being auditioned, the sound being dragged out of a browser (the drop targets among
// the views read and end the drag) and the drum pad the browser's one-shots go on (the Breaker
// panel aims it, the browser clears it).
struct SoundsShared {
  std::optional<std::vector<sounds_ui::SoundEntry>> entries;  // none: not fetched (or dropped to fetch again)
  std::vector<std::string> folders;
  bool library_loading = false;
  unsigned library_count = 0;
  double list_time = 0;         // frame time of the last list reply
  std::size_t list_stamp = 0;   // project asset count when the list was last asked for
  bool list_requested = false;  // a "sound_list" is outstanding
  std::optional<std::string> previewing;
  std::optional<sounds_ui::SoundEntry> dragged;
  std::optional<sounds_ui::PadAim> pad_aim;
  // The selected pad of the drum sampler's panel and the frame time the panel last drew it:
  // the browser's one-shots go on it for half a second after the panel stops drawing it.
  struct TouchedPad {
    sounds_ui::PadAim aim;
    double time = 0;
    bool seen = false;  // the sounds browser looked at this record on an earlier frame
  };
  std::optional<TouchedPad> touched_pad;
};

// The what's-new card over the window (not a slot): shown (Help › What's New and the card's
// "Got it" set it), and its visibility 0..1 while it slides.
struct NewsShared {
  bool shown = false;
  float t = 0;
};

struct SharedViews {
  ArrangeShared arrange;
  MixerShared mixer;
  InspectorShared inspector;
  EditorShared editor;
  // The control MIDI learn waits for (the inspector's knobs, the headers' and the strips'
  // controls arm it; the learn step and the learn window clear it).
  LearnShared learn;
  SoundsShared sounds;
  NewsShared news;
  // The first run's notes: the starter project and its kit (the onboarding step and the welcome
  // screen), the play coach's hint and target (the top bar draws Play, the coach points at it),
  // the picker's skip of the next sound count and the last screen report.
  app::FirstRunNotes first_run;
  // The folder the project views write under another name (a capture fixture's library shown
  // as "~/Music/Tembrix"): the projects home, the files view, the project dialogs and the
  // status after a save write paths with it.
  projects_ui::DisplayPrefix library_shown_as;
};

}  // namespace app::views
