#pragma once
// The takes step of finishing a recording: per armed track, what was recorded becomes takes
// of a take group (loop passes, or a recording over an existing region), is merged into a MIDI
// clip as an overdub, or is handed back for a plain new clip. Also the cutting of recorded
// MIDI into notes and controller events, shared with the plain MIDI clip. Command thread,
// under the engine lock.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/graph/audio_source.h"
#include "engine/model/clip.h"
#include "engine/model/ctl.h"
#include "engine/model/note.h"
#include "engine/model/track.h"
#include "engine/util/cmd_result.h"

namespace engine {
struct EngineState;
struct Rec;
}  // namespace engine
namespace model {
struct Project;
}
namespace tempo {
class TempoMap;
}

namespace takes::record {

// One armed track as recording found it.
struct RecTrack {
  std::string id;
  std::vector<std::uint64_t> input;
  model::TrackKind kind = model::TrackKind::audio;
  std::string name;
  std::optional<std::string> midi_in;
  std::uint8_t midi_ch = 0;
};

// One recorded pass ready to become a take: its timeline start (seconds) and its take.
struct Pass {
  double start = 0.0;
  Take take;
};

// Recorded MIDI of one pass; times in beats from the pass's start.
struct MidiPass {
  std::vector<model::Note> notes;
  std::vector<model::Ctl> ctl;
};

// Every armed track of the project (armed flag set), in track order.
std::vector<RecTrack> armed_tracks(const model::Project& project);
// The port id a track's MIDI comes from; none when it hears every port.
std::optional<std::uint8_t> midi_port(const RecTrack& track);

// The input channels a track records: its input list's entries below `channels`, at most 2.
std::vector<std::uint64_t> chosen_channels(const std::vector<std::uint64_t>& input, std::uint64_t channels);
// The recorded audio of every armed audio track that keeps some (more than latency + 64
// frames recorded, an input channel the device has): its chosen channels from frame
// `latency` on, and its file, written before the project changes. Files written but never
// stored are removed with this object.
class RecAudio {
 public:
  RecAudio() = default;
  RecAudio(const RecAudio&) = delete;
  RecAudio& operator=(const RecAudio&) = delete;
  ~RecAudio();

  // Takes the tracks' channels out of the recording (whose input lists are left empty or
  // shortened) and writes the tracks' files in `folder`, several at once. A failure answers
  // the error of the first track (in the order given) whose file could not be written, and
  // leaves no file of this pass behind.
  util::Status write(engine::Rec& rec, std::uint64_t latency, const std::vector<RecTrack>& tracks,
                     const std::filesystem::path& folder, double sample_rate);
  // The recording's frames as write found them.
  std::uint64_t frames() const noexcept { return frames_; }
  // Adds the track's audio to the project as an asset named `name`, its file renamed to the
  // name the asset store gives it; answers the asset id.
  util::Result<std::string> store(engine::EngineState& state, std::string_view track_id,
                                  std::string_view name);
  // Takes back what store added: the assets leave the engine's audio table and their files
  // are removed (the caller restores the project's asset table with the rest of the project).
  void abandon(engine::EngineState& state) noexcept;

 private:
  struct Entry {
    std::string track;
    std::string id;
    std::filesystem::path path;  // where the file is
    std::shared_ptr<graph::AudioSource> audio;
    std::vector<std::uint64_t> channels;  // the input channels it holds
    bool stored = false;
  };
  void remove_unstored() noexcept;

  std::filesystem::path folder_;
  std::uint64_t frames_ = 0;
  std::vector<Entry> entries_;
};
// Recorded frames: samples per channel (0 without channels).
std::uint64_t recorded_frames(const engine::Rec& rec);
// "<track name>: input channel not available on this device"
std::string no_channel_warning(std::string_view track_name);

// Cuts the track's MIDI (its port and channel filters applied) into passes that begin at the
// sample offsets `starts` (the first is 0), pass k at timeline second `times[k]`. Event
// offsets are shifted back by the plugin latency. Notes still held at the end close at
// `final_offset` when given, else at the largest offset seen, lasting at least 0.1 beats.
std::vector<MidiPass> cut_midi(const engine::Rec& rec, const RecTrack& track, std::uint64_t plugin_latency,
                               double rate, const tempo::TempoMap& map,
                               const std::vector<std::uint64_t>& starts, const std::vector<double>& times,
                               std::optional<std::uint64_t> final_offset);

// A take with a fresh id and the name "Take <n>", everything else zero or empty.
Take new_take(std::size_t n);

// Adds the passes as takes to a take group on the track (made or found by the overlap rule);
// the JSON report, or nothing without passes or track.
std::optional<commands::Json> stack_passes(engine::EngineState& state, std::string_view track_id,
                                           model::ClipKind kind, std::string_view group_name,
                                           std::vector<Pass> passes, bool cycling);

// The takes step. Edits the project, appends a report per group or overdub clip to `clips`,
// and answers the tracks that still need a plain clip (in the order given), or an error.
util::Result<std::vector<RecTrack>> intercept(engine::EngineState& state, const engine::Rec& rec,
                                              std::uint64_t latency, std::uint64_t plugin_latency,
                                              const std::vector<RecTrack>& tracks, RecAudio& audio,
                                              commands::Json& clips);

}  // namespace takes::record
