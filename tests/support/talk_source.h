#pragma once
// A talk session's audio source for tests: the given samples in microphone-sized blocks at
// about their own pace, then silence until the session stops it; and a quiet room whose
// microphone is slow to open.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <span>
#include <thread>
#include <vector>

#include "engine/speech/talk_session.h"

namespace test_support {

class SpeakingRoom final : public speech::Source {
 public:
  explicit SpeakingRoom(std::vector<float> said = {}) : said_(std::move(said)) {}
  util::Status start(Sink sink) override {
    thread_ = std::thread([this, sink = std::move(sink)] {
      const std::vector<float> quiet(1024, 0.0f);
      for (std::size_t at = 0; !stopped_; at += 1024) {
        if (at < said_.size())
          sink(std::span<const float>(said_).subspan(at, std::min<std::size_t>(1024, said_.size() - at)));
        else
          sink(quiet);
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
      }
    });
    return {};
  }
  void stop() override {
    stopped_ = true;
    if (thread_.joinable()) thread_.join();
  }
  ~SpeakingRoom() override { stop(); }

 private:
  std::vector<float> said_;
  std::atomic<bool> stopped_{false};
  std::thread thread_;
};

// A quiet room whose microphone opens once `wait` returns: a slow device, or one the test opens.
class LateRoom final : public speech::Source {
 public:
  explicit LateRoom(std::function<void()> wait) : wait_(std::move(wait)) {}
  util::Status start(Sink sink) override {
    wait_();
    return room_.start(std::move(sink));
  }
  void stop() override { room_.stop(); }

 private:
  std::function<void()> wait_;
  SpeakingRoom room_;
};

}  // namespace test_support
