// A whole studio session against a scripted model and a local builder: the builder compiles
// the agent's WAT source with wat2wasm and listens to the module in the sandbox, build errors
// go back to the model, the module that passes is stored with its digest, placed on a track
// of a real engine and heard there; bad modules leave the folder, track and project alone.

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "community/host.h"
#include "engine/base64/base64.h"
#include "engine/engine/engine.h"
#include "engine/model/project.h"
#include "engine/net/fetch.h"
#include "engine/setup/engine_setup.h"
#include "sandbox/module.h"
#include "studio/cloud_host.h"
#include "studio/placing.h"
#include "studio/session.h"
#include "studio/tools.h"
#include "studio/workers.h"
#include "tests/engine/cloud/cloud_fixture.h"
#include "tests/studio/studio_fixture.h"
#include "tests/support/fake_plugins.h"
#include "tests/support/live_play.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tone_asset.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace studio_test;
using Kind = studio::StudioLine::Kind;

// A complete plugin module in WAT: one parameter "gain" (0 to 2, default `gain`), the
// description at 1024 and the buffers at 64 KiB; `process` is the body of tmb_process.
std::string plugin_wat(const std::string& name, double gain, const std::string& process = "") {
  // The name goes into the JSON as it stands, so it must hold no quote or backslash.
  // std::to_string writes six decimals, so a gain of 0.5 reads 0.500000 here and in the module's
  // global alike.
  const std::string desc = R"({"abi":1,"name":")" + name +
                           R"(","kind":"effect","params":[{"name":"gain","min":0,"max":2,"default":)" +
                           std::to_string(gain) + "}]}";
  std::string escaped;
  // Quotes are escaped for the WAT string literal only. Each \" becomes a single byte in the
  // module's memory, which is why tmb_desc_len further down reports desc.size() and not
  // escaped.size().
  for (char c : desc) escaped += c == '"' ? std::string("\\\"") : std::string(1, c);
  // $i counts samples and starts at 0, as WebAssembly locals do. Shifting it left by 2 gives a
  // byte offset, so sample 3 is at 65536 + 12 on the left and 98304 + 12 on the right. Each buffer
  // has 32768 bytes, room for 8192 floats, and the right one ends exactly at the end of the two
  // memory pages.
  const std::string gain_loop = R"(
    (local $i i32) (local $at i32)
    (block $done (loop $next
      (br_if $done (i32.ge_u (local.get $i) (local.get $n)))
      (local.set $at (i32.add (i32.const 65536) (i32.shl (local.get $i) (i32.const 2))))
      (f32.store (local.get $at) (f32.mul (f32.load (local.get $at)) (global.get $gain)))
      (local.set $at (i32.add (i32.const 98304) (i32.shl (local.get $i) (i32.const 2))))
      (f32.store (local.get $at) (f32.mul (f32.load (local.get $at)) (global.get $gain)))
      (local.set $i (i32.add (local.get $i) (i32.const 1)))
      (br $next))))";
  // `process` is spliced in right after the parameter $n, so a body that needs locals must declare
  // them first, and it must leave nothing on the stack. The gain global starts at the default, so
  // a module works before tmb_set_param is ever called; that function acts on index 0 and ignores
  // other indexes.
  return "(module\n (memory $mem 2)\n (export \"memory\" (memory $mem))\n (global $gain (mut f32) "
         "(f32.const " +
         std::to_string(gain) + "))\n (data (i32.const 1024) \"" + escaped + "\")\n" +
         " (func (export \"tmb_abi\") (result i32) (i32.const 1))\n" +
         " (func (export \"tmb_prepare\") (param f32 i32))\n" +
         " (func (export \"tmb_desc_ptr\") (result i32) (i32.const 1024))\n" +
         " (func (export \"tmb_desc_len\") (result i32) (i32.const " + std::to_string(desc.size()) + "))\n" +
         " (func (export \"tmb_buf_l\") (result i32) (i32.const 65536))\n" +
         " (func (export \"tmb_buf_r\") (result i32) (i32.const 98304))\n" +
         " (func (export \"tmb_process\") (param $n i32)" + (process.empty() ? gain_loop : process) + ")\n" +
         " (func (export \"tmb_set_param\") (param $index i32) (param $value f32)\n"
         "   (if (i32.eqz (local.get $index)) (then (global.set $gain (local.get $value)))))\n" +
         " (func (export \"tmb_midi\") (param i32 i32 i32 i32))\n (func (export \"tmb_reset\"))\n)\n";
}

