#include "video/lib/player.h"

#include <cmath>

#include "video/lib/frame_reader.h"

namespace tembrix_video::player {
namespace {

// Playing reads on from the last picture when the wanted time lies at most this far ahead;
// further jumps seek.
constexpr double k_read_on_limit = 1.0;

}  // namespace

std::unique_ptr<Player> Player::open(std::string path, std::uint32_t max_width) {
  std::unique_ptr<Player> p(new Player(std::move(path), max_width));
  p->thread_ = std::thread([raw = p.get()] { raw->run(); });
  return p;
}

Player::Player(std::string path, std::uint32_t max_width) : path_(std::move(path)), max_width_(max_width) {}

Player::~Player() {
  {
    std::lock_guard hold(lock_);
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

std::optional<Frame> Player::request(bool playing, double seconds) {
  std::lock_guard hold(lock_);
  wanted_ = std::make_pair(playing, seconds);
  wake_.notify_all();
  std::optional<Frame> out = std::move(ready_);
  ready_.reset();
  return out;
}

std::optional<std::string> Player::error() const {
  std::lock_guard hold(lock_);
  return error_;
}

bool Player::has_frame() const {
  std::lock_guard hold(lock_);
  return any_frame_;
}

void Player::run() {
  util::Result<FrameReader> opened = FrameReader::open(path_, max_width_);
  if (!opened) {
    std::lock_guard hold(lock_);
    error_ = opened.error();
    return;
  }
  FrameReader reader = std::move(*opened);
  const double fps = reader.fps() > 0 ? reader.fps() : 25.0;
  std::optional<double> shown;  // time of the last picture handed over
  std::optional<Frame> ahead;   // read on while playing, not yet due
  double last_wanted = -1;
  while (true) {
    std::pair<bool, double> want;
    {
      std::unique_lock hold(lock_);
      wake_.wait(hold, [this] { return stop_ || wanted_.has_value(); });
      if (stop_) return;
      want = *wanted_;
      wanted_.reset();
    }
    const auto [playing, t] = want;
    if (t == last_wanted && shown) continue;
    last_wanted = t;
    std::optional<Frame> picture;
    const double slack = 0.25 / fps;
    if (playing && shown && t >= *shown && t - *shown <= k_read_on_limit) {
      // Read on: the last picture due at `t`.
      while (true) {
        if (!ahead) ahead = reader.next_sample();
        if (!ahead || ahead->time > t + slack) break;
        picture = std::move(ahead);
        ahead.reset();
      }
    } else {
      ahead.reset();
      picture = reader.frame_at(t);
      if (!picture && !shown) {
        std::lock_guard hold(lock_);
        error_ = "the video has no picture that can be read";
        return;
      }
    }
    if (!picture || (shown && std::abs(picture->time - *shown) < 1e-9)) continue;
    shown = picture->time;
    std::lock_guard hold(lock_);
    ready_ = std::move(picture);
    any_frame_ = true;
  }
}

}  // namespace tembrix_video::player
