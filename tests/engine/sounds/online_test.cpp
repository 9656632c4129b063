// The online library: the catalogue file, its cache and refresh, downloads through a file://
// folder and a local HTTP server, and library items added to the project.

#include <httplib.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/dsp/breaker/state.h"
#include "engine/model/project.h"
#include "engine/sounds/add.h"
#include "engine/sounds/catalog.h"
#include "tests/engine/dsp/breaker/kit_fixture.h"
#include "tests/engine/sounds/fixture.h"
#include "tests/engine/sounds/smf.h"
#include "tests/support/serving.h"

namespace soundtest {
namespace {

namespace online = sounds::online;

// A generated library: a kick one-shot, a 120 bpm loop, a chord phrase with a bass line and a
// drum groove, with their WAV and MIDI files.
json library_catalog() {
  auto files = [](std::initializer_list<std::pair<const char*, const char*>> list) {
    json out = json::array();
    for (const auto& [label, path] : list) out.push_back(json::array({label, path}));
    return out;
  };
  json items = json::array();
  items.push_back({{"t", "loop"},
                   {"p", "synth-loops"},
                   {"n", "Pulse"},
                   {"i", "synth"},
                   {"b", 120},
                   {"k", "Am"},
                   {"f", files({{"wav", "sounds/files/loops/pulse 1.wav"}})}});
  items.push_back({{"t", "oneshot"},
                   {"p", "core-drums"},
                   {"n", "Kick 1"},
                   {"i", "kick"},
                   {"g", json::array({"punchy", 3})},
                   {"f", files({{"soft", "sounds/files/drums/kick-soft.wav"},
                                {"hard", "/sounds/files/drums/kick.wav"}})}});
  items.push_back(
      {{"t", "midi"},
       {"p", "keys-midi"},
       {"n", "Night Chords"},
       {"i", "keys"},
       {"k", "C minor"},
       {"b", 92.5},
       {"f", files({{"mid", "sounds/files/midi/night.mid"}, {"bass", "sounds/files/midi/night-bass.mid"}})}});
  items.push_back({{"t", "midi"},
                   {"p", "grooves"},
                   {"n", "Funk Groove"},
                   {"i", "drums"},
                   {"f", files({{"mid", "sounds/files/midi/groove.mid"}})}});
  items.push_back({{"t", "sample"}, {"n", "bad kind"}, {"f", files({{"wav", "x.wav"}})}});
  items.push_back({{"t", "loop"}, {"n", "no files"}});
  items.push_back({{"t", "loop"}, {"n", "numeric path"}, {"f", json::array({json::array({"wav", 5})})}});
  json packs = json::array({json{{"id", "core-drums"}, {"name", "Core Drums"}}, 7});
  return {{"packs", packs}, {"items", items}};
}

void write_library(const std::filesystem::path& base) {
  write_file(base / "sounds" / "catalog.json", library_catalog().dump());
  write_tone(base / "sounds" / "files" / "loops" / "pulse 1.wav", 2.0);
  write_tone(base / "sounds" / "files" / "drums" / "kick.wav", 0.5);
  write_file(base / "sounds" / "files" / "midi" / "night.mid",
             smf::phrase({{0, 2, 60}, {0, 2, 63}, {2, 4.5, 67}}, 0));  // 6.5 beats
  write_file(base / "sounds" / "files" / "midi" / "night-bass.mid", smf::phrase({{0, 8, 36}}, 8));
  write_file(base / "sounds" / "files" / "midi" / "groove.mid",
             smf::phrase({{0, 0.25, 36}, {1, 0.25, 38}}, 0.5));
}

class Online : public SoundTest {
 protected:
  void use_folder() {
    write_library(dir / "server");
    set_env("TEMBRIX_SOUNDS_URL", ("file://" + (dir / "server").string()).c_str());
  }
  void load() {
    online::enable();
    ASSERT_TRUE(online::wait_idle(20));
  }
};

TEST(OnlineParse, ItemsPacksAndTexts) {
  const auto list = online::parse(library_catalog());
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].id, "lib:loop:synth-loops:Pulse");
  EXPECT_EQ(list[0].pack_name, "Synth loops");
  EXPECT_EQ(list[1].pack_name, "Core Drums");
  EXPECT_EQ(list[1].tags, std::vector<std::string>{"punchy"});
  EXPECT_EQ(list[1].audio(), std::optional<std::string>("/sounds/files/drums/kick.wav"));
  EXPECT_EQ(list[2].audio(), std::nullopt);
  EXPECT_EQ(list[2].file("bass"), std::optional<std::string>("sounds/files/midi/night-bass.mid"));
  const sounds::Item chords = list[2].to_item();
  EXPECT_EQ(chords.kind, "midi");
  EXPECT_EQ(chords.about, "Chord MIDI from Keys midi · 93 BPM · C minor · bass line included");
  EXPECT_EQ(chords.tags, "free library keys midi  C minor 93bpm");
  EXPECT_EQ(list[3].to_item().about, "Drum groove MIDI from Grooves");
  EXPECT_EQ(list[1].to_item().about, "Kick one-shot from Core Drums");
  online::LibItem bare = list[1];
  bare.instrument.clear();
  EXPECT_EQ(bare.to_item().about, " one-shot from Core Drums");
  online::LibItem soft;
  soft.files = {{"soft", "a"}, {"medium", "b"}};
  EXPECT_EQ(soft.audio(), std::optional<std::string>("b"));
  EXPECT_TRUE(online::parse(json::array()).empty());
  // The first character alone, by full upper-casing: it may become several. A malformed first
  // byte stays as it is.
  const std::vector<std::pair<std::string, std::string>> capitals = {
      {"élan vital", "Élan vital"},
      {"", ""},
      {"ßa", "SSa"},
      {"\uFB01ne cuts", "FIne cuts"},
      {"\u0149a", "\u02BCNa"},
      {std::string("\xFF") + "ab", std::string("\xFF") + "ab"}};
  for (const auto& [text, capital] : capitals) EXPECT_EQ(online::capitalize(text), capital) << text;
  EXPECT_EQ(online::encode_segment("a b(é)~"), "a%20b(%C3%A9)~");
  // Tempos are whole numbers written without decimals at any size; a negative one that rounds
  // to zero is 0.
  const struct {
    double bpm;
    std::string shown;
  } tempos[] = {{92.5, "93"}, {-2.5, "-3"}, {-0.4, "0"}, {1e20, "100000000000000000000"}};
  for (const auto& t : tempos) {
    online::LibItem loop = list[0];
    loop.bpm = t.bpm;
    const sounds::Item item = loop.to_item();
    EXPECT_EQ(item.about, "Synth loop from Synth loops · " + t.shown + " BPM · Am") << t.bpm;
    EXPECT_TRUE(item.tags.ends_with(" Am " + t.shown + "bpm")) << item.tags;
  }
}

