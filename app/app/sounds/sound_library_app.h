#pragma once
// The sound library over the application object: its list, previews, uses and favourites.

#include "app/features/sounds/sound_library.h"

namespace app::app {
struct App;
}

namespace app::sounds_ui {

// Asks for the list (at most 5000 entries) unless a request is outstanding.
void request_sound_list(app::App& app);

void sound_list_reply(app::App& app, const commands::CmdResult& result);

// The aimed drum pad: only on a selected track whose instrument is the drum sampler.
std::optional<PadAim> aimed_pad(app::App& app);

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

}  // namespace app::sounds_ui
