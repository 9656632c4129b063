#pragma once
// The video viewer's player and the video lane's filmstrip.
//
// The player: one decoder thread ("tembrix-video") per open video that decodes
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
#include <vector>

#include "video/lib/frame.h"

namespace video::player {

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

// The video lane's filmstrip: one thread ("tembrix-filmstrip") that decodes a small picture at
// each sample time, in order of time, into a shared list of slots.
//
// Threads: `load`, the readers and the destructor on the interface thread; none waits for
// decoding. The thread is not joined: dropping the handle stops it after the thumbnail in
// progress.
class Thumbs {
 public:
  // Samples every `spacing` seconds (at least 0.1) over `duration` seconds: at least one slot,
  // at most 2000. `repaint` is called from the thread after every fourth thumbnail and at the end.
  static std::unique_ptr<Thumbs> load(std::string path, std::uint32_t longest_side,
                                      std::function<void()> repaint, double duration, double spacing);
  ~Thumbs();
  Thumbs(const Thumbs&) = delete;
  Thumbs& operator=(const Thumbs&) = delete;

  // The sample times, seconds from the video's first frame; slot i is for time i.
  const std::vector<double>& times() const { return times_; }
  const std::string& path() const { return path_; }
  // A copy of the slots: a thumbnail, or none while not decoded or when decoding failed.
  std::vector<std::shared_ptr<const Frame>> frames() const;
  // Thumbnails finished so far; equals the slot count once the thread has ended.
  std::uint64_t done() const;

  struct State;

 private:
  Thumbs(std::vector<double> times, std::string path, std::shared_ptr<State> state);

  std::vector<double> times_;
  std::string path_;
  std::shared_ptr<State> state_;
};

}  // namespace video::player