TEST_F(Online, LocalPathsStayInsideTheLibrary) {
  const std::filesystem::path root = dir / "library";  // the folder the environment gives
  EXPECT_EQ(online::root(), root);
  EXPECT_EQ(online::local_path("/sounds/files/a/b.wav"), root / "a" / "b.wav");
  EXPECT_EQ(online::local_path("sounds/a/b.wav"), root / "a" / "b.wav");
  EXPECT_EQ(online::local_path("sounds/../../x//./y:z\\w.wav"), root / "x" / "y_z_w.wav");
}

TEST_F(Online, OffMeansNothing) {
  online::enable();
  EXPECT_EQ(online::status(), json({{"enabled", false},
                                    {"loading", false},
                                    {"count", 0},
                                    {"error", nullptr},
                                    {"generation", 0},
                                    {"folder", online::root().string()}}));
}

TEST_F(Online, CacheAndRefreshFromAFolder) {
  use_folder();
  load();
  json st = online::status();
  EXPECT_EQ(st["count"], 4);
  EXPECT_EQ(st["generation"], 1);
  EXPECT_EQ(st["error"], nullptr);
  EXPECT_EQ(st["folder"], (dir / "library").string());
  EXPECT_TRUE(std::filesystem::exists(dir / "library" / "catalog.json"));
  // A fresh copy (an hour old) loads without a refresh; a stale one (seven hours) refreshes.
  const auto now = std::filesystem::file_time_type::clock::now();
  std::filesystem::last_write_time(online::root() / "catalog.json", now - std::chrono::hours(1));
  online::reset_for_tests();
  online::enable();
  EXPECT_EQ(online::status()["loading"], false);
  EXPECT_EQ(online::status()["generation"], 1);
  std::filesystem::last_write_time(online::root() / "catalog.json", now - std::chrono::hours(7));
  online::reset_for_tests();
  load();
  EXPECT_EQ(online::status()["generation"], 2);
  // The catalogue lists the drum one-shot first, then the loop, then MIDI items.
  const json list = ok("sound_list", {{"query", "free library"}});
  ASSERT_EQ(list["count"], 4);
  EXPECT_EQ(list["items"][0]["id"], "lib:oneshot:core-drums:Kick 1");
  EXPECT_EQ(list["items"][1]["kind"], "loop");
  EXPECT_EQ(list["library"]["count"], 4);
  EXPECT_EQ(ok("sound_list", {{"kind", "midi"}})["count"], 2);
}

