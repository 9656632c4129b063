#pragma once
// The pattern generator in front of Videz's voice: the arpeggiator cycles through the held
// chord, the 16-step sequencer plays a pattern transposed to the newest key. Keys go in,
// timed note events come out, on the song grid while the transport plays and on a free
// clock from the first key while it is stopped. Times are absolute samples in the device's
// time base (transport position while playing, the free-running clock otherwise).
//
// Audio thread: everything here is fixed-size and allocation-free.

#include <array>
#include <cstdint>
#include <limits>
#include <optional>

namespace dsp::videz::seq {

// One sequencer step: a rest when `on` is off; `note` in semitones from the key.
struct Step {
  bool on = true;
  bool tie = false;
  bool accent = false;
  bool glide = false;
  std::int8_t note = 0;
};

enum class EventKind : std::uint8_t { note_on, legato_on, note_off };

struct Event {
  std::int64_t time = 0;
  EventKind kind = EventKind::note_on;
  std::uint8_t note = 60;
  std::uint8_t velocity = 100;
  bool accent = false;
  bool glide = false;  // slide into this note
};

struct Settings {
  std::array<Step, 16> steps{};
  std::uint8_t mode = 0;  // 0 up, 1 down, 2 up_down, 3 order, 4 random
  std::uint32_t octaves = 1;
  double step_beats = 0.25;
  std::uint32_t length = 16;
  double gate = 0.5;
  double swing = 0;
  bool arp_on = false, seq_on = false, arp_latch = false, seq_latch = false;
};

class Gen {
 public:
  static constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();

  Settings settings;

  bool running() const noexcept { return running_; }
  bool section_on() const noexcept { return settings.arp_on || settings.seq_on; }
  int current_step() const noexcept { return current_; }
  double step_samples() const noexcept { return r_; }
  std::int64_t counter() const noexcept { return counter_; }

  // A new step length; while running the current step keeps its time.
  void set_step_samples(double r) noexcept;
  // The step indices where the current meter segment starts and the next one starts.
  void set_segments(std::int64_t start, std::int64_t next) noexcept {
    seg_start_ = start;
    seg_next_ = next;
  }
  // Transport start: lock to the song grid. Transport stop: restart the count at `clock`.
  void align_to_grid(double position) noexcept;
  void restart_at(double clock) noexcept;
  double origin() const noexcept { return origin_; }

  // A key pressed at `time`; `playing` tells whether `time` is a transport position.
  void add_key(std::uint8_t note, std::uint8_t velocity, double time, bool playing) noexcept;
  // A key released: the note to stop when the generator stopped with a note sounding.
  std::optional<std::uint8_t> key_off(std::uint8_t note) noexcept;
  void stop() noexcept;
  // The next event due before `until`, or none.
  std::optional<Event> pop_due(std::int64_t until) noexcept;

 private:
  struct Key {
    std::uint8_t note, velocity;
  };
  struct Keys {
    std::array<Key, 16> items{};
    std::uint32_t n = 0;
    void add(Key k) noexcept;
    void remove(std::uint8_t note) noexcept;
  };

  std::int64_t time_of(std::int64_t n) const noexcept;
  bool latch() const noexcept { return settings.seq_on ? settings.seq_latch : settings.arp_latch; }
  std::optional<Event> arp_step(std::int64_t j) noexcept;
  std::optional<Event> seq_step(std::int64_t j, bool& rested) noexcept;
  Event make(EventKind kind, std::int64_t t, std::uint8_t note, std::uint8_t vel, bool accent,
             bool glide) const noexcept {
    return Event{t, kind, note, vel, accent, glide};
  }

  Keys held_, chord_;
  double origin_ = 0, r_ = 1;
  std::int64_t counter_ = 0;
  std::uint64_t arp_counter_ = 0;
  std::int64_t seg_start_ = 0, seg_next_ = kNever;
  int current_ = -1;
  std::uint32_t rng_ = 1374496513u;
  bool sounding_ = false;
  std::uint8_t sounding_note_ = 0;
  bool off_scheduled_ = false;
  std::int64_t off_time_ = 0;
  std::array<Event, 2> pending_{};
  std::uint32_t pending_n_ = 0;
  bool all_released_ = false, running_ = false, prev_tie_ = false, prev_glide_ = false;
};

}  // namespace dsp::videz::seq
