#include "engine/speech/talk_session.h"

#include <RtAudio.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/speech/recognizer.h"

namespace speech {

struct TalkSession::Shared {
  std::mutex mutex;
  std::condition_variable wakeup;
  std::vector<float> pending;  // audio not yet fed
  TalkState state;
  bool finish = false;
  bool cancel = false;
};

namespace {

class Microphone final : public Source {
 public:
  util::Status start(Sink sink) override {
    sink_ = std::move(sink);
    try {
      if (audio_.getDeviceCount() == 0) return util::fail("No microphone input was found.");
      RtAudio::StreamParameters in;
      in.deviceId = audio_.getDefaultInputDevice();
      in.nChannels = 1;
      unsigned int frames = 1024;
      audio_.openStream(nullptr, &in, RTAUDIO_FLOAT32, static_cast<unsigned>(k_sample_rate), &frames,
                        &Microphone::callback, this);
      audio_.startStream();
    } catch (const RtAudioError& e) {
      return util::fail("Could not start the talk microphone: " + e.getMessage());
    }
    return {};
  }
  void stop() override {
    try {
      if (audio_.isStreamRunning()) audio_.stopStream();
      if (audio_.isStreamOpen()) audio_.closeStream();
    } catch (const RtAudioError&) {
    }
  }
  ~Microphone() override { stop(); }

 private:
  static int callback(void*, void* input, unsigned int frames, double, RtAudioStreamStatus, void* self) {
    if (input != nullptr)
      static_cast<Microphone*>(self)->sink_(std::span<const float>(static_cast<const float*>(input), frames));
    return 0;
  }
  RtAudio audio_;
  Sink sink_;
};

void run(const std::shared_ptr<TalkSession::Shared>& shared, std::unique_ptr<Source> source,
         const std::function<void()>& wake) {
  auto fail = [&](std::string error) {
    {
      std::lock_guard lock(shared->mutex);
      shared->state.error = std::move(error);
      shared->state.done = true;
    }
    if (wake) wake();
  };
  // Capture starts first so that nothing said while the model loads is lost; the capture
  // thread only appends under a short lock, the decoding runs here.
  const util::Status started = source->start([shared](std::span<const float> samples) {
    std::lock_guard lock(shared->mutex);
    shared->pending.insert(shared->pending.end(), samples.begin(), samples.end());
  });
  if (!started) return fail(started.error());
  auto listener = Listener::start();
  if (!listener) {
    source->stop();
    return fail(listener.error());
  }
  std::vector<float> block;
  for (bool last = false; !last;) {
    {
      std::unique_lock lock(shared->mutex);
      shared->wakeup.wait_for(lock, std::chrono::milliseconds(40),
                              [&] { return shared->finish || shared->cancel; });
      if (shared->cancel) break;
      last = shared->finish;
    }
    if (last) source->stop();
    {
      std::lock_guard lock(shared->mutex);
      block.swap(shared->pending);
    }
    if (block.empty() && !last) continue;
    double sum = 0;
    for (float s : block) sum += static_cast<double>(s) * s;
    (*listener)->feed(block);
    const std::string partial = (*listener)->partial();
    {
      std::lock_guard lock(shared->mutex);
      if (!block.empty())
        shared->state.level = static_cast<float>(std::sqrt(sum / static_cast<double>(block.size())));
      if (!partial.empty()) shared->state.partial = partial;
    }
    block.clear();
    if (wake) wake();
  }
  source->stop();
  std::string text = (*listener)->finish();
  {
    std::lock_guard lock(shared->mutex);
    if (!shared->cancel) shared->state.final_text = std::move(text);
    shared->state.done = true;
  }
  if (wake) wake();
}

}  // namespace

std::unique_ptr<Source> microphone() { return std::make_unique<Microphone>(); }

std::shared_ptr<TalkSession> TalkSession::start(std::unique_ptr<Source> source, std::function<void()> wake) {
  auto shared = std::make_shared<Shared>();
  std::thread([shared, source = std::move(source), wake = std::move(wake)]() mutable {
    run(shared, std::move(source), wake);
  }).detach();
  return std::shared_ptr<TalkSession>(new TalkSession(std::move(shared)));
}

TalkSession::TalkSession(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
TalkSession::~TalkSession() { cancel(); }

void TalkSession::finish() {
  std::lock_guard lock(shared_->mutex);
  shared_->finish = true;
  shared_->wakeup.notify_all();
}

void TalkSession::cancel() {
  std::lock_guard lock(shared_->mutex);
  if (shared_->state.done) return;
  shared_->cancel = true;
  shared_->wakeup.notify_all();
}

TalkState TalkSession::state() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->state;
}

}  // namespace speech
