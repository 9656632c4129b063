#include "engine/speech/talk_session.h"

#include <RtAudio.h>
#include <pthread.h>

#include <algorithm>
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
  bool source_started = false;  // the source's start has returned
};

namespace {

// Capture at 16 kHz of the chosen device's channels; the callback folds each block to mono
// into a buffer sized when the stream opened.
class Microphone final : public Source {
 public:
  Microphone(std::string name, std::uint32_t channel) : name_(std::move(name)), channel_(channel) {}

  util::Status start(Sink sink) override {
    sink_ = std::move(sink);
    try {
      audio_.showWarnings(false);
      std::vector<InputDevice> devices;
      const unsigned count = audio_.getDeviceCount();
      for (unsigned i = 0; i < count; ++i) {
        const RtAudio::DeviceInfo info = audio_.getDeviceInfo(i);
        if (info.probed) devices.push_back({i, info.name, info.inputChannels});
      }
      InputDevice device;
      if (name_.empty()) {
        const unsigned id = count == 0 ? 0 : audio_.getDefaultInputDevice();
        const auto found = std::find_if(devices.begin(), devices.end(),
                                        [&](const InputDevice& d) { return d.id == id && d.channels > 0; });
        if (found == devices.end()) return util::fail("No microphone input was found.");
        device = *found;
      } else {
        auto chosen = choose_input(devices, name_);
        if (!chosen) return util::fail(chosen.error());
        device = *chosen;
      }
      // Only the channels the choice reads are opened: all for the sum, else up to the chosen one.
      const unsigned available = std::min(device.channels, 64u);
      const unsigned wanted = channel_ == 0 ? available : (channel_ <= available ? channel_ : 1);
      RtAudio::StreamParameters in;
      in.deviceId = device.id;
      in.nChannels = wanted;
      opened_channels_ = wanted;
      channel_in_stream_ = channel_ == 0 ? 0 : (channel_ <= available ? channel_ : 1);
      unsigned int frames = 1024;
      try {
        audio_.openStream(nullptr, &in, RTAUDIO_FLOAT32, static_cast<unsigned>(k_sample_rate), &frames,
                          &Microphone::callback, this);
      } catch (const RtAudioError&) {
        // A named input that will not open is that input's fault; the default one's is the start's.
        if (!name_.empty()) return util::fail("Could not open the talk microphone \"" + name_ + "\".");
        throw;
      }
      mono_.assign(std::max(frames, 1u), 0.0f);
      audio_.startStream();
    } catch (const RtAudioError& e) {
      stop();
      return util::fail("Could not start the talk microphone: " +
                        (e.getMessage().empty() ? std::string("unknown error") : e.getMessage()));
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
    auto* mic = static_cast<Microphone*>(self);
    if (input == nullptr || mic->opened_channels_ == 0) return 0;
    const auto* data = static_cast<const float*>(input);
    // In pieces of the buffer's size, should the backend hand over more than it promised.
    for (unsigned at = 0; at < frames;) {
      const unsigned n = std::min<unsigned>(frames - at, static_cast<unsigned>(mic->mono_.size()));
      const std::span<float> out(mic->mono_.data(), n);
      mono_of(std::span<const float>(data + static_cast<std::size_t>(at) * mic->opened_channels_,
                                     static_cast<std::size_t>(n) * mic->opened_channels_),
              mic->opened_channels_, mic->channel_in_stream_, out);
      mic->sink_(out);
      at += n;
    }
    return 0;
  }
  std::string name_;
  std::uint32_t channel_ = 1;
  unsigned opened_channels_ = 0;
  std::uint32_t channel_in_stream_ = 1;
  std::vector<float> mono_;
  RtAudio audio_;
  Sink sink_;
};

// Body of the thread "tembrix-talk": opens the microphone, then feeds the recogniser until
// the audio ends or the session is cancelled.
void talk_worker(const std::shared_ptr<TalkSession::Shared>& shared, std::unique_ptr<Source> source,
                 const std::function<void()>& wake, const std::vector<std::string>& words) {
  auto fail = [&](std::string error) {
    {
      std::lock_guard lock(shared->mutex);
      shared->state.error = std::move(error);
      shared->state.done = true;
      shared->wakeup.notify_all();
    }
    if (wake) wake();
  };
  // Capture starts first so that nothing said while the model loads is lost; the capture
  // thread only appends under a short lock, the decoding runs here.
  const util::Status started = source->start([shared](std::span<const float> samples) {
    std::lock_guard lock(shared->mutex);
    shared->pending.insert(shared->pending.end(), samples.begin(), samples.end());
  });
  {
    std::lock_guard lock(shared->mutex);
    shared->source_started = true;
  }
  if (!started) return fail(started.error());
  auto listener = Listener::start(words);
  if (!listener) {
    source->stop();
    return fail(listener.error());
  }
  {
    std::lock_guard lock(shared->mutex);
    shared->state.listening = true;
  }
  if (wake) wake();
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
    // A recogniser that fails while listening ends the request; `listening` stays set, which
    // tells this from a start that failed.
    if (auto fed = (*listener)->feed(block); !fed) {
      source->stop();
      return fail(fed.error());
    }
    const std::string partial = (*listener)->partial();
    {
      std::lock_guard lock(shared->mutex);
      if (!block.empty()) {
        shared->state.level = static_cast<float>(std::sqrt(sum / static_cast<double>(block.size())));
        shared->state.peak = std::max(shared->state.peak, shared->state.level);
        ++shared->state.level_count;
      }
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
    shared->wakeup.notify_all();
  }
  if (wake) wake();
}

}  // namespace

util::Result<InputDevice> choose_input(const std::vector<InputDevice>& devices, std::string_view name) {
  for (const InputDevice& d : devices)
    if (d.channels > 0 && d.name == name) return d;
  return util::fail("The talk microphone \"" + std::string(name) + "\" is not connected.");
}

void mono_of(std::span<const float> interleaved, unsigned channels, std::uint32_t channel,
             std::span<float> out) noexcept {
  if (channels == 0) return;
  const std::size_t frames = std::min(out.size(), interleaved.size() / channels);
  const unsigned pick = channel >= 1 && channel <= channels ? channel - 1 : 0;
  for (std::size_t f = 0; f < frames; ++f) {
    const float* frame = interleaved.data() + f * channels;
    if (channel == 0) {
      float sum = 0;
      for (unsigned c = 0; c < channels; ++c) sum += frame[c];
      out[f] = std::clamp(sum, -1.0f, 1.0f);
    } else {
      out[f] = std::clamp(frame[pick], -1.0f, 1.0f);
    }
  }
}

std::unique_ptr<Source> microphone(std::string name, std::uint32_t channel) {
  return std::make_unique<Microphone>(std::move(name), channel);
}

std::shared_ptr<TalkSession> TalkSession::start(std::unique_ptr<Source> source, std::function<void()> wake,
                                                std::vector<std::string> words) {
  auto shared = std::make_shared<Shared>();
  std::shared_ptr<TalkSession> session(new TalkSession(shared));
  session->thread_ = std::thread(
      [shared, source = std::move(source), wake = std::move(wake), words = std::move(words)]() mutable {
        pthread_setname_np(pthread_self(), "tembrix-talk");
        talk_worker(shared, std::move(source), wake, words);
      });
  return session;
}

TalkSession::TalkSession(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

TalkSession::~TalkSession() {
  cancel();
  if (!thread_.joinable()) return;
  // A `wake` that drops the last owner runs on the thread itself, which cannot wait for itself.
  if (thread_.get_id() == std::this_thread::get_id()) {
    thread_.detach();
    return;
  }
  // A microphone that never opens holds the thread in its start: the owner (the window) is not
  // held with it. The thread keeps its source and the shared record alive until it ends. Once
  // the source has started, the thread ends within a block of the cancel after the recogniser
  // is up, however long a busy machine takes to load it, so it is waited for.
  bool ended = false;
  {
    std::unique_lock lock(shared_->mutex);
    ended = shared_->wakeup.wait_for(lock, std::chrono::seconds(2), [&] { return shared_->state.done; });
    if (!ended && shared_->source_started) {
      shared_->wakeup.wait(lock, [&] { return shared_->state.done; });
      ended = true;
    }
  }
  if (ended)
    thread_.join();
  else
    thread_.detach();
}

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
