// Doder's panel: its rules as values (band centres, knob texts, the tracks it may take its
// carrier or its notes from, the vocoder command those choices send), and the panel drawn docked
// in a toolkit without a window over a real engine: the carrier switched to another track's
// audio, the notes to MIDI, and the narrow panel's sections, each a command the engine runs.
#include "app/features/inspector/panels/doder_panel.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "app/features/inspector/panels/fx_panels.h"
#include "app/features/inspector/param_model.h"
#include "engine/model/midi_source.h"
#include "engine/model/plugin.h"
#include "engine/model/project.h"
#include "tests/app/panel_harness.h"

namespace {

using Json = nlohmann::json;
namespace ip = app::inspector::panels;

TEST(DoderRules, BandsTextsAndSources) {
  const std::vector<double> c = ip::doder_band_centres(20, 90, 9000);
  ASSERT_EQ(c.size(), 20u);
  EXPECT_NEAR(c.front(), 90 * std::pow(100.0, 0.025), 1e-9);
  EXPECT_NEAR(c.back(), 9000 / std::pow(100.0, 0.025), 1e-9);
  EXPECT_NEAR(c[1] / c[0], c[19] / c[18], 1e-9);  // spread evenly in pitch
  EXPECT_TRUE(ip::doder_band_centres(0, 90, 9000).empty());
  EXPECT_TRUE(ip::doder_band_centres(8, 900, 90).empty());
  EXPECT_EQ(ip::doder_note_text(48), "C3");
  EXPECT_EQ(ip::doder_note_text(61), "C#4");
  EXPECT_EQ(ip::doder_octave_text(0), "0 oct");
  EXPECT_EQ(ip::doder_octave_text(1), "+1 oct");
  EXPECT_EQ(ip::doder_octave_text(-2), "-2 oct");
  EXPECT_EQ(ip::doder_carrier_args("t1", std::string("t2")),
            (Json{{"target", "t1"}, {"carrier_from", "t2"}}));
  EXPECT_EQ(ip::doder_carrier_args("t1", std::nullopt), (Json{{"target", "t1"}, {"carrier_from", "none"}}));
  EXPECT_EQ(ip::doder_notes_args("t1", std::nullopt), (Json{{"target", "t1"}, {"midi_from", "none"}}));
  model::Project p;
  for (const auto& [id, kind] :
       {std::pair{"v", model::TrackKind::audio}, std::pair{"pad", model::TrackKind::audio},
        std::pair{"keys", model::TrackKind::instrument}, std::pair{"bus", model::TrackKind::bus}}) {
    model::Track t;
    t.id = id;
    t.name = std::string(id) + " track";
    t.kind = kind;
    p.tracks.push_back(t);
  }
  const auto carriers = ip::doder_carriers(p, "v");
  ASSERT_EQ(carriers.size(), 3u);  // every track but its own, buses included
  EXPECT_EQ(carriers[0].id, "pad");
  EXPECT_EQ(carriers[2].name, "bus track");
  const auto notes = ip::doder_note_sources(p, "v");
  ASSERT_EQ(notes.size(), 1u);  // instrument tracks only
  EXPECT_EQ(notes[0].id, "keys");
}

// A Doder on "Vox" docked (470 × 314), beside an instrument track "Keys".
class DoderPanelView : public ::testing::Test {
 protected:
  void SetUp() override {
    h.rec.setup("track_add", {{"kind", "instrument"}, {"name", "Keys"}});
    h.frame();
    (void)h.rec.sent();
  }
  ip::DoderPanel& panel() { return *ip::fx_panels(test_app::inspector_view(*h.rec.app).record()).doder; }
  // A click at the fraction `fx` across the control's width.
  void click(const char* control, float fx) {
    const auto r = panel().drawn(control);
    ASSERT_TRUE(r) << control;
    h.click(r->left + r->width() * fx, r->center().y);
  }
  // The commands sent since the last call, run on the engine.
  std::vector<app::app::CommandRequest> run() {
    auto sent = h.rec.sent();
    EXPECT_TRUE(h.rec.apply(sent));
    h.frame();
    return sent;
  }
  test_app::PanelHarness h{"vocoder", nullptr, {0, 0, 470, 314}};
};

TEST_F(DoderPanelView, TheCarrierTurnsToATrackAndTheNotesToMidiFromAnother) {
  ASSERT_TRUE(panel().drawn("carrier"));
  EXPECT_TRUE(panel().drawn("notes"));
  EXPECT_FALSE(panel().drawn("source"));  // the synth follows the voice: no source to pick
  click("carrier", 0.75f);                // "Track"
  auto sent = run();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "fx_set");
  EXPECT_EQ(sent[0].args["params"], (Json{{"carrier", 1}}));
  EXPECT_NEAR(h.device().params.at("carrier"), 1, 1e-9);
  EXPECT_TRUE(panel().drawn("source"));  // which track plays
  EXPECT_FALSE(panel().drawn("notes"));
  click("carrier", 0.25f);  // back to the synth
  (void)run();
  click("notes", 0.625f);  // "MIDI"
  sent = run();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].args["params"], (Json{{"notes", 2}}));
  EXPECT_TRUE(panel().drawn("source"));  // where the notes come from
  // What the list's choices send, run on the engine: Keys' notes, then the keyboard again.
  const std::string keys = h.rec.app->project->tracks.at(1).id;
  h.rec.setup("vocoder", ip::doder_notes_args(h.track, keys));
  EXPECT_EQ(model::midi_source(h.device()), keys);
  h.rec.setup("vocoder", ip::doder_notes_args(h.track, std::nullopt));
  EXPECT_FALSE(model::midi_source(h.device()));
}

