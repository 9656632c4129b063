#pragma once
// Small building blocks of the engine tests: test-only devices, a project builder and a
// block-by-block renderer over a compiled plan.

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/dsp/processor.h"
#include "engine/engine/compile.h"
#include "engine/graph/note_preview.h"
#include "engine/graph/plan.h"
#include "engine/graph/render.h"
#include "engine/graph/scratch.h"
#include "engine/model/project.h"
#include "engine/pdc/line_store.h"

namespace enginetest {

constexpr double k_rate = 48000.0;

// Delays its input by a fixed number of samples and reports that latency.
class LatencyDevice : public dsp::Processor {
 public:
  explicit LatencyDevice(std::uint32_t latency, float scale = 1.0f)
      : latency_(latency), scale_(scale), left_(latency + 1, 0.0f), right_(latency + 1, 0.0f) {}
  void prepare(float, std::uint32_t) override {}
  void set_params(const dsp::ParamMap&) noexcept override {}
  void process(std::span<float> l, std::span<float> r, const dsp::BlockCtx&) noexcept override {
    if (latency_ == 0) return;
    for (std::size_t i = 0; i < l.size(); ++i) {
      left_[pos_] = l[i];
      right_[pos_] = r[i];
      const std::size_t read = (pos_ + 1) % left_.size();
      l[i] = scale_ * left_[read];
      r[i] = scale_ * right_[read];
      pos_ = read;
    }
  }
  void reset() noexcept override {
    std::fill(left_.begin(), left_.end(), 0.0f);
    std::fill(right_.begin(), right_.end(), 0.0f);
  }
  std::uint32_t latency() const noexcept override { return latency_; }

 private:
  std::uint32_t latency_;
  float scale_;
  std::vector<float> left_, right_;
  std::size_t pos_ = 0;
};

// Replaces its input with its sidechain key (silence without one).
class KeyOutDevice : public dsp::Processor {
 public:
  void prepare(float, std::uint32_t) override {}
  void set_params(const dsp::ParamMap&) noexcept override {}
  void process(std::span<float> l, std::span<float> r, const dsp::BlockCtx& ctx) noexcept override {
    for (std::size_t i = 0; i < l.size(); ++i) {
      l[i] = ctx.sidechain ? ctx.sidechain->left[i] : 0.0f;
      r[i] = ctx.sidechain ? ctx.sidechain->right[i] : 0.0f;
    }
  }
  void reset() noexcept override {}
};

// An instrument that remembers the MIDI it receives (absolute sample position and bytes)
// and sounds a unit impulse at every note-on. Its memory is reserved up front.
struct Heard {
  std::uint64_t at = 0;
  std::uint8_t status = 0, d1 = 0, d2 = 0;
};
class RecorderDevice : public dsp::Processor {
 public:
  RecorderDevice() { heard.reserve(1 << 16); }
  void prepare(float, std::uint32_t) override {}
  void set_params(const dsp::ParamMap&) noexcept override {}
  void process(std::span<float> l, std::span<float> r, const dsp::BlockCtx& ctx) noexcept override {
    for (const auto& e : ctx.events) {
      if (heard.size() < heard.capacity())
        heard.push_back({ctx.position + e.offset, e.data[0], e.data[1], e.data[2]});
      if ((e.data[0] & 0xF0) == 0x90 && e.data[2] > 0 && e.offset < l.size()) {
        l[e.offset] += 1.0f;
        r[e.offset] += 1.0f;
      }
    }
  }
  void reset() noexcept override {}
  std::vector<Heard> heard;
};

inline model::Plugin device(std::string id, std::string type = "test") {
  model::Plugin p;
  p.id = std::move(id);
  p.type = std::move(type);
  p.name = p.id;
  return p;
}

inline model::Track track(std::string id, model::TrackKind kind = model::TrackKind::audio) {
  model::Track t;
  t.id = id;
  t.name = id;
  t.kind = kind;
  t.output = "master";
  return t;
}

inline model::Clip audio_clip(std::string asset, double start, double length) {
  model::Clip c;
  c.id = "clip_" + asset;
  c.kind = model::ClipKind::audio;
  c.asset = std::move(asset);
  c.start = start;
  c.length = length;
  return c;
}

// Mono source of `frames` samples, all 0 except `value` at index `at`.
inline graph::AudioPtr impulse(std::size_t frames, std::size_t at, float value = 1.0f) {
  auto a = std::make_shared<graph::AudioSource>();
  a->channels.assign(1, std::vector<float>(frames, 0.0f));
  a->channels[0][at] = value;
  return a;
}

inline graph::AudioPtr constant(std::size_t frames, float left, float right) {
  auto a = std::make_shared<graph::AudioSource>();
  a->channels = {std::vector<float>(frames, left), std::vector<float>(frames, right)};
  return a;
}

struct Out {
  std::vector<float> left, right;
};

// A project with its live tables, compiled and rendered block by block as the audio side
// would.
struct Rig {
  model::Project project = model::Project::new_("Test", k_rate);
  graph::NodeTable nodes;
  graph::TrackRtTable rts;
  graph::AudioTable audio;
  graph::TrackRtPtr master_rt = std::make_shared<graph::TrackRt>();
  pdc::LineStore store;
  std::unique_ptr<graph::Scratch> scratch = graph::Scratch::create();
  graph::PlanPtr plan;
  std::uint64_t pos = 0;
  // What the engine's real-time state would hand the renderer with each live block.
  graph::RtCounters counters;
  graph::note_preview::Queue previews;

  template <class T, class... Args>
  T& add_node(const std::string& id, Args&&... args) {
    auto proc = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *proc;
    nodes[id] = std::make_shared<graph::Node>(std::move(proc));
    return ref;
  }

  const graph::Plan& compile() {
    for (const auto& t : project.tracks) {
      auto& rt = rts[t.id];
      if (!rt) rt = std::make_shared<graph::TrackRt>();
    }
    plan = graph::compile(project, nodes, rts, audio, master_rt, store, k_rate);
    return *plan;
  }

  // A block's input as the output callback makes it: this rig's counters and previews.
  graph::BlockIn live_in() {
    graph::BlockIn in;
    in.counters = &counters;
    in.previews = &previews;
    return in;
  }

  Out render(std::size_t frames, std::size_t block = 512, bool playing = true) {
    return render(frames, block, playing, live_in());
  }
  Out render(std::size_t frames, std::size_t block, bool playing, graph::BlockIn in) {
    Out out;
    out.left.assign(frames, 0.0f);
    out.right.assign(frames, 0.0f);
    std::size_t done = 0;
    while (done < frames) {
      const std::size_t n = std::min(block, frames - done);
      graph::render_block(*plan, pos, playing, *scratch, in, std::span<float>(out.left.data() + done, n),
                          std::span<float>(out.right.data() + done, n));
      in.reset = false;
      done += n;
      if (playing) pos += n;
    }
    return out;
  }
};

}  // namespace enginetest
