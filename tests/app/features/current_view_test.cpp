// The Current panel's readings of its device (key map, trigger keys and pads, value texts, set
// stepping, glow, set filters and layout thresholds) and its section box's border, the click
// panel's bar arithmetic, texts and refused route, and the panels' spectrum curve against a
// tap ring with known samples.
#include "app/features/inspector/current/current_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "app/features/inspector/click/click_panel.h"
#include "app/features/inspector/current/current_draw.h"
#include "app/features/inspector/current/current_panel.h"
#include "app/features/inspector/panels/spectrum_view.h"
#include "engine/current/library.h"
#include "engine/dsp/tap/fx_tap.h"
#include "engine/model/current_state.h"
#include "engine/model/plugin.h"
#include "tests/app/headless_ui.h"
#include "tests/app/panel_harness.h"

namespace {

namespace cur = app::inspector::current;
namespace ck = app::inspector::click;
namespace ip = app::inspector::panels;

model::Plugin current_device(dsp::ParamMap params = {}) {
  model::Plugin p;
  p.id = "fx_cur";
  p.type = "current";
  p.params = std::move(params);
  p.state = current::default_state();
  return p;
}

std::vector<unsigned> triggers(const cur::DeviceView& v, std::size_t from, std::size_t to) {
  std::vector<unsigned> out;
  for (std::size_t s = from; s < to; ++s) out.push_back(v.rows.at(s).trigger);
  return out;
}

TEST(CurrentView, KeyMapTriggersFollowLayoutAndBaseNote) {
  cur::DeviceView keys;
  cur::refresh_view(keys, current_device());
  ASSERT_EQ(keys.rows.size(), cur::k_slots);
  EXPECT_EQ(keys.base_note, 48);  // no base_note value: the default
  EXPECT_EQ(triggers(keys, 0, 7), (std::vector<unsigned>{48, 50, 52, 53, 55, 57, 59}));
  EXPECT_EQ(triggers(keys, 7, 14), (std::vector<unsigned>{60, 62, 64, 65, 67, 69, 71}));
  EXPECT_EQ(triggers(keys, 14, 19), (std::vector<unsigned>{49, 51, 54, 56, 58}));
  EXPECT_FALSE(keys.name.empty());
  EXPECT_EQ(keys.slug, current::library::slug(keys.name));
  cur::DeviceView pads;
  cur::refresh_view(pads, current_device({{"layout", 1}}));
  EXPECT_TRUE(pads.pads);
  EXPECT_EQ(triggers(pads, 0, 7), (std::vector<unsigned>{36, 37, 38, 39, 40, 41, 42}));
  EXPECT_EQ(triggers(pads, 14, 19), (std::vector<unsigned>{43, 44, 45, 46, 47}));
  EXPECT_EQ(triggers(pads, 7, 11), (std::vector<unsigned>{48, 49, 50, 51}));
  // Out of range values are clamped; every trigger past 255 stays at 255.
  cur::DeviceView high;
  cur::refresh_view(high, current_device({{"base_note", 250}}));
  EXPECT_EQ(high.base_note, 250);
  EXPECT_EQ(high.rows.at(2).trigger, 254);
  EXPECT_EQ(high.rows.at(4).trigger, 255);
  EXPECT_EQ(high.rows.at(13).trigger, 255);
  cur::DeviceView low;
  cur::refresh_view(low, current_device({{"base_note", -7}}));
  EXPECT_EQ(low.base_note, 0);
}

TEST(CurrentView, RebuiltOnlyWhenTheDeviceChanges) {
  model::Plugin device = current_device();
  cur::DeviceView v;
  cur::refresh_view(v, device);
  v.name = "kept";
  cur::refresh_view(v, device);
  EXPECT_EQ(v.name, "kept");  // nothing changed: the cache stands
  device.params.insert_or_assign("base_note", 60.0);
  cur::refresh_view(v, device);
  EXPECT_NE(v.name, "kept");
  EXPECT_EQ(v.rows.at(0).trigger, 60);
  // A state from an older or broken file reads as the default set.
  model::Plugin broken = current_device();
  broken.state = "{not json";
  cur::DeviceView b;
  cur::refresh_view(b, broken);
  EXPECT_EQ(b.rows.size(), cur::k_slots);
  broken.state.reset();
  cur::DeviceView none;
  cur::refresh_view(none, broken);
  EXPECT_EQ(none.rows.size(), cur::k_slots);
}

TEST(CurrentView, KeysAndPadsReachTheirSlots) {
  struct Case {
    int note, base;
    std::optional<std::size_t> slot;
  };
  for (const Case& c : {Case{48, 48, 0}, Case{49, 48, 14}, Case{59, 48, 6}, Case{60, 48, 7}, Case{61, 48, 19},
                        Case{71, 48, 13}, Case{70, 48, 23}, Case{72, 48, std::nullopt},
                        Case{47, 48, std::nullopt}, Case{52, 50, 1}, Case{53, 50, 15}})
    EXPECT_EQ(cur::key_slot(c.note, c.base), c.slot) << c.note << " from " << c.base;
  const std::size_t pads[cur::k_slots] = {0, 1, 2, 3,  4,  5,  6,  14, 15, 16, 17, 18,
                                          7, 8, 9, 10, 11, 12, 13, 19, 20, 21, 22, 23};
  for (std::size_t p = 0; p < cur::k_slots; ++p) EXPECT_EQ(cur::pad_slot(p), pads[p]) << p;
}

TEST(CurrentView, ValueTextsAndNoteNames) {
  EXPECT_EQ(cur::value_text_register(35), "set");
  EXPECT_EQ(cur::value_text_register(36), "C2");
  EXPECT_EQ(cur::value_text_register(60), "C4");
  EXPECT_EQ(cur::value_text_set_or_number(0.4), "set");
  EXPECT_EQ(cur::value_text_set_or_number(4), "4");
  EXPECT_EQ(cur::value_text_velocity(0), "played");
  EXPECT_EQ(cur::value_text_velocity(100), "100");
  EXPECT_EQ(cur::value_text_percent(0.5), "50%");
  EXPECT_EQ(cur::value_text_octaves(2), "2 oct");
  EXPECT_EQ(cur::note_name(61), "C#4");
  EXPECT_EQ(cur::note_name(70), "Bb4");
}

TEST(CurrentView, SetStepsWrapAndGlowFades) {
  EXPECT_EQ(cur::step_set(std::nullopt, 31, true), 0u);  // a set not in the library
  EXPECT_EQ(cur::step_set(std::nullopt, 31, false), 0u);
  EXPECT_EQ(cur::step_set(0, 31, false), 30u);
  EXPECT_EQ(cur::step_set(30, 31, true), 0u);
  EXPECT_EQ(cur::step_set(4, 31, true), 5u);
  std::array<float, cur::k_slots> glow{};
  std::array<bool, cur::k_slots> on{};
  on[3] = true;
  EXPECT_FALSE(cur::animate_glow(glow, on));  // held at 1: nothing moves
  EXPECT_FLOAT_EQ(glow[3], 1.0f);
  on[3] = false;
  int frames = 0;
  while (cur::animate_glow(glow, on)) ++frames;
  EXPECT_EQ(frames + 1, 24);  // below 0.01 after 24 frames
  EXPECT_LT(glow[3], 0.01f);
}

TEST(CurrentView, SetFiltersAndLayoutThresholds) {
  const auto& sets = current::library::sets();
  EXPECT_EQ(cur::filter_sets(sets, "all", std::nullopt, cur::non_blank("   ")).size(), sets.size());
  EXPECT_TRUE(cur::filter_sets(sets, "All", std::nullopt, std::nullopt).empty());  // byte for byte
  const std::string genre = sets.front().genre;
  for (const current::library::SetDef* s : cur::filter_sets(sets, genre, std::nullopt, std::nullopt))
    EXPECT_EQ(s->genre, genre);
  EXPECT_TRUE(cur::compact_body(379));
  EXPECT_FALSE(cur::compact_body(380));
  EXPECT_EQ(cur::header_room(819), 348);
  EXPECT_EQ(cur::header_room(820), 496);
}

TEST(CurrentDrawing, ASectionBoxOnFractionalEdgesBordersWholePixels) {
  // The panel's layout puts sections on fractional edges: the 1-point border still covers one
  // pixel row or column along every side, so its vertices centre on a whole number + 0.5.
  test_app::HeadlessUi ui(400, 300);
  ui.frame({}, [](const app::views::Area& a) {
    (void)cur::section_box(a.painter, {100.3f, 50.4f, 300.6f, 170.7f}, "", cur::k_amber);
  });
  const test_app::OutlineCase box[] = {{"section box",
                                        ::panels::theme::packed(cur::k_border),
                                        100.3f,
                                        50.4f,
                                        300.6f,
                                        170.7f,
                                        5,
                                        {100.5, 300.5, 50.5, 170.5}}};
  test_app::expect_outlines(box);
}

TEST(ClickPanel, BarCellsNoteNamesAndRoutes) {
  struct Note {
    std::uint32_t value;
    const char* name;
  };
  for (const Note& n :
       {Note{1, "whole"}, Note{4, "1/4"}, Note{8, "1/8"}, Note{64, "1/64"}, Note{128, ""}, Note{6, ""}})
    EXPECT_EQ(ck::note_value_name(n.value), n.name) << n.value;
  EXPECT_EQ(ck::cell_gap(40), 3);
  EXPECT_EQ(ck::cell_gap(44), 1);
  EXPECT_FLOAT_EQ(ck::cell_width(0, 100, 4), (100 - 9) / 4.0f);
  EXPECT_FLOAT_EQ(ck::cell_width(0, 20, 44), 1);  // never narrower than 1
  EXPECT_EQ(ck::current_cell(2.5, 3, 12), 7u);
  EXPECT_EQ(ck::current_cell(4.2, 1, 4), 3u);  // past the bar's last cell: the last
  EXPECT_EQ(ck::current_cell(-1, 1, 4), 0u);
  struct Route {
    const char* output;
    std::optional<std::string_view> bus;  // the named track's name; none without that track
    const char* text;
    bool in_mix;
  };
  for (const Route& r :
       {Route{"monitor", std::nullopt, "Heard, but never in a mix, bounce or export", false},
        Route{"out 5-6", std::nullopt, "Headphone outputs; never in a mix or export", false},
        Route{"master", std::nullopt, "Part of the mix: in bounces and exports", true},
        Route{"trk_bus", "Drum Bus", "Into the bus Drum Bus: part of the mix.", true},
        Route{"trk_blank", "", "Into the bus : part of the mix.", true},  // a bus named "" is there
        Route{"trk_gone", std::nullopt, "Into the bus ?: part of the mix.", true}}) {
    const ck::RouteText t = ck::route_text(r.output, r.bus);
    EXPECT_EQ(t.text, r.text) << r.output;
    EXPECT_EQ(t.in_mix, r.in_mix) << r.output;
  }
}

// The bounce's reply selects the printed track and clip (each cleared when the reply lacks it,
// nothing for a failure) and says what was printed in the status line.
TEST(ClickPanel, BounceReplySelectsThePrintedClip) {
  struct Log final : test_app::QuietRequests {
    void select_track(std::string_view t) override { log.push_back("track " + std::string(t)); }
    void deselect_track() override { log.push_back("no track"); }
    void select_new_clip(std::string_view c) override { log.push_back("clip " + std::string(c)); }
    void select_clips(const std::vector<std::string>& ids) override {
      log.push_back("clips " + std::to_string(ids.size()));
    }
    std::vector<std::string> log;
  };
  struct Status final : app::views::CommandSink {
    void send(std::string_view, nlohmann::json, Reply) override {}
    void send_threaded(std::string_view, nlohmann::json, Reply) override {}
    void show_status(std::string t, bool e) override { text = std::move(t), error = e; }
    std::string text;
    bool error = false;
  };
  struct Case {
    commands::CmdResult reply;
    std::vector<std::string> log;
    const char* status;
    bool error;
  };
  const Case cases[] = {
      {nlohmann::json{{"track", "trk_9"}, {"clip", "clip_4"}, {"seconds", 12.34}},
       {"track trk_9", "clip clip_4"},
       "Click bounced: 12.3 s of audio on a new track, Click. The click track is muted.",
       false},
      {nlohmann::json{{"track", "trk_9"}, {"clip", 7}},
       {"track trk_9", "clips 0"},
       "Click bounced: 0.0 s of audio on a new track, Click. The click track is muted.",
       false},
      {nlohmann::json{{"seconds", 2}},
       {"no track", "clips 0"},
       "Click bounced: 2.0 s of audio on a new track, Click. The click track is muted.",
       false},
      {util::fail("there is no click track: add one with click_track_add"),
       {},
       "there is no click track: add one with click_track_add",
       true},
  };
  for (const Case& c : cases) {
    Log requests;
    Status sink;
    ck::on_click_bounced(sink, &requests, c.reply);
    EXPECT_EQ(requests.log, c.log) << c.status;
    EXPECT_EQ(sink.text, c.status);
    EXPECT_EQ(sink.error, c.error) << c.status;
  }
}

// A refused route leaves the panel as the snapshot has it: the error goes to the status line
// only, and the description under OUTPUT still names the route the track has. 900 × 400: the
// OUTPUT list from (82, 226) to (522, 247), the description from y 249 to 263, the stem note
// under the bounce button from (758, 246) to (886, 272).
TEST(ClickPanel, ARefusedRouteShowsInTheStatusLineOnly) {
  test_app::HeadlessUi ui{1200, 600};
  test_app::RecordedApp rec;
  const std::string track = rec.setup("click_track_add", nlohmann::json::object()).at("track");
  (void)rec.sent();
  std::optional<ImVec2> row;
  const auto frame = [&](std::vector<app::shell::RawEvent> events = {}) {
    ui.frame({std::move(events)}, [&](const app::views::Area&) {
      test_app::draw_device_panel(rec, {0, 0, 900, 400}, track, *rec.app->project->track(track)->instrument);
      row = test_app::popup_row(1);
    });
  };
  const auto click = [&](float x, float y) {
    frame({test_app::move(x, y)});
    frame({test_app::down(x, y)});
    frame({test_app::up(x, y)});
    frame({test_app::move(x + 400, y + 300)});
  };
  constexpr std::uint32_t k_route_grey = 0x9aa0a9, k_muted = 0x6e757f, k_refused = 0xe06a4a;
  frame();
  frame();
  const std::size_t description = test_app::painted(k_route_grey, 82, 249, 522, 263);
  const std::size_t note = test_app::painted(k_muted, 758, 246, 886, 272);
  ASSERT_GT(description, 0u) << "the monitor route's description";
  ASSERT_GT(note, 0u) << "the stem note";
  click(302, 236);
  ASSERT_TRUE(row) << "the OUTPUT list opens";
  click(row->x, row->y);
  const auto sent = rec.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "click_set");
  EXPECT_EQ(sent[0].args, (nlohmann::json{{"track", track}, {"output", "out 3-4"}}));
  const auto reply = rec.app->reply_fns.find(sent[0].id);
  ASSERT_NE(reply, rec.app->reply_fns.end());
  const std::string refusal = "output 'out 3-4' is not open on this audio device";
  app::app::ReplyFn fn = std::move(reply->second);
  rec.app->reply_fns.erase(reply);
  fn(*rec.app, util::fail(refusal));
  ASSERT_TRUE(rec.app->status);
  EXPECT_EQ(rec.app->status->text, refusal);
  EXPECT_TRUE(rec.app->status->error);
  frame();
  frame();
  EXPECT_EQ(test_app::painted(k_route_grey, 82, 249, 522, 263), description);
  EXPECT_EQ(test_app::painted(k_muted, 758, 246, 886, 272), note);
  EXPECT_EQ(test_app::painted(k_refused, 0, 0, 900, 400), 0u) << "no refusal drawn in the panel";
}

