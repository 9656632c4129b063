#pragma once
// The video viewer's player: one decoder thread ("tembrix-video") per open video that decodes
// the picture for the newest requested time and publishes it. The interface never waits for
// decoding: it posts the playhead with `request` every frame and takes the newest published
// picture when the published count has moved.
//
// Playing forward never seeks: the thread reads on from its kept picture and keeps the one
// picture it read past the target for the next pass. Jumps backwards or more than 1.5 s
// forwards restart the reader.
//
// Threads: `open`, `request`, `newest`, `published`, `error`, `has_frame` and the destructor on
// the interface thread; none of them waits for decoding. The decoder thread is private, owns its
// reader and is not joined: dropping the handle asks it to end at its next check.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "video/lib/frame.h"

namespace tembrix_video::player {

// The state shared by a handle and its thread; each keeps it alive.
struct Shared;

class Player {
 public:
  // Starts the decoder thread for `path`; pictures at most `longest_side` pixels on their longer
  // side. Opening happens on that thread: a file that cannot be read shows up in `error`.
  // `repaint` is called from the decoder thread after each published picture and after a
  // failed open.
  static std::unique_ptr<Player> open(std::string path, std::uint32_t longest_side,
                                      std::function<void()> repaint = {});
  ~Player();
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  // Wants the picture at `seconds` from the video's first frame. A time and flag equal to the
  // stored ones wake nobody.
  void request(double seconds, bool playing);
  // The newest published picture, never changed in place; none before the first.
  std::shared_ptr<const Frame> newest() const;
  // How many pictures have been published; a reader that sees a new count sees its picture.
  std::uint64_t published() const;

  // The interface's shortcut: requests, and gives a copy of the newest picture when one was
  // published since the last call.
  std::optional<Frame> request(bool playing, double seconds);

  // Why the video could not be opened or read; none while all is well.
  std::optional<std::string> error() const;
  // Whether a picture was published since opening.
  bool has_frame() const;

 private:
  explicit Player(std::shared_ptr<Shared> shared);

  std::shared_ptr<Shared> shared_;
  std::uint64_t handed_out_ = 0;  // the published count of the last copy given by the shortcut
};

}  // namespace tembrix_video::player
