#pragma once
// Coarse words and buckets in place of raw facts: the audio device record of the
// "audio_device" event, the session summary of "session_end", the instrument kind that an edit
// names, and the system context every event carries (system major version, language, screen
// scale and width buckets). The context is process-wide behind one mutex; the rest is pure.
// Any thread.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace analytics::insight {

enum class DeviceResult : std::uint8_t { Ok, Failed, None };

struct AudioDevice {
  DeviceResult result = DeviceResult::None;
  std::string driver;             // as the device layer names its driver family
  std::uint32_t sample_rate = 0;  // Hz; 0 when there is none
  std::uint32_t buffer = 0;       // frames; 0 for the device's default
  std::string error_kind = "none";
  std::string when = "startup";  // "startup", or anything else for a later change
  bool has_input = false;

  // "result", "driver", "sample_rate", "buffer_bucket", "error_kind", "when", "has_input".
  void props(nlohmann::json& into) const;
};

struct SessionSummary {
  double minutes = 0;
  std::uint64_t tracks = 0;
  bool did_play = false;
  bool did_record = false;
  bool did_export = false;

  // "minutes_bucket", "tracks_bucket", "did_play", "did_record", "did_export".
  void props(nlohmann::json& into) const;
};

enum class InstrumentKind : std::uint8_t { Tide, Breaker, Current, Videz, Tonecast, Other, Plugin };

std::string_view instrument_kind_word(InstrumentKind kind);
// The kind `instrument_kind_word` names `word` for; Other for any other word.
InstrumentKind instrument_kind_of_word(std::string_view word);

// The rate as a JSON number when it is one of the usual rates, else "none" (0) or "other".
nlohmann::json sample_rate_word(std::uint32_t rate);
// "0", "1-4", "5-8", "9-16", "17-32", "33+".
std::string_view tracks_bucket(std::uint64_t tracks);

struct Context {
  std::string os_version;
  std::string locale;
  std::string_view screen_scale_bucket = "unknown";
  std::string_view screen_bucket = "unknown";
};

// A copy of the process-wide context, filled on first use.
Context context();
// The window's scale (pixels per point) and the screen width in points (0 when unknown);
// called by the frame update when either changes.
void set_screen(float scale, float width);
// "os_version", "locale", "screen_scale_bucket", "screen_bucket".
void add_context(nlohmann::json& into);

// "14.5" gives "14"; at most three leading digits of the part before the first "."; "unknown".
std::string clean_major(std::string_view text);
// "en-US" gives "en"; two or three letters a-z before the first "-", ".", "@" or "_"; "unknown".
std::string clean_language(std::string_view text);

}  // namespace analytics::insight