// The cloud service: the model's relay answering from a script and the builder, which
// compiles WAT and runs a short listening test of its own in the sandbox.
struct StudioCloud : cloud_test::CloudFixture {
  // Guards script, bodies and build_sets, which the request handlers change outside the test's own
  // flow of control.
  std::mutex script_mutex;
  // Replies are taken from the front, one for each call to /v1/invoke.
  std::deque<json> script;
  // Whole relay requests in order of arrival; what is meant for the model sits under the "body"
  // key of each.
  std::vector<json> bodies;
  std::vector<json> build_sets;  // the knob settings of every build asked for
  test_support::TempDir scratch{"studio-builder"};
  // Numbers the scratch files, so that no build overwrites the source, module or error text of
  // another.
  std::atomic<int> compiles{0};
  bool skip_listening = false;  // a builder that lets any module through
  // Both the environment variable and install_from use this folder. A subfolder's name doubles as
  // the plugin's slug: "half-gain" here is "tmb:half-gain" in a track's chain.
  test_support::TempDir plugins{"studio-plugins"};
  // Declared after the temporary folders, so the fixture lets go of the engine before those
  // folders are destroyed.
  std::shared_ptr<engine::Engine> engine;
  const cloud::Stored account = cloud::Credits{"refresh", "me@x.io"};

