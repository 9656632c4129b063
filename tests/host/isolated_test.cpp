// Plugins isolated in a helper process: a crash switches the plugin off while the engine
// renders on and the project keeps it; crashing loads are logged and held back; a hanging
// load times out; reload restores the last state.

#include "plugins/isolated.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>
#include <variant>

#include "host/isolate/client.h"
#include "host/sys/unix.h"
#include "plugins/crashlog.h"
#include "tests/host/fixture.h"
#include "tests/support/commands_engine.h"
#include "tests/support/live_play.h"
#include "tests/support/temp_dir.h"

namespace hosttest {
namespace {

using enginetest::constant;
namespace client = host::isolate::client;

std::string read_text(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The plugin's status once its link thread has reported the helper's end (or after 2 s).
template <class Plugin>
std::optional<engine::ExtStatus> crashed_status(Plugin& plugin) {
  std::optional<engine::ExtStatus> status;
  for (int i = 0; i < 200; ++i) {
    status = plugin.status();
    if (status->state == engine::ExtState::crashed) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return status;
}

// The crash-process plugin dies in its ninth block: the effect then passes its input, the
// engine goes on rendering, and the project keeps the plugin with its last state.
TEST_F(HostTest, APluginCrashingInItsHelperIsSwitchedOffAndTheEngineRendersOn) {
  const std::string uid = uid_of("crash-process");
  build({{hosted("fx_crash", uid, true)}}, constant(48000, 0.5f, 0.5f));
  auto plugin = ext("fx_crash");
  ASSERT_NE(plugin, nullptr);
  plugin->set_offline(true);      // no deadline to miss on a loaded machine
  plugin->set_param_rt(0, 0.25);  // gain 0.5 while it lives, taken with the next round
  std::vector<float> l(64, 1.0f), r(64, 1.0f);
  plugin->process(l, r, dsp::BlockCtx{});
  EXPECT_NEAR(l[0], 0.5f, 1e-6);
  // The helper sends its state when it changed (every 200 ms here).
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  const std::vector<float> left = test::play_live(*engine_, 0.0, 0.5).left;
  EXPECT_NEAR(left[100], 0.25f, 1e-6);   // processed
  EXPECT_NEAR(left.back(), 0.5f, 1e-6);  // dry after the crash
  // The link thread reports the end as soon as it has reaped the helper.
  const std::optional<engine::ExtStatus> status = crashed_status(*plugin);
  EXPECT_EQ(status->state, engine::ExtState::crashed);
  EXPECT_EQ(status->crashes, 1u);
  EXPECT_EQ(status->detail, "fx_crash crashed: its process died with signal 11 (bad memory access).");
  EXPECT_FALSE(status->pid.has_value());
  EXPECT_EQ(engine_->lock_state()->project.tracks[0].chain.size(), 1u);

  // The last state the helper sent lives on, and reload brings the plugin back with it.
  EXPECT_FALSE(plugin->get_state().empty());
  auto log = plugins::crashlog::CrashLog::open(dir_ / "plugin-crashes.json");
  EXPECT_EQ(log->get(uid).crashes, 1u);
  EXPECT_EQ(log->get(uid).load_crashes_in_a_row, 0u);
  ASSERT_TRUE(plugin->reload().ok());
  EXPECT_EQ(plugin->status()->state, engine::ExtState::ok);
  EXPECT_NEAR(plugin->params()[0].value, 0.25, 1e-6);
}

// The demonstration's crash hook: a count of rounds, where 0 asks for the soonest crash (the
// next round) rather than none at all.
TEST_F(HostTest, ACrashAskedForInNoRoundsComesOnTheNextRound) {
  build({{hosted("fx_gain", uid_of("gain"), true)}}, constant(48000, 0.5f, 0.5f));
  auto plugin = std::dynamic_pointer_cast<plugins::isolated::Isolated>(ext("fx_gain"));
  ASSERT_NE(plugin, nullptr);
  plugin->set_offline(true);  // no deadline to miss on a loaded machine
  plugin->debug_crash_in(0);
  std::vector<float> l(64, 1.0f), r(64, 1.0f);
  plugin->process(l, r, dsp::BlockCtx{});
  const std::optional<engine::ExtStatus> status = crashed_status(*plugin);
  EXPECT_EQ(status->state, engine::ExtState::crashed);
  EXPECT_EQ(status->crashes, 1u);
  EXPECT_EQ(status->detail, "fx_gain crashed: its process died with signal 6 (abort).");
  // Its window cannot open now; the line says how the helper ended.
  testing::internal::CaptureStderr();
  plugin->show_editor("fx_gain");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "tembrix: plugin window: plugin process died with signal 6 (abort)\n");
}

// A value fx_set gives a plugin in its own process is the value fx_params lists right after,
// every time, with no block played between them.
TEST_F(HostTest, AValueSetIsTheValueReadRightAfter) {
  engine_ = test_support::commands_engine(48000);
  ASSERT_TRUE(plugins::install_at(*engine_, dir_ / "plugins.json").ok());
  build({{hosted("fx_gain", uid_of("gain"), true)}}, constant(48000, 0.5f, 0.5f));
  for (int i = 0; i < 100; ++i) {
    const double value = 0.05 + 0.1 * (i % 10);
    run("fx_set", {{"target", "T0"}, {"plugin", "fx_gain"}, {"params", {{"gain", value}}}});
    const nlohmann::json rows = run("fx_params", {{"target", "T0"}, {"plugin", "fx_gain"}});
    ASSERT_TRUE(rows.is_array() && !rows.empty()) << rows.dump();
    ASSERT_NEAR(rows[0]["value"].get<double>(), value, 1e-6) << "pair " << i;
  }
}

// A value given to fx_set as text is read by the plugin, in its own process or in this one: its
// own words ("unity", "0.5 x"), else a number in the unit it shows (found along its travel, the
// nearest end beyond it). A text nothing reads is refused and leaves the value as it was.
TEST_F(HostTest, ATextValueIsReadByThePlugin) {
  for (const bool isolate : {true, false}) {
    SCOPED_TRACE(isolate ? "isolated" : "in process");
    engine_ = test_support::commands_engine(48000);
    ASSERT_TRUE(plugins::install_at(*engine_, dir_ / "plugins.json").ok());
    build({{hosted("fx_gain", uid_of("gain"), isolate)}}, constant(48000, 0.5f, 0.5f));
    const auto gain = [&] {
      const nlohmann::json rows = run("fx_params", {{"target", "T0"}, {"plugin", "fx_gain"}});
      return rows.is_array() && !rows.empty() ? rows[0]["value"].get<double>() : -1.0;
    };
    const struct {
      const char* text;
      double value;
    } cases[] = {{"0.5 x", 0.25}, {"unity", 0.5}, {"1.5", 0.75}, {" 0.2 ", 0.1}, {"9", 1.0}, {"-3", 0.0}};
    for (const auto& c : cases) {
      run("fx_set", {{"target", "T0"}, {"plugin", "fx_gain"}, {"params", {{"Gain", c.text}}}});
      EXPECT_NEAR(gain(), c.value, 1e-4) << c.text;
    }
    run("fx_set", {{"target", "T0"}, {"plugin", "fx_gain"}, {"params", {{"Gain", 0.3}}}});
    EXPECT_EQ(refused("fx_set", {{"target", "T0"}, {"plugin", "fx_gain"}, {"params", {{"Gain", "loud"}}}}),
              "'fx_gain' cannot read 'loud' as a value of Gain");
    EXPECT_EQ(refused("fx_set", {{"target", "T0"}, {"plugin", "fx_gain"}, {"params", {{"Drive", "1 x"}}}}),
              "'fx_gain' has no parameter 'Drive' — see fx_params");
    EXPECT_NEAR(gain(), 0.3, 1e-6);
  }
}

TEST_F(HostTest, CrashingLoadsAreLoggedAndHeldBackAfterTwoInARow) {
  const std::string uid = uid_of("gain");  // crash-load dies in every scan too; the hook stands in
  ::setenv("TEMBRIX_HELPER_CRASH_ON_LOAD", "tembrix-test-gain", 1);
  auto host = plugin_host();
  for (int attempt = 1; attempt <= 3; ++attempt) {
    auto p = host->load_with(uid, 512, engine::LoadOptions{"Gain", true}, 48000);
    ASSERT_TRUE(p.ok()) << p.error();
    const auto status = (*p)->status();
    if (attempt <= 2) {
      EXPECT_EQ(status->state, engine::ExtState::crashed);
      EXPECT_EQ(status->detail, "Gain crashed while loading: its process died with signal 6 (abort).");
    } else {
      EXPECT_EQ(status->state, engine::ExtState::held);
      EXPECT_EQ(status->detail,
                "Gain crashed while loading the last 2 times, so it was left switched off. Reload to try it "
                "again.");
    }
    std::vector<float> l(64, 1.0f), r(64, 1.0f);
    (*p)->process(l, r, dsp::BlockCtx{});
    EXPECT_EQ(l[0], 1.0f);  // an effect that is down passes its input
  }
  const auto log = nlohmann::json::parse(read_text(dir_ / "plugin-crashes.json"));
  EXPECT_EQ(log[uid]["crashes"], 2);
  EXPECT_EQ(log[uid]["load_crashes_in_a_row"], 2);
  EXPECT_EQ(log[uid]["last_detail"], "died with signal 6 (abort)");

  // A reload tries anyway; a good load clears the row.
  ::unsetenv("TEMBRIX_HELPER_CRASH_ON_LOAD");
  auto held = host->load_with(uid, 512, engine::LoadOptions{"Gain", true}, 48000);
  ASSERT_TRUE(held.ok());
  ASSERT_TRUE((*held)->reload().ok());
  EXPECT_EQ((*held)->status()->state, engine::ExtState::ok);
  EXPECT_EQ(plugins::crashlog::CrashLog::open(dir_ / "plugin-crashes.json")->get(uid).load_crashes_in_a_row,
            0u);
}

TEST_F(HostTest, AHangingLoadTimesOut) {
  const std::string uid = uid_of("hang-load");  // it hangs when switched on, not when scanned
  auto loaded =
      client::RemotePlugin::load_guarded(uid, 512, nullptr, std::chrono::milliseconds(1500), 48000, false);
  ASSERT_TRUE(std::holds_alternative<client::LoadError>(loaded));
  const auto& err = std::get<client::LoadError>(loaded);
  EXPECT_EQ(err.message, uid + ": plugin process did not answer 'load' within 1.5 s");
  EXPECT_FALSE(err.exit.has_value());
  EXPECT_TRUE(err.stopped);  // killed by this side: not a crash
}

// A request to a helper that has ended says how it ended: killed, crashed, or quit when asked.
TEST_F(HostTest, RequestsToAnEndedHelperSayHowItEnded) {
  EXPECT_EQ(client::gone_text(std::nullopt), "plugin process is gone");
  const std::pair<int, std::string> rows[] = {
      {SIGKILL, "plugin process died with signal 9 (killed)"},
      {SIGSEGV, "plugin process died with signal 11 (bad memory access)"},
      {0, "plugin process exited with code 0"},  // closed: the helper obeyed "quit"
  };
  for (const auto& [sig, text] : rows) {
    auto loaded = client::RemotePlugin::load_guarded(uid_of("gain"), 512, nullptr, std::chrono::seconds(20),
                                                     48000, false);
    ASSERT_TRUE(std::holds_alternative<std::shared_ptr<client::RemotePlugin>>(loaded)) << text;
    auto link = std::get<std::shared_ptr<client::RemotePlugin>>(loaded);
    if (sig == 0) {
      link->close();
    } else {
      ::kill(link->pid(), sig);
    }
    for (int i = 0; i < 500 && !link->is_gone(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(link->is_gone()) << text;
    const auto state = link->get_state();
    ASSERT_FALSE(state.ok()) << text;
    EXPECT_EQ(state.error(), text);
  }
}

// A busy machine answers late: a request not answered in time fails, and the helper lives on
// to answer the next one.
TEST_F(HostTest, ARequestNotAnsweredInTimeLeavesTheHelperRunning) {
  auto loaded = client::RemotePlugin::load_guarded(uid_of("gain"), 512, nullptr, std::chrono::seconds(20),
                                                   48000, false);
  ASSERT_TRUE(std::holds_alternative<std::shared_ptr<client::RemotePlugin>>(loaded));
  auto link = std::get<std::shared_ptr<client::RemotePlugin>>(loaded);
  ::kill(link->pid(), SIGSTOP);
  const auto late = link->request("params", nlohmann::json::object(), {}, std::chrono::milliseconds(300));
  ::kill(link->pid(), SIGCONT);
  ASSERT_FALSE(late.ok());
  EXPECT_EQ(late.error(), "plugin process did not answer 'params' within 0.3 s");
  EXPECT_TRUE(link->params().ok());
  EXPECT_FALSE(link->is_gone());
}

// A request the helper does not know names what it was sent, quoted, with every control
// character escaped (DEL and the C1 range too) so that no raw control byte reaches the text.
TEST_F(HostTest, AnUnknownRequestIsNamedQuotedWithItsControlCharactersEscaped) {
  auto loaded = client::RemotePlugin::load_guarded(uid_of("gain"), 512, nullptr, std::chrono::seconds(20),
                                                   48000, false);
  ASSERT_TRUE(std::holds_alternative<std::shared_ptr<client::RemotePlugin>>(loaded));
  auto link = std::get<std::shared_ptr<client::RemotePlugin>>(loaded);
  const std::pair<std::string, std::string> rows[] = {
      {"frob", R"(unknown request "frob")"},
      {"", R"(unknown request "")"},
      {"a\"b\\c", R"(unknown request "a\"b\\c")"},
      {"x\n\r\t\x01y", R"(unknown request "x\n\r\t\u0001y")"},
      {"del\x7f c1\xc2\x85 \xc2\xa0", "unknown request \"del\\u007f c1\\u0085 \xc2\xa0\""},
      {"\xc3\xa9t\xc3\xa9", "unknown request \"\xc3\xa9t\xc3\xa9\""},
  };
  for (const auto& [op, text] : rows) {
    const auto r = link->request(op);
    ASSERT_FALSE(r.ok()) << op;
    EXPECT_EQ(r.error(), text) << op;
  }
  EXPECT_TRUE(link->params().ok());
}

// A helper that stops answering (stopped by a debugger, or starved on a loaded machine) is
// reported as not answering, never as a crash of its own.
TEST_F(HostTest, AHelperThatStopsAnsweringIsNotAnsweringNotCrashed) {
  build({{hosted("fx_gain", uid_of("gain"), true)}}, constant(48000, 0.5f, 0.5f));
  auto plugin = std::dynamic_pointer_cast<plugins::isolated::Isolated>(ext("fx_gain"));
  ASSERT_NE(plugin, nullptr);
  const pid_t pid = plugin->link()->pid();
  ::kill(pid, SIGSTOP);
  // The stop takes effect when the kernel next has the helper's threads; on a loaded machine
  // that can be after the next request went out.
  const auto stopped = [pid] {
    const std::string stat = read_text("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    return close != std::string::npos && stat.substr(close + 2, 1) == "T";
  };
  for (int i = 0; i < 500 && !stopped(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(stopped()) << "the helper did not stop";
  plugin->reset();  // not answered within its 5 s
  std::vector<float> l(64, 1.0f), r(64, 1.0f);
  dsp::BlockCtx ctx;
  ctx.sample_rate = 48000;
  plugin->process(l, r, ctx);                                // late
  EXPECT_EQ(plugin->status()->state, engine::ExtState::ok);  // one late block is no stall
  // A round still outstanding 750 ms after it was posted: the helper is not answering.
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  plugin->process(l, r, ctx);
  const auto status = plugin->status();
  EXPECT_EQ(status->state, engine::ExtState::unresponsive);
  EXPECT_EQ(status->detail, "fx_gain stopped answering. Reload restarts it with its last settings.");
  EXPECT_EQ(status->pid, static_cast<std::uint32_t>(pid));
  EXPECT_EQ(status->crashes, 0u);
  ::kill(pid, SIGCONT);
}

TEST_F(HostTest, LateAnswersCountAsMissedBlocksAndLeaveTheDryInput) {
  auto loaded = client::RemotePlugin::load_guarded(uid_of("gain"), 512, nullptr, std::chrono::seconds(20),
                                                   48000, false);
  ASSERT_TRUE(std::holds_alternative<std::shared_ptr<client::RemotePlugin>>(loaded));
  auto link = std::get<std::shared_ptr<client::RemotePlugin>>(loaded);
  link->queue_param(0, 1.0f);  // gain 2
  std::vector<float> l(64, 0.5f), r(64, 0.5f);
  AhTransport t{};
  ASSERT_EQ(link->process(l, r, {}, t, 1'000'000'000), client::ProcessOutcome::Processed);
  EXPECT_EQ(l[0], 1.0f);
  link->delay_rounds(50);
  // A helper 50 ms slow misses a 1 ms deadline: the block goes out dry and the link waits.
  std::fill(l.begin(), l.end(), 0.5f);
  EXPECT_EQ(link->process(l, r, {}, t, 1'000'000), client::ProcessOutcome::Late);
  EXPECT_EQ(l[0], 0.5f);
  EXPECT_EQ(link->missed(), 1u);
  EXPECT_FALSE(link->is_stalled());  // late, but not yet 750 ms outstanding
  link->delay_rounds(0);
  for (int i = 0; i < 500 && link->is_stalled(); ++i) {
    if (link->process(l, r, {}, t, 1'000'000) == client::ProcessOutcome::Processed) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_FALSE(link->is_stalled());
}

TEST_F(HostTest, APluginsChildProcessesEndWithItsHelper) {
  auto loaded = client::RemotePlugin::load_guarded(uid_of("child"), 512, nullptr, std::chrono::seconds(20),
                                                   48000, false);
  ASSERT_TRUE(std::holds_alternative<std::shared_ptr<client::RemotePlugin>>(loaded));
  auto link = std::get<std::shared_ptr<client::RemotePlugin>>(loaded);
  std::vector<host::sys::unix::Descendant> children;
  host::sys::unix::descendants(children, link->pid());
  ASSERT_FALSE(children.empty());
  link->close();
  auto gone = [](pid_t pid) {
    const std::string stat = read_text("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    return close == std::string::npos || stat.substr(close + 2, 1) == "Z";
  };
  for (const auto& [child, name] : children) {
    for (int i = 0; i < 200 && !gone(child); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(gone(child)) << "process " << child << " (" << name << ") outlived the helper";
  }
}

}  // namespace
}  // namespace hosttest

namespace hosttest {
namespace {

// A stand-in helper: answers "load" the way its mode says, over descriptor 3.
constexpr const char* k_fake_helper = R"(#!/usr/bin/python3
import json, os, struct, sys
mode = os.environ.get("FAKE_HELPER_MODE", "")
if mode == "crash":
    os._exit(139)
sock = os.fdopen(3, "r+b", buffering=0)
def read_exactly(n):
    data = b""
    while len(data) < n:
        more = sock.read(n - len(data))
        if not more:
            os._exit(0)
        data += more
    return data
def send(obj, payload=b""):
    text = json.dumps(obj).encode()
    sock.write(struct.pack("<II", len(text), len(payload)) + text + payload)
while True:
    n, p = struct.unpack("<II", read_exactly(8))
    req = json.loads(read_exactly(n)); read_exactly(p)
    if req.get("op") == "quit":
        os._exit(0)
    if "id" not in req:
        continue
    if req.get("op") == "params":
        # A reply to no request, with a latency the plugin never had, then the real one.
        send({"id": req["id"] + 1000, "ok": True, "latency": 512})
        send({"id": req["id"], "ok": True, "params": []})
        continue
    # Events and replies of the wrong shape come first; none may upset the program.
    send({"ev": "latency", "latency": "many"})
    send({"ev": 5})
    send({"id": "x", "ok": True})
    info = {"id": req["id"], "ok": True, "name": "Fake", "vendor": "Us", "is_instrument": False,
            "accepts_midi": False, "has_editor": False, "main_inputs": 2, "main_outputs": 2}
    if mode == "bad_info":
        info["main_inputs"] = "two"
    if mode == "ok_text":
        info["ok"] = "yes"
    send(info)
)";

TEST(FakeHelper, AnswersOfTheWrongShapeAreErrorsAndACrashExitNamesItsSignal) {
  if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "python3 is not installed";
  test_support::TempDir dir("tembrix-fake-helper");
  const fs::path helper = dir / "helper.py";
  std::ofstream(helper) << k_fake_helper;
  fs::permissions(helper, fs::perms::owner_all);
  const char* old = std::getenv("TEMBRIX_PLUGIN_HELPER");
  const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  ::setenv("TEMBRIX_PLUGIN_HELPER", helper.c_str(), 1);
  struct Row {
    const char* mode;
    std::string error;  // empty: the load succeeds
    bool exit;          // the failure carries how the helper ended
  };
  const Row rows[] = {
      {"", "", false},
      {"bad_info", "u: bad plugin info: field `main_inputs`: expected an integer from 0 to 4294967295",
       false},
      {"ok_text", "u: plugin process refused the request", false},
      {"crash", "u: plugin process died with signal 11 (bad memory access)", true},
  };
  for (const Row& row : rows) {
    ::setenv("FAKE_HELPER_MODE", row.mode, 1);
    auto loaded =
        client::RemotePlugin::load_guarded("u", 512, nullptr, std::chrono::seconds(10), 48000, false);
    if (row.error.empty()) {
      ASSERT_TRUE(std::holds_alternative<std::shared_ptr<client::RemotePlugin>>(loaded)) << row.mode;
      auto link = std::get<std::shared_ptr<client::RemotePlugin>>(loaded);
      EXPECT_EQ(link->info().name, "Fake");
      ASSERT_TRUE(link->params().ok());
      EXPECT_EQ(link->latency(), 0u);  // the unclaimed reply's latency is not taken
      link->close();
      const auto exit = link->exit_info();
      ASSERT_TRUE(exit);
      EXPECT_EQ(exit->text, "exited with code 0");
      EXPECT_FALSE(exit->unexpected);
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<client::LoadError>(loaded)) << row.mode;
    const auto& error = std::get<client::LoadError>(loaded);
    EXPECT_EQ(error.message, row.error) << row.mode;
    ASSERT_EQ(error.exit.has_value(), row.exit) << row.mode;
    if (row.exit) {
      EXPECT_EQ(error.exit->signal, SIGSEGV);
      EXPECT_FALSE(error.exit->code);
      EXPECT_TRUE(error.exit->while_loading);
    }
  }
  // A helper that cannot start is told before any load is sent: no uid in front.
  ::setenv("TEMBRIX_PLUGIN_HELPER", (dir / "missing").c_str(), 1);
  auto loaded = client::RemotePlugin::load_guarded("u", 512, nullptr, std::chrono::seconds(10), 48000, false);
  ASSERT_TRUE(std::holds_alternative<client::LoadError>(loaded));
  EXPECT_EQ(std::get<client::LoadError>(loaded).message.rfind(
                "could not start " + (dir / "missing").string() + ": ", 0),
            0u)
      << std::get<client::LoadError>(loaded).message;
  // No room for the helper's descriptors at 16 and above (the socket and the block still fit
  // below): the start fails with the system's reason instead of handing the helper whatever
  // sits on 3 and 4.
  ::setenv("TEMBRIX_PLUGIN_HELPER", helper.c_str(), 1);
  ::setenv("FAKE_HELPER_MODE", "", 1);
  const int probe = ::dup(0);
  ::close(probe);
  rlimit limits{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limits), 0);
  if (probe >= 0 && probe < 12) {
    rlimit low = limits;
    low.rlim_cur = 16;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    loaded = client::RemotePlugin::load_guarded("u", 512, nullptr, std::chrono::seconds(10), 48000, false);
    ::setrlimit(RLIMIT_NOFILE, &limits);
    ASSERT_TRUE(std::holds_alternative<client::LoadError>(loaded));
    const client::LoadError& refused = std::get<client::LoadError>(loaded);
    EXPECT_EQ(refused.message.rfind("could not start " + helper.string() + ": ", 0), 0u) << refused.message;
    EXPECT_FALSE(refused.exit.has_value());
  }
  ::unsetenv("FAKE_HELPER_MODE");
  if (saved) {
    ::setenv("TEMBRIX_PLUGIN_HELPER", saved->c_str(), 1);
  } else {
    ::unsetenv("TEMBRIX_PLUGIN_HELPER");
  }
}

}  // namespace
}  // namespace hosttest

namespace hosttest {
namespace {

// The helper's start-up refusals: its exit status and its one line on standard error.
TEST(PluginHelperStart, RefusesBadArgumentsAndABlockWithoutItsMark) {
  test_support::TempDir dir("tembrix-helper-start");
  {
    std::ofstream zeros(dir / "zeros", std::ios::binary);
    zeros << std::string(35448, '\0');
  }
  struct Row {
    std::string args;
    int status;
    std::string line;
  };
  const Row rows[] = {
      {"3", 2, "tembrix plugin helper: bad helper arguments\n"},
      {"x 4", 2, "tembrix plugin helper: bad helper arguments\n"},
      {"+-3 4", 2, "tembrix plugin helper: bad helper arguments\n"},
      {"3 4 extra", 3, "tembrix plugin helper: shared memory: not an Tembrix audio block\n"},
      {"+3 +4", 3, "tembrix plugin helper: shared memory: not an Tembrix audio block\n"},
      {"3 4", 3, "tembrix plugin helper: shared memory: not an Tembrix audio block\n"},
  };
  for (const Row& row : rows) {
    const std::string command = std::string("'") + TEMBRIX_HELPER_EXE + "' --tembrix-plugin-host " +
                                row.args + " 3</dev/null 4<>'" + (dir / "zeros").string() + "' 2>'" +
                                (dir / "err").string() + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << row.args;
    EXPECT_EQ(WEXITSTATUS(status), row.status) << row.args;
    EXPECT_EQ(read_text(dir / "err"), row.line) << row.args;
  }
}

}  // namespace
}  // namespace hosttest
