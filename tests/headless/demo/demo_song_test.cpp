// The whole demo song built through the engine: its tracks, routing, sends, clips, devices
// and transport; the same project file and the same rendered audio on every build; its mix
// measured for level.
#include "headless/demo/demo_song.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "engine/analysis/loudness.h"
#include "engine/model/project_file.h"
#include "tests/headless/demo/demo_test_env.h"

namespace demo = app::demo;
using nlohmann::json;

namespace {

const model::Track& named(const model::Project& p, std::string_view name) {
  for (const model::Track& t : p.tracks)
    if (t.name == name) return t;
  ADD_FAILURE() << "no track " << name;
  return p.tracks.front();
}

// FNV-1a over the samples' bytes.
std::uint64_t hash_of(const std::vector<float>& a, const std::vector<float>& b) {
  std::uint64_t h = 1469598103934665603ull;
  for (const auto* v : {&a, &b}) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(v->data());
    for (std::size_t i = 0; i < v->size() * sizeof(float); ++i) h = (h ^ bytes[i]) * 1099511628211ull;
  }
  return h;
}

commands::CmdResult refused_first_track(engine::Engine& e, std::string_view name, const json& args) {
  if (name == "track_add") return util::fail("the project is full");
  return demo_test::real(e, name, args);
}

commands::CmdResult no_clip_ids(engine::Engine& e, std::string_view name, const json& args) {
  commands::CmdResult r = demo_test::real(e, name, args);
  if (r && name == "midi_clip_create") return json::object();
  return r;
}

int g_commands = 0;
commands::CmdResult counted(engine::Engine& e, std::string_view name, const json& args) {
  ++g_commands;
  return demo_test::real(e, name, args);
}

class DemoSong : public demo_test::DemoTest {};