// A fresh cached copy that is not UTF-8 text counts as unreadable and is fetched again; one
// that is text but damaged is judged by its age and left until it is stale.
TEST_F(Online, AFreshCopyThatIsNotTextIsFetchedAgain) {
  use_folder();
  const struct {
    std::string bytes;
    int generation;
  } cases[] = {{"{\"items\": \"\xFF\"}", 1}, {"{\"items\": [", 0}};
  for (const auto& c : cases) {
    write_file(online::root() / "catalog.json", c.bytes);
    online::reset_for_tests();
    load();
    EXPECT_EQ(online::status()["generation"], c.generation) << c.bytes;
  }
}

// Library items as sounds: downloaded into the library folder and placed as ordinary commands.
TEST_F(Online, AddingLibraryItems) {
  use_folder();
  load();
  // A one-shot becomes an audio clip on a new track; the file is downloaded once.
  const std::size_t depth = undo_depth();
  const json kick = ok("sound_add", {{"id", "Kick 1"}});
  EXPECT_EQ(undo_depth(), depth + 1);
  EXPECT_EQ(kick["created_track"], true);
  EXPECT_EQ(kick["sound"], "Kick 1");
  EXPECT_EQ(kick["file"], (online::root() / "drums" / "kick.wav").string());
  EXPECT_TRUE(std::filesystem::exists(online::root() / "drums" / "kick.wav"));
  EXPECT_FALSE(std::filesystem::exists(online::root() / "drums" / "kick.part"));

  // A 120 bpm loop in a 120.04 bpm song is not stretched.
  ok("project_set", {{"bpm", 120.04}});
  const json loop = ok("sound_add", {{"id", "lib:loop:synth-loops:Pulse"}});
  EXPECT_FALSE(loop.contains("stretched"));
  ok("project_set", {{"bpm", 121}});
  const json loop2 = ok("sound_add", {{"id", "lib:loop:synth-loops:Pulse"}});
  EXPECT_TRUE(loop2.contains("stretched"));
  ok("project_set", {{"bpm", 120}});

  // A 6.5-beat chord part becomes two bars on a new keys track; its bass line gets its own.
  const json chords = ok("sound_add", {{"id", "Night Chords"}});
  EXPECT_EQ(chords["bars"], 2);
  EXPECT_EQ(chords["notes"], 3);
  EXPECT_EQ(chords["key"], "C minor");
  EXPECT_EQ(chords["bpm"], 92.5);
  EXPECT_EQ(chords["created_track"], true);
  const json bass = ok("sound_add", {{"id", "Night Chords"}, {"part", "bass"}});
  const model::Project p = project();
  const model::Track* bt = p.track(bass["track"].get<std::string>());
  ASSERT_NE(bt, nullptr);
  EXPECT_EQ(bt->name, "Night Chords Bass");
  ASSERT_EQ(bt->clips.size(), 1u);
  EXPECT_EQ(bt->clips[0].name, "Night Chords (bass)");
  EXPECT_NEAR(bt->clips[0].length, 4.0, 1e-9);  // exactly 8 beats stays 2 bars
  // A drum groove makes a drum track without a starter pattern: only the groove's clip.
  const json groove = ok("sound_add", {{"id", "Funk Groove"}});
  const model::Project p2 = project();
  const model::Track* gt = p2.track(groove["track"].get<std::string>());
  ASSERT_NE(gt, nullptr);
  EXPECT_EQ(gt->instrument->type, "drums");
  ASSERT_EQ(gt->clips.size(), 1u);
  EXPECT_NEAR(gt->clips[0].length, 2.0, 1e-9);  // half a beat gets one bar

  // MIDI onto an audio track, a missing bass line and a vanished item are refused.
  EXPECT_EQ(
      err("sound_add", {{"id", "Funk Groove"}, {"track", kick["track"]}}),
      "MIDI goes on instrument tracks and 'Kick 1' is not one — leave `track` out and a new one is made");
  EXPECT_EQ(err("sound_add", {{"id", "Funk Groove"}, {"part", "bass"}}), "'Funk Groove' has no bass line");
  EXPECT_EQ(sounds::add_library_item(*engine, json::object(), "lib:loop:x:y", std::nullopt, std::nullopt, 0)
                .error(),
            "that sound is no longer in the library");
}

