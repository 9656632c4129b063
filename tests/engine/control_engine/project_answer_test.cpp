// The answer of "project_get" written as text (what the control port sends) against the value
// in-process callers get: the same value with the keys of every object in byte order, over the
// port too, for a project that holds every kind of annotated device and awkward texts.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "engine/control_engine/engine_backend.h"
#include "engine/dsp/processor.h"
#include "engine/engine/engine.h"
#include "engine/model/project.h"
#include "tests/engine/control/control_fixture.h"
#include "tests/support/commands_engine.h"

namespace control_test {
namespace {

using Ordered = nlohmann::ordered_json;

// Reports a fixed latency, so the plan's report has a device to name.
class Delay : public dsp::Processor {
 public:
  void prepare(float, std::uint32_t) override {}
  void set_params(const dsp::ParamMap&) noexcept override {}
  void process(std::span<float>, std::span<float>, const dsp::BlockCtx&) noexcept override {}
  void reset() noexcept override {}
  std::uint32_t latency() const noexcept override { return 64; }
};

class StatusPlugin : public engine::ExtPlugin {
 public:
  explicit StatusPlugin(std::optional<engine::ExtStatus> status) : status_(std::move(status)) {}
  void process(std::span<float>, std::span<float>, const dsp::BlockCtx&) noexcept override {}
  void reset() noexcept override {}
  void set_offline(bool) noexcept override {}
  void set_param_rt(std::uint32_t, double) noexcept override {}
  std::uint32_t latency() const noexcept override { return 0; }
  std::vector<engine::ExtParam> params() override { return {}; }
  std::optional<engine::ExtStatus> status() override { return status_; }

