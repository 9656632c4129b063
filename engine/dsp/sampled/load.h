#pragma once
// The instrument loader: an instrument folder becomes an in-memory instrument (`Inst`) that
// Vero plays without touching files. Loads run on a background thread ("sampled-load") with
// up to four decode workers; one process-wide table remembers each load (loading, ready,
// failed) under a key made of the folder, the rate and the manifest's modification time, so
// every device asking for the same instrument at the same rate shares one `Inst`. A finished
// load is handed straight into the slots of the devices that wait for it.
//
// Threads: request, status, wait and report on any thread but the audio thread (they take
// the table's mutex, never while decoding). The audio thread only reads a Slot.

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/dsp/breaker/pcm.h"
#include "engine/dsp/sampled/format.h"
#include "engine/util/handoff.h"

namespace dsp::sampled::load {

using Pcm = breaker::pcm::Pcm;

struct LoadSpec {
  std::filesystem::path dir;
  double rate = 48000;
  // Never 0; a new instrument.json or another rate gives a new key.
  std::uint64_t key() const;
};

enum class Kind : std::uint8_t { sustain, oneshot, legato, release, noise };
enum class Via : std::uint8_t { none, hammer, pull, slide };
enum class On : std::uint8_t { none, shift, slide, release, pedal_down, pedal_up };

// Sustain and legato may loop and are released at note-off; the others play out.
inline bool sustaining(Kind k) noexcept { return k == Kind::sustain || k == Kind::legato; }

// One playable sample; positions in frames at the instrument's rate.
struct Smp {
  bool looped = false;
  double loop_start = 0, loop_end = 0;
  std::array<std::shared_ptr<const Pcm>, 2> pcm;  // per output
  double ratio = 1;                               // playback speed that makes it sound at its zone's root
  double end = 0;                                 // stops at end - 1
  double start = 0;
  float gain = 1;
};

struct Layer {
  std::vector<Smp> smps;    // round robins
  std::uint16_t index = 0;  // instrument-wide; the voice pool keeps one counter per index
  std::uint8_t lo = 1, hi = 127;
};

struct Zone {
  std::vector<Layer> layers;
  std::int16_t from = -1;  // legato transitions: the note they start from
  std::uint8_t root = 60, lo = 60, hi = 60;
  std::uint8_t string = 255;  // 255: any string
  std::uint8_t fret = 0;
};

struct Art {
  std::optional<std::size_t> target;  // the articulation this one serves
  std::string id, name;
  std::vector<Zone> zones;
  std::optional<std::uint8_t> keyswitch;
  bool stack = false;
  Via via = Via::none;
  Kind kind = Kind::sustain;
  On on = On::none;
};

struct Inst {
  std::filesystem::path dir;
  format::Manifest manifest;
  std::vector<Art> arts;
  std::vector<std::size_t> playable;  // sustain and oneshot articulations with zones
  std::vector<std::vector<std::size_t>> legato_for, release_for, noise_for;
  std::vector<std::string> problems;
  std::uint64_t key = 0;
  std::array<std::int16_t, 128> keyswitch{};  // articulation of each note; -1 none
  std::array<std::uint8_t, 8> opens{};
  std::size_t strings = 0;
  std::uint8_t frets = 0;
  std::size_t outputs = 1;
  std::size_t layers = 0;
  std::size_t bytes = 0;
  double load_ms = 0;
  float rate = 48000;

  // The best zone of `art` for the note (string ≥ 128: any; from -1: no transition). Audio thread.
  std::optional<std::size_t> zone_for(std::size_t art, int note, int string, int from) const noexcept;
  std::optional<std::size_t> art_index(std::string_view name) const;
};

using InstRef = std::shared_ptr<const Inst>;

// The hand-off cell between the loader and one device: engine-side threads publish, the
// device's audio side takes (never locking, never freeing an instrument).
struct Slot {
  std::atomic<std::uint64_t> key{0};
  util::Handoff<Inst> inst;
};

struct Missing {};
struct Loading {
  float progress = 0;
};
struct Ready {
  InstRef inst;
};
struct Failed {
  std::string message;
};
using Status = std::variant<Missing, Loading, Ready, Failed>;

struct ReportRow {
  std::string name;
  std::uint64_t bytes = 0;
  std::uint64_t users = 0;
};

// The key's status, starting a load when the table has none. `waiter` receives the
// instrument when the load it joins finishes.
Status request(const LoadSpec& spec, const std::shared_ptr<Slot>& waiter = nullptr);
Status status(std::uint64_t key);
// Blocks until the key is no longer loading or `timeout_s` passed (then Loading(0)).
Status wait(std::uint64_t key, double timeout_s);
std::vector<ReportRow> report();

// Builds the instrument (load thread).
Inst load(std::uint64_t key, const std::filesystem::path& dir, const format::Manifest& manifest,
          std::atomic<float>* progress, double rate);

struct Decoded {
  std::shared_ptr<const Pcm> pcm;
  double source_rate = 0;
};
// Decodes a file at `rate`; the decoder's error text on failure.
util::Result<Decoded> load_pcm(const std::filesystem::path& file, double rate);

}  // namespace dsp::sampled::load
