// Parameter edits while the audio side renders: a chain of every built-in effect keeps
// sounding through a stream of fader and fx_set edits (no block passes a device dry), and
// what it plays equals the same edits applied between blocks of a render that runs alone.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/dsp/processor.h"
#include "engine/dsp/registry.h"
#include "engine/engine/engine.h"
#include "engine/engine/io_shared.h"
#include "engine/graph/plan.h"
#include "engine/graph/render.h"
#include "engine/graph/scratch.h"
#include "engine/setup/engine_setup.h"
#include "tests/support/alloc_counter.h"

namespace {

using nlohmann::json;

constexpr double k_edit_rate = 48000.0;
constexpr std::size_t k_frames = 128;
constexpr std::size_t k_edits = 1000;
constexpr std::size_t k_max_blocks = 60000;

// One edit: a fader move of the track, or one parameter of one device.
struct Edit {
  std::string name;
  json args;
};

// One audio track whose chain holds every built-in effect at its defaults, fed by its
// monitored input.
model::Project chain_project(std::vector<std::string>& device_ids) {
  model::Project p = model::Project::new_("Edits", k_edit_rate);
  model::Track t = model::Track::new_(model::TrackKind::audio, "A", 0);
  t.id = "trk_a";
  int n = 0;
  for (const dsp::BuiltinInfo& info : dsp::builtins()) {
    if (info.instrument || !dsp::create(info.name)) continue;  // not every device is in every build
    model::Plugin d;
    d.id = "fx_" + std::to_string(n++);
    d.type = std::string(info.name);
    d.name = std::string(info.display);
    d.params = dsp::default_params(info.name);
    device_ids.push_back(d.id);
    t.chain.push_back(std::move(d));
  }
  p.tracks.push_back(std::move(t));
  return p;
}

// Rows whose value moves the device's latency: the latency watch republishes plans for those
// on its own time, which a comparison block by block cannot follow.
bool moves_latency(std::string_view type, const dsp::ParamSpec& row) {
  const auto at = [&](double v) {
    auto proc = dsp::create(type);
    proc->prepare(static_cast<float>(k_edit_rate), 1024);
    dsp::ParamMap m = dsp::default_params(type);
    m[std::string(row.name)] = v;
    proc->set_params(m);
    return proc->latency();
  };
  const auto base = at(row.default_value);
  return at(row.min) != base || at(row.max) != base;
}

std::vector<Edit> edit_list(const model::Project& project, std::size_t count) {
  std::vector<std::pair<std::string, const dsp::ParamSpec*>> rows;
  for (const model::Plugin& d : project.tracks[0].chain) {
    for (const dsp::ParamSpec& row : dsp::builtin_info(d.type)->params) {
      if (!moves_latency(d.type, row)) rows.emplace_back(d.id, &row);
    }
  }
  std::mt19937 rng(71);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<Edit> out;
  for (std::size_t i = 0; i < count; ++i) {
    if (i % 3 == 0) {
      out.push_back({"track_set", {{"target", "trk_a"}, {"volume_db", -24.0 + 24.0 * u(rng)}}});
      continue;
    }
    const auto& [id, row] =
        rows[static_cast<std::size_t>(u(rng) * static_cast<double>(rows.size())) % rows.size()];
    const double value = row->min + (row->max - row->min) * u(rng);
    out.push_back(
        {"fx_set", {{"target", "trk_a"}, {"plugin", id}, {"params", {{std::string(row->name), value}}}}});
  }
  return out;
}

// A ramp-and-noise input, the same for every render.
void fill_input(std::uint64_t block, std::vector<float>& in) {
  std::minstd_rand rng(static_cast<unsigned>(block) + 1);
  for (std::size_t i = 0; i < in.size(); ++i)
    in[i] = 0.3f * std::sin(0.01f * static_cast<float>(block * k_frames + i)) +
            0.05f * (static_cast<float>(rng() % 2001) / 1000.0f - 1.0f);
}

class ParamEdits : public ::testing::Test {
 protected:
  std::shared_ptr<engine::Engine> open(const model::Project& project) {
    auto e = setup::new_engine(k_edit_rate);
    // As while a stream is open: the audio side, here the test's render thread, is the one
    // that plays the plans.
    e->shared().output_open.store(true, std::memory_order_release);
    auto state = e->lock_state();
    state->project = project;
    engine::sync_graph(*state, e->shared());
    return e;
  }
  static void run(engine::Engine& e, const Edit& edit) {
    auto r = e.command(edit.name, edit.args);
    ASSERT_TRUE(r.ok()) << edit.name << " " << edit.args.dump() << ": " << (r.ok() ? "" : r.error());
  }
};

// One block of the whole plan, as the output callback renders it, with the input of block
// `block` on the monitored channels and the parameter sets sent to devices up to `sent`.
void render(const graph::Plan& plan, std::uint64_t block, graph::Scratch& scratch, std::vector<float>& in,
            std::span<float> left, std::span<float> right, std::uint64_t sent = UINT64_MAX,
            graph::RtCounters* counters = nullptr) {
  fill_input(block, in);
  const std::span<const float> channels[2] = {in, in};
  graph::BlockIn bin;
  bin.inputs = channels;
  bin.sent = sent;
  bin.counters = counters;
  graph::render_block(plan, block * k_frames, true, scratch, bin, left, right);
}

TEST_F(ParamEdits, EditsWhileRenderingNeverPassADeviceDryAndMatchTheSameEditsBetweenBlocks) {
  std::vector<std::string> ids;
  model::Project project = chain_project(ids);
  project.tracks[0].monitor = true;
  project.tracks[0].input = {0, 1};
  const std::vector<Edit> edits = edit_list(project, k_edits);

  auto live = open(project);
  // Every plan the edits publish stays alive, so that a plan's address names its edit; an
  // edit that only sends values to devices keeps the plan and is named by the newest set it
  // sent, which a block takes when it began after the sending.
  std::vector<graph::PlanPtr> plans{live->shared().plan.published()};
  std::vector<std::uint64_t> sent_by{live->shared().params_sent.load()};
  std::vector<const graph::Plan*> blocks(k_max_blocks);
  std::vector<std::uint64_t> block_sent(k_max_blocks);
  std::vector<float> out_l(k_max_blocks * k_frames), out_r(k_max_blocks * k_frames);
  std::atomic<bool> done{false};
  std::atomic<std::size_t> rendered{0};
  std::size_t render_allocs = 0;

  const std::uint64_t busy_before = live->shared().counters.busy_skips.load();
  std::thread audio([&] {
    auto scratch = graph::Scratch::create();
    std::vector<float> in(k_frames);
    const test::AllocScope scope;
    std::size_t k = 0;
    for (; k < k_max_blocks && !done.load(std::memory_order_acquire); ++k) {
      // As the output callback: the bound on sent sets first, then the plan.
      block_sent[k] = live->shared().params_sent.load(std::memory_order_acquire);
      const graph::Plan& plan = live->shared().plan.acquire();
      blocks[k] = &plan;
      render(plan, k, *scratch, in, std::span<float>(out_l.data() + k * k_frames, k_frames),
             std::span<float>(out_r.data() + k * k_frames, k_frames), block_sent[k],
             &live->shared().counters);
      rendered.store(k + 1, std::memory_order_release);
    }
    render_allocs = scope.count();
  });
  for (const Edit& edit : edits) {
    // Edits at about the pace of the blocks, each while blocks are being rendered.
    const std::size_t at = rendered.load(std::memory_order_acquire);
    while (rendered.load(std::memory_order_acquire) < at + 2) std::this_thread::yield();
    run(*live, edit);
    plans.push_back(live->shared().plan.published());
    sent_by.push_back(live->shared().params_sent.load());
  }
  const std::size_t settle = rendered.load();
  while (rendered.load(std::memory_order_acquire) < settle + 4) std::this_thread::yield();
  done.store(true, std::memory_order_release);
  audio.join();
  const std::size_t n_blocks = rendered.load();
  ASSERT_LT(n_blocks, k_max_blocks) << "the render ran out of room before the edits ended";

  EXPECT_EQ(live->shared().counters.busy_skips.load() - busy_before, 0u);
  EXPECT_EQ(render_allocs, 0u);

  // The same edits, each applied just before the first block whose plan came with it.
  auto alone = open(project);
  auto scratch = graph::Scratch::create();
  std::vector<float> in(k_frames), l(k_frames), r(k_frames);
  std::size_t applied = 0;
  std::size_t mismatched = 0;
  for (std::size_t k = 0; k < n_blocks; ++k) {
    std::size_t want = 0;
    while (want < plans.size() && plans[want].get() != blocks[k]) ++want;
    ASSERT_LT(want, plans.size()) << "block " << k << " played a plan no edit published";
    while (want + 1 < plans.size() && plans[want + 1].get() == blocks[k] &&
           sent_by[want + 1] <= block_sent[k])
      ++want;
    for (; applied < want; ++applied) run(*alone, edits[applied]);
    render(alone->shared().plan.acquire(), k, *scratch, in, l, r);
    for (std::size_t i = 0; i < k_frames; ++i) {
      if (l[i] != out_l[k * k_frames + i] || r[i] != out_r[k * k_frames + i]) {
        ++mismatched;
        break;
      }
    }
  }
  EXPECT_EQ(applied, edits.size());
  EXPECT_EQ(mismatched, 0u) << "of " << n_blocks << " blocks";
}

}  // namespace
