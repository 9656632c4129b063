#pragma once
// Reply callbacks of interface commands whose answers the interface keeps or follows up: the
// audio and MIDI device lists, the refresh after an audio-setup change, the save after a drum
// kit loads, the selection of a device that start-up added, and the end of an export. Each
// runs once, on the main thread, in the frame that drains its reply.

#include <string>

#include "app/app/commands.h"

namespace app::app {

struct App;

// `audio_devices`: clears `device_lists_requested`; a success replaces `audio_devices` whole, a
// failure keeps the old list and shows nothing.
void on_audio_devices(App& app, const commands::CmdResult& result);
// `midi_devices`: a success sets `midi_inputs` to the text elements of "inputs" (anything else
// empties it); a failure changes nothing.
void on_midi_devices(App& app, const commands::CmdResult& result);
// `audio_control_panel` / `audio_configure`: a failure reaches the status line as an error;
// then both device lists are refreshed unless a refresh is already in flight.
void on_audio_setup_reply(App& app, const commands::CmdResult& result);
// Sends the two device-list requests on one-shot threads unless a refresh is in flight.
void request_device_lists(App& app);
// `transport_play` / `transport_record` from the window: with no audio output open the
// status says so and the Audio settings open to choose one; any other failure is shown as is.
void on_transport_reply(App& app, const commands::CmdResult& result);
// `breaker_kit_load`: on success a saved project is saved again (an unsaved one is left alone)
// and the status line says so; a failure is dropped.
void on_kit_loaded(App& app, const commands::CmdResult& result);
// `fx_add` sent by start-up: the reply callback that selects the added device on `track`.
ReplyFn select_added_device(std::string track);

// Selects a device of a track (the track becomes the selected one) and opens the inspector.
void select_device(App& app, const std::string& track, const std::string& device);

}  // namespace app::app
