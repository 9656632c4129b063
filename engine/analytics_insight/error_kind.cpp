/*
 * Sorts free error text into a closed set of kind words by searching for phrases in its
 * lower-cased form. The first matching test wins, so the order of the tests is part of the result
 * and moving a line can change the kind a text gets. The returned views point to literals, so they
 * outlive the text.
 */
#include "engine/analytics_insight/error_kind.h"

#include <initializer_list>
#include <string>

#include "engine/util/ascii.h"

namespace analytics::insight {
namespace {

bool has_any(const std::string& text, std::initializer_list<std::string_view> words) {
  for (std::string_view w : words)
    if (text.find(w) != std::string::npos) return true;
  return false;
}

}  // namespace

std::string_view error_kind_of(std::string_view text) {
  const std::string t = util::ascii_lower(text);
  if (has_any(t, {"arm a track"})) return "record_needs_arm";
  // Needs a word from each list: "Microphone access is blocked" matches, while a text that only
  // names the microphone goes on to the later tests.
  if (has_any(t, {"microphone", "privacy"}) && has_any(t, {"permission", "access", "blocked", "allow"}))
    return "audio_permission";
  if (has_any(t, {"no audio input", "input unavailable", "no input"})) return "audio_input";
  if (has_any(t, {"no audio output", "no output", "no audio device", "no asio driver"}))
    return "audio_no_device";
  if (has_any(t, {"in use", "exclusive"})) return "audio_device_busy";
  // The bare phrase "audio device" would also catch texts meant for the tests above, so it comes
  // after them: "Audio device is in use" has already left as audio_device_busy.
  if (has_any(t, {"cannot open output", "audio not started", "audio device", "output stream",
                  "kept the previous device", "audio driver"}))
    return "audio_open_failed";
  if (has_any(t, {"record"})) return "record_failed";
  if (has_any(t, {"export", "bounce", "render"})) return "export";
  if (has_any(t, {"import", "decode", "unsupported audio", "could not read audio"})) return "file_import";
  if (has_any(t, {"save", "write", "disk", "space"})) return "file_save";
  if (has_any(t, {"open", "load", "not found", "missing"})) return "file_open";
  if (has_any(t, {"plugin", "vst", "audio unit"})) return "plugin";
  if (has_any(t, {"assistant", "sign in", "model"})) return "assistant";
  if (has_any(t, {"setting"})) return "settings";
  if (has_any(t, {"project"})) return "project";
  return "other";
}

std::string_view audio_error_kind(std::string_view text) {
  if (text.empty()) return "none";
  const std::string t = util::ascii_lower(text);
  if (has_any(t, {"no audio output", "no output device", "no audio device", "no asio driver"}))
    return "no_device";
  // The phrases, hex digits included, must be written in lower case, as `t` is.
  if (has_any(t, {"in use", "exclusive", "0x8889000a", "busy"})) return "busy";
  if (has_any(t, {"not supported", "unsupported", "format", "sample rate"})) return "unsupported_format";
  if (has_any(t, {"no longer available", "invalidated", "not available", "disconnected", "unplugged"}))
    return "device_gone";
  if (has_any(t, {"permission", "denied", "privacy"})) return "permission";
  if (has_any(t, {"asio", "driver"})) return "driver";
  return "other";
}

}  // namespace analytics::insight
