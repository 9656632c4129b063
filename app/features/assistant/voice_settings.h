#pragma once
// The VOICE section of the assistant's settings page: whether voice requests can work here,
// the key held to talk, the microphone and its channel, and the auto-send switch with its
// grace time. Main thread, inside a frame.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "engine/speech/talk_settings.h"

struct ImDrawList;

namespace app::assistant {

// The channels the channel list offers: those of the input device named by the settings'
// microphone in the `audio_devices` listing (null when there is none); 2 for the default
// input and 1 for a named device that is not listed when none matches; kept within 1..64 and
// raised to the stored channel.
std::uint32_t talk_channel_count(const speech::TalkSettings& settings, const nlohmann::json& listing);

struct VoiceSection {
  std::optional<std::optional<std::string>> on_device;  // none until checked; then the problem or none
};

// Draws the section's body from `y` (its VOICE heading, which folds it, is the page's) and
// gives the y below it; `changed` is set when a value changed
// this frame (the caller saves the settings).
float voice_settings_panel(ImDrawList* painter, VoiceSection& section, speech::TalkSettings& settings,
                           const nlohmann::json& listing, float x, float y, float width, bool& changed);

}  // namespace app::assistant