TEST_F(DemoSong, TheSongIsMadeAsItsTablesSay) {
  // An older file in the demo folder is replaced by the build.
  const auto folder = demo::demo_folder();
  ASSERT_TRUE(folder) << folder.error();
  EXPECT_EQ(*folder, dir_ / ("tembrix-" + std::to_string(::getuid())) / "tembrix-demo");
  { std::ofstream(*folder / "Kick_01.wav") << "old"; }

  auto ids = demo::build_demo_song(*engine_);
  ASSERT_TRUE(ids) << ids.error();
  EXPECT_GT(std::filesystem::file_size(*folder / "Kick_01.wav"), 1000000u);

  const model::Project p = engine_->project();
  EXPECT_EQ(p.name, "Tidewater Motel");
  EXPECT_DOUBLE_EQ(p.bpm, 120.0);
  EXPECT_EQ(p.key, "A");
  EXPECT_EQ(p.scale, "minor");
  EXPECT_DOUBLE_EQ(p.master.volume_db, -6.0);
  std::vector<std::string> names;
  for (const auto& t : p.tracks) names.push_back(t.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Kick", "Snare", "Hats", "Overheads", "Drum Bus", "Bass DI",
                                             "Gtr L", "Gtr R", "Keys", "Lead Vox", "BV 1", "BV 2", "Plate"}));

  const std::string bus = named(p, "Drum Bus").id;
  for (const char* t : {"Kick", "Snare", "Hats", "Overheads"}) EXPECT_EQ(named(p, t).output, bus) << t;
  EXPECT_EQ(named(p, "Bass DI").output, "master");
  const std::string plate = named(p, "Plate").id;
  const std::map<std::string, double> sends = {{"Snare", -16}, {"Overheads", -24}, {"Gtr L", -22},
                                               {"Gtr R", -20}, {"Keys", -18},      {"Lead Vox", -14},
                                               {"BV 1", -9},   {"BV 2", -9}};
  for (const auto& t : p.tracks) {
    auto it = sends.find(t.name);
    if (it == sends.end()) {
      EXPECT_TRUE(t.sends.empty()) << t.name;
      continue;
    }
    ASSERT_EQ(t.sends.size(), 1u) << t.name;
    EXPECT_EQ(t.sends[0].bus, plate);
    EXPECT_DOUBLE_EQ(t.sends[0].level_db, it->second);
  }
  EXPECT_EQ(named(p, "Overheads").input, (std::vector<std::uint64_t>{0, 1}));
  EXPECT_DOUBLE_EQ(named(p, "Hats").volume_db, -14.5);
  EXPECT_DOUBLE_EQ(named(p, "Gtr L").pan, -0.7);

  // The lead vocal: five pieces cut from three takes.
  struct Piece {
    const char* name;
    double start, end, gain_db;
  };
  const Piece pieces[] = {{"Verse A take 3", 8, 15.2, 0},
                          {"Verse B take 3", 16, 23.6, 0},
                          {"Chorus A take 2", 24, 31.8, 1.5},
                          {"Chorus B take 2", 32, 39.75, 0},
                          {"Ad lib", 40, 43.7, 0}};
  const model::Track& vox = named(p, "Lead Vox");
  ASSERT_EQ(vox.clips.size(), 5u);
  for (const Piece& want : pieces) {
    const model::Clip* c = nullptr;
    for (const auto& clip : vox.clips)
      if (clip.name == want.name) c = &clip;
    ASSERT_NE(c, nullptr) << want.name;
    EXPECT_NEAR(c->start, want.start, 1e-9) << want.name;
    EXPECT_NEAR(c->start + c->length, want.end, 1e-9) << want.name;
    EXPECT_DOUBLE_EQ(c->gain_db, want.gain_db) << want.name;
  }

  const model::Track& keys = named(p, "Keys");
  ASSERT_EQ(keys.clips.size(), 4u);
  const char* key_names[] = {"Keys intro", "Keys verse", "Keys chorus", "Keys outro"};
  const double key_starts[] = {0, 8, 24, 40};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(keys.clips[i].name, key_names[i]);
    EXPECT_DOUBLE_EQ(keys.clips[i].start, key_starts[i]);
  }
  ASSERT_TRUE(keys.instrument.has_value());
  EXPECT_EQ(keys.instrument->type, "synth");

  std::size_t clips = 0;
  for (const auto& t : p.tracks) clips += t.clips.size();
  EXPECT_EQ(clips, 33u);
  std::vector<std::string> bv2_chain;
  for (const auto& d : named(p, "BV 2").chain) bv2_chain.push_back(d.type);
  EXPECT_EQ(bv2_chain, (std::vector<std::string>{"eq", "compressor", "chorus"}));
  std::size_t devices = 0;
  for (const auto& t : p.tracks) devices += t.chain.size();
  EXPECT_EQ(devices, 36u);
  ASSERT_EQ(p.master.chain.size(), 3u);
  EXPECT_EQ(p.master.chain[2].type, "limiter");
  EXPECT_TRUE(p.loop_start == 24.0 && p.loop_end == 40.0 && !p.loop_enabled);
  EXPECT_NEAR(engine_->meters()["position"].get<double>(), 9.0, 1e-6);

  // Every id the builder hands on names what it says.
  EXPECT_EQ(ids->vox_track, vox.id);
  EXPECT_EQ(ids->vox_clip, vox.clips[0].name == "Verse A take 3" ? vox.clips[0].id : vox.clips[1].id);
  EXPECT_EQ(ids->vox_eq, vox.chain.at(0).id);
  EXPECT_EQ(ids->keys_track, keys.id);
  EXPECT_EQ(ids->keys_clip, keys.clips[1].id);
  EXPECT_EQ(ids->keys_delay, keys.chain.at(2).id);
  EXPECT_EQ(ids->kick_track, named(p, "Kick").id);
  EXPECT_EQ(ids->kick_clip, named(p, "Kick").clips.at(1).id);
  EXPECT_EQ(ids->kick_comp, named(p, "Kick").chain.at(2).id);
  EXPECT_EQ(ids->master_limiter, p.master.chain[2].id);
  // The equalisers' older settings are read into bands: the vocal's 290 Hz cut is band 1.
  EXPECT_DOUBLE_EQ(vox.chain[0].params.at("b1_freq"), 290.0);
  EXPECT_DOUBLE_EQ(vox.chain[0].params.at("b1_gain"), -3.5);
}

