#pragma once
// Error texts mapped to short kind words, so usage statistics can count the errors users meet
// without the text ever leaving the machine. Pure; any thread.

#include <string_view>

namespace analytics::insight {

// The kind of an error text the interface shows: "record_needs_arm", "audio_permission",
// "audio_input", "audio_no_device", "audio_device_busy", "audio_open_failed", "record_failed",
// "export", "file_import", "file_save", "file_open", "plugin", "assistant", "settings",
// "project" or "other".
std::string_view error_kind_of(std::string_view text);

// The kind of an audio device layer's failure text: "none" (empty text), "no_device", "busy",
// "unsupported_format", "device_gone", "permission", "driver" or "other".
std::string_view audio_error_kind(std::string_view text);

}  // namespace analytics::insight
