// The preset lab's plugins: the list follows the scan cache, refusals by skip rule and by
// crashing loads, opening and rendering in a helper, the watch for programs a plugin starts,
// crashes and loads that do not finish.

#include <gtest/gtest.h>

#include <thread>
#include <variant>

#include "engine/plugdrive/editor_driver.h"
#include "host/isolate/client.h"
#include "host/scan/cache.h"
#include "plugins/crashlog.h"
#include "plugins/presets/lab.h"
#include "tests/host/fixture.h"

namespace hosttest {
namespace {

namespace client = host::isolate::client;

class LabTest : public HostTest {
 protected:
  plugins::presets::Lab& lab() {
    auto* h = dynamic_cast<plugins::Host*>(plugin_host().get());
    EXPECT_NE(h, nullptr);
    return *h->presets();
  }
  std::shared_ptr<plugins::crashlog::CrashLog> crash_log() {
    return dynamic_cast<plugins::Host*>(plugin_host().get())->crash_log();
  }
  // A lab over the same cache and crash log, with its own skip rules and load time-out.
  plugins::presets::Lab lab_with(std::vector<std::string> skip,
                                 std::chrono::milliseconds timeout = std::chrono::seconds(40)) {
    return plugins::presets::Lab(dir_ / "plugins.json", std::move(skip), crash_log(), timeout);
  }
  void write_cache(const std::vector<host::PluginInfo>& plugins) {
    host::scan::Cache c;
    c.plugins = plugins;
    ASSERT_TRUE(c.save(dir_ / "plugins.json").ok());
  }
};

host::PluginInfo info(std::string uid, std::string name, std::string vendor) {
  host::PluginInfo p;
  p.uid = std::move(uid);
  p.name = std::move(name);
  p.vendor = std::move(vendor);
  p.format = "VST3";
  return p;
}

TEST_F(LabTest, ThePluginListIsReadAgainOnlyWhenTheCacheFileChanges) {
  write_cache({info("VST3|a", "Alpha", "V"), info("VST3|b", "Beta", "V")});
  auto& l = lab();
  auto first = l.plugins();
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0].uid, "VST3|a");
  EXPECT_EQ(first[1].name, "Beta");
  // Rewritten, but with its old time: the list is the one already read.
  const auto when = fs::last_write_time(dir_ / "plugins.json");
  write_cache({info("VST3|c", "Gamma", "V")});
  fs::last_write_time(dir_ / "plugins.json", when);
  EXPECT_EQ(l.plugins().size(), 2u);
  fs::last_write_time(dir_ / "plugins.json", when + std::chrono::seconds(1));
  auto now = l.plugins();
  ASSERT_EQ(now.size(), 1u);
  EXPECT_EQ(now[0].name, "Gamma");
  // No cache file at all: an empty list, and the next call looks again.
  fs::remove(dir_ / "plugins.json");
  EXPECT_TRUE(l.plugins().empty());
  write_cache({info("VST3|a", "Alpha", "V")});
  EXPECT_EQ(l.plugins().size(), 1u);
}

