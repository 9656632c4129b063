// The loudness and reference matches measure the mix again after each change to the master.
// Each case runs the same match on the same song twice, once rendering every measurement
// whole and once running only the master chain over the tracks' sum rendered once, and
// compares what the match answers, the master it leaves and the mix rendered after it, bit
// for bit.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <span>

#include "engine/commands/reference_cmds.h"
#include "engine/dsp/registry.h"
#include "engine/engine/offline_render.h"
#include "engine/engine/session.h"
#include "engine/graph/audio_source.h"
#include "engine/media/wav_writer.h"
#include "engine/model/automation.h"
#include "tests/engine/commands/harness.h"
#include "tests/support/rate.h"
#include "tests/support/signals.h"
#include "tests/support/temp_dir.h"

namespace match_renders {
namespace {

using cmdtest::json;
using test_support::k_rate;

// Seconds of noise made for each track, and the span that each comparison mix covers.
constexpr double k_seconds = 4.0;

// Starts from the registry's defaults for the type and lays `changes` over them, so a case names
// just the parameters that matter to it. The caller picks the id because automation lanes refer to
// devices by id.
model::Plugin device(const std::string& id, const std::string& type, dsp::ParamMap changes = {}) {
  model::Plugin p;
  p.id = id;
  p.type = type;
  p.name = type;
  p.params = dsp::default_params(type);
  for (const auto& [name, value] : changes) p.params[name] = value;
  return p;
}

// Two tracks of pink noise, the first in bursts, the second through a compressor.
void add_song(cmdtest::Harness& h) {
  const auto n = static_cast<std::size_t>(k_seconds * k_rate);
  for (int k = 0; k < 2; ++k) {
    // The last argument differs for the four channels: 11 and 12 on the first track, 13 and 14 on
    // the second. Both runs must get the same samples, since their mixes are compared bit for bit.
    std::vector<float> left = test_signals::pink(n, 0.2, 11 + 2 * k);
    std::vector<float> right = test_signals::pink(n, 0.2, 12 + 2 * k);
    if (k == 0)
      for (std::size_t i = 0; i < n; ++i) {
        // Integer division alternates blocks of 12000 frames: frames 0 to 11999 keep full level,
        // 12000 to 23999 drop to a tenth, and so on.
        const float burst = (i / 12000) % 2 == 0 ? 1.0f : 0.1f;
        left[i] *= burst;
        right[i] *= burst;
      }
    auto audio = std::make_shared<graph::AudioSource>();
    audio->sample_rate = k_rate;
    audio->channels = {std::move(left), std::move(right)};
    const std::string name = k == 0 ? "Drums" : "Pad";
    h.engine->put_audio("ast_" + name, audio);
    ASSERT_TRUE(h.edit([&](model::Project& p) -> commands::CmdResult {
                   model::Track t = model::Track::new_(model::TrackKind::audio, name, p.tracks.size());
                   // Track, clip and audio ids are fixed by name, so both runs build the same song
                   // and a case can name trk_Drums as a sidechain key.
                   t.id = "trk_" + name;
                   model::Clip c = model::Clip::audio(name, "ast_" + name, 0.0, k_seconds);
                   c.id = "clip_" + name;
                   t.clips.push_back(std::move(c));
                   if (k == 1) t.chain.push_back(device("fx_padcomp", "compressor", {{"threshold_db", -30}}));
                   p.tracks.push_back(std::move(t));
                   return json::object();
                 }).ok());
  }
}

// What one run of the match yields. The answer, master and mix are compared between the two runs;
// the `Again` parts are filled only by the run that reuses the tracks' sum, and are compared
// within it.
struct Outcome {
  json answer;
  std::vector<model::Plugin> master;
  engine::Bounce mix;
  std::uint64_t master_only = 0;
  // After the match, in a scope of the test's own that has rendered the mix: the mix after
  // an edit, rendered in the scope and whole, and how many renders ran the master alone.
  struct Again {
    engine::Bounce scoped, whole;
    std::uint64_t master_only = 0;
  };
  Again master_changed, track_changed;
};

// The match's devices and the reference under the ids of the other run, so that the two can
// be compared.
void same_ids(Outcome& o, const Outcome& like) {
  // Replacing in the dumped text changes an id wherever it occurs, also inside a longer string
  // such as a message. The text is parsed again at the end.
  std::string text = o.answer.dump();
  const auto rename = [&](const std::string& from, const std::string& to) {
    // The search resumes after the inserted text, so the loop ends even when `from` and `to` are
    // equal or `to` contains `from`.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
  };
  rename(o.answer["reference"]["id"], like.answer["reference"]["id"]);
  for (std::size_t i = 0; i < o.master.size() && i < like.master.size(); ++i) {
    rename(o.master[i].id, like.master[i].id);
    o.master[i].id = like.master[i].id;
  }
  o.answer = json::parse(text);
}

// Stricter than comparing floats: 0.0 and -0.0 count as different. The sizes are compared first so
// that memcmp stays within both buffers.
bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// `song` is applied after add_song, so it can rely on tracks[0] being Drums and tracks[1] being
// Pad. `args` go to reference_match unchanged.
struct Case {
  const char* name;
  std::function<void(model::Project&)> song;
  json args;
  bool master_alone;  // some measurement runs only the master chain
};

TEST(MatchRenders, TheMasterAloneOverTheTracksOnceGivesTheSameMatchAndMix) {
  test_support::TempDir dir("tembrix-match-renders");
  const auto n = static_cast<std::size_t>(6.0 * k_rate);
  std::vector<float> ref_l = test_signals::pink(n, 0.12, 3), ref_r = test_signals::pink(n, 0.12, 4);
  const std::string reference = (dir.path() / "reference.wav").string();
  // These spans only view ref_l and ref_r, so both vectors must stay alive and unresized until the
  // file is written.
  const std::vector<std::span<const float>> channels = {ref_l, ref_r};
  ASSERT_TRUE(media::write_wav(reference, channels, 32, k_rate).ok());

  // Returns a function that sets the master chain. The chain is captured by copy, so one case can
  // be applied in both runs.
  const auto master = [](std::vector<model::Plugin> chain) {
    return [chain](model::Project& p) { p.master.chain = chain; };
  };
  const auto lane = [](std::string param, std::vector<std::pair<double, double>> points) {
    automation::Lane l;
    l.param = std::move(param);
    for (const auto& [t, v] : points) l.points.push_back({t, v});
    return l;
  };
  const Case cases[] = {
      {"an empty master: the match adds its devices and a limiter", [](model::Project&) {}, json::object(),
       true},
      {"devices of each kind, tempo-synced delay and chorus",
       [&](model::Project& p) {
         p.bpm = 97;
         master({device("fx_m1", "compressor"), device("fx_m2", "multiband"), device("fx_m3", "saturator"),
                 device("fx_m4", "delay", {{"sync", 2}}), device("fx_m5", "chorus"),
                 device("fx_m6", "reverb"), device("fx_m7", "limiter")})(p);
       },
       json::object(), true},
      {"automation on the master's devices and volume",
       [&](model::Project& p) {
         master({device("fx_m1", "compressor"), device("fx_m2", "limiter")})(p);
         p.master.automation.lanes = {lane("fx:fx_m1:threshold_db", {{0.0, -30}, {3.0, -6}}),
                                      lane("volume", {{0.5, -6}, {3.5, 2}})};
       },
       json::object(), true},
      {"a sidechain from a track: rendered whole",
       [&](model::Project& p) {
         // The compressor listens to Drums alone, a signal that can't be recovered from the sum of
         // both tracks. This is the case that expects no master-only render.
         model::Plugin duck = device("fx_m1", "compressor", {{"threshold_db", -40}});
         duck.sidechain = model::SideKey{"trk_Drums", false};
         master({duck})(p);
       },
       json::object(), false},
      {"a section of the song", master({device("fx_m1", "compressor")}), json{{"start", 1.0}, {"end", 3.0}},
       true},
      {"latency on a track and on the master",
       [&](model::Project& p) {
         p.tracks[0].chain.push_back(device("fx_t1", "limiter", {{"gain_db", 6}}));
         master({device("fx_m1", "limiter")})(p);
       },
       json::object(), true},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each run has an engine of its own, so nothing kept by the first can reach the second.
    const auto run = [&](bool reuse) {
      cmdtest::Harness h{commands::reference::command_list()};
      add_song(h);
      EXPECT_TRUE(h.edit([&](model::Project& p) -> commands::CmdResult {
                     c.song(p);
                     return json::object();
                   }).ok());
      h.ok("reference_add", {{"path", reference}});
      engine::set_master_feed_reuse(*h.engine, reuse);
      Outcome o;
      // The counter is read before and after the match, and the difference leaves out earlier
      // renders.
      const std::uint64_t before = engine::master_only_renders(*h.engine);
      o.answer = h.ok("reference_match", c.args);
      o.master_only = engine::master_only_renders(*h.engine) - before;
      // Restored in both runs once the count is taken, so the mix below is rendered under the same
      // setting in each.
      engine::set_master_feed_reuse(*h.engine, true);
      o.master = h.engine->project().master.chain;
      const auto render = [&] {
        auto mix = engine::render_offline(*h.engine, engine::SessionMode::analysis, {}, 0,
                                          static_cast<std::uint64_t>(k_seconds * k_rate));
        EXPECT_TRUE(mix.ok());
        // A failed render gives an empty bounce, which the checks for non-empty audio below then
        // report as well.
        return mix.ok() ? std::move(*mix) : engine::Bounce{};
      };
      o.mix = render();
      // The whole-render run is only the yardstick for the match, so it skips the later edits and
      // leaves its `Again` parts empty.
      if (!reuse) return o;
      // The scope lives until `run` returns. The render after it is made for its effect, not its
      // result: it leaves the tracks' sum for the edits below to reuse.
      const engine::MasterFeedScope scope;
      render();
      // Applies one change, then renders the same project twice: first with reuse, which is
      // counted, then whole for comparison. Reuse is switched on again for the next call.
      const auto again = [&](const std::function<void(model::Project&)>& change) {
        EXPECT_TRUE(h.edit([&](model::Project& p) -> commands::CmdResult {
                       change(p);
                       return json::object();
                     }).ok());
        Outcome::Again a;
        const std::uint64_t count = engine::master_only_renders(*h.engine);
        a.scoped = render();
        a.master_only = engine::master_only_renders(*h.engine) - count;
        engine::set_master_feed_reuse(*h.engine, false);
        a.whole = render();
        engine::set_master_feed_reuse(*h.engine, true);
        return a;
      };
      // front() needs a device in the chain; in the case that starts with an empty master, the
      // match has added some by now.
      o.master_changed = again([](model::Project& p) {
        p.master.volume_db = -3.0;
        p.master.chain.front().bypass = !p.master.chain.front().bypass;
      });
      // Pad gets 3 dB louder, so the sum kept from before no longer fits and the tracks must be
      // rendered again.
      o.track_changed = again([](model::Project& p) { p.tracks[1].clips[0].gain_db += 3.0; });
      return o;
    };
    const Outcome whole = run(false);
    Outcome reused = run(true);
    // If this run had reused anything, comparing against it would prove nothing.
    EXPECT_EQ(whole.master_only, 0u);
    EXPECT_EQ(reused.master_only > 0, c.master_alone) << reused.master_only;
    // Must hold before same_ids, which pairs devices by position and stops at the shorter chain.
    ASSERT_EQ(reused.master.size(), whole.master.size());
    same_ids(reused, whole);
    EXPECT_EQ(reused.answer, whole.answer);
    EXPECT_EQ(reused.master, whole.master);
    // Two empty mixes would compare as equal, so the yardstick is first shown to hold samples.
    EXPECT_FALSE(whole.mix.left.empty());
    EXPECT_TRUE(same_bits(reused.mix.left, whole.mix.left));
    EXPECT_TRUE(same_bits(reused.mix.right, whole.mix.right));
    // A change to the master runs it alone over the kept sum; a change to a track does not.
    EXPECT_EQ(reused.master_changed.master_only, c.master_alone ? 1u : 0u);
    EXPECT_EQ(reused.track_changed.master_only, 0u);
    for (const Outcome::Again* a : {&reused.master_changed, &reused.track_changed}) {
      EXPECT_FALSE(a->scoped.left.empty());
      EXPECT_TRUE(same_bits(a->scoped.left, a->whole.left));
      EXPECT_TRUE(same_bits(a->scoped.right, a->whole.right));
    }
  }
}

}  // namespace
}  // namespace match_renders
