#pragma once
// The voice-input settings as this build has them: there is no voice input yet, so the block
// holds only the microphone channel chooser ("talk_ch") that the voice layer will read. Main
// thread, inside a frame.

#include <cstdint>

namespace app::app {

struct TalkSettings {
  std::uint32_t device_channels = 1;  // input channels of the chosen microphone device
  std::uint32_t channel = 0;          // 1-based input channel, 0 for all channels
};

// The microphone channel dropdown: the channel list of the chosen device (its channel count
// taken as 1 to 64) with the chosen channel selected. True when a choice changed the channel
// this frame.
bool talk_settings(TalkSettings& settings);

}  // namespace app::app
