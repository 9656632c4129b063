// The rows of the action table, in their fixed order: the shortcuts overlay lists groups by
// first appearance and rows in this order, the palette offers actions in this order before
// ranking, and the matcher keeps it among chords of equal weight.

#include "app/shortcuts/action_table.h"

namespace app::shortcuts {
namespace {

// Codes of the keys that the rows name by constant. Those up to 61 equal the ASCII code of the
// unshifted character, so they share one numbering with `key()` below; those from 257 up lie
// beyond any value a char can give and cannot collide with a letter or digit. A chord names the
// unshifted key and carries Shift as a flag: the shortcuts list is Shift with `k_slash`, not a
// code for the question mark, and Zoom In is Ctrl with `k_equal`, not with a plus sign.
constexpr int k_space = 32, k_comma = 44, k_minus = 45, k_period = 46, k_slash = 47, k_equal = 61,
              k_enter = 257, k_backspace = 259, k_delete = 261, k_right = 262, k_left = 263, k_down = 264,
              k_up = 265, k_home = 268, k_end = 269;
// The code of a letter or digit key is its character code: 'R' gives 82 and '1' gives 49. Letters
// are written in upper case throughout the rows; 'r' would give 114, another code, and the row
// would hold a different key with no error from the compiler. The cast through unsigned char keeps
// the result within 0 to 255 where char is signed, so it can be neither negative nor reach the
// named keys from 257 up.
constexpr int key(char c) { return static_cast<unsigned char>(c); }

// A key with no modifier. The four helpers fill `KeyBinding` by position: Ctrl, Shift, Alt, then
// the key code. As the first three are all flags, a change in the order of its members would still
// compile and silently swap modifiers in the table, so the helpers have to change along with it.
// `plain(key('R'))` gives {false, false, false, 82}. The flags are stored as false, not left out,
// which is what keeps this chord distinct from the other three on the same key.
KeyBinding plain(int k) { return {false, false, false, k}; }
// Ctrl, alone or with Shift, Alt or both. The two flags are positional, so Alt without Shift needs
// an explicit false first. The T key shows all the forms in use: `ctrl(key('T'))` is the new audio
// track, `ctrl(key('T'), true)` with Shift the instrument track, and `ctrl(key('T'), false, true)`
// with Alt the drum track. Dropping the false from the last would turn it into the instrument
// track's chord, leaving two rows with the same keys.
KeyBinding ctrl(int k, bool shift = false, bool alt = false) { return {true, shift, alt, k}; }
// Shift without Ctrl; for both together the rows use `ctrl(k, true)`. The key code stays that of
// the unshifted key, so only the flags tell the chords on R apart: 82 alone records, with Ctrl it
// is Record Now, with Shift it arms the track, and with Ctrl and Shift it shows the project
// folder.
KeyBinding shifted(int k) { return {false, true, false, k}; }
// Alt alone; Ctrl with Alt goes through the third argument of `ctrl`, whose parameter of the same
// name is a plain flag and not this function. The comma key shows how the helpers divide one key:
// plain goes back a bar, Shift moves the loop back, Alt shortens the loop, and Ctrl opens the
// library settings.
KeyBinding alt(int k) { return {false, false, true, k}; }

}  // namespace

// Builds the table on the first call and hands out the same one from then on. The local static
// makes that first call work at any point of the program's start, and the language guarantees a
// single construction even if two threads arrive together. The vector is const, so its rows never
// move: a pointer or reference to a row, or to a string in it, stays valid until statics are
// destroyed at exit. Reading from several threads needs no lock.
const std::vector<Action>& action_rows() {
  // A row's position is behaviour, and so is its group text. Groups need not be contiguous: the
  // cloud rows are the first of "Project", which puts that group after "Help", while the feedback
  // row behind them still belongs to "Help". Moving the cloud rows up would move the whole group.
  // Ids do not repeat and no chord stands in two rows, so check both before adding one. A row may
  // have no chord, or two: Go to Start takes Home and Enter, Delete takes Delete and Backspace.
  static const std::vector<Action> rows = {
      // Transport
      {"play", "Play / Stop", "Transport", {plain(k_space)}, "Start or stop playback. Stopping twice returns to the start.", "Transport", "Play"},
      {"record", "Record", "Transport", {plain(key('R'))}, "Record every armed track from the playhead.", "Transport", "Record"},
      {"record_now", "Record Now", "Transport", {ctrl(key('R'))}, "Arm a track (a new one on the next free input if nothing is armed), count in one bar and record.", "Transport", "Mic"},
      {"to_start", "Go to Start", "Transport", {plain(k_home), plain(k_enter)}, "Move the playhead to the start of the song.", "-Transport", "ToStart"},
      {"to_end", "Go to End", "Transport", {plain(k_end)}, "Move the playhead to the end of the last clip.", "Transport", "ToStart"},
      {"back_bar", "Back One Bar", "Transport", {plain(k_comma)}, "Move the playhead back a bar.", "Transport", "ToStart"},
      {"forward_bar", "Forward One Bar", "Transport", {plain(k_period)}, "Move the playhead forward a bar.", "Transport", "Play"},
      {"loop", "Loop On / Off", "Transport", {plain(key('L'))}, "Cycle the loop range.", "-Transport", "Loop"},
      {"loop_selection", "Loop the Selection", "Transport", {ctrl(key('L'))}, "Set the loop to the selected clip, or the span of the selected clips, and turn it on.", "Transport", "Loop"},
      {"loop_back", "Move Loop Back One Bar", "Transport", {shifted(k_comma)}, "Move the whole loop a bar earlier.", "Transport", "Loop"},
      {"loop_forward", "Move Loop Forward One Bar", "Transport", {shifted(k_period)}, "Move the whole loop a bar later.", "Transport", "Loop"},
      {"loop_shorter", "Shorten Loop by a Bar", "Transport", {alt(k_comma)}, "Bring the loop end a bar earlier.", "Transport", "Loop"},
      {"loop_longer", "Lengthen Loop by a Bar", "Transport", {alt(k_period)}, "Push the loop end a bar later.", "Transport", "Loop"},
      {"metronome", "Metronome", "Transport", {plain(key('C'))}, "Click while playing and recording.", "Transport", "Metronome"},
      // Edit
      {"undo", "Undo", "Edit", {ctrl(key('Z'))}, "Undo the last change, whoever made it.", "", "Undo"},
      {"redo", "Redo", "Edit", {ctrl(key('Z'), true)}, "Redo.", "", "Redo"},
      {"split", "Split at Playhead", "Edit", {ctrl(key('E'))}, "Cut the clip under the playhead on the selected track.", "-Edit", "Split"},
      {"split_tool", "Cut Tool", "Edit", {plain(key('T'))}, "Click a clip to cut it there: on the grid when Snap is on, anywhere with Alt held. T or Esc goes back to the pointer.", "Edit", "Split"},
      {"crossfade", "Crossfade", "Edit", {plain(key('X'))}, "Crossfade the selected audio clip with the clip it meets (or the two selected clips). Drag the crossfade's handle to change its length.", "Edit", "Waveform"},
      {"select_all", "Select All", "Edit", {ctrl(key('A'))}, "Select every track and clip, or every note in the open editor.", "Edit", "Plus"},
      {"quantize", "Quantize Notes", "Edit", {plain(key('Q'))}, "Snap the selected notes (all of them when none are selected) to the editor's grid.", "Edit", "Plus"},
      {"duplicate", "Duplicate", "Edit", {ctrl(key('D'))}, "Copy the selected clip right after itself (with no clip selected: the selected track).", "Edit", "Plus"},
      {"delete", "Delete", "Edit", {plain(k_delete), plain(k_backspace)}, "Remove the selected clip, notes or device; with no clip selected, the tracks picked in the track headers.", "Edit", "Close"},
      {"mute_clip", "Mute Clip", "Edit", {shifted(key('M'))}, "Silence the selected clip without removing it.", "Edit", "Bypass"},
      {"nudge_left", "Nudge Clip Earlier", "Edit", {alt(k_left)}, "Move the selected clip one grid step earlier.", "Edit", "ChevronRight"},
      {"nudge_right", "Nudge Clip Later", "Edit", {alt(k_right)}, "Move the selected clip one grid step later.", "Edit", "ChevronRight"},
      {"snap", "Snap to Grid", "Edit", {plain(key('N'))}, "Turn snapping on or off. Hold Alt while dragging to bypass it once.", "Edit", "Grid"},
      // Tracks
      {"new_audio", "New Audio Track", "Tracks", {ctrl(key('T'))}, "An audio track on the next free input.", "Track", "Waveform"},
      {"new_instrument", "New Instrument Track", "Tracks", {ctrl(key('T'), true)}, "An instrument track with a playable sound.", "Track", "Instrument"},
      {"new_drums", "New Drum Track", "Tracks", {ctrl(key('T'), false, true)}, "A drum kit with a starter beat and the step grid open.", "Track", "DrumKit"},
      {"new_bus", "New Bus", "Tracks", {ctrl(key('B'), false, true)}, "A group or effect return.", "Track", "Route"},
      {"new_click", "New Click Track", "Tracks", {}, "The metronome as a track: its own fader, mute, solo and output, heard but kept out of the mix. Bounce it to audio from its panel.", "Track", "Metronome"},
      {"pick_instrument", "Choose Instrument\u2026", "Tracks", {plain(key('Y'))}, "Swap the selected track's instrument: built-in sounds, your library and every installed VST3 or AU.", "-Track", "Instrument"},
      {"open_instrument", "Open Instrument Window", "Tracks", {plain(key('W'))}, "Open the window of the selected track's instrument (or of the selected device).", "Track", "Window"},
      {"add_effect", "Add Effect\u2026", "Tracks", {plain(key('F'))}, "Add an effect to the selected track: built-in devices, presets, chains and installed plugins.", "Track", "Dial"},
      {"mute_track", "Mute Track", "Tracks", {plain(key('M'))}, "Mute the selected track.", "-Track", "Bypass"},
      {"solo_track", "Solo Track", "Tracks", {plain(key('S'))}, "Solo the selected track.", "Track", "Speaker"},
      {"arm_track", "Arm Track", "Tracks", {shifted(key('R'))}, "Record-arm the selected track.", "Track", "Record"},
      {"track_up", "Select Track Above", "Tracks", {plain(k_up)}, "Move the selection up one track.", "", "ChevronRight"},
      {"track_down", "Select Track Below", "Tracks", {plain(k_down)}, "Move the selection down one track.", "", "ChevronRight"},
      {"midi_learn", "MIDI Learn", "Tracks", {ctrl(key('L'), true)}, "Link knobs, faders and buttons on a MIDI controller to anything in Tembrix. Quickest: right-click a knob or fader, MIDI Learn, move the controller. This mode links several in a row and lists what is learned.", "-Track", "Keyboard"},
      {"duplicate_track", "Duplicate Track", "Tracks", {ctrl(key('D'), true)}, "Copy the selected track with its clips and every insert, send and setting.", "Track", "Plus"},
      {"delete_track", "Delete Track", "Tracks", {ctrl(k_backspace)}, "Remove the selected track (or every track picked in the headers: Shift-click a range, Ctrl-click to add) and everything on them.", "-Track", "Close"},
      // View
      {"palette", "Command Palette", "View", {ctrl(key('K'))}, "Find and run any action, sound, track or project by name.", "View", "Command"},
      {"sounds", "Sound Browser", "View", {plain(key('B'))}, "Instruments, presets, kits, effects, chains, patterns and your files.", "View", "Sound"},
      {"mixer", "Mixer", "View", {ctrl(key('1'))}, "Show the mixer in the lower zone.", "-View", "Faders"},
      {"editor", "Editor", "View", {ctrl(key('2'))}, "Show the editor for the selected clip: step grid, piano roll or audio.", "View", "Midi"},
      {"plugins", "Plugins", "View", {ctrl(key('3'))}, "Show the plugin list.", "View", "Dial"},
      {"reference", "Reference", "View", {ctrl(key('4'))}, "Show reference tracks.", "View", "EqCurve"},
      {"steps", "Step Grid / Piano Roll", "View", {plain(key('P'))}, "Switch the editor of a MIDI clip between steps and notes.", "View", "Pattern"},
      {"lower_full", "Full-Height Mixer / Editor", "View", {shifted(key('X'))}, "Let the lower zone take the whole middle of the window, and back.", "View", "Expand"},
      {"lower_fold", "Fold the Lower Zone", "View", {ctrl(key('0'))}, "Fold the mixer and editors down to their tab bar to see more tracks.", "View", "Fold"},
      {"inspector", "Inspector", "View", {plain(key('I'))}, "Show or hide the device panel.", "View", "Dial"},
      {"track_inserts", "Inserts in Track Headers", "View", {}, "Show each track's inserts in its header: click to edit, drag to reorder, Alt-drag to copy to another track.", "View", "Dial"},
      {"plugin_studio", "Plugin Studio", "View", {}, "Make your own effect or instrument by describing it: sound, panel and artwork.", "", "Sparkle"},
      {"assistant_toggle", "Assistant Panel", "View", {ctrl(key('A'), true)}, "Show or hide the assistant.", "", "Assistant"},
      {"zoom_in", "Zoom In", "View", {ctrl(k_equal)}, "Zoom the timeline in around the playhead.", "-View", "ZoomIn"},
      {"zoom_out", "Zoom Out", "View", {ctrl(k_minus)}, "Zoom the timeline out.", "View", "ZoomIn"},
      {"zoom_fit", "Zoom to Fit", "View", {plain(key('Z'))}, "Show the whole song.", "View", "ZoomIn"},
      {"zoom_selection", "Zoom to Selection", "View", {shifted(key('Z'))}, "Fill the timeline with the selected clip.", "View", "ZoomIn"},
      {"taller", "Taller Tracks", "View", {ctrl(k_down)}, "Make track rows taller.", "View", "ChevronRight"},
      {"shorter", "Shorter Tracks", "View", {ctrl(k_up)}, "Make track rows shorter.", "View", "ChevronRight"},
      // Video
      {"video_import", "Import Video\u2026", "Video", {ctrl(key('I'), true)}, "Bring in a video to write music to picture: it plays in the viewer in sync with the transport, its sound goes on a track of its own.", "", "SoundFolder"},
      {"video_viewer", "Video Viewer", "Video", {ctrl(key('V'), true)}, "Show or hide the video viewer.", "View", "Window"},
      {"video_hit", "Drop Hit Point", "Video", {plain(key('H'))}, "Mark the frame at the playhead as a hit point the music has to catch.", "Transport", "Plus"},
      {"video_cuts", "Find Picture Cuts", "Video", {}, "Drop a hit point on every shot change in the video.", "", "Plus"},
      {"video_export", "Export with Video\u2026", "Video", {}, "A copy of the video with your mix as its sound, ready to hand in or upload. The picture is not re-encoded.", "", "Export"},
      // Mix, assistant, help
      {"reference_flip", "Flip Mix / Reference", "Mix", {shifted(key('B'))}, "Switch what you hear between your mix and the reference, level-matched.", "", "EqCurve"},
      {"ask", "Ask the Assistant", "Assistant", {plain(k_slash)}, "Put the cursor in the assistant's box.", "", "Assistant"},
      {"shortcuts", "Keyboard Shortcuts", "Help", {shifted(k_slash)}, "This list. Hold the key to peek, tap to keep it open.", "", "Keyboard"},
      {"whats_new", "What's New", "Help", {}, "What changed in this version.", "Help", "Sparkle"},
      {"check_updates", "Check for Updates\u2026", "Help", {}, "Ask the Tembrix update site whether a newer version is out, and install it.", "", "Sparkle"},
      {"cloud", "Tembrix Cloud\u2026", "Project", {}, "Your backed-up projects and shared mixes.", "", "Folder"},
      {"cloud_backup", "Back Up to Cloud", "Project", {}, "Save a version of this project to your Tembrix cloud. Only what changed is uploaded.", "", "Save"},
      {"cloud_share", "Share a Mix\u2026", "Project", {}, "Make a link to an exported mix that anyone can play in their browser.", "", "Export"},
      {"feedback", "Send Feedback\u2026", "Help", {}, "Report a bug or request a feature. It goes straight to the developers; nothing from your project is attached.", "", "Help"},
      // Project: their keys reach them through the menu's accelerators only.
      {"new", "New Project\u2026", "Project", {ctrl(key('N'))}, "Start a new song.", "", "SoundFolder", false},
      {"open", "Open\u2026", "Project", {ctrl(key('O'))}, "Open a project folder.", "", "Folder", false},
      {"save", "Save", "Project", {ctrl(key('S'))}, "Save the project.", "", "Save", false},
      {"save_as", "Save As\u2026", "Project", {ctrl(key('S'), true)}, "Save under a new name.", "", "Save", false},
      {"export", "Export\u2026", "Project", {ctrl(key('E'), true)}, "Bounce the mix, stems or a selection to audio files.", "", "Export", false},
      {"projects", "Projects\u2026", "Project", {ctrl(key('O'), true)}, "Every song in your library.", "", "SoundFolder", false},
      {"files", "Project Files", "Project", {ctrl(key('F'), true)}, "What is in this project's folder.", "", "Folder", false},
      {"reveal", "Show Project Folder", "Project", {ctrl(key('R'), true)}, "Open the project folder in the file manager.", "", "Folder", false},
      {"close", "Close Project", "Project", {ctrl(key('W'))}, "Back to the Projects screen.", "", "Close", false},
      {"library", "Library and Autosave\u2026", "Project", {ctrl(k_comma)}, "Where projects live and how they are protected.", "", "Folder", false},
      {"audio", "Audio and MIDI Settings", "Project", {}, "Choose the interface, sample rate and buffer.", "", "Speaker", false},
      {"save_template", "Save as Template\u2026", "Project", {}, "Keep these tracks and effects as a starting point.", "", "Save", false},
      {"collect", "Collect Files\u2026", "Project", {}, "Copy outside audio into the project folder.", "", "Folder", false},
      {"cleanup", "Clean Up Unused Audio\u2026", "Project", {}, "Move audio nothing uses to the Trash.", "", "Folder", false},
      {"quit", "Quit Tembrix", "Project", {ctrl(key('Q'))}, "", "", "Close", false},
  };
  // Returned by reference: a caller that writes `const auto&` shares the table, while plain `auto`
  // copies every row and its strings, and pointers into such a copy die with it. On the rows
  // themselves: the last flag is written only as false, and leaving it out gives the member's
  // default. The group does not decide it, as the three cloud rows are in "Project" too and leave
  // it out. A new action whose key should come from the menu's accelerator alone needs the
  // explicit false, even next to rows that have it.
  return rows;
}

}  // namespace app::shortcuts
