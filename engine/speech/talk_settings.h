#pragma once
// How voice requests are made: the key held to talk, the microphone and channel listened to,
// and whether the heard request is sent by itself after a grace time. Stored under the root
// key "talk" of settings.json. Pure.

#include <array>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace speech {

struct TalkSettings {
  std::string key = "Backtick";  // a name of `k_talk_keys`; "" (or any other name) is no talk key
  bool auto_send = true;
  float grace_s = 1.2f;       // the settings offer 0.3..5; used clamped to 0..10
  std::string mic{};          // input device name; "" is the default input
  std::uint32_t channel = 1;  // counted from 1; 0 adds all channels together
};

struct TalkKeyName {
  std::string_view name;
  std::string_view label;
};
// The talk keys in the order the settings list them. Names are compared exactly.
inline constexpr std::array<TalkKeyName, 7> k_talk_keys = {{{"Backtick", "` (backtick)"},
                                                            {"Backslash", "\\ (backslash)"},
                                                            {"F5", "F5"},
                                                            {"F6", "F6"},
                                                            {"F7", "F7"},
                                                            {"F13", "F13"},
                                                            {"V", "V"}}};

// The label of the settings' key, or none when it names no key.
std::optional<std::string_view> talk_key_choice_label(const TalkSettings& settings);

// Reads the stored "talk" value: an object whose keys may each be missing (unknown keys are
// ignored) or an array of at most five values in field order. Anything else, or a value of
// the wrong type, gives the defaults whole.
TalkSettings talk_settings_from_json(const nlohmann::json& value);
// The object with its keys sorted; a grace time that is not finite is written as null.
nlohmann::json talk_settings_json(const TalkSettings& settings);

// The grace time as the voice session uses it, in seconds.
double auto_send_delay(const TalkSettings& settings);

}  // namespace speech
