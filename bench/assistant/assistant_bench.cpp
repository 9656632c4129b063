// The assistant's own work per request and per step: the project text of a 200-track project
// (bounded at 5 ms), and one loop step's overhead besides the model call and the command
// (finding the tool, checking its arguments, the step line, folding the result, the request
// copy of a grown conversation; bounded at 2 ms).

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "engine/assistant/snapshot.h"
#include "engine/assistant/step_text.h"
#include "engine/assistant/tool_results.h"
#include "engine/assistant/tools.h"
#include "engine/engine/command_table.h"
#include "engine/engine/engine.h"
#include "engine/model/project.h"
#include "engine/setup/engine_setup.h"

namespace {

using nlohmann::json;

// Every id is derived from the loop counters, so repeated calls give the same project and a
// benchmark can name a clip in advance. The result holds 600 devices, 1600 clips and 60 tempo
// points.
model::Project big_project() {
  model::Project p = model::Project::new_("Big", 48000.0);
  for (std::size_t t = 0; t < 200; ++t) {
    model::Track track = model::Track::new_(model::TrackKind::audio, "Track " + std::to_string(t), t);
    for (int d = 0; d < 3; ++d) {
      model::Plugin device;
      device.id = "dev_" + std::to_string(t) + "_" + std::to_string(d);
      device.type = "eq";
      device.name = "EQ";
      track.chain.push_back(device);
    }
    for (int c = 0; c < 8; ++c) {
      // The third argument shifts by 0.37 per track, so clips of one index differ between tracks:
      // track 100, clip 4 gets 40 + 37 = 77.0.
      model::Clip clip = model::Clip::audio("Take " + std::to_string(c), "asset", 10.0 * c + 0.37 * t, 8.0);
      clip.id = "clip_" + std::to_string(t) + "_" + std::to_string(c);
      track.clips.push_back(clip);
    }
    // The track is moved from here, so its chain and clips must be complete by this point.
    p.tracks.push_back(std::move(track));
  }
  // The last point, i = 59, is {472.0, 149.0, false}; the flag is true on 20 of the 60.
  for (int i = 0; i < 60; ++i) p.tempo.points.push_back({8.0 * i, 90.0 + i, i % 3 == 0});
  return p;
}

void BM_ProjectSnapshot200Tracks(benchmark::State& state) {
  const model::Project project = big_project();
  assistant::describe::Selection selection;
  // This has to match an id made by big_project: track 100, clip 4.
  selection.clip = "clip_100_4";
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = assistant::describe::project_snapshot(project, selection, false, false, 42.0);
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ProjectSnapshot200Tracks)->Unit(benchmark::kMillisecond);

// Everything before the loop is setup and stays out of the timing. The engine supplies the command
// table, while the project described is the separate one from big_project.
void BM_LoopStepOverhead(benchmark::State& state) {
  const auto engine = setup::new_engine(48000);
  const auto tools = assistant::tools_from_specs(*engine->services().commands);
  const model::Project project = big_project();
  // A conversation twenty steps in, each with a tool call and its result.
  json conversation = json::array({{{"role", "user"}, {"content", "make it louder"}}});
  const json result = {{"loudness", {{"integrated_lufs", -14.23456}, {"true_peak_dbtp", -1.0234}}},
                       {"bands", json::array()}};
  json bands = json::array();
  // The entries run from 0.123 to 3980.123 hz and from -30.4567 to -28.4667 db.
  for (int i = 0; i < 200; ++i) bands.push_back({{"hz", 20.0 * i + 0.123}, {"db", -30.4567 + i * 0.01}});
  json big = result;
  big["bands"] = bands;
  // Each turn adds a call and a result sharing one id, so the conversation ends at 1 + 2 * 20 = 41
  // messages.
  for (int i = 0; i < 20; ++i) {
    conversation.push_back({{"role", "assistant"},
                            {"content",
                             {{{"type", "tool_use"},
                               {"id", "t" + std::to_string(i)},
                               {"name", "analyze"},
                               {"input", {{"target", "Track 3"}}}}}}});
    conversation.push_back({{"role", "user"},
                            {"content",
                             {{{"type", "tool_result"},
                               {"tool_use_id", "t" + std::to_string(i)},
                               {"content", {{{"type", "text"}, {"text", big.dump()}}}}}}}});
  }
  const json input = {{"target", "Track 3"}, {"start", "bar 5"}, {"end", 30.0}};
  for (auto _ : state) {
    // The next line dereferences this pointer, so "analyze" has to be among the tools.
    const json* tool = assistant::find_tool(*tools, "analyze");
    auto wrong = assistant::argument_error(*tool, input);
    const commands::Command* analyze = engine->services().commands->find("analyze");
    std::string line = assistant::describe::describe_command(analyze, "analyze", input, project);
    auto folded = assistant::tool_result_content(analyze, "analyze", commands::CmdResult(big));
    // The folded result is not appended to the conversation, so its length does not grow with the
    // iteration count.
    json messages = assistant::request_messages(conversation);
    benchmark::DoNotOptimize(wrong);
    benchmark::DoNotOptimize(line);
    benchmark::DoNotOptimize(folded);
    benchmark::DoNotOptimize(messages);
  }
}
BENCHMARK(BM_LoopStepOverhead)->Unit(benchmark::kMillisecond);

}  // namespace

// The macro defines main, so it must stand outside the unnamed namespace.
BENCHMARK_MAIN();