// A ring holding a 1 kHz sine at 48 kHz.
void write_sine(dsp::tap::Ring& ring, std::size_t n, double amp = 0.5) {
  for (std::size_t i = 0; i < n; ++i)
    ring.write(
        static_cast<float>(amp * std::sin(2 * std::numbers::pi * 1000 * static_cast<double>(i) / 48000)));
}

TEST(SpectrumCurve, RisesFallsWhenTheTapStopsAndTilts) {
  dsp::tap::Ring ring(16384);
  write_sine(ring, 16384);
  const ip::FreqAxis axis{0, 1, 20, 20000};
  ip::SpectrumView v;
  ip::spectrum_curve(v, ring, 200, 48000, 0.0, 0, axis);  // no time: no rise yet
  ASSERT_EQ(v.curve.size(), 200u);
  for (float x : v.curve) EXPECT_EQ(x, -140.0f);
  ip::spectrum_curve(v, ring, 200, 48000, 1.0 / 60, 0, axis);  // the ring did not move: still live
  const float half = *std::max_element(v.curve.begin(), v.curve.end());
  ip::SpectrumView full;
  ip::spectrum_curve(full, ring, 200, 48000, 0.1, 0, axis);
  const float level = *std::max_element(full.curve.begin(), full.curve.end());
  EXPECT_NEAR(half, -140 + 0.5f * (level + 140), 0.01);  // half the way at 1/60 s
  // No new samples for 0.15 s: the analyser stops and each point falls 26 dB a second, to the
  // floor and no lower.
  ip::spectrum_curve(full, ring, 200, 48000, 0.1, 0, axis);
  EXPECT_NEAR(*std::max_element(full.curve.begin(), full.curve.end()), level, 0.01);  // 0.1 s: live
  ip::spectrum_curve(full, ring, 200, 48000, 0.1, 0, axis);
  EXPECT_NEAR(*std::max_element(full.curve.begin(), full.curve.end()), level - 2.6f, 0.01);
  for (int i = 0; i < 100; ++i) ip::spectrum_curve(full, ring, 200, 48000, 0.1, 0, axis);
  for (float x : full.curve) EXPECT_EQ(x, -140.0f);
  // A long frame counts whole: half a second without samples is stale at once and falls 13 dB.
  ip::SpectrumView slow;
  ip::spectrum_curve(slow, ring, 200, 48000, 0.1, 0, axis);
  ip::spectrum_curve(slow, ring, 200, 48000, 0.5, 0, axis);
  EXPECT_NEAR(*std::max_element(slow.curve.begin(), slow.curve.end()), level - 13.0f, 0.01);
  // New samples bring it back; the tilt turns around 1 kHz: points at 500, 1000 and 2000 Hz.
  write_sine(ring, 8192);
  const ip::FreqAxis octaves{0, 1, 500 / std::sqrt(2.0), 2000 * std::sqrt(2.0)};
  ip::SpectrumView flat, tilted;
  ip::spectrum_curve(flat, ring, 3, 48000, 0.1, 0, octaves);
  ip::spectrum_curve(tilted, ring, 3, 48000, 0.1, 4.5, octaves);
  EXPECT_NEAR(tilted.curve[0] - flat.curve[0], -4.5, 1e-3);
  EXPECT_NEAR(tilted.curve[1] - flat.curve[1], 0.0, 1e-3);
  EXPECT_NEAR(tilted.curve[2] - flat.curve[2], 4.5, 1e-3);
}

}  // namespace