// A MIDI item whose clip the timeline refuses changes nothing: no new track, no undo step,
// whether the track would have been a keys track or a drum track.
TEST_F(Online, ARefusedMidiClipMakesNoTrack) {
  use_folder();
  const std::string long_note = smf::phrase({{0, 500000, 60}}, 0);  // 250,000 s at 120 bpm
  write_file(dir / "server" / "sounds" / "files" / "midi" / "night.mid", long_note);
  write_file(dir / "server" / "sounds" / "files" / "midi" / "groove.mid", long_note);
  load();
  const std::size_t depth = undo_depth();
  for (const char* item : {"Night Chords", "Funk Groove"}) {
    const std::string error = err("sound_add", {{"id", item}});
    EXPECT_EQ(error.rfind("clip 'MIDI' would end at ", 0), 0u) << item << ": " << error;
    EXPECT_TRUE(project().tracks.empty()) << item;
    EXPECT_EQ(undo_depth(), depth) << item;
  }
  // A track that cannot take MIDI is what the refusal names, before the clip's own trouble.
  const json audio = ok("track_add", {{"kind", "audio"}, {"name", "Vox"}});
  EXPECT_EQ(err("sound_add", {{"id", "Night Chords"}, {"track", audio["id"]}}),
            "MIDI goes on instrument tracks and 'Vox' is not one — leave `track` out and a new one is made");
}

TEST_F(Online, OneShotsOnABreakerTrackGoOnAPad) {
  breaker_test::write_test_kit(dir / "kits" / "test-kit");
  set_env("TEMBRIX_KITS_DIR", (dir / "kits").c_str());
  use_folder();
  load();
  const json drums =
      ok("track_create", {{"type", "drums"}, {"sound", "breaker:test-kit"}, {"pattern", "none"}});
  const std::string id = drums["id"].get<std::string>();
  const std::size_t depth = undo_depth();
  // The pad is the item's instrument word ("kick") unless `pad` names another.
  const json kick = ok("sound_add", {{"id", "Kick 1"}, {"track", id}});
  EXPECT_EQ(undo_depth(), depth + 1);
  EXPECT_EQ(kick["track"], id);
  EXPECT_EQ(kick["created_track"], false);
  EXPECT_EQ(kick["sound"], "Kick 1");
  EXPECT_EQ(kick["file"], (online::root() / "drums" / "kick.wav").string());
  ok("sound_add", {{"id", "Kick 1"}, {"track", "Drums"}, {"pad", "snare"}});
  const model::Project p = project();
  ASSERT_EQ(p.tracks.size(), 1u);
  const auto st = dsp::breaker::state::State::parse(p.tracks[0].instrument->state);
  ASSERT_EQ(st.samples.size(), 2u);
  EXPECT_EQ(st.samples[0].note, 36);
  EXPECT_EQ(st.samples[1].note, 38);
  // A loop never goes on a pad; without a track it becomes an audio clip on a new track.
  EXPECT_EQ(err("sound_add", {{"id", "lib:loop:synth-loops:Pulse"}, {"track", id}}),
            "'Pulse' is a loop — loops go on audio tracks; leave `track` out and a new one is made");
  EXPECT_EQ(project().tracks.size(), 1u);
  EXPECT_EQ(ok("sound_add", {{"id", "lib:loop:synth-loops:Pulse"}})["created_track"], true);
  engine.reset();  // its threads read the environment
  unsetenv("TEMBRIX_KITS_DIR");
}

TEST_F(Online, AuditionsOfLibraryItems) {
  use_folder();
  // A loop that also carries a one-shot's file plays its rendered audio, the "wav" file.
  json catalog = library_catalog();
  catalog["items"].push_back({{"t", "loop"},
                              {"p", "synth-loops"},
                              {"n", "Layered"},
                              {"b", 120},
                              {"f", json::array({json::array({"hard", "sounds/files/drums/kick.wav"}),
                                                 json::array({"wav", "sounds/files/loops/pulse 1.wav"})})}});
  write_file(dir / "server" / "sounds" / "catalog.json", catalog.dump());
  load();
  write_tone(dir / "server" / "sounds" / "files" / "drums" / "kick.wav", 12, 1.0f);
  const json kick = ok("sound_preview", {{"id", "lib:oneshot:core-drums:Kick 1"}, {"level_db", 0}});
  EXPECT_NEAR(kick["seconds"].get<double>(), 10.0, 0.01);  // one-shots are cut to 10 s
  EXPECT_NEAR(kick["peak_db"].get<double>(), 20 * std::log10(0.98), 0.05);
  EXPECT_EQ(err("sound_preview", {{"id", "Night Chords"}}), "that sound has nothing to play");
  EXPECT_NEAR(ok("sound_preview", {{"id", "lib:loop:synth-loops:Layered"}})["seconds"].get<double>(), 2.0,
              0.05);
  EXPECT_TRUE(project().tracks.empty());
}

