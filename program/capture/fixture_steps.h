#pragma once
// The building blocks of the screenshot fixture library: the step runner that logs a failed
// command instead of stopping, audio and MIDI clip placement, project ageing, and the
// generated audio of the fixture (five source recordings and plain test tones). Everything
// here is deterministic and never stops the program: failed commands are logged on standard
// error, failed file operations are skipped silently.

#include <cstdint>
#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace engine {
class Engine;
}

namespace app::capture {

// (start, length) in seconds.
struct Span {
  double start = 0;
  double length = 0;
};

// One note of a one-bar pattern: start in beats from the bar's start, MIDI pitch, length in beats.
struct PatternNote {
  double beat = 0;
  std::uint8_t pitch = 60;
  double length = 0;
};

// Sends the command; its result, or none after printing "tembrix: fixture <name>: <error>".
std::optional<nlohmann::json> run_step(engine::Engine& engine, std::string_view name,
                                       const nlohmann::json& args);

// Per span: clip_import of `file` on the track (by name) at the span's start, then clip_set of
// the new clip's length. Failures are logged and the next span follows.
void place_audio(engine::Engine& engine, std::string_view track, const std::filesystem::path& file,
                 std::span<const Span> spans);

// Per span: midi_clip_create on the track with the pattern repeated every 4 beats (counted at
// 92 bpm, whatever the project's tempo); notes starting at or after the clip's end are left out.
void pattern_clips(engine::Engine& engine, std::string_view track, std::span<const Span> spans,
                   std::span<const PatternNote> pattern);

// Sets the modification time of a file to `seconds_ago` before now, leaving its access time;
// false when the file is missing or cannot be changed.
bool set_file_age(const std::filesystem::path& file, double seconds_ago);
// The project folder's project.json and .tembrix/thumbnail.json aged by `hours`.
void age_project(const std::filesystem::path& folder, double hours);

// drums.wav, bass.wav, keys.wav, guitar.wav and vocal.wav (48 kHz 16-bit mono) in `folder`.
void write_source_stems(const std::filesystem::path& folder);
// A sine of `frequency` Hz under a slow 0.3 Hz swell, trunc(seconds × 48,000) samples.
void write_tone(const std::filesystem::path& path, float seconds, float frequency);

}  // namespace app::capture
