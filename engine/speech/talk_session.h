#pragma once
// One spoken request: audio from a source (the default microphone, 16 kHz mono) goes to a
// Listener on the thread "tembrix-talk", which keeps the text heard so far and the input level
// for the panel; finishing ends the audio and leaves the final text. The panel reads the state
// each frame and never waits for the thread.

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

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

// The default input device through RtAudio.
std::unique_ptr<Source> microphone();

struct TalkState {
  std::string partial;
  float level = 0;  // RMS of the newest audio, 0..1
  bool done = false;
  std::optional<std::string> final_text;  // when it ended by finishing
  std::optional<std::string> error;       // when it could not listen
};

class TalkSession {
 public:
  // Starts listening; `wake` (may be empty) is called from the thread when the state changes.
  static std::shared_ptr<TalkSession> start(std::unique_ptr<Source> source, std::function<void()> wake);
  ~TalkSession();
  // Ends the audio; the final text follows.
  void finish();
  // Ends without a final text.
  void cancel();
  TalkState state() const;

  struct Shared;

 private:
  explicit TalkSession(std::shared_ptr<Shared> shared);
  std::shared_ptr<Shared> shared_;
};

}  // namespace speech
