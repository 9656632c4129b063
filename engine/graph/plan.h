#pragma once
// The render plan: an immutable, self-contained description of everything one block needs,
// compiled from a project snapshot on the engine thread and read by the audio thread. What
// must outlive a recompile (notes, fader ramps, meters, delay lines, device state) lives in
// the shared runtime records the plan points to.

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/graph/audio_source.h"
#include "engine/graph/midi_at.h"
#include "engine/graph/node.h"
#include "engine/graph/track_rt.h"
#include "engine/pdc/layout.h"

namespace graph::automation_rt {
class TrackAuto;
}
namespace takes::plan {
class PComp;
}
namespace tempo {
class TempoMap;
}

namespace graph {

// A render plan holds at most this many tracks.
inline constexpr std::size_t k_max_tracks = 256;
// Largest block the renderer processes at once.
inline constexpr std::size_t k_max_block = 1024;

enum TrackKind : std::uint8_t { k_audio = 0, k_instrument = 1, k_bus = 2 };

// An audio clip placed in samples.
struct PClip {
  std::uint64_t start = 0;
  std::uint64_t len = 0;
  std::uint64_t src_off = 0;
  std::uint64_t fade_in = 0;
  std::uint64_t fade_out = 0;
  AudioPtr audio;
  float gain = 1.0f;
  bool fade_in_power = false;
  bool fade_out_power = false;
};

struct PSend {
  std::uint32_t bus = 0;  // plan position, always later than the sending track
  float level = 1.0f;     // linear
};

// A track's compiled MIDI: sorted events and a plan-unique identity the renderer uses to
// notice that a recompile changed the list.
struct EventList {
  std::uint64_t id = 0;
  std::vector<MidiAt> events;
};

struct PTrack {
  std::optional<std::uint32_t> out_bus;  // none: the master
  std::string id;
  std::vector<std::uint32_t> input;
  std::vector<PSend> sends;
  std::vector<PClip> clips;
  std::vector<std::shared_ptr<const takes::plan::PComp>> comps;
  EventList events;
  std::vector<NodePtr> chain;
  // The parameters each device takes at the top of its next block: one per chain device,
  // null for one that takes none (a hosted plugin).
  std::vector<NodeParamsPtr> chain_params;
  pdc::TrackPdc pdc;
  std::shared_ptr<const graph::automation_rt::TrackAuto> automation;
  TrackRtPtr rt;
  NodePtr instrument;
  NodePtr midi_fx;
  NodeParamsPtr instrument_params;
  NodeParamsPtr midi_fx_params;
  float volume = 1.0f;
  float pan = 0.0f;
  bool cue = false;
  std::uint8_t cue_pair = 0;
  bool mute = false;
  bool solo = false;
  bool monitor = false;
  bool armed = false;
  bool steered = false;
  bool builtin_instrument = false;
  bool hosted = false;  // a hosted plugin among its devices: it may sound without our input
  std::uint8_t kind = k_audio;
  std::uint8_t port = 255;
  std::uint8_t channel = 0;
};

// A plan's track entries in plan order. Each entry is immutable and shared: a recompile that
// leaves a track alone hands the new plan the very entry of the plan before, so an edit of one
// track costs one entry, not a copy of all. Entries go with the last plan that holds them,
// which the engine frees off the audio thread. Reads as a list of `PTrack`.
class PlanTracks {
 public:
  using Entry = std::shared_ptr<const PTrack>;

  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = PTrack;
    using difference_type = std::ptrdiff_t;
    using pointer = const PTrack*;
    using reference = const PTrack&;

    const_iterator() = default;
    explicit const_iterator(std::vector<Entry>::const_iterator at) : at_(at) {}
    reference operator*() const { return **at_; }
    pointer operator->() const { return at_->get(); }
    reference operator[](difference_type n) const { return *at_[n]; }
    const_iterator& operator++() { return ++at_, *this; }
    const_iterator operator++(int) { return const_iterator(at_++); }
    const_iterator& operator--() { return --at_, *this; }
    const_iterator operator--(int) { return const_iterator(at_--); }
    const_iterator& operator+=(difference_type n) { return at_ += n, *this; }
    const_iterator& operator-=(difference_type n) { return at_ -= n, *this; }
    friend const_iterator operator+(const_iterator i, difference_type n) { return i += n; }
    friend const_iterator operator+(difference_type n, const_iterator i) { return i += n; }
    friend const_iterator operator-(const_iterator i, difference_type n) { return i -= n; }
    friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
      return a.at_ - b.at_;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.at_ == b.at_; }
    friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.at_ <=> b.at_; }

   private:
    std::vector<Entry>::const_iterator at_;
  };
  using iterator = const_iterator;
  using value_type = PTrack;
  using size_type = std::size_t;

  std::size_t size() const noexcept { return entries_.size(); }
  bool empty() const noexcept { return entries_.empty(); }
  const PTrack& operator[](std::size_t i) const { return *entries_[i]; }
  const PTrack& at(std::size_t i) const { return *entries_.at(i); }
  const PTrack& front() const { return *entries_.front(); }
  const PTrack& back() const { return *entries_.back(); }
  const_iterator begin() const noexcept { return const_iterator(entries_.begin()); }
  const_iterator end() const noexcept { return const_iterator(entries_.end()); }
  // The shared entry at `i`, for a later plan to hold too.
  const Entry& entry(std::size_t i) const { return entries_[i]; }

  void reserve(std::size_t n) { entries_.reserve(n); }
  void push_back(Entry entry) { entries_.push_back(std::move(entry)); }
  void push_back(PTrack track) { entries_.push_back(std::make_shared<const PTrack>(std::move(track))); }

 private:
  std::vector<Entry> entries_;
};

struct Plan {
  bool loop_on = false;
  std::array<std::uint64_t, 2> loop_range{0, 0};
  PlanTracks tracks;
  std::vector<NodePtr> master_chain;
  std::vector<NodeParamsPtr> master_params;  // as PTrack::chain_params
  pdc::PlanPdc pdc;
  std::shared_ptr<const graph::automation_rt::TrackAuto> master_auto;
  std::shared_ptr<const tempo::TempoMap> tempo;
  TrackRtPtr master_rt;
  double bpm = 120;
  std::array<std::uint32_t, 2> time_sig{4, 4};
  std::array<float, 2> click_gain{1.0f, 1.0f};
  float rate = 48000;
  float master_gain = 1.0f;
  bool metronome = false;
  bool any_solo = false;
  bool any_monitor = false;    // a track listens to its input: the captured channels are needed
  bool master_hosted = false;  // a hosted plugin on the master

  // The plan the audio side starts with: silence at `rate`.
  static std::shared_ptr<const Plan> empty(float rate);
};

using PlanPtr = std::shared_ptr<const Plan>;

// Linear gain of a level in dB; -60 dB and below is silence.
float db_to_gain(double db) noexcept;

}  // namespace graph
