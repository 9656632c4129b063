#pragma once
// The song-scan commands: tonecast_scan runs the whole-song scan on its own thread and keeps
// it as the engine's newest scan; tonecast_scan_status and tonecast_scan_cancel read and stop
// it; tonecast_capture_song turns a candidate of the last scan (or regions the caller names)
// into isolated capture material. Handlers run on the caller's thread and take
// the engine lock only to read a clip or resolve a track.

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/dsp/tonecast/rig.h"
#include "engine/engine/command_table.h"
#include "engine/model/cmd_spec.h"
#include "engine/tonecast/scan/pick.h"
#include "engine/tonecast/scan/song.h"
#include "engine/util/cmd_result.h"

namespace commands::tonecast_song {

struct Source {
  enum class Kind { Clip, File } kind = Kind::Clip;
  std::string text;  // the clip id or the path as given
};

// One scan, shared between the slot, its thread and the commands.
struct ScanJob {
  Source source;
  std::string id;
  std::string name;
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  double offset = 0;  // source seconds of the first scanned sample
  ::tonecast::Instrument instrument = ::tonecast::Instrument::guitar;
  std::atomic<float> progress{0.0f};
  std::atomic<bool> cancel{false};

  mutable std::mutex stage_mutex;
  std::string stage = "starting";  // guarded by stage_mutex

  // Empty while running, then the error text or the result; guarded by mutex.
  mutable std::mutex mutex;
  std::variant<std::monostate, std::string, ::tonecast::song::ScanResult> result;

  bool running() const;
  bool bass() const { return instrument == ::tonecast::Instrument::bass; }
};

// The audio a command reads: both channels (a mono source twice), its rate, the source time of
// its first sample and a display name.
struct SongAudio {
  std::vector<float> left, right;
  double rate = 48000;
  double start = 0;
  std::string name;
};

util::Result<SongAudio> source_audio(engine::Engine& engine, const Source& source);

// Song material ready for the capture job: isolated regions when every region has a stereo
// position, else the raw stereo cut of each region for the job to isolate itself.
struct RawPart {
  std::vector<float> left, right;
  float weight = 0;
};
struct SongCapture {
  std::string track;  // the resolved track id
  std::optional<::tonecast::song::CaptureInput> isolated;
  std::vector<RawPart> raw;  // first region first; used when `isolated` is empty
  double rate = 48000;
  bool bass = false;
  std::optional<std::vector<float>> di;  // at the source rate for raw parts
  std::string rig_name;
  std::string source_name;
};

CommandList command_list();

Json status_json(const ScanJob& job);
Json result_json(const ScanJob& job, const ::tonecast::song::ScanResult& result);
Json to_json(const ::tonecast::song::ScanResult& result);

}  // namespace commands::tonecast_song