// Two builds in two engines give the same project file and the same audio, byte for byte;
// the mix has a musical level and does not clip.
TEST_F(DemoSong, EveryBuildIsTheSameAndTheMixSitsWell) {
  auto first = demo::build_demo_song(*engine_);
  ASSERT_TRUE(first) << first.error();
  const std::string file_a = model::write_project(engine_->project());
  // Two bars of the chorus.
  auto mix_a = engine_->bounce(std::nullopt, 26.0, 30.0);
  ASSERT_TRUE(mix_a) << mix_a.error();
  auto vox_a = engine_->bounce(std::string_view(*first->vox_track), 26.0, 28.0);
  ASSERT_TRUE(vox_a) << vox_a.error();

  std::shared_ptr<engine::Engine> other = setup::new_engine(48000);
  auto second = demo::build_demo_song(*other);
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(*first, *second);
  EXPECT_EQ(model::write_project(other->project()), file_a);
  auto mix_b = other->bounce(std::nullopt, 26.0, 30.0);
  auto vox_b = other->bounce(std::string_view(*second->vox_track), 26.0, 28.0);
  ASSERT_TRUE(mix_b && vox_b);
  EXPECT_EQ(hash_of(mix_a->left, mix_a->right), hash_of(mix_b->left, mix_b->right));
  EXPECT_EQ(hash_of(vox_a->left, vox_a->right), hash_of(vox_b->left, vox_b->right));

  const analysis::Loudness level = analysis::loudness(mix_a->left, mix_a->right, 48000.0f);
  EXPECT_GT(level.integrated_lufs, -24.0);
  EXPECT_LT(level.integrated_lufs, -10.0);
  float peak = 0;
  for (const auto* ch : {&mix_a->left, &mix_a->right})
    for (float x : *ch) peak = std::max(peak, std::fabs(x));
  EXPECT_LT(peak, 0.95f);  // under the limiter's ceiling, after the master fader
  EXPECT_GT(peak, 0.1f);
}

// A build from the audio an earlier build wrote (TEMBRIX_DEMO_AUDIO) renders and writes
// nothing and gives the same song: the same ids, the same project but for where its audio
// lies, the same sound. A folder that lacks one clip's file is not used.
TEST_F(DemoSong, TheAudioOfAnEarlierBuildMakesTheSameSong) {
  auto first = demo::build_demo_song(*engine_);
  ASSERT_TRUE(first) << first.error();
  const auto folder = demo::demo_folder();
  ASSERT_TRUE(folder) << folder.error();
  const std::filesystem::path made = dir_ / "made";
  std::filesystem::rename(*folder, made);
  std::string file_a = model::write_project(engine_->project());
  auto mix_a = engine_->bounce(std::nullopt, 8.0, 10.0);
  ASSERT_TRUE(mix_a) << mix_a.error();

  set_env("TEMBRIX_DEMO_AUDIO", made.c_str());
  auto second = demo::build_demo_song(*engine_);
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(*first, *second);
  std::size_t wavs = 0;
  for (const auto& e : std::filesystem::directory_iterator(*folder)) wavs += e.path().extension() == ".wav";
  EXPECT_EQ(wavs, 0u);
  std::string file_b = model::write_project(engine_->project());
  for (std::size_t at = 0; (at = file_a.find(folder->string(), at)) != std::string::npos;)
    file_a.replace(at, folder->string().size(), made.string());
  EXPECT_EQ(file_b, file_a);
  auto mix_b = engine_->bounce(std::nullopt, 8.0, 10.0);
  ASSERT_TRUE(mix_b) << mix_b.error();
  EXPECT_EQ(hash_of(mix_a->left, mix_a->right), hash_of(mix_b->left, mix_b->right));

  std::filesystem::remove(made / "Ad lib.wav");
  std::shared_ptr<engine::Engine> other = setup::new_engine(48000);
  auto third = demo::build_demo_song(*other);
  ASSERT_TRUE(third) << third.error();
  EXPECT_TRUE(std::filesystem::is_regular_file(*folder / "Ad lib.wav"));
  EXPECT_TRUE(std::filesystem::is_regular_file(*folder / "Kick_01.wav"));
}