TEST_F(DoderPanelView, TheNarrowPanelShowsOneSectionAtATime) {
  ASSERT_TRUE(panel().drawn("section"));
  EXPECT_EQ(panel().section, 0u);
  click("section", 0.5f);  // "Bands"
  EXPECT_EQ(panel().section, 1u);
  EXPECT_FALSE(panel().drawn("carrier"));
  click("section", 0.85f);  // "Voice"
  EXPECT_EQ(panel().section, 2u);
  EXPECT_TRUE(h.rec.sent().empty());  // the sections are the panel's own
  // Wide, the three sections stand side by side and there are no tabs.
  h.set_rect({0, 0, 1100, 600});
  h.frame();
  EXPECT_FALSE(panel().drawn("section"));
  EXPECT_TRUE(panel().drawn("carrier"));
}

// The panel's own state belongs to the inspector, not to one device: a second vocoder on
// another track opens on the section the first one showed.
TEST_F(DoderPanelView, ASecondVocoderKeepsThePanelState) {
  click("section", 0.85f);  // "Voice"
  ASSERT_EQ(panel().section, 2u);
  const ip::DoderPanel* first = &panel();
  h.rec.setup("track_add", {{"kind", "audio"}, {"name", "Choir"}});
  std::string other;
  for (const model::Track& t : h.rec.app->project->tracks)
    if (t.name == "Choir") other = t.id;
  ASSERT_FALSE(other.empty());
  h.rec.setup("fx_add", {{"target", other}, {"type", "vocoder"}});
  const model::Plugin second = h.rec.app->project->track(other)->chain.at(0);
  ASSERT_NE(second.id, h.device().id);
  h.ui.frame({std::vector<app::shell::RawEvent>{}}, [&](const app::views::Area&) {
    test_app::draw_device_panel(h.rec, {0, 0, 470, 314}, other, second);
  });
  EXPECT_EQ(&panel(), first);
  EXPECT_EQ(panel().section, 2u);
  EXPECT_TRUE(panel().drawn("section"));
  EXPECT_FALSE(panel().drawn("carrier"));  // still the voice section
}

}  // namespace
