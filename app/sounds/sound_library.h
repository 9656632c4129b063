#pragma once
// The interface's side of the sound library: the application's copy of the sound list, the
// one way a sound is put to use ("sound_add"), auditions, stars and sound folders, and the
// replies that turn the engine's answers into selections and status messages. Main thread;
// the list, add, preview, star and folder commands run on one-shot threads.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/util/cmd_result.h"
#include "ui/actions/sound_entry.h"
#include "ui/actions/sound_rules.h"

namespace app::app {
struct App;
}
namespace model {
struct Project;
}

namespace app::sounds {

struct SoundsBrowserState {
  std::optional<std::vector<SoundEntry>> entries;  // none: not fetched (or dropped to fetch again)
  std::vector<std::string> folders;
  bool library_loading = false;
  unsigned library_count = 0;
  double list_time = 0;         // frame time of the last list reply
  std::size_t list_stamp = 0;   // project asset count when the list was last asked for
  bool list_requested = false;  // a "sound_list" is outstanding
  std::optional<std::string> previewing;
  // The browser's own fields.
  std::optional<std::string> selected;
  std::string search;
  int filter = 0;
  std::optional<SoundEntry> dragged;
  std::optional<PadAim> pad_aim;
  bool focus_search = false;
  bool keyboard_moved = false;  // the selection moved by key this frame: scroll to it
  // The what's-new card: shown, and its visibility 0..1 while it slides.
  bool news_shown = false;
  float news_t = 0;
  // The device picker's one-shot flag: the next add is already counted as a picker use.
  bool skip_next_usage = false;
};

// The application's record, made on first use.
SoundsBrowserState& sounds(app::App& app);

// Asks for the list (at most 5000 entries) unless a request is outstanding.
void request_sound_list(app::App& app);
void sound_list_reply(app::App& app, const commands::CmdResult& result);

// The aimed drum pad: only on a selected track whose instrument is the drum sampler.
std::optional<PadAim> aimed_pad(app::App& app);
std::optional<PadAim> aimed_pad(const model::Project& project,
                                const std::optional<std::string>& selected_track,
                                const SoundsBrowserState& state);
// The default target of `entry` for the current selection and transport.
UseTarget use_target(app::App& app, const SoundEntry& entry);

// Puts `entry` on `target` (none: a new track) at `start`: a one-shot on the aimed pad's
// track goes on that pad.
void use_sound(app::App& app, const SoundEntry& entry, const std::optional<std::string>& target,
               double start);
void add_sound(app::App& app, const SoundEntry& entry, const std::optional<std::string>& track,
               std::optional<int> pad, const std::optional<std::string>& part, double start);

// Auditions a previewable entry; stops the preview.
void preview_sound(app::App& app, const SoundEntry& entry);
void stop_preview(app::App& app);
// Stars or unstars the entry at once; the engine's answer is not waited for.
void set_sound_favorite(app::App& app, const std::string& id, bool on);
// The action "sounds" and the panel's close button.
void toggle_sounds_panel(app::App& app);
// Adds a sound folder to the user's list.
void add_sound_folder(app::App& app, const std::string& path);

}  // namespace app::sounds