// A server on 127.0.0.1 that the test controls: the generated library, then garbage, then an
// empty list, then nothing at all.
class Server {
 public:
  explicit Server(std::filesystem::path base) : base_(std::move(base)) {
    server_.Get(R"(/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      paths_.push_back(req.target);
      if (req.path == "/sounds/catalog.json" && !catalog_.empty()) {
        res.set_content(catalog_, "application/json");
        return;
      }
      std::ifstream in(base_ / req.matches[1].str(), std::ios::binary);
      if (!in) {
        res.status = 404;
        return;
      }
      std::stringstream s;
      s << in.rdbuf();
      res.set_content(s.str(), "application/octet-stream");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
  }
  // Apart from the binding, so the address can go into the environment before this thread runs.
  void listen() { serving_.start(server_); }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  void answer_catalog(std::string text) {
    std::lock_guard lock(mutex_);
    catalog_ = std::move(text);
  }
  std::vector<std::string> paths() {
    std::lock_guard lock(mutex_);
    return paths_;
  }

 private:
  std::filesystem::path base_;
  httplib::Server server_;
  int port_ = 0;
  std::mutex mutex_;
  std::string catalog_;
  std::vector<std::string> paths_;
  test_support::Serving serving_;
};

TEST_F(Online, HttpServerAnswersWellBadlyOrNotAtAll) {
  write_library(dir / "server");
  write_tone(dir / "server" / "sounds" / "files" / "é b.wav", 0.2);
  auto server = std::make_unique<Server>(dir / "server");
  set_env("TEMBRIX_SOUNDS_URL", server->url().c_str());  // no trailing "/": one is added
  server->listen();
  load();
  EXPECT_EQ(online::status()["count"], 4);
  EXPECT_EQ(online::status()["error"], nullptr);
  // Downloads percent-encode each segment of the path.
  auto local = online::ensure("sounds/files/é b.wav");
  ASSERT_TRUE(local.ok()) << local.error();
  const auto paths = server->paths();
  EXPECT_NE(std::find(paths.begin(), paths.end(), "/sounds/files/%C3%A9%20b.wav"), paths.end());

  // A damaged list and an empty one leave the list and the cached file as they were.
  const std::string cached = [&] {
    std::ifstream in(online::root() / "catalog.json");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }();
  server->answer_catalog("this is not json");
  online::reset_for_tests();
  std::filesystem::last_write_time(online::root() / "catalog.json",
                                   std::filesystem::file_time_type::clock::now() - std::chrono::hours(8));
  load();
  json st = online::status();
  EXPECT_EQ(st["count"], 4);
  EXPECT_EQ(st["error"].get<std::string>().rfind("the sound library list is damaged: ", 0), 0u) << st.dump();
  server->answer_catalog("{}");
  online::reset_for_tests();
  load();
  EXPECT_EQ(online::status()["error"], "the sound library list came back empty");
  EXPECT_EQ(online::status()["generation"], 1);  // the cached list only
  {
    std::ifstream in(online::root() / "catalog.json");
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_EQ(s.str(), cached);
  }
  // A missing file on the server and then no server at all: the fetch's message, nothing placed.
  EXPECT_EQ(online::ensure("sounds/files/none.wav")
                .error()
                .rfind("could not download that sound (is the computer online?) — download failed (", 0),
            0u);
  const std::string url = server->url();
  server.reset();
  online::reset_for_tests();
  load();
  EXPECT_EQ(online::status()["error"].get<std::string>().rfind(
                "download failed (" + url + "/sounds/catalog.json): ", 0),
            0u);
  std::filesystem::remove_all(online::root() / "loops");
  const std::size_t tracks = project().tracks.size();
  EXPECT_EQ(
      err("sound_add", {{"id", "lib:loop:synth-loops:Pulse"}}).rfind("could not download that sound", 0), 0u);
  EXPECT_EQ(project().tracks.size(), tracks);
}

}  // namespace
}  // namespace soundtest
