#pragma once
// The transport as the frame read it; part of a view's snapshot (app/kit/views/view_context.h).

#include <cstdint>

namespace app::app {

// Transport facts read from the engine's meters each frame.
struct TransportStatus {
  bool preview_active = false;
  double preview_elapsed = 0;  // seconds of the audition played so far
  double preview_length = 0;   // the audition's whole length, seconds
  double position = 0;         // seconds
  std::uint64_t undo_depth = 0;
  float cpu = 0;
  bool playing = false;
  bool recording = false;
  bool count_in = false;
};

}  // namespace app::app
