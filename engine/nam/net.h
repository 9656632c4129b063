#pragma once
// The runnable form of a capture: a network built once off the audio thread, then run one
// sample or one block at a time on it. A built net keeps a copy of its state settled on
// silence, so a reset is a copy rather than a new build and warm-up.

#include <cstddef>
#include <memory>

#include "engine/util/result.h"

namespace tonecast::nam {

struct Capture;

// One of the network kinds (wavenet.h, lstm.h, linear.h). Audio thread, once built: `tick`,
// `process` and `restore` allocate nothing, lock nothing and never fail; a result that is not
// finite comes out as 0 and the state carries on.
class Network {
 public:
  virtual ~Network() = default;

  float tick(float x) noexcept {
    float y = 0;
    process(&x, &y, 1);
    return y;
  }

  // `n` samples of any count; `in` and `out` may be the same buffer. The output is the same
  // (to float rounding) however a signal is cut into blocks.
  virtual void process(const float* in, float* out, std::size_t n) noexcept = 0;

  // Takes the running state of `from`, a network built from the same capture (its settled
  // copy above all); weights untouched. A network of another kind changes nothing.
  virtual void restore(const Network& from) noexcept = 0;

  // The deep copy, state included. Off the audio thread.
  virtual std::unique_ptr<Network> clone() const = 0;

  // The state right after the build, before the warm-up.
  virtual void reset() noexcept = 0;

  // The samples of silence it takes to settle after `reset`.
  virtual std::size_t warm_up(double sample_rate) const noexcept = 0;
};

struct Net {
  std::unique_ptr<Network> network;
  std::unique_ptr<Network> settled;  // taken right after the warm-up
  double sample_rate = 48000;        // the rate the network must run at
  // What the settled network puts out for silence: most captures' output bias leaves a small
  // constant there, which a player takes off so that silence in gives silence out.
  float rest = 0;

  // Off the audio thread; may take a while (an LSTM warms up on half a second of samples).
  // The error is the user-facing reason the capture does not play.
  static util::Result<Net> build(const Capture& capture);
};

}  // namespace tonecast::nam