TEST_F(LabTest, SkipRulesAndCrashingLoadsRefuseAPlugin) {
  write_cache(
      {info("VST3|1|Ünïque.vst3", "Big Wobble", "ÅCME Audio"), info("VST3|2|x.vst3", "Plain", "Other")});
  auto l = lab_with({"wobble", "åcme", "MISSING.vst3"});
  struct Case {
    std::string uid;
    std::optional<std::string> reason;
  };
  const Case cases[] = {
      {"VST3|1|Ünïque.vst3", "on the user's skip list ('wobble')"},  // name, another letter case
      {"VST3|2|x.vst3", std::nullopt},
      {"VST3|9|missing.VST3", "on the user's skip list ('MISSING.vst3')"},  // not listed: the uid alone
  };
  for (const Case& c : cases) EXPECT_EQ(l.refused(c.uid), c.reason) << c.uid;
  auto vendor_only = lab_with({"åcme"});
  EXPECT_EQ(vendor_only.refused("VST3|1|Ünïque.vst3"), "on the user's skip list ('åcme')");

  // Two crashing loads in a row refuse it, and open says the same; one good load clears it.
  auto log = crash_log();
  log->record_crash("VST3|2|x.vst3", true, "died with signal 11 (bad memory access)");
  EXPECT_EQ(l.refused("VST3|2|x.vst3"), std::nullopt);
  log->record_crash("VST3|2|x.vst3", true, "died with signal 11 (bad memory access)");
  EXPECT_EQ(l.refused("VST3|2|x.vst3"), "it crashed while loading the last times it was tried");
  auto opened = l.open("VST3|2|x.vst3", 512, 48000);
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error(), "it crashed while loading the last times it was tried");
  log->record_loaded("VST3|2|x.vst3");
  EXPECT_EQ(l.refused("VST3|2|x.vst3"), std::nullopt);
}

TEST_F(LabTest, AnOpenedPluginRendersAndKeepsItsParametersStateAndPrograms) {
  ::setenv("DISPLAY", ":4095", 1);  // the helper's display is not there: its editor cannot open
  const std::string uid = uid_of("gain");
  auto opened = lab().open(uid, 256, 48000);
  ASSERT_TRUE(opened.ok()) << opened.error();
  auto p = *opened;
  EXPECT_FALSE(p->is_instrument());
  auto values = p->param_values();
  ASSERT_TRUE(values.ok()) << values.error();
  ASSERT_EQ(values->size(), 1u);
  EXPECT_FLOAT_EQ((*values)[0], 0.5f);  // gain 1
  p->set_param(0, 0.25f);               // gain 0.5; taken before the next request's answer
  EXPECT_FLOAT_EQ((*p->param_values())[0], 0.25f);
  std::vector<float> l(256, 0.8f), r(256, -0.8f);
  ASSERT_TRUE(p->process(l, r, {}).ok());
  EXPECT_NEAR(l[100], 0.4f, 1e-6);
  EXPECT_NEAR(r[255], -0.4f, 1e-6);

  auto state = p->get_state();
  ASSERT_TRUE(state.ok()) << state.error();
  p->set_param(0, 1.0f);
  EXPECT_FLOAT_EQ((*p->param_values())[0], 1.0f);
  ASSERT_TRUE(p->set_state(*state).ok());
  EXPECT_FLOAT_EQ((*p->param_values())[0], 0.25f);
  auto programs = p->programs();
  ASSERT_TRUE(programs.ok()) << programs.error();
  p->reset();

  // Without a display its editor cannot open; the helper's words come back, the window list
  // says nothing is open, and nothing is wrong.
  auto driver = p->editor_driver();
  ASSERT_NE(driver, nullptr);
  auto shown = driver->open_quiet("Gain");
  ASSERT_FALSE(shown.ok());
  EXPECT_EQ(shown.error(), "Test Gain: could not open the editor");
  auto windows = driver->windows();
  ASSERT_TRUE(windows.ok()) << windows.error();
  EXPECT_EQ(windows->value("open", true), false);
  auto shot = driver->capture(false, 1.0);
  ASSERT_FALSE(shot.ok());
  EXPECT_EQ(shot.error(), "the plugin's window is not open");
  EXPECT_EQ(p->trouble(), std::nullopt);
  EXPECT_EQ(crash_log()->get(uid).crashes, 0u);
}