  void SetUp() override {
    CloudFixture::SetUp();
    env.set("TEMBRIX_PLUGINS_DIR", plugins.path().c_str());
    env.set("TEMBRIX_LIBRARY_DIR", (dir / "library").c_str());
    answer("/auth/refresh", 200, R"({"access_token":"tok","expires_in":3600})");
    fake.post("/v1/invoke", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(script_mutex);
      bodies.push_back(json::parse(req.body));
      // `next` is a copy, so popping the script afterwards does not disturb it. An exhausted
      // script yields plain text without a tool call instead of an HTTP error.
      json next = script.empty()
                      ? json{{"content", json::array({{{"type", "text"}, {"text", "Out of script."}}})}}
                      : script.front();
      if (!script.empty()) script.pop_front();
      // Every reply costs the same, scripted or not, so a turn's total is 0.25 times the number of
      // model calls.
      res.set_header("x-tembrix-charge-usd", "0.25");
      res.set_content(next.dump(), "application/json");
    });
    fake.post("/v1/build", [this](const httplib::Request& req, httplib::Response& res) {
      const json body = json::parse(req.body);
      {
        // The lock covers only the note of the settings, not the compile, so a slow wat2wasm run
        // does not hold up the other handler. The settings are noted before building, which means
        // failed builds are listed too.
        std::lock_guard lock(script_mutex);
        build_sets.push_back(body["set"]);
      }
      res.set_content(build(body).dump(), "application/json");
    });
    // A fatal failure in SetUp keeps the test body from running, so no test starts without a
    // sandbox engine.
    ASSERT_TRUE(sandbox::engine().ok());
    engine = setup::new_engine(48000);
    engine->set_plugin_host(std::make_shared<test::ListHost>());
    community::install_from(*engine, plugins.path());
  }

  // Goes through three stages and answers at the first that fails: "compile" for wat2wasm, "load"
  // for the sandbox's compile and instantiate, "listen" for a fault while processing. The stage
  // name turns up in what the model reads, as in "compile failed:" or "listen failed:".
  json build(const json& body) {
    const int n = ++compiles;
    const fs::path wat = scratch / ("b" + std::to_string(n) + ".wat");
    const fs::path wasm = scratch / ("b" + std::to_string(n) + ".wasm");
    const fs::path errors = scratch / ("b" + std::to_string(n) + ".txt");
    write(wat, body["source"].get<std::string>());
    // The paths are in single quotes for the shell, and stderr goes to a file of its own because
    // its text becomes the "errors" of the reply.
    const std::string command = std::string(TEMBRIX_WAT2WASM) + " '" + wat.string() + "' -o '" +
                                wasm.string() + "' 2> '" + errors.string() + "'";
    if (std::system(command.c_str()) != 0)
      return {{"ok", false}, {"stage", "compile"}, {"errors", read(errors)}};
    const std::string bytes = read(wasm);
    // The span only borrows `bytes`, which therefore has to stay alive and unchanged until the
    // module is encoded for the reply.
    const std::span<const std::uint8_t> module(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                               bytes.size());
    auto compiled = sandbox::Module::compile(module);
    if (!compiled) return {{"ok", false}, {"stage", "load"}, {"errors", compiled.error()}};
    // 480 frames at 48000 Hz is 10 ms. The sample vectors below have the same length, so the whole
    // test signal fits in one process call.
    auto instance = (*compiled)->instantiate(480, 48000.0f);
    if (!instance) return {{"ok", false}, {"stage", "load"}, {"errors", instance.error()}};
    const sandbox::Desc& desc = (*instance)->desc();
    json knobs = json::array();
    // Settings arrive by name but set_param takes a position, so the loop follows the
    // description's order. A setting that matches no parameter is passed over without an error.
    for (std::size_t i = 0; i < desc.params.size(); ++i) {
      knobs.push_back({{"name", desc.params[i].name}});
      if (auto it = body["set"].find(desc.params[i].name); it != body["set"].end())
        (*instance)->set_param(static_cast<std::uint32_t>(i), it->get<float>());
    }
    std::vector<float> left(480), right(480);
    // 0.0576 radians a sample is about 440 Hz at 48 kHz. The 480 samples hold more than four
    // cycles, so some land very near the crest: the input peaks just under 0.5, and a gain of 2
    // gives 0.99 and a little more.
    for (std::size_t i = 0; i < left.size(); ++i) left[i] = right[i] = 0.5f * std::sin(0.0576f * float(i));
    if (!skip_listening) (*instance)->process(left, right);
    // A fault is read from the instance after the call. When listening is skipped nothing has run
    // yet, so a module that would trap or loop passes this point.
    if ((*instance)->failed())
      return {{"ok", false}, {"stage", "listen"}, {"errors", "the plugin stopped with a fault"}};
    float peak = 0;
    for (float v : left) peak = std::max(peak, std::abs(v));
    // The module's bytes travel as base64 because JSON strings can only hold text.
    return {{"ok", true},
            {"wasm", base64::encode(module)},
            {"bytes", bytes.size()},
            {"report",
             {{"plugin", {{"name", desc.name}, {"kind", "effect"}}}, {"knobs", knobs}, {"peak", peak}}}};
  }

  // Builds a model reply with a single tool call. The id ties the call to its tool_result, which
  // carries it as tool_use_id.
  static json tool_use(const std::string& id, const std::string& name, json input) {
    return {{"content",
             json::array({{{"type", "tool_use"}, {"id", id}, {"name", name}, {"input", std::move(input)}}})}};
  }
  // The tool results the model was sent last, by tool_use id.
  std::map<std::string, std::string> results() {
    std::lock_guard lock(script_mutex);
    std::map<std::string, std::string> out;
    for (const json& b : bodies.back()["body"]["messages"].back()["content"])
      if (b["type"] == "tool_result") out[b["tool_use_id"]] = b["content"][0]["text"];
    return out;
  }
  // Both caps are left without a value, so the charges the fake relay reports are not measured
  // against a limit.
  cloud::Config config() {
    cloud::Config c;
    c.monthly_cap_usd.reset();
    c.per_request_cap_usd.reset();
    return c;
  }
  // One sine second on a track "Song" of the engine's project.
  void song() {
    const std::optional<model::Asset> asset = test_support::write_tone_asset(dir / "tone.wav");
    // A failed ASSERT in a helper leaves only the helper: the test that called song() carries on
    // with the failure recorded.
    ASSERT_TRUE(asset);
    model::Project p = model::Project::new_("Song", 48000);
    p.assets.emplace(asset->id, *asset);
    model::Track track = model::Track::new_(model::TrackKind::audio, "Song", 0);
    track.id = "trk_song";
    model::Clip clip;
    clip.id = "clip_song";
    clip.kind = model::ClipKind::audio;
    // The clip finds its sound by id, so this has to be the id that write_tone_asset gives its
    // asset.
    clip.asset = "ast_tone";
    clip.length = 1.0;
    track.clips.push_back(clip);
    p.tracks.push_back(std::move(track));
    // The project is replaced and the graph synced under one hold of the state lock, so no other
    // holder of the lock sees the new project with the old graph. The lock goes at the end of the
    // function, before a caller plays or places anything.
    auto state = engine->lock_state();
    state->project = std::move(p);
    engine::sync_graph(*state, engine->shared());
  }
  // Plays the stretch through the live engine and returns the loudest left sample, so the devices
  // on the track count in the result.
  float peak(double from, double to) {
    float out = 0;
    for (float v : test::play_live(*engine, from, to).left) out = std::max(out, std::abs(v));
    return out;
  }
};

