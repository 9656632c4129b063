#pragma once
// The native layer's plugin instance, shared by the sources of native/ only (it includes
// JUCE). Everything outside native/ sees AhPlugin as an opaque type through native/ah.h.

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "native/ah.h"
#include "native/juce/juce_includes.h"

namespace ah_detail {
constexpr int k_midi_reserve = 65536;

// A text handed out by the layer: malloc'd, zero-terminated, released with ah_free.
inline char* copy_text(const juce::String& text) {
  const char* utf8 = text.toRawUTF8();
  const std::size_t n = std::strlen(utf8);
  char* out = static_cast<char*>(std::malloc(n + 1));
  if (out != nullptr) std::memcpy(out, utf8, n + 1);
  return out;
}

// JSON on one line, with up to 15 decimal places.
inline char* to_json(const juce::var& v) { return copy_text(juce::JSON::toString(v, true, 15)); }

inline bool on_main() {
  auto* mm = juce::MessageManager::getInstanceWithoutCreating();
  return mm != nullptr && mm->isThisTheMessageThread();
}

// The thread the process started on (the one whose thread id is the process id). The layer
// makes it JUCE's message thread; no other thread may initialise the layer.
inline bool process_main_thread() { return static_cast<pid_t>(::syscall(SYS_gettid)) == ::getpid(); }

}  // namespace ah_detail

// One loaded plugin: the instance, its scratch buffers and the busy flag that keeps
// reconfiguration out of processBlock without making the audio thread wait.
struct AhPlugin final : juce::AudioPlayHead {
  std::unique_ptr<juce::AudioPluginInstance> instance;
  juce::AudioBuffer<float> scratch;
  juce::MidiBuffer midi;
  std::atomic<bool> busy{false};
  double sample_rate = 44100;
  int block = 512;
  int main_inputs = 0;
  int main_outputs = 0;
  int total_channels = 1;
  AhTransport transport{};
  // What getPosition reports for the chunk being processed (audio thread only).
  std::int64_t chunk_sample = 0;
  double chunk_ppq = 0;

  // The editor's two possible homes (native/ah_editor.cpp); main thread only.
  std::unique_ptr<juce::Component> editor_window;
  std::unique_ptr<juce::Component> quiet_window;

  ~AhPlugin() override {
    // The windows hold editors of the instance: they go first, the quiet one before the other.
    quiet_window.reset();
    editor_window.reset();
    if (instance) {
      instance->setPlayHead(nullptr);
      instance->releaseResources();
      instance.reset();
    }
  }

  // Control threads: spins with short sleeps until the audio thread lets go.
  void take_busy() {
    while (busy.exchange(true, std::memory_order_acquire))
      std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  void release_busy() { busy.store(false, std::memory_order_release); }

  juce::Optional<PositionInfo> getPosition() const override {
    PositionInfo info;
    info.setTimeSignature(TimeSignature{transport.sig_num, transport.sig_den});
    if (transport.loop_start < transport.loop_end)
      info.setLoopPoints(LoopPoints{transport.loop_start, transport.loop_end});
    info.setTimeInSeconds(static_cast<double>(chunk_sample) / sample_rate);
    info.setPpqPositionOfLastBarStart(transport.bar_start);
    info.setPpqPosition(chunk_ppq);
    info.setBpm(transport.tempo);
    info.setTimeInSamples(chunk_sample);
    info.setIsPlaying(transport.playing != 0);
    info.setIsRecording(transport.recording != 0);
    info.setIsLooping(transport.looping != 0);
    return info;
  }

  // Main thread, with the busy flag held.
  void prepare(int max_block, double rate) {
    sample_rate = rate > 0 ? rate : 44100;
    block = std::max(1, max_block);
    instance->releaseResources();
    auto layout = instance->getBusesLayout();
    auto wanted = layout;
    if (wanted.inputBuses.size() > 0) wanted.inputBuses.getReference(0) = juce::AudioChannelSet::stereo();
    if (wanted.outputBuses.size() > 0) wanted.outputBuses.getReference(0) = juce::AudioChannelSet::stereo();
    if (wanted != layout && instance->checkBusesLayoutSupported(wanted)) instance->setBusesLayout(wanted);
    instance->setRateAndBufferSizeDetails(sample_rate, block);
    instance->prepareToPlay(sample_rate, block);
    main_inputs = instance->getBusCount(true) > 0 ? instance->getChannelCountOfBus(true, 0) : 0;
    main_outputs = instance->getBusCount(false) > 0 ? instance->getChannelCountOfBus(false, 0) : 0;
    total_channels =
        std::max({instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels(), 1});
    if (scratch.getNumChannels() != total_channels || scratch.getNumSamples() != block) {
      scratch.setSize(total_channels, block);
    }
    midi.ensureSize(ah_detail::k_midi_reserve);
  }
};