 private:
  std::optional<engine::ExtStatus> status_;
};

model::Plugin device(std::string id, std::string type, std::string name) {
  model::Plugin p;
  p.id = std::move(id);
  p.type = std::move(type);
  p.name = std::move(name);
  return p;
}

model::Plugin hosted(std::string id, std::string name) {
  model::Plugin p = device(std::move(id), "VST3:x", std::move(name));
  p.kind = model::PluginKind::external;
  return p;
}

engine::ExtStatus status(engine::ExtState state, bool isolated, std::string detail) {
  engine::ExtStatus s;
  s.state = state;
  s.isolated = isolated;
  s.detail = std::move(detail);
  return s;
}

constexpr double k_nan = std::numeric_limits<double>::quiet_NaN();

// Broken UTF-8 of every shape: a stray continuation byte, a byte that never leads, a sequence
// cut short (at the end and before ASCII), an overlong form, a surrogate, a code point past
// U+10FFFF; besides well-formed non-ASCII text and characters that must be escaped.
const std::string k_names[] = {
    "Caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\xb9",
    "stray \x80 byte",
    "never \xff leads",
    "cut \xe2\x82",
    "cut \xe2\x82"
    "A before ASCII",
    "overlong \xc0\xaf",
    "surrogate \xed\xa0\x80",
    "past \xf4\x90\x80\x80 end",
    "four cut \xf0\x9f\x8e",
    "quote \" back \\ tab \t nul \x01 end",
};

// Two instrument tracks and an audio track: built-in and hosted instruments, hosted inserts
// in every load state (ok, crashed with detail, unresponsive, held, no live instance, an
// instance that does not answer), a hosted MIDI effect (never annotated), clips with notes,
// a master chain, NaN and infinite numbers, and the names above on tracks, clips and devices.
void build(engine::Engine& engine) {
  engine::StateGuard state = engine.lock_state();
  model::Project& p = state->project;
  p.name = k_names[6];
  p.bpm = 128;
  p.loop_end = std::numeric_limits<double>::infinity();
  for (std::size_t t = 0; t < 3; ++t) {
    model::Track track =
        model::Track::new_(t < 2 ? model::TrackKind::instrument : model::TrackKind::audio, k_names[t], t);
    track.id = "trk_" + std::to_string(t);
    if (t == 0) track.instrument = device("fx_synth", "synth", k_names[3]);
    if (t == 1) track.instrument = hosted("fx_inst", k_names[4]);
    if (t == 1) track.midi_fx = hosted("fx_arp", "Arp");
    if (t == 2) track.volume_db = k_nan;
    track.chain.push_back(device("fx_lat_" + std::to_string(t), "utility", k_names[5]));
    track.chain.back().params = {{"gain_db", k_nan}, {"width", 0.1}};
    std::vector<model::Note> notes;
    for (int n = 0; n < 8; ++n) notes.push_back({static_cast<std::uint8_t>(60 + n), 90, n * 0.5, 0.25, {}});
    model::Clip clip = model::Clip::midi(k_names[7 + t], std::move(notes), 1.0, 4.0);
    clip.id = "clip_" + std::to_string(t);
    clip.gain_db = k_nan;
    track.clips.push_back(std::move(clip));
    p.tracks.push_back(std::move(track));
  }
  p.tracks[1].chain.push_back(hosted("fx_crash", "Crashy"));
  p.tracks[1].chain.push_back(hosted("fx_stuck", "Stuck"));
  p.tracks[2].chain.push_back(hosted("fx_gone", "Gone"));
  p.tracks[2].chain.push_back(hosted("fx_mute", "Mute"));
  p.master.chain = {hosted("fx_held", k_names[8]), device("fx_master_eq", "eq", "EQ")};
  engine::sync_graph(*state, engine.shared());
  // Devices that delay, so the latency report names some.
  state->nodes["fx_lat_0"] = std::make_shared<graph::Node>(std::make_unique<Delay>());
  state->nodes["fx_lat_2"] = std::make_shared<graph::Node>(std::make_unique<Delay>());
  engine::publish_plan(*state, engine.shared());
  state->ext["fx_inst"] = std::make_shared<StatusPlugin>(status(engine::ExtState::ok, false, ""));
  state->ext["fx_arp"] = std::make_shared<StatusPlugin>(status(engine::ExtState::ok, true, ""));
  state->ext["fx_crash"] =
      std::make_shared<StatusPlugin>(status(engine::ExtState::crashed, true, "helper \xe2\x82 ended"));
  state->ext["fx_stuck"] = std::make_shared<StatusPlugin>(status(engine::ExtState::unresponsive, true, ""));
  state->ext["fx_held"] =
      std::make_shared<StatusPlugin>(status(engine::ExtState::held, false, "crashed loading"));
  state->ext["fx_mute"] = std::make_shared<StatusPlugin>(std::nullopt);
  // The sync above ran outside any command: its no-host warnings belong to no answer.
  state->warnings.clear();
}

// A value with its keys in the order a text gave them, written back by one writer, so two
// texts compare equal exactly when they hold the same value with the same key order.
std::string canonical(const std::string& text) { return Ordered::parse(text).dump(); }

// What the port sent before it wrote answers as text: the library's dump of the value.
std::string value_text(engine::Engine& engine, std::string_view name) {
  commands::CmdResult value = engine.command(name, nlohmann::json::object());
  EXPECT_TRUE(value.ok());
  return value.ok() ? engine::answer_text(*value) : std::string();
}

class ProjectAnswer : public ::testing::Test {
 protected:
  void SetUp() override { build(*engine_); }
  std::shared_ptr<engine::Engine> engine_ = test_support::commands_engine();
};

TEST_F(ProjectAnswer, TextHoldsTheValueWithKeysInByteOrder) {
  util::Result<std::string> text = engine_->command_text("project_get", nlohmann::json::object());
  ASSERT_TRUE(text.ok()) << text.error();
  EXPECT_EQ(canonical(*text), canonical(value_text(*engine_, "project_get")));

  // The annotations are there to compare: each load state, the latency of delaying devices.
  const nlohmann::json v = nlohmann::json::parse(*text);
  EXPECT_EQ(v["total_samples"], 64);
  EXPECT_EQ(v["latency"]["total_samples"], 64);
  EXPECT_TRUE(v["latency"]["total_ms"].is_number());
  EXPECT_EQ(v["tracks"][0]["chain"][0]["latency_samples"], 64);
  EXPECT_EQ(v["tracks"][0]["instrument"]["latency_samples"], 0);
  EXPECT_FALSE(v["tracks"][0]["instrument"].contains("status"));
  const nlohmann::json& chain = v["tracks"][1]["chain"];
  EXPECT_EQ(v["tracks"][1]["instrument"]["status"], "ok");
  EXPECT_EQ(chain[1]["status"], "crashed");
  EXPECT_EQ(chain[1]["status_detail"], "helper \xef\xbf\xbd ended");
  EXPECT_EQ(chain[2]["status"], "unresponsive");
  EXPECT_EQ(v["tracks"][2]["chain"][1]["status"], "missing");
  EXPECT_EQ(v["tracks"][2]["chain"][2]["status"], "missing");
  EXPECT_FALSE(v["tracks"][2]["chain"][2].contains("isolated"));
  EXPECT_EQ(v["master"]["chain"][0]["status"], "held");
  EXPECT_FALSE(v["tracks"][1]["midi_fx"].contains("status"));
  EXPECT_FALSE(v["tracks"][1]["midi_fx"].contains("latency_samples"));
  EXPECT_TRUE(v["tracks"][2]["volume_db"].is_null());
  EXPECT_EQ(v["tracks"][0]["name"], k_names[0]);
  EXPECT_EQ(v["tracks"][0]["instrument"]["name"], "cut \xef\xbf\xbd");
}

TEST_F(ProjectAnswer, WarningsJoinTheTextInKeyOrder) {
  for (bool text_first : {true, false}) {
    std::string text, value;
    for (int pass = 0; pass < 2; ++pass) {
      engine_->lock_state()->warnings = {"asset \xff missing", "second"};
      if ((pass == 0) == text_first) {
        text = engine_->command_text("project_get", nlohmann::json::object()).value();
      } else {
        value = value_text(*engine_, "project_get");
      }
    }
    EXPECT_EQ(canonical(text), canonical(value));
    EXPECT_EQ(nlohmann::json::parse(text)["warnings"].size(), 2u);
  }
}

// A name that finds the project_get record by an alias takes the written path; a project_get
// record of another handler and no text form answers its value, as it does for command.
TEST_F(ProjectAnswer, TextIsRoutedAsTheValueIs) {
  auto engine_of = [](void (*adjust)(commands::CommandList&)) {
    commands::CommandList list = test_support::commands_list();
    adjust(list);
    engine::EngineServices services;
    services.commands = commands::CommandTable::make(std::move(list)).value();
    return engine::Engine::create(48000, false, std::move(services));
  };
  const auto aliased = engine_of(
      [](commands::CommandList& list) { commands::record(list, "project_get").aliases = {"project_read"}; });
  const std::string alias = aliased->command_text("project_read", nlohmann::json::object()).value();
  EXPECT_EQ(canonical(alias), canonical(value_text(*aliased, "project_get")));

  const auto claimed = engine_of([](commands::CommandList& list) {
    commands::Command& c = commands::record(list, "project_get");
    c.handler = [](engine::Engine&, std::string_view, const nlohmann::json&) -> commands::CmdResult {
      return nlohmann::json{{"claimed", true}};
    };
    c.text = nullptr;
  });
  EXPECT_EQ(claimed->command_text("project_get", nlohmann::json::object()).value(), R"({"claimed":true})");

  const util::Result<std::string> unknown = engine_->command_text("no_such", nlohmann::json::object());
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error(), "unknown command 'no_such'");
}

TEST_F(ProjectAnswer, PortSendsTheValueInItsEnvelope) {
  SettingsFolder settings;
  auto started = control::serve_with(std::make_shared<control::EngineBackend>(engine_), 0);
  ASSERT_TRUE(started.ok()) << started.error();
  const std::string auth = "Authorization: Bearer " + read_text(control::token_path());
  Http http((*started)->port());

  Reply got = http.request("POST", "/cmd", {auth}, R"({"name":"project_get","args":{}})");
  EXPECT_EQ(got.status, 200);
  EXPECT_EQ(got.content_type, "application/json");
  EXPECT_EQ(canonical(got.body),
            canonical(R"({"ok":true,"result":)" + value_text(*engine_, "project_get") + "}"));
  got = http.request("POST", "/cmd", {auth}, R"({"name":"no_such"})");
  EXPECT_EQ(got.body, R"({"error":"unknown command 'no_such'","ok":false})");
}

}  // namespace
}  // namespace control_test