// The window's part of a panel picture: answers the request with a picture of the panel.
void answer_panel_views(const std::shared_ptr<studio::StudioShared>& shared, std::atomic<bool>& stop,
                        std::vector<json>& asked) {
  while (!stop) {
    {
      // The lock lives in an inner block and is released before the sleep; otherwise the worker
      // could hardly get at the record between polls.
      std::lock_guard lock(shared->mutex);
      if (shared->panel_view) {
        // The request is noted and cleared, and the reply set, under one lock. Clearing it means a
        // later poll does not answer the same request twice.
        asked.push_back(*shared->panel_view);
        shared->panel_view.reset();
        shared->panel_view_reply = picture(400, 300);
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Runs one agent turn from prompt to finish, then checks in turn what the model read, what the
// folder holds, what the person saw, and how the plugin sounds on a track.
TEST_F(StudioCloud, WholeSessionBuildsHearsAndPlacesThePlugin) {
  const fs::path folder = plugins / "half-gain";
  // The knob names the module's one parameter and lies within the 400 by 200 panel, so the checker
  // has nothing to report in answers[3].
  const json panel = {
      {"size", {400, 200}},
      {"widgets", json::array({{{"type", "knob"}, {"param", "gain"}, {"x", 150}, {"y", 50}, {"size", 80}}})}};
  // The first source is cut off in mid-expression and fails to compile; the second is whole. Both
  // writes and the listen call reach the builder, which makes the three builds counted in the cost
  // line.
  script = {
      tool_use("w1", "write_plugin", {{"source", "(module (func"}}),
      tool_use("w2", "write_plugin", {{"source", plugin_wat("Half Gain", 0.5)}}),
      tool_use("l1", "listen", {{"set", {{"gain", 2.0}}}}),
      tool_use("p1", "write_panel", {{"panel", panel}}),
      tool_use("v1", "view_panel", {{"set", {{"gain", 1.5}}}}),
      tool_use("f1", "finish", {{"summary", "Halves the level. Turn gain up for more."}}),
  };
  auto shared = std::make_shared<studio::StudioShared>();
  shared->busy = true;
  std::atomic<bool> stop{false};
  std::vector<json> asked;
  // The worker runs on the test's own thread, so the window's part needs another one to answer
  // view_panel meanwhile. std::thread copies its arguments, hence std::ref for the two the test
  // reads or sets itself.
  std::thread window(answer_panel_views, shared, std::ref(stop), std::ref(asked));
  studio::agent_turn_worker({config(), folder, "make a half gain", {}, account, shared, {}});
  // Joining before `asked` is read makes that read free of races. No ASSERT may come between
  // starting the thread and joining it, since destroying a joinable std::thread ends the program.
  stop = true;
  window.join();

  // Each tool's answer as the model read it.
  std::vector<std::string> answers;
  // The session is opened again from the folder, so these are the answers as saved, not as held in
  // the worker's memory.
  for (const json& m : studio::Session::open(folder).messages)
    for (const json& b : m["content"])
      if (b["type"] == "tool_result") answers.push_back(b["content"][0]["text"]);
  ASSERT_EQ(answers.size(), 6u);
  EXPECT_TRUE(answers[0].starts_with("compile failed:\n")) << answers[0];
  // json sorts its keys, so "knobs" leads the report although the builder lists "plugin" first.
  EXPECT_TRUE(answers[1].starts_with("Built (0 kB). Listening report:\n{\"knobs\":[{\"name\":\"gain\"}]"))
      << answers[1];
  EXPECT_NE(answers[2].find("\"peak\":0.99"), std::string::npos) << answers[2];  // gain 2 on a 0.5 sine
  EXPECT_EQ(answers[3], "Saved. No problems found by the checker; view_panel to look at it.");
  EXPECT_EQ(answers[4], "The panel as it looks now:");
  EXPECT_EQ(answers[5], "Done.");
  EXPECT_EQ(asked, std::vector<json>{json({{"gain", 1.5}})});
  // One model call for each scripted reply: finish ended the turn, as a seventh call would have
  // been recorded here.
  EXPECT_EQ(bodies.size(), 6u);
  EXPECT_NE(bodies[0]["body"]["system"].dump().find("You are the Plugin Studio assistant"),
            std::string::npos);

  // The folder: source, module with its digest, description, panel, conversation.
  EXPECT_EQ(read(folder / "source.rs"), plugin_wat("Half Gain", 0.5));
  const std::string wasm = read(folder / "plugin.wasm");
  EXPECT_EQ(studio::recorded_wasm_digest(folder), net::sha256_hex(wasm));
  EXPECT_EQ(json::parse(read(folder / "plugin.json"))["params"], json::array({"gain"}));
  EXPECT_EQ(json::parse(read(folder / "panel.json")), panel);
  // The prompt, then a model reply and a tool result for each of the six calls: 1 + 6 × 2 = 13.
  EXPECT_EQ(studio::Session::open(folder).messages.size(), 13u);

  // What the person saw, and that the builder calls carried the studio's label.
  {
    std::lock_guard lock(shared->mutex);
    EXPECT_FALSE(shared->busy);
    // Checked first because size() - 2 is unsigned and would wrap around on a shorter list.
    ASSERT_GE(shared->lines.size(), 2u);
    EXPECT_EQ(shared->lines[0],
              (studio::StudioLine{Kind::progress, "Building the plugin and listening to it"}));
    EXPECT_EQ(shared->lines[shared->lines.size() - 2].text, "Halves the level. Turn gain up for more.");
    const studio::StudioLine& cost = shared->lines.back();
    EXPECT_EQ(cost.kind, Kind::cost);
    // Six model calls at 0.25 each.
    EXPECT_DOUBLE_EQ(cost.usd, 1.5);
    EXPECT_EQ(cost.builds, 3u);
    EXPECT_EQ(cost.images, 0u);
  }
  for (const auto& seen : fake.seen("/v1/build")) EXPECT_EQ(seen.header("x-tembrix-via"), "studio");

  // On a track: the plugin halves the song; a rebuild takes the old device's place. A module
  // put there by anything but the studio is not loaded.
  song();
  // One extra byte changes the file's digest while the recorded one stays as it was, so placing
  // must refuse and leave the project equal to the copy taken here. The real bytes are put back
  // before the next placement.
  write(folder / "plugin.wasm", wasm + "x");
  const model::Project untouched = engine->project();
  EXPECT_TRUE(studio::place_build(*engine, folder, "half-gain", "Half Gain", false, std::nullopt).error);
  EXPECT_EQ(engine->project(), untouched);
  write(folder / "plugin.wasm", wasm);
  const float dry = peak(0.1, 0.5);
  // A silent track would make the ratio below meaningless, so the dry level is checked first.
  ASSERT_GT(dry, 0.4f);
  studio::Placed placed = studio::place_build(*engine, folder, "half-gain", "Half Gain", false, std::nullopt);
  ASSERT_FALSE(placed.error) << *placed.error;
  ASSERT_TRUE(placed.device);
  EXPECT_EQ(placed.device->track, "trk_song");
  // The ratio is the module's default gain of 0.5; no parameter has been set on the device.
  EXPECT_NEAR(peak(0.1, 0.5) / dry, 0.5f, 0.01f);
  // The eq moves the first device from index 0 to 1. Placing again must replace it there, leaving
  // a chain of two and not three.
  ASSERT_TRUE(engine->command("fx_add", {{"target", "trk_song"}, {"type", "eq"}, {"index", 0}}).ok());
  studio::Placed again = studio::place_build(*engine, folder, "half-gain", "Half Gain", false, std::nullopt);
  ASSERT_TRUE(again.device);
  const model::Project project = engine->project();
  ASSERT_EQ(project.tracks[0].chain.size(), 2u);
  EXPECT_EQ(project.tracks[0].chain[0].type, "eq");
  EXPECT_EQ(project.tracks[0].chain[1].type, "tmb:half-gain");
  // Values are mapped from the parameter's own range to 0 to 1: with a range of 0 to 2, a gain of
  // 1.0 becomes 0.5. Names that are not parameters are dropped, and 30 is held to the top of the
  // range, giving 1.0.
  EXPECT_EQ(studio::normalised_params(json{{"gain", 1.0}, {"other", 3}, {"text", "x"}}, "tmb:half-gain"),
            json({{"gain", 0.5}}));
  EXPECT_EQ(studio::normalised_params(json{{"gain", 30}}, "tmb:half-gain"), json({{"gain", 1.0}}));
}

TEST_F(StudioCloud, HostPicturesAreChargedAndExplainTheirFailures) {
  // Guards the reply and the count, which the handler reaches by reference. They are locals, so no
  // art request may outlive the test body.
  std::mutex art_mutex;
  json art_reply;
  int art_posts = 0;
  fake.post("/v1/art", [&](const httplib::Request&, httplib::Response& res) {
    std::lock_guard lock(art_mutex);
    ++art_posts;
    res.set_header("x-tembrix-charge-usd", "0.09");
    res.set_content(art_reply.dump(), "application/json");
  });
  auto shared = std::make_shared<studio::StudioShared>();
  studio::StudioHost host(account, shared, {});
  const std::vector<std::uint8_t> png = picture(4, 3);
  // An empty optional means the call must fail with `error`; an empty vector means it must succeed
  // with no picture data.
  struct Case {
    json reply;
    std::optional<std::vector<std::uint8_t>> bytes;  // none: the error below
    std::string error;
  };
  // A missing error text gets the stock sentence, but an empty one is passed on as it is. A reply
  // that is not an object counts as a failure, and success without a "png" gives empty bytes.
  const Case cases[] = {
      {{{"ok", false}}, std::nullopt, "The image could not be made."},
      {{{"ok", false}, {"error", ""}}, std::nullopt, ""},
      {{{"ok", false}, {"error", "out of credits"}}, std::nullopt, "out of credits"},
      {json::array(), std::nullopt, "The image could not be made."},
      {{{"ok", true}}, std::vector<std::uint8_t>{}, ""},
      {{{"ok", true}, {"png", base64::encode(png)}}, png, ""},
      {{{"ok", true}, {"png", "%%"}}, std::nullopt, "The picture the service sent is not valid base64."},
  };
  for (const Case& c : cases) {
    {
      std::lock_guard lock(art_mutex);
      art_reply = c.reply;
    }
    const auto got = host.make_art("background", "walnut", std::nullopt, std::nullopt);
    if (c.bytes) {
      ASSERT_TRUE(got.ok()) << c.reply << ": " << got.error();
      EXPECT_EQ(*got, *c.bytes) << c.reply;
    } else {
      ASSERT_FALSE(got.ok()) << c.reply;
      EXPECT_EQ(got.error(), c.error) << c.reply;
    }
  }
  // Every answer is charged, pictures or not.
  EXPECT_NEAR(shared->turn_cost, 0.09 * std::size(cases), 1e-9);
  // A source picture that cannot be read is named with the system's reason; nothing is posted.
  const fs::path absent = dir / "absent.png";
  const auto missing = host.make_art("stage", "brighter", std::nullopt, absent);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), absent.string() + ": No such file or directory");
  // A directory does exist, so the reason differs from that of the absent file; both are the
  // system's own error texts.
  const auto folder = host.make_art("stage", "brighter", std::nullopt, dir.path());
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error(), dir.path().string() + ": Is a directory");
  EXPECT_EQ(art_posts, int(std::size(cases)));

  // The knob settings reach the builder as an object, {} unless an object with members.
  for (const json& settings : {json(), json::array(), json::object(), json{{"gain", 0.5}}})
    (void)host.build("(module", settings);
  std::lock_guard lock(script_mutex);
  EXPECT_EQ(build_sets, (std::vector<json>{json::object(), json::object(), json::object(), {{"gain", 0.5}}}));
}

// Both submission workers clear busy and ask for the repaint while they still hold the shared
// record, so the window's next frame sees the last line and the cleared flag together.
TEST_F(StudioCloud, SubmissionWorkersAnswerAndClearBusy) {
  const json body = {{"slug", "tape-wobble"}, {"source", "src"}, {"summary", "wobbles"}};
  struct Case {
    bool agent;
    int status;
    std::string via;
  };
  for (const Case& c : {Case{false, 200, "studio"}, Case{false, 500, "studio"}, Case{true, 200, "agent"},
                        Case{true, 500, "agent"}}) {
    SCOPED_TRACE(std::to_string(c.agent) + " " + std::to_string(c.status));
    answer("/v1/submit", c.status, c.status == 200 ? R"({"ok":true})" : R"({"error":"review is closed"})");
    auto shared = std::make_shared<studio::StudioShared>();
    shared->busy = true;
    std::vector<bool> held;  // whether the record was locked at each repaint
    const studio::Repaint repaint = [&] {
      // The probe needs its own thread, because trying to lock a std::mutex the calling thread
      // already holds is undefined. It unlocks at once if it got the lock, and is joined before
      // the repaint returns, so `held` needs no lock.
      std::thread probe([&] {
        const bool free = shared->mutex.try_lock();
        if (free) shared->mutex.unlock();
        held.push_back(!free);
      });
      probe.join();
    };
    // Stays empty unless the worker calls back, which tells a missing reply from a failed one.
    std::optional<commands::CmdResult> replied;
    if (c.agent)
      studio::agent_submit_worker([&](commands::CmdResult r) { replied = std::move(r); }, account, body,
                                  shared, repaint);
    else
      studio::submit_worker(account, body, shared, repaint);
    EXPECT_FALSE(shared->busy);
    // A single true means exactly one repaint, made with the record locked.
    EXPECT_EQ(held, std::vector<bool>{true});
    EXPECT_EQ(fake.seen("/v1/submit").back().header("x-tembrix-via"), c.via);
    EXPECT_EQ(json::parse(fake.seen("/v1/submit").back().body), body);
    const bool ok = c.status == 200;
    // The person's submission reports in the studio window whether it worked or not: an assistant
    // line on success, a note on failure.
    if (!c.agent) {
      ASSERT_EQ(shared->lines.size(), 1u);
      EXPECT_EQ(shared->lines[0].kind, ok ? Kind::assistant : Kind::note);
      EXPECT_TRUE(shared->lines[0].text.starts_with(ok ? "Sent for review. We open every plugin"
                                                       : "It could not be submitted: "))
          << shared->lines[0].text;
      continue;
    }
    ASSERT_TRUE(replied.has_value());
    ASSERT_EQ(replied->ok(), ok);
    if (ok) {
      ASSERT_EQ(shared->lines.size(), 1u);
      EXPECT_EQ(shared->lines[0].text, "Sent for review by your agent. You'll get an email either way.");
      EXPECT_TRUE(text_of(replied->value().at("content")).starts_with("Sent for review. Tembrix opens it"));
    } else {
      // A failed agent submission goes back to the agent alone, and the window gets no line.
      EXPECT_TRUE(shared->lines.empty());
      EXPECT_TRUE(replied->error().starts_with("It could not be submitted: ")) << replied->error();
    }
  }
}

// Calls the tool directly on an open session, with no model involved, so the script stays unused.
TEST_F(StudioCloud, BadModulesNeverReachTheFolderOrTheTrack) {
  const fs::path folder = plugins / "bad";
  studio::Session s = studio::Session::open(folder);
  auto shared = std::make_shared<studio::StudioShared>();
  studio::StudioHost host(account, shared, {});
  const auto write_plugin = [&](const std::string& source) {
    return text_of(studio::run_tool(s, host, "write_plugin", {{"source", source}}));
  };
  // The builder's own listening catches a trap; a module that runs forever is caught by the
  // sandbox's check here even when a builder let it through.
  EXPECT_EQ(write_plugin(plugin_wat("Trap", 1, "(unreachable)")),
            "listen failed:\nthe plugin stopped with a fault");
  EXPECT_FALSE(fs::exists(folder / "plugin.wasm"));
  song();
  const model::Project before = engine->project();
  // From here the builder answers ok without running the module, so the refusal below has to come
  // from the studio's own check.
  skip_listening = true;
  const std::string forever = write_plugin(plugin_wat("Forever", 1, "(loop $f (br $f))"));
  EXPECT_NE(forever.find("The built module did not pass the sandbox's checks, so it was not loaded: "),
            std::string::npos)
      << forever;
  EXPECT_FALSE(fs::exists(folder / "plugin.wasm"));
  EXPECT_EQ(engine->project(), before);
  // A plugin that is not known has no ranges to map from, so its values are dropped and not passed
  // through raw.
  EXPECT_EQ(studio::normalised_params(json{{"gain", 1}}, "tmb:unknown"), json::object());
  EXPECT_FALSE(studio::recorded_wasm_digest(folder));
}

}  // namespace