// The child plugin starts /bin/sleep while it initialises: the guard of the load or a later
// look for trouble stops it, and no crash is recorded. (The child is named by what it runs
// at that moment: "sleep", or the helper's own name just before the child's exec.)
TEST_F(LabTest, APluginThatStartsAnotherProgramIsStopped) {
  const std::string uid = uid_of("child");
  auto is_reason = [](const std::string& text) {
    return text.rfind("it started another program (", 0) == 0 &&
           text.ends_with("), most likely a licence or activation prompt");
  };
  auto opened = lab().open(uid, 256, 48000);
  if (!opened.ok()) {
    EXPECT_TRUE(is_reason(opened.error())) << opened.error();
  } else {
    auto p = *opened;
    const auto found = p->trouble();
    ASSERT_TRUE(found.has_value());
    EXPECT_TRUE(is_reason(*found)) << *found;
    const std::string reason = *found;
    std::vector<float> l(64, 0.5f), r(64, 0.5f);
    auto after = p->process(l, r, {});
    ASSERT_FALSE(after.ok());
    EXPECT_EQ(after.error(), reason);
    EXPECT_EQ(p->trouble(), reason);
  }
  EXPECT_EQ(crash_log()->get(uid).crashes, 0u);
}

TEST_F(LabTest, AGuardsReasonStopsALoad) {
  const std::string uid = uid_of("hang-load");
  const auto start = std::chrono::steady_clock::now();
  auto loaded = client::RemotePlugin::load_guarded(
      uid, 512, nullptr, std::chrono::seconds(20),
      [](pid_t) { return std::optional<std::string>("it opened a window by itself"); }, 48000, true);
  ASSERT_TRUE(std::holds_alternative<client::LoadError>(loaded));
  const auto& err = std::get<client::LoadError>(loaded);
  EXPECT_EQ(err.message, uid + ": it opened a window by itself");
  EXPECT_FALSE(err.exit.has_value());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST_F(LabTest, LoadsThatCrashOrDoNotFinishFailInTheLabsWords) {
  const std::string hang = uid_of("hang-load");
  auto slow = lab_with({}, std::chrono::milliseconds(1500)).open(hang, 256, 48000);
  ASSERT_FALSE(slow.ok());
  EXPECT_EQ(slow.error(), "it did not finish loading within 1.5 s");
  EXPECT_EQ(crash_log()->get(hang).crashes, 0u);

  const std::string gain = uid_of("gain");
  ::setenv("TEMBRIX_HELPER_CRASH_ON_LOAD", "tembrix-test-gain", 1);
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto crashed = lab().open(gain, 256, 48000);
    ASSERT_FALSE(crashed.ok());
    EXPECT_EQ(crashed.error(), "it crashed while loading: its process died with signal 6 (abort)");
  }
  ::unsetenv("TEMBRIX_HELPER_CRASH_ON_LOAD");
  EXPECT_EQ(crash_log()->get(gain).load_crashes_in_a_row, 2u);
  auto refused = lab().open(gain, 256, 48000);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "it crashed while loading the last times it was tried");
}

// The crash-process plugin dies in its ninth block.
TEST_F(LabTest, APluginThatCrashesWhileRenderingIsReportedAndLoggedOnce) {
  const std::string uid = uid_of("crash-process");
  auto opened = lab().open(uid, 64, 48000);
  ASSERT_TRUE(opened.ok()) << opened.error();
  auto p = *opened;
  std::vector<float> l(64, 0.5f), r(64, 0.5f);
  util::Status rendered;
  for (int i = 0; i < 20 && rendered.ok(); ++i) rendered = p->process(l, r, {});
  const std::string text = "it crashed: its process died with signal 11 (bad memory access)";
  ASSERT_FALSE(rendered.ok());
  EXPECT_EQ(rendered.error(), text);
  EXPECT_EQ(p->trouble(), text);
  EXPECT_EQ(p->process(l, r, {}).error(), text);
  // Asking a gone helper for its windows is an error, not an empty answer.
  auto windows = p->editor_driver()->windows();
  ASSERT_FALSE(windows.ok());
  EXPECT_EQ(windows.error(), "plugin process died with signal 11 (bad memory access)");
  const auto entry = crash_log()->get(uid);
  EXPECT_EQ(entry.crashes, 1u);
  EXPECT_EQ(entry.load_crashes_in_a_row, 0u);
}

}  // namespace
}  // namespace hosttest
