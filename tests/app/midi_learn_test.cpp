// MIDI learn as a view object: it owns its state, draws from a snapshot and sends through a
// sink, without the application.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/actions/selection.h"
#include "app/app/app.h"
#include "app/app/midi_strip.h"
#include "engine/model/project.h"
#include "tests/app/headless_ui.h"

namespace {

using Json = nlohmann::json;
using Target = app::app::MidiLearnState::Target;

TEST(MidiLearnView, WaitsWhileLearningThenShowsWhatWasLearnedForAWhile) {
  test_app::HeadlessUi ui(1280, 800);
  model::Project project;
  model::Track keys;
  keys.id = "t1";
  keys.name = "Keys";
  project.tracks.push_back(keys);
  const app::app::Selection selection;
  const app::app::TransportStatus transport;
  app::app::MidiLearnState learn;
  test_app::RecordingSink sink;
  std::optional<Target> target = Target{"t1", "", "volume"};
  std::optional<double> repaint;
  const auto frame = [&](double time, const commands::CmdResult& engine) {
    ui.frame({}, [&](const app::views::Area&) {
      repaint = learn.step({project, selection, transport, time}, sink, engine, target, true);
    });
  };

  frame(0, Json{{"learning", true}, {"last", nullptr}});
  EXPECT_EQ(repaint, 0.12);  // the strip stays up while the engine learns
  EXPECT_TRUE(target);
  EXPECT_FALSE(learn.learned_line);

  const Json mapping = {{"track", "t1"}, {"param", "volume"}, {"cc", 7},
                        {"ch", 1},       {"min", 0.0},        {"max", 1.0}};
  frame(1, Json{{"learning", false}, {"last", mapping}});
  EXPECT_FALSE(target);  // learning ended: the inspector's armed control is let go
  ASSERT_TRUE(learn.learned_line);
  EXPECT_EQ(learn.learned_line->first.rfind("Learned: ", 0), 0u) << learn.learned_line->first;
  EXPECT_NE(learn.learned_line->first.find("Keys"), std::string::npos) << learn.learned_line->first;
  EXPECT_FALSE(learn.learn_last);

  frame(2, Json{});
  EXPECT_EQ(repaint, 0.2);  // the note shows for 2.5 s
  frame(3.6, Json{});
  EXPECT_FALSE(learn.learned_line);
  EXPECT_FALSE(repaint);
  EXPECT_TRUE(sink.sent.empty());  // nothing was cancelled
}

}  // namespace
