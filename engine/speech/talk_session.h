#pragma once
// One spoken request: audio from a source (the default microphone, 16 kHz mono) goes to a
// Listener on the thread "tembrix-talk", which keeps the text heard so far and the input level
// for the panel; finishing ends the audio and leaves the final text. The panel reads the state
// each frame and never waits for the thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/util/result.h"

namespace speech {

// Where the audio comes from: blocks of 16 kHz mono samples handed to the sink, on a thread of
// the source's own, from start until stop.
class Source {
 public:
  using Sink = std::function<void(std::span<const float>)>;
  virtual ~Source() = default;
  virtual util::Status start(Sink sink) = 0;
  virtual void stop() = 0;
};

// An input device as the audio backend lists it.
struct InputDevice {
  unsigned id = 0;
  std::string name;
  unsigned channels = 0;  // input channels
};
// The first device with inputs whose name equals `name` exactly. Errors: "The talk microphone
// "<name>" is not connected.".
util::Result<InputDevice> choose_input(const std::vector<InputDevice>& devices, std::string_view name);
// One mono block from interleaved frames of `channels` channels: input channel `channel`
// (counted from 1) when the input has it, else channel 1; channel 0 adds all of them (a sum,
// not an average). Each sample is clamped to ±1, so the level measured of it stays within 0..1.
// `out` holds one sample per frame.
void mono_of(std::span<const float> interleaved, unsigned channels, std::uint32_t channel,
             std::span<float> out) noexcept;

// An input device through RtAudio: the one named (the system default input when the name is
// empty) and the channel chosen as `mono_of` takes it.
std::unique_ptr<Source> microphone(std::string name = {}, std::uint32_t channel = 1);

struct TalkState {
  std::string partial;
  float level = 0;                // RMS of the newest audio, 0..1
  std::uint64_t level_count = 0;  // blocks of audio measured so far
  float peak = 0;                 // the highest `level` so far
  bool listening = false;         // the audio runs and the recogniser is ready
  bool done = false;
  std::optional<std::string> final_text;  // when it ended by finishing
  std::optional<std::string> error;       // when it could not listen
};

class TalkSession {
 public:
  // Starts listening; `wake` (may be empty) is called from the thread when the state changes.
  // `words` are the words to expect (Listener::start).
  static std::shared_ptr<TalkSession> start(std::unique_ptr<Source> source, std::function<void()> wake,
                                            std::vector<std::string> words = {});
  // Cancels and waits for the thread, so no session outlives its owner into process exit
  // (where the audio backend and the recogniser are torn down under it).
  ~TalkSession();
  TalkSession(const TalkSession&) = delete;
  TalkSession& operator=(const TalkSession&) = delete;
  // Ends the audio; the final text follows.
  void finish();
  // Ends without a final text.
  void cancel();
  TalkState state() const;

  struct Shared;

 private:
  explicit TalkSession(std::shared_ptr<Shared> shared);
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};

}  // namespace speech