// The demo's audio lies only where nobody else can read or swap it: a "tembrix-demo" that
// another user made in the shared temporary folder is not used, and a temporary folder where
// nothing can be made stops the build with the reason.
TEST_F(DemoSong, TheDemoFolderIsTheUsersOwn) {
  const std::filesystem::path shared = dir_ / "tembrix-demo";
  std::filesystem::create_directories(shared);
  std::filesystem::permissions(shared, std::filesystem::perms::all);
  (void)::chown(shared.c_str(), 65534, 65534);  // another user's, when the test may say so
  const auto folder = demo::demo_folder();
  ASSERT_TRUE(folder) << folder.error();
  EXPECT_NE(*folder, shared);
  for (std::filesystem::path p = *folder; p != dir_.path(); p = p.parent_path()) {
    struct stat st {};
    ASSERT_EQ(::lstat(p.c_str(), &st), 0) << p;
    EXPECT_EQ(st.st_uid, ::getuid()) << p;
    if (p != *folder) {
      EXPECT_EQ(st.st_mode & 077, 0u) << p << " is open to others";
    }
  }

  const std::filesystem::path file = dir_ / "not-a-folder";
  std::ofstream(file) << "x";
  set_env("TMPDIR", file.c_str());
  auto failed = demo::build_demo_song(*engine_);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "Not a directory");
  const auto named = demo::demo_folder();
  ASSERT_FALSE(named);
  EXPECT_EQ(named.error(), "the demo folder: Not a directory");
}

// Every run of one user shares the one demo folder, and no run removes what another wrote
// there: a project saved from the demo names files a later run still finds.
TEST_F(DemoSong, EveryRunSharesTheOneDemoFolder) {
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Another run: it makes the folder, writes one clip's file and ends.
    const auto made = demo::demo_folder();
    const std::string text = made ? made->string() : "";
    if (made) std::ofstream(*made / "Kick_01.wav") << "another run's";
    (void)!::write(pipe_ends[1], text.data(), text.size());
    ::_exit(made ? 0 : 1);
  }
  ::close(pipe_ends[1]);
  std::string theirs;
  char buffer[512];
  for (ssize_t n; (n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) theirs.append(buffer, n);
  ::close(pipe_ends[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  const auto ours = demo::demo_folder();
  ASSERT_TRUE(ours) << ours.error();
  EXPECT_EQ(ours->string(), theirs);
  EXPECT_EQ(ours->filename(), "tembrix-demo");
  std::ifstream kept(*ours / "Kick_01.wav");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "another run's");
}

TEST_F(DemoSong, AFailingStepStopsTheBuildWithItsText) {
  use_front(&refused_first_track);
  auto failed = demo::build_demo_song(*engine_);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "track_add: the project is full");
  const model::Project p = engine_->project();
  EXPECT_EQ(p.name, "Tidewater Motel");
  EXPECT_DOUBLE_EQ(p.bpm, 120.0);
  EXPECT_DOUBLE_EQ(p.master.volume_db, -6.0);
  EXPECT_TRUE(p.tracks.empty());
}

TEST_F(DemoSong, ACompleteBuildSendsItsCommandsOneByOne) {
  use_front(&counted);
  g_commands = 0;
  ASSERT_TRUE(demo::build_demo_song(*engine_));
  EXPECT_EQ(g_commands, 160);
}

TEST_F(DemoSong, MissingClipIdsOnlySkipTheNaming) {
  use_front(&no_clip_ids);
  auto ids = demo::build_demo_song(*engine_);
  ASSERT_TRUE(ids) << ids.error();
  EXPECT_FALSE(ids->keys_clip.has_value());
  EXPECT_TRUE(ids->vox_clip.has_value());
  for (const auto& t : engine_->project().tracks)
    if (t.name == "Keys") {
      for (const auto& c : t.clips) EXPECT_FALSE(c.name.starts_with("Keys ")) << c.name;
    }
}

}  // namespace
