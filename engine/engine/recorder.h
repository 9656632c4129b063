#pragma once
// The recording in progress and the recorder loop "tembrix-rec", which every 15 ms moves
// what the output callback captured (input samples, MIDI, loop-wrap marks) out of the
// real-time rings into the recording. While the slot holds no recording the loop sleeps
// until a recording is put into it (or, at the latest, for a couple of seconds, so that
// whatever reaches the rings without a recording is still let go long before they fill).

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace io {
class Shared;
}

namespace engine {

class Live;

// MIDI heard while recording: transport position in frames, the source's port id and the
// three message bytes.
struct RecordedMidi {
  std::uint64_t position = 0;
  std::uint8_t port = 255;
  std::array<std::uint8_t, 3> msg{};
};

// Whether a recorded event is one a track listens to: from its port (`port`, none: any) and
// on its channel (`channel` 1..16, 0: any).
inline bool midi_heard_by(const RecordedMidi& e, std::optional<std::uint8_t> port, std::uint8_t channel) {
  if (port && e.port != *port) return false;
  const std::uint8_t ch = channel > 16 ? 16 : channel;
  return ch == 0 || (e.msg[0] & 0x0F) == ch - 1;
}

// The recording in progress; the recorder loop appends to its three lists, the rest is set
// when the recording starts.
struct Rec {
  bool loop_takes = false;       // every loop wrap starts a new pass
  std::uint64_t loop_start = 0;  // loop range of the plan at the start, frames
  std::uint64_t loop_end = 0;
  // One list per input channel (`channels` of them, all of one length): the recorder splits
  // the frames the record ring delivers as they come, so that finishing hands each track its
  // channels without splitting or copying them then.
  std::vector<std::vector<float>> input;
  std::vector<RecordedMidi> midi;
  std::vector<std::uint64_t> wraps;  // frames recorded when the loop jumped back
  std::uint64_t start = 0;           // transport position when recording began, frames
  std::uint64_t channels = 0;        // input channels of the open input (0: none)
  bool takes = true;                 // passes over existing material become takes
  bool merge_midi = false;           // recorded MIDI is merged into the clip already there
};

// The recorder slot: filled when a recording starts, emptied when it ends. Taken before any
// ring-end lock.
struct RecorderSlot {
  std::mutex mutex;
  std::optional<Rec> rec;
  std::vector<float> frames;     // interleaved frames on their way from the ring to `rec`
  std::condition_variable wake;  // the idle recorder waits on it, with `mutex`
  // Per input channel: its buffer and how many of its bytes have pages committed ahead of
  // the recorder (see drain_recorder).
  struct Committed {
    const float* buffer = nullptr;
    std::size_t bytes = 0;
  };
  std::vector<Committed> committed;

  // Control side. Puts `next` into the slot, dropping a recording that was there, and wakes
  // the recorder.
  void put(Rec next);
  // Control side. Wakes an idle recorder, e.g. to see that the engine has ended.
  void wake_recorder();
};

// Recorder thread (and a recording's end, to take the last samples). One cycle: empties the
// record, recorded-MIDI and loop-wrap rings, appending to the recording when there is one and
// discarding otherwise. Input goes in whole frames; a recording without channels keeps none.
void drain_recorder(RecorderSlot& slot, io::Shared& shared);

// Starts the detached recorder loop; while `alive` is true it drains every 15 ms as long as
// the slot holds a recording, and extends the live picture of the take; with the slot empty
// it waits for put() or wake_recorder(). False when the thread cannot be started.
bool spawn_recorder(std::shared_ptr<std::atomic<bool>> alive, std::shared_ptr<io::Shared> shared,
                    std::shared_ptr<RecorderSlot> slot, std::shared_ptr<Live> live);

}  // namespace engine
