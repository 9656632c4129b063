#pragma once
// The video viewer's player: one decoder thread per open video that keeps the picture for the
// time the interface asks for. Playing forward reads on from the last picture; any other jump
// seeks. The interface never waits for decoding: it asks with `request` every frame and takes
// a new picture when one is ready.
//
// Threads: `open`, `request`, `error` and the destructor on one thread (the interface's); the
// decoder thread is private. The destructor stops and joins it.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "video/lib/frame.h"

namespace tembrix_video::player {

class Player {
 public:
  // Starts the decoder thread for `path`; pictures at most `max_width` pixels on their longer
  // side. Opening happens on that thread: a file that cannot be read shows up in `error`.
  static std::unique_ptr<Player> open(std::string path, std::uint32_t max_width);
  ~Player();
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  // Asks for the picture at `seconds` of the file; the newest decoded picture when one is ready
  // that was not handed out yet.
  std::optional<Frame> request(bool playing, double seconds);
  // Why the video could not be opened or read; none while all is well.
  std::optional<std::string> error() const;
  // Whether a picture was decoded since opening.
  bool has_frame() const;

 private:
  Player(std::string path, std::uint32_t max_width);
  void run();

  const std::string path_;
  const std::uint32_t max_width_;
  mutable std::mutex lock_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::optional<std::pair<bool, double>> wanted_;  // (playing, seconds), until the thread takes it
  std::optional<Frame> ready_;                     // decoded, not yet handed out
  bool any_frame_ = false;
  std::optional<std::string> error_;
  std::thread thread_;
};

}  // namespace tembrix_video::player
