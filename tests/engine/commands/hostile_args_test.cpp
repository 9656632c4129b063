// Arguments of the wrong type, out of range, huge or deeply nested reach every command of
// this module without a crash: each answers with a value or one of its messages, and the
// project stays one that the project file can hold.

#include <limits>
#include <thread>

#include "engine/model/project_file.h"
#include "tests/engine/commands/harness.h"

namespace {

using cmdtest::json;

json deep(int levels) {
  json v = 1;
  for (int i = 0; i < levels; ++i) v = json::array({std::move(v)});
  return v;
}

TEST(HostileArgs, EveryCommandAnswersAndTheProjectStaysWritable) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::string huge(1 << 20, 'x');
  const std::vector<json> values = {nullptr,    true,           -1,
                                    1e308,      -inf,           inf,
                                    "text",     huge,           json::array(),
                                    deep(5000), json::object(), {{"nested", deep(100)}}};
  const char* keys[] = {"name",        "bpm",          "time_sig",      "key",      "scale",
                        "from",        "time",         "loop_start",    "loop_end", "loop_enabled",
                        "metronome",   "metronome_db", "metronome_pan", "driver",   "sample_rate",
                        "buffer_size", "gesture"};
  const char* names[] = {
      "undo",           "redo",           "project_get",      "project_set",   "transport_play",
      "transport_stop", "transport_seek", "transport_record", "transport_set", "audio_configure",
      "audio_devices"};
  cmdtest::Harness h;
  for (const char* name : names) {
    for (const char* key : keys) {
      for (const json& v : values) {
        auto r = h.engine->command(name, json{{key, v}});
        if (!r.ok()) {
          EXPECT_FALSE(r.error().empty()) << name << " " << key;
        }
      }
    }
    // Whole argument values that are not objects.
    for (const json& v : values) (void)h.engine->command(name, v);
  }
  const std::string text = h.text();
  auto back = model::read_project(text);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(model::write_project(*back), text);
}

TEST(HostileArgs, ConcurrentCommandsSerialise) {
  cmdtest::Harness h;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 40; ++i) {
        auto r = h.engine->command("transport_set", json{{"metronome_db", -(t * 40 + i) * 0.25 - 0.25}});
        EXPECT_TRUE(r.ok());
        (void)h.engine->command("project_get", json::object());
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(h.undo_depth(), 160u);
  EXPECT_EQ(h.engine->undo_depth(), 160u);
  for (int i = 0; i < 160; ++i) h.ok("undo");
  EXPECT_EQ(h.engine->project().metronome_db, 0.0);
}

}  // namespace
