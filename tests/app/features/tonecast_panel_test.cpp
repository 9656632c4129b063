// The Tonecast panel: how the replies of its polled commands change its state, the rig
// summary and texts, its layout rules, and the panel itself in a toolkit without a window over
// a real engine: a loaded NAM capture, a section picked on the waveform, a capture started and
// cancelled, and device states it cannot read.
#include "app/features/inspector/panels/tonecast_panel.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>

#include "app/app/view_sink.h"
#include "app/features/arrange/peaks_cache.h"
#include "app/features/inspector/inspector.h"
#include "app/features/inspector/panels/device_panel.h"
#include "app/features/inspector/panels/fx_panels.h"
#include "app/features/inspector/panels/param_widgets.h"
#include "app/features/inspector/panels/tonecast_rig.h"
#include "app/features/inspector/param_model.h"
#include "engine/dsp/tonecast/rig.h"
#include "engine/model/plugin.h"
#include "engine/model/project.h"
#include "engine/util/result.h"
#include "panels/widgets.h"
#include "tests/app/headless_ui.h"

namespace {

namespace tc = app::inspector::tonecast;
namespace fs = std::filesystem;
using Json = nlohmann::json;
using Result = commands::CmdResult;

Result ok(Json v) { return Result(std::move(v)); }
Result failed(std::string text) { return util::fail(std::move(text)); }

Json running(const char* job, double score, double seconds, const char* stage = "measuring the tone") {
  return Json{{"job",
               {{"job", job},
                {"state", "running"},
                {"stage", stage},
                {"progress", 0.4},
                {"score", score},
                {"seconds", seconds},
                {"quick_match_landed", false}}}};
}
Json ended(const char* job, const char* state) { return Json{{"job", {{"job", job}, {"state", state}}}}; }

TEST(TonecastState, RigListReplies) {
  tc::PanelState st;
  st.rigs_pending = true;
  tc::on_rigs_reply(
      st,
      ok(Json{{"user_rigs",
               Json::array({{{"name", "Mine"}, {"instrument", "guitar"}, {"score", 81}, {"nam", "A2.nam"}},
                            {{"name", "Song"}, {"instrument", "bass"}, {"source", "Bass DI_01"}},
                            {{"name", "Plain"}, {"voicing", "high_gain"}},
                            7})},
              {"starting_rigs", Json::array({{{"name", "Clean guitar"}, {"about", "one soft stage"}}})}}));
  EXPECT_FALSE(st.rigs_pending);
  ASSERT_TRUE(st.rig_list);
  const auto& l = *st.rig_list;
  ASSERT_EQ(l.size(), 5u);
  EXPECT_EQ(l[0].label, "NAM capture: A2.nam");
  EXPECT_EQ(l[0].score, 81);
  EXPECT_TRUE(l[0].user);
  EXPECT_EQ(l[1].label, "captured from Bass DI_01");
  EXPECT_FALSE(l[1].score);
  EXPECT_EQ(l[2].label, "high gain voicing");
  EXPECT_EQ(l[3].name, "");  // not an object: an empty entry
  EXPECT_EQ(l[3].label, "");
  EXPECT_EQ(l[4].label, "one soft stage");
  EXPECT_FALSE(l[4].user);
  tc::on_rigs_reply(st, failed("no library"));
  ASSERT_TRUE(st.rig_list);
  EXPECT_TRUE(st.rig_list->empty());
}

TEST(TonecastState, CaptureStatusReplies) {
  tc::PanelState st;
  // The first status after the state is made records an ended job without its notice.
  tc::apply_status(st, ok(ended("j1", "cancelled")), 1);
  EXPECT_EQ(st.job_id, "j1");
  EXPECT_FALSE(st.notice);
  EXPECT_DOUBLE_EQ(st.next_status_poll, 2.5);
  // While starting, replies without a running job keep polling soon and change nothing else.
  tc::prepare_capture(st, 10);
  ASSERT_TRUE(st.capture_progress);
  EXPECT_EQ(st.capture_progress->stage, "starting");
  tc::apply_status(st, ok(ended("j1", "cancelled")), 11);
  EXPECT_DOUBLE_EQ(st.next_status_poll, 11.15);
  EXPECT_EQ(st.capture_progress->stage, "starting");
  tc::on_capture_reply(st, ok(Json::object()));
  EXPECT_FALSE(st.capture_starting);
  EXPECT_DOUBLE_EQ(st.next_status_poll, 0);
  // Running: a point per score change over 0.01 or a second of time.
  tc::apply_status(st, ok(running("j2", 40, 1)), 12);
  tc::apply_status(st, ok(running("j2", 40.005, 1.5)), 12.1);
  EXPECT_EQ(st.capture_progress->curve.size(), 1u);
  tc::apply_status(st, ok(running("j2", 41, 1.6)), 12.2);
  EXPECT_EQ(st.capture_progress->curve.size(), 2u);
  EXPECT_EQ(tc::stage_index(st.capture_progress->stage), 2u);
  EXPECT_DOUBLE_EQ(st.next_status_poll, 12.32);
  for (int i = 0; i < 700; ++i) tc::apply_status(st, ok(running("j2", 41 + (i % 2), 2.0 + i)), 13);
  EXPECT_EQ(st.capture_progress->curve.size(), tc::k_curve_cap);
  // Ended: the notice says how, once.
  tc::apply_status(st, ok(ended("j2", "cancelled")), 20);
  EXPECT_FALSE(st.capture_progress);
  ASSERT_TRUE(st.notice);
  EXPECT_EQ(st.notice->text, "Capture cancelled. Nothing changed.");
  EXPECT_FALSE(st.notice->error);
  st.notice.reset();
  tc::apply_status(st, ok(ended("j2", "cancelled")), 21);
  EXPECT_FALSE(st.notice);
  tc::apply_status(st, ok(ended("j3", "failed")), 22);
  ASSERT_TRUE(st.notice);
  EXPECT_EQ(st.notice->text, "The capture failed.");
  EXPECT_TRUE(st.notice->error);
  // An error is not shown: asked again later.
  tc::apply_status(st, failed("busy"), 30);
  EXPECT_DOUBLE_EQ(st.next_status_poll, 31.5);
  EXPECT_EQ(st.notice->text, "The capture failed.");
  // A capture command that fails shows its text in the panel's notice.
  tc::prepare_capture(st, 40);
  tc::on_capture_reply(st, failed("The section is silent."));
  EXPECT_FALSE(st.capture_progress);
  EXPECT_EQ(st.notice->text, "The section is silent.");
}

TEST(TonecastState, ScanStatusReplies) {
  tc::PanelState st;
  st.scan_clip = "c7";
  tc::apply_scan_status(st, ok(Json{{"state", "running"}, {"stage", "listening"}, {"progress", 0.3}}), 1);
  ASSERT_TRUE(st.scan_progress);
  EXPECT_FLOAT_EQ(st.scan_progress->progress, 0.3f);
  const Json finished{
      {"state", "finished"},
      {"result",
       {{"scan", "s1"},
        {"source", "Mix"},
        {"instrument", "guitar"},
        {"presence", {0.5, "x", 1}},
        {"candidates", Json::array({{{"id", "A"}, {"confidence", 0.8}, {"enough", true}}, {{"id", "B"}}})},
        {"stretches", Json::array({{{"start", 1}, {"end", 4}, {"rig", "B"}},
                                   {{"start", 5}, {"end", 6}, {"rig", "Z"}},
                                   {{"start", "7"}, {"end", 9}, {"rig", "A"}}})},
        {"notes", Json::array({"one", 3})}}}};
  tc::apply_scan_status(st, ok(finished), 2);
  ASSERT_TRUE(st.scan_result);
  const tc::ScanResult& r = *st.scan_result;
  EXPECT_FALSE(st.scan_progress);
  ASSERT_EQ(r.stretches.size(), 1u);  // an unknown rig and a text start are dropped
  EXPECT_EQ(r.stretches[0].candidate, 1u);
  EXPECT_EQ(r.source_clip, "c7");
  EXPECT_FALSE(st.scan_clip);
  EXPECT_EQ(r.notes, std::vector<std::string>{"one"});
  EXPECT_EQ(r.presence, (std::vector<float>{0.5f, 0.0f, 1.0f}));
  EXPECT_TRUE(r.candidates[0].enough);
  // Finished while watched: the list shows the candidates from the top; the same scan again
  // changes nothing.
  EXPECT_EQ(st.list_tab, tc::ListTab::candidates);
  st.list_tab = tc::ListTab::rigs;
  st.list_scroll = 40;
  tc::apply_scan_status(st, ok(finished), 3);
  EXPECT_EQ(st.list_tab, tc::ListTab::rigs);
  EXPECT_EQ(st.list_scroll, 40);
  // A new finished scan first seen without progress keeps the tab.
  Json other = finished;
  other["result"]["scan"] = "s2";
  tc::apply_scan_status(st, ok(other), 4);
  EXPECT_EQ(st.scan_result->scan, "s2");
  EXPECT_EQ(st.list_tab, tc::ListTab::rigs);
  tc::apply_scan_status(st, ok(Json{{"state", "failed"}}), 5);
  EXPECT_EQ(st.notice->text, "The scan failed.");
  tc::on_scan_reply(st, failed("no clip"));
  EXPECT_EQ(st.notice->text, "no clip");
}

TEST(TonecastState, SummaryAndTexts) {
  model::Plugin device;
  device.id = "d1";
  device.type = "tonecast";
  device.state = "{not a rig";
  tc::RigSummary s;
  tc::derive_summary(s, device, 1);
  EXPECT_EQ(s.voicing_name, "Crunch");
  EXPECT_EQ(s.instrument, tc::Instrument::guitar);
  EXPECT_FALSE(s.report);
  EXPECT_EQ(tc::playing_text(s, "guitar").first, "A starting rig");
  // A new snapshot with the same state text keeps the summary.
  s.rig_name = "kept";
  tc::derive_summary(s, device, 2);
  EXPECT_EQ(s.rig_name, "kept");
  // A captured rig with a report.
  ::tonecast::Rig rig = ::tonecast::Rig::starter(::tonecast::Instrument::bass, "grit");
  rig.report = ::tonecast::Report{};
  rig.report->score = 70;
  rig.report->score_parametric = 70;
  rig.report->limits = {"Low match here", "Keep me"};
  device.state = rig.to_state();
  tc::derive_summary(s, device, 3);
  ASSERT_TRUE(s.report);
  EXPECT_EQ(s.voicing_name, "Grit");
  EXPECT_EQ(s.instrument, tc::Instrument::bass);
  tc::RigSummary pair = s;
  tc::apply_learn_source(pair, "truepair");
  EXPECT_EQ(pair.report->score, 79);
  EXPECT_EQ(pair.report->score_learned, 79);
  EXPECT_EQ(pair.report->limits, std::vector<std::string>{"Keep me"});
  EXPECT_EQ(tc::playing_text(pair, "bass").first, "Learned amp, from the DI of the same take");
  tc::RigSummary prior = s;
  tc::apply_learn_source(prior, "prior");
  EXPECT_FALSE(prior.report->scored);
  EXPECT_EQ(prior.report->score, 0);
  s.report->score_parametric = 90;
  tc::apply_learn_source(s, "truepair");
  EXPECT_EQ(s.report->score, 96);
  EXPECT_EQ(tc::voicing_name(tc::Instrument::bass, "nope"), "Driven");
  EXPECT_EQ(tc::voicing_name(tc::Instrument::guitar, "linear"), "EQ only");
}

TEST(TonecastState, NamCaptureCabinetText) {
  const fs::path file = fs::path(TEMBRIX_NAM_DATA) / "lstm.nam";
  if (!fs::exists(file)) GTEST_SKIP() << "no NAM captures at " << TEMBRIX_NAM_DATA;
  std::ifstream in(file);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto capture = ::tonecast::nam::Capture::parse(text, file.string());
  ASSERT_TRUE(capture) << capture.error();
  for (const bool cab : {false, true}) {
    ::tonecast::Rig rig = ::tonecast::Rig::from_nam(*capture, ::tonecast::Instrument::guitar, cab);
    if (!cab) std::fill(rig.cab_db.begin(), rig.cab_db.end(), 0.0f);
    model::Plugin device;
    device.id = "d";
    device.type = "tonecast";
    device.state = rig.to_state();
    tc::RigSummary s;
    tc::derive_summary(s, device, 1);
    ASSERT_TRUE(s.nam_description);
    EXPECT_EQ(s.has_cabinet, cab);
    EXPECT_TRUE(
        s.nam_description->ends_with(cab ? ", with Tonecast's cabinet after it" : ", with no cabinet added"))
        << *s.nam_description;
    EXPECT_EQ(s.nam_file, "lstm.nam");
    EXPECT_EQ(tc::playing_text(s, "guitar").first, "NAM capture");
  }
}

TEST(TonecastState, LayoutRulesAndFormats) {
  EXPECT_TRUE(tc::compact_layout({0, 0, 799, 460}));
  EXPECT_TRUE(tc::compact_layout({0, 0, 800, 459}));
  EXPECT_FALSE(tc::compact_layout({0, 0, 800, 460}));
  EXPECT_EQ(tc::compact_knob_count(520), 6u);
  EXPECT_EQ(tc::compact_knob_count(521), 9u);
  struct DragCase {
    double anchor, t;
    std::optional<std::pair<double, double>> section;
  };
  for (const DragCase& c : {DragCase{10, 45, std::pair{10.0, 30.0}}, DragCase{40, 5, std::pair{20.0, 40.0}},
                            DragCase{10, 10.04, std::nullopt}, DragCase{10, 13, std::pair{10.0, 13.0}}})
    EXPECT_EQ(tc::drag_section(c.anchor, c.t), c.section) << c.anchor << " " << c.t;
  EXPECT_EQ(tc::ruler_step(9, 900), 1);
  EXPECT_EQ(tc::ruler_step(600, 900), 60);
  EXPECT_EQ(tc::ruler_step(100000, 900), 300);
  EXPECT_STREQ(tc::section_quality(3.0).first, "a good length");
  EXPECT_STREQ(tc::section_quality(2.99).first, "short: 3 s or more works best");
  EXPECT_STREQ(tc::section_quality(19.99).first, "the longest a capture uses");
  EXPECT_FLOAT_EQ(tc::tab_cell_width(150, 3), 50);
  EXPECT_FLOAT_EQ(tc::progress_end({10, 0, 110, 4}, 1.2f), 110);
  EXPECT_FLOAT_EQ(tc::progress_end({10, 0, 110, 4}, 0), 10);
  EXPECT_EQ(tc::halo_alpha(1), 33);
  EXPECT_EQ(tc::halo_alpha(2), 8);
  EXPECT_EQ(tc::halo_alpha(3), 3);
  EXPECT_EQ(tc::matched_text(75, 9000), "MATCHED 75 HZ \u2013 9 KHZ");
  EXPECT_EQ(tc::matched_text(30, 5000), "MATCHED 30 HZ \u2013 5 KHZ");
  EXPECT_EQ(tc::stage_index("starting"), 0u);
  EXPECT_EQ(tc::stage_index("isolating the instrument"), 1u);
  EXPECT_EQ(tc::stage_index("fitting the rig"), 2u);
  EXPECT_EQ(tc::stage_index("learning the amp"), 3u);
  EXPECT_EQ(tc::stage_index("done"), 4u);
  // Scores round to the nearer whole number, halves up, as every score on the panel reads.
  for (const auto& [score, text] :
       {std::pair{72.5, "73"}, std::pair{71.5, "72"}, std::pair{64.49, "64"}, std::pair{99.6, "100"}})
    EXPECT_EQ(tc::score_text(score), text) << score;
  EXPECT_EQ(tc::clock_text(65.4), "1:05");
  EXPECT_EQ(tc::clock_tenths(65.32), "1:05.3");
  EXPECT_EQ(tc::clock_tenths(-2), "0:00.0");
  // The response picture's range: a 59-point report falls back to the cabinet's 42 dB; a
  // report peaking at -3 dB spans 6 … -48 dB.
  tc::RigSummary s;
  s.cab_db.assign(60, -3.0f);
  s.report = ::tonecast::Report{};
  s.report->target_env.assign(59, 0.0f);
  s.report->result_env.assign(60, 0.0f);
  tc::ResponseAxes a = tc::response_axes(s, {0, 0, 400, 200}, false);
  EXPECT_FALSE(a.report);
  EXPECT_TRUE(a.cabinet);
  EXPECT_DOUBLE_EQ(a.top_db - a.bottom_db, 42);
  s.report->target_env.assign(60, -3.0f);
  s.report->result_env.assign(60, -9.0f);
  a = tc::response_axes(s, {0, 0, 400, 200}, false);
  EXPECT_TRUE(a.report);
  EXPECT_DOUBLE_EQ(a.top_db, 6);
  EXPECT_DOUBLE_EQ(a.bottom_db, -48);
  s.instrument = tc::Instrument::bass;
  EXPECT_FLOAT_EQ(tc::response_axes(s, {0, 0, 400, 200}, true).lo_hz, 30);
}

// The shaded band between the record and the captured tone: a quad per segment, two triangles
// meeting at the crossing where the curves change places, every piece clockwise on the screen.
TEST(TonecastState, ResponseBandSplitsWhereTheCurvesCross) {
  struct Case {
    std::vector<tc::Vec2> a, b;
    std::vector<std::size_t> sizes;
  };
  const Case cases[] = {
      {{{0, 0}, {10, 2}}, {{0, 8}, {10, 6}}, {4}},                          // apart
      {{{0, 0}, {10, 10}}, {{0, 10}, {10, 0}}, {3, 3}},                     // crossing
      {{{0, 0}, {10, 5}}, {{0, 5}, {10, 5}}, {4}},                          // meeting at the end
      {{{0, 8}, {10, 2}, {20, 6}}, {{0, 2}, {10, 8}, {20, 6}}, {3, 3, 4}},  // crossing once
  };
  for (const Case& c : cases) {
    const auto pieces = tc::band_pieces(c.a, c.b);
    ASSERT_EQ(pieces.size(), c.sizes.size());
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      ASSERT_EQ(pieces[i].size(), c.sizes[i]);
      double area = 0;
      for (std::size_t k = 0; k < pieces[i].size(); ++k) {
        const tc::Vec2 u = pieces[i][k], v = pieces[i][(k + 1) % pieces[i].size()];
        area += static_cast<double>(u.x) * v.y - static_cast<double>(v.x) * u.y;
      }
      EXPECT_GE(area, 0);
    }
  }
  // The crossing point is shared by both triangles, on both curves.
  const auto cross = tc::band_pieces(cases[1].a, cases[1].b);
  for (const auto& piece : cross)
    EXPECT_TRUE(std::any_of(piece.begin(), piece.end(), [](tc::Vec2 q) { return q.x == 5 && q.y == 5; }));
}

TEST(TonecastState, SourceClipChoice) {
  const auto clip = [](const char* id, const char* track, double length) {
    tc::ClipChoice c;
    c.clip_id = id;
    c.track_id = track;
    c.length = length;
    return c;
  };
  const std::vector<tc::ClipChoice> clips{clip("own", "T", 100), clip("a", "U", 20), clip("b", "V", 20),
                                          clip("short", "V", 5)};
  tc::PanelState st;
  st.section = std::pair{1.0, 4.0};
  st.di_clip = "gone";
  // The selected clip on the device's own track is passed over; the later of the longest wins.
  tc::choose_source(st, clips, std::string("own"), "T");
  EXPECT_EQ(st.source_clip, "b");
  EXPECT_FALSE(st.section);
  EXPECT_FALSE(st.di_clip);
  st.section = std::pair{1.0, 4.0};
  tc::choose_source(st, clips, std::string("short"), "T");
  EXPECT_EQ(st.source_clip, "b");  // kept while it exists
  EXPECT_TRUE(st.section);
  tc::choose_source(st, {clips[0], clips[3]}, std::string("short"), "T");
  EXPECT_EQ(st.source_clip, "short");
  EXPECT_FALSE(st.section);
  // Another device clears what belonged to the last one.
  st.save_name = "x";
  st.instrument_override = tc::Instrument::bass;
  tc::follow_device(st, "d2");
  EXPECT_TRUE(st.save_name.empty());
  EXPECT_FALSE(st.instrument_override);
}

// A sink that keeps every command with its reply, so the test answers for the engine.
class KeepingSink final : public app::views::CommandSink {
 public:
  struct Sent {
    std::string name;
    Json args;
    Reply reply;
    bool threaded = false;
  };
  void send(std::string_view name, Json args, Reply r) override {
    sent.push_back({std::string(name), std::move(args), std::move(r), false});
  }
  void send_threaded(std::string_view name, Json args, Reply r) override {
    sent.push_back({std::string(name), std::move(args), std::move(r), true});
  }
  void show_status(std::string text, bool error) override { status.emplace_back(std::move(text), error); }
  // The commands other than the polls, by name; answers the polls with `status`.
  std::vector<Sent> actions(const Json& status = Json{{"job", nullptr}}) {
    std::vector<Sent> out;
    for (Sent& s : sent) {
      if (s.name == "tonecast_status") {
        if (s.reply) s.reply(ok(status));
      } else if (s.name == "tonecast_scan_status") {
        if (s.reply) s.reply(ok(Json{{"state", "none"}}));
      } else if (s.name == "tonecast_rigs" || s.name == "asset_peaks") {
        if (s.reply) s.reply(failed("not in this test"));
      } else {
        out.push_back(std::move(s));
      }
    }
    sent.clear();
    return out;
  }
  std::vector<Sent> sent;
  std::vector<std::pair<std::string, bool>> status;
};

// The panel of a Tonecast on track "Gtr" over a real engine, beside a track "Song" whose clip
// is the source, drawn in a 1200 × 600 area (the full layout) with a kept sink.
class TonecastPanelFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = fs::path(TEMBRIX_NAM_DATA);
    if (!fs::exists(data_ / "input.wav")) GTEST_SKIP() << "no NAM data at " << TEMBRIX_NAM_DATA;
    // The panel's cases need a captured rig, not a close one: the coarse fit's quarter of the
    // renders gives the same panel.
    // Set before the application starts its threads, which read the environment.
    setenv("TEMBRIX_TONECAST_COARSE_FIT", "1", 1);
    rec_ = std::make_unique<test_app::RecordedApp>();
    rec_->setup("track_add", {{"kind", "audio"}, {"name", "Song"}});
    const Json clip =
        rec_->setup("clip_import", {{"track", "Song"}, {"path", (data_ / "input.wav").string()}});
    ASSERT_FALSE(clip.contains("error")) << clip.dump();
    rec_->setup("track_add", {{"kind", "audio"}, {"name", "Gtr"}});
    const Json loaded =
        rec_->setup("tonecast_load", {{"track", "Gtr"}, {"file", (data_ / "ui_ac10.nam").string()}});
    ASSERT_FALSE(loaded.contains("error")) << loaded.dump();
    track_ = rec_->app->project->tracks.at(1).id;
  }
  void TearDown() override {
    rec_.reset();
    unsetenv("TEMBRIX_TONECAST_COARSE_FIT");
  }
  const model::Plugin& device() const { return rec_->app->project->tracks.at(1).chain.at(0); }
  struct ClipCheck {
    std::string id, label;
    double start = 0, length = 0;
  };
  ClipCheck clip_of() const {
    const model::Track& t = rec_->app->project->tracks.at(0);
    const model::Clip& c = t.clips.at(0);
    return {c.id, c.name == t.name ? c.name : c.name + "  \u00b7  " + t.name, c.start, c.length};
  }
  void draw(const model::Plugin* shown) {
    rec_->app->frame_time = ImGui::GetTime();
    app::inspector::InspectorState& inspector = test_app::inspector_view(*rec_->app).record();
    const model::Plugin& d = shown != nullptr ? *shown : device();
    app::inspector::prune_param_edits(inspector, d, rec_->app->frame_time);
    const app::inspector::panels::PanelCtx ctx{
        app::app::snapshot_of(*rec_->app), sink_, inspector, track_, d, nullptr, requests_};
    app::inspector::panels::tonecast_panel(ctx, {0, 0, panel_width_, panel_height_}, memory_);
  }
  void frame(std::vector<app::shell::RawEvent> events = {}, const model::Plugin* shown = nullptr) {
    ui_.frame({std::move(events)}, [&](const app::views::Area&) { draw(shown); });
  }
  // The hover texts (and other toolkit texts) with the pointer resting on a drawn control.
  std::string hover_texts_on(const std::string& control) {
    const auto r = tc::drawn_control(control);
    if (!r) return "no control " + control;
    const float x = (r->left + r->right) / 2, y = (r->top + r->bottom) / 2;
    frame({test_app::move(x, y)});
    std::string out;
    ui_.frame({{test_app::move(x, y)}},
              [&](const app::views::Area&) { out = test_app::toolkit_texts([&] { draw(nullptr); }); });
    return out;
  }
  void click(const std::string& control) {
    const auto r = tc::drawn_control(control);
    ASSERT_TRUE(r) << control;
    const float x = (r->left + r->right) / 2, y = (r->top + r->bottom) / 2;
    frame({test_app::move(x, y)});
    frame({test_app::down(x, y)});
    frame({test_app::up(x, y)});
  }
  tc::PanelState& state() {
    return app::inspector::panels::fx_panels(test_app::inspector_view(*rec_->app).record()).tonecast->state();
  }
  // The texts the next frame paints.
  std::vector<std::string> texts(const model::Plugin* shown = nullptr) {
    app::inspector::record_texts(true);
    frame({}, shown);
    std::vector<std::string> out = app::inspector::recorded_texts();
    app::inspector::record_texts(false);
    return out;
  }
  static bool has(const std::vector<std::string>& texts, std::string_view t) {
    return std::find(texts.begin(), texts.end(), t) != texts.end();
  }

  fs::path data_;
  test_app::HeadlessUi ui_{1200, 600};
  std::unique_ptr<test_app::RecordedApp> rec_;
  KeepingSink sink_;
  app::inspector::panels::DevicePanelState memory_;
  std::string track_;
  float panel_width_ = 1200, panel_height_ = 600;
  app::views::AppRequests* requests_ = nullptr;
};

// Requests that hold peaks for every asset, as the views' shared cache does once they are read.
class PeaksRequests final : public test_app::QuietRequests {
 public:
  std::shared_ptr<const app::arrange::Peaks> audio_peaks(const std::string& asset) override {
    asked.push_back(asset);
    auto p = std::make_shared<app::arrange::Peaks>();
    p->min.assign(2000, -0.5f);
    p->max.assign(2000, 0.5f);
    return p;
  }
  std::vector<std::string> asked;
};

// The section waveform takes its clip's peaks from the views' shared cache.
TEST_F(TonecastPanelFixture, WaveformTakesTheSharedPeaks) {
  frame();
  click("tc_view#1");
  EXPECT_TRUE(has(texts(), "Reading the waveform\u2026"));
  PeaksRequests peaks;
  requests_ = &peaks;
  EXPECT_FALSE(has(texts(), "Reading the waveform\u2026"));
  const model::Clip& clip = rec_->app->project->tracks.at(0).clips.at(0);
  ASSERT_TRUE(clip.asset);
  ASSERT_FALSE(peaks.asked.empty());
  EXPECT_EQ(peaks.asked.back(), *clip.asset);
  EXPECT_TRUE(std::none_of(sink_.sent.begin(), sink_.sent.end(),
                           [](const KeepingSink::Sent& s) { return s.name == "asset_peaks"; }));
}

TEST_F(TonecastPanelFixture, NamCaptureShowsAndLoadsAnother) {
  frame();
  // Only the polls go out until the user acts.
  EXPECT_TRUE(sink_.actions().empty());
  click("tc_view#1");
  EXPECT_TRUE(state().tonecast_capture_open);
  const auto shown = texts();
  for (const std::string& t :
       {std::string("NAM CAPTURE"), std::string("ui_ac10"), std::string("CABINET AFTER THE CAPTURE"),
        std::string("Load another .nam\u2026"), std::string("SOURCE"), std::string("No section picked"),
        clip_of().label})
    EXPECT_TRUE(has(shown, t)) << t;
  EXPECT_TRUE(sink_.actions().empty());
  // A loaded capture keeps no record: the A/B switch says why there is nothing to compare.
  const std::string tips = hover_texts_on("tc_ab#0");
  EXPECT_TRUE(tips.find("so there is no record to compare with.") != std::string::npos ||
              tips.find("Nothing captured yet: capture a tone to compare your track with the record.") !=
                  std::string::npos)
      << tips;
  // Load another capture: the chooser's file goes to the device's track.
  const std::string other = (data_ / "lstm.nam").string();
  tc::set_nam_chooser(
      [&] { return util::Result<std::optional<std::string>>(std::optional<std::string>(other)); });
  click("tc_nam_again");
  tc::set_nam_chooser({});
  auto sent = sink_.actions();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "tonecast_load");
  EXPECT_EQ(sent[0].args, (Json{{"track", track_}, {"file", other}, {"instrument", "guitar"}}));
  // A refused file shows its reason beside the button and on the status line.
  sent[0].reply(failed("lstm.nam: not a capture this build plays"));
  EXPECT_TRUE(has(texts(), "lstm.nam: not a capture this build plays"));
  ASSERT_FALSE(sink_.status.empty());
  EXPECT_TRUE(sink_.status.back().second);
  // Save with a blank name keeps the rig under its own name; the list is asked for again.
  state().save_name = "   ";
  frame();
  click("tc_save");
  sent = sink_.actions();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].args, (Json{{"track", track_}, {"name", "ui_ac10"}}));
  EXPECT_TRUE(state().rig_list);
  sent[0].reply(ok(Json{{"saved", "ui_ac10"}}));
  EXPECT_FALSE(state().rig_list);
  EXPECT_EQ(sink_.status.back(), (std::pair<std::string, bool>{"Saved rig ui_ac10", false}));
  frame();
  EXPECT_TRUE(std::any_of(sink_.sent.begin(), sink_.sent.end(),
                          [](const KeepingSink::Sent& s) { return s.name == "tonecast_rigs"; }));
  // The cabinet switch sends the other choice only.
  click("tc_nam_cab#0");
  EXPECT_TRUE(sink_.actions().empty());
  click("tc_nam_cab#1");
  sent = sink_.actions();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].args, (Json{{"track", track_}, {"cab", false}}));
}

TEST_F(TonecastPanelFixture, SectionCaptureAndCancel) {
  frame();
  state().tonecast_capture_open = true;
  frame();
  const auto wave = tc::drawn_control("tc_wave");
  ASSERT_TRUE(wave);
  const ClipCheck check = clip_of();
  // Drag from a quarter to three fifths of the clip across the waveform.
  const float y = (wave->top + wave->bottom) / 2, w = wave->right - wave->left;
  const float xa = wave->left + w * 0.25f, xb = wave->left + w * 0.6f;
  frame({test_app::move(xa, y)});
  frame({test_app::down(xa, y)});
  for (int i = 1; i <= 4; ++i) frame({test_app::down(xa + (xb - xa) * static_cast<float>(i) / 4, y)});
  frame({test_app::up(xb, y)});
  ASSERT_TRUE(state().section);
  const double len = check.length;
  const double want_start = check.start + len * 0.25,
               want_end = std::min(check.start + len * 0.6, want_start + 20);
  EXPECT_NEAR(state().section->first, want_start, len / w * 2);
  EXPECT_NEAR(state().section->second, want_end, len / w * 2);
  EXPECT_FALSE(state().dragging);
  EXPECT_TRUE(sink_.actions().empty());  // picking a section sends nothing
  click("tc_capture");
  auto sent = sink_.actions();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "tonecast_capture");
  EXPECT_TRUE(sent[0].threaded);
  EXPECT_EQ(sent[0].args.at("clip"), check.id);
  EXPECT_EQ(sent[0].args.at("track"), track_);
  EXPECT_EQ(sent[0].args.at("instrument"), "guitar");
  EXPECT_EQ(sent[0].args.at("wait"), true);
  EXPECT_DOUBLE_EQ(sent[0].args.at("start").get<double>(), state().section->first);
  EXPECT_FALSE(sent[0].args.contains("di"));
  ASSERT_TRUE(state().capture_progress);
  KeepingSink::Sent capture = std::move(sent[0]);
  // The busy column: stages and Cancel, which sends its command.
  frame();
  const auto busy = texts();
  EXPECT_TRUE(has(busy, "CAPTURING"));
  EXPECT_TRUE(has(busy, "Reading the section"));
  click("tc_cancel");
  sent = sink_.actions(running("j9", 30, 2, "quick match"));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "tonecast_cancel");
  // The engine ends the job: the capture command returns, the status says cancelled.
  capture.reply(failed("cancelled"));
  frame();
  sink_.actions(ended("j9", "cancelled"));
  const auto after = texts();
  EXPECT_FALSE(state().capture_progress);
  EXPECT_TRUE(has(after, "CAPTURE"));
  EXPECT_TRUE(has(after, "Capture cancelled. Nothing changed."));
}

TEST_F(TonecastPanelFixture, CapturedRigRecordSwitchAndSongScan) {
  // A rig captured from the song's clip: it keeps the record, so A/B can switch to it. Two
  // seconds of the clip are enough for a captured rig; what follows is about the panel.
  const ClipCheck source = clip_of();
  const Json captured = rec_->setup("tonecast_capture", {{"track", "Gtr"},
                                                         {"clip", source.id},
                                                         {"start", source.start + 1},
                                                         {"end", source.start + 3},
                                                         {"instrument", "guitar"},
                                                         {"learn", "off"}});
  ASSERT_FALSE(captured.contains("error")) << captured.dump();
  frame();
  state().tonecast_capture_open = true;
  const auto shown = texts();
  for (const char* t : {"MATCH", "HOW CLOSE", "CONFIDENCE", "WHAT IS PLAYING", "Quick match"})
    EXPECT_TRUE(has(shown, t)) << t;
  // The hint beside the scan button is one text, cut with an ellipsis where its room ends
  // (about 130 points in a 1000-point panel); with 120 points or less it is not drawn.
  const std::string hint = "Drag over the waveform: 3-20 s where the guitar is most exposed";
  for (const auto& [width, drawn] :
       std::vector<std::pair<float, bool>>{{1200, true}, {1000, true}, {980, false}}) {
    panel_width_ = width;
    EXPECT_EQ(has(texts(), hint), drawn) << width;
  }
  panel_width_ = 1200;
  frame();
  EXPECT_TRUE(sink_.actions().empty());
  click("tc_ab#1");
  auto sent = sink_.actions();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "tonecast_ab");
  EXPECT_EQ(sent[0].args, (Json{{"track", track_}, {"target", true}}));
  // Shown chosen before the snapshot catches up.
  EXPECT_DOUBLE_EQ(app::inspector::param_value(test_app::inspector_view(*rec_->app).record(), device(), "ab"),
                   1);
  // A refused switch says why beside it.
  sent[0].reply(failed("no record on this rig"));
  EXPECT_TRUE(has(texts(), "no record on this rig"));
  // The song scan: started on the source clip on a thread of its own, cancelled from its row.
  click("tc_scan");
  sent = sink_.actions();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "tonecast_scan");
  EXPECT_TRUE(sent[0].threaded);
  EXPECT_EQ(sent[0].args, (Json{{"clip", source.id}, {"instrument", "guitar"}, {"wait", true}}));
  ASSERT_TRUE(state().scan_progress);
  frame();
  EXPECT_TRUE(has(texts(), "Scanning: starting"));
  click("tc_scan_x");
  sent = sink_.actions();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "tonecast_scan_cancel");
  // Limits that do not all fit (in a panel tall enough to show them): their "<n> more" line
  // stays whole above the result column's bottom (40 above the tone block, whose Reset button
  // stands 3 above it), whatever their lengths.
  panel_height_ = 1000;
  for (const char* limit :
       {"Short limit.", "A limit long enough to run over two lines of the column, or close to it.",
        "A limit that runs longer still, over three lines of the column: it names what held the "
        "match back and what would mend it, with a few more words to fill the third line."}) {
    state().summary.report->limits.assign(12, limit);
    frame();
    const auto more = tc::drawn_control("tc_limits_more"), reset = tc::drawn_control("tc_reset");
    ASSERT_TRUE(more && reset) << limit;
    EXPECT_LE(more->bottom, reset->top + 3 - 40) << limit;
  }
}

TEST_F(TonecastPanelFixture, ScanCandidatesCaptureFromTheSong) {
  frame();
  state().tonecast_capture_open = true;
  const ClipCheck source = clip_of();
  // A scan that finished while the panel watched it, made from the source clip.
  state().scan_clip = source.id;
  state().scan_progress = tc::ScanProgress{"listening", 0.5f};
  tc::apply_scan_status(
      state(),
      ok(Json{{"state", "finished"},
              {"result",
               {{"scan", "s1"},
                {"source", "input"},
                {"instrument", "guitar"},
                {"presence", {0.2, 0.9, 0.6}},
                {"clarity", {0.5, 1, 0.1}},
                {"candidates", Json::array({{{"id", "A"},
                                             {"character", "bright"},
                                             {"position", "left"},
                                             {"advice", "Play it back with the record."},
                                             {"usable_seconds", 12.4},
                                             {"confidence", 0.8},
                                             {"enough", true}}})},
                {"stretches",
                 Json::array({{{"start", source.start + 1}, {"end", source.start + 4}, {"rig", "A"}}})}}}}),
      0);
  const auto shown = texts();
  for (const char* t : {"FOUND IN THE SONG", "Rig A: bright, left", "12 s usable", "\u00b7  enough material",
                        "Play it back with the record.", "A"})
    EXPECT_TRUE(has(shown, t)) << t;
  click("tc_cand#0");
  const auto sent = sink_.actions();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "tonecast_capture_song");
  EXPECT_EQ(sent[0].args, (Json{{"track", track_}, {"candidate", "A"}, {"wait", false}}));
  EXPECT_TRUE(state().capture_progress);
}

TEST_F(TonecastPanelFixture, UnreadableDeviceStates) {
  // A device without a state, one whose state does not read and one with a stored gain past its
  // range (an older or hand-edited file): the starting rig, the knob clamped, nothing sent.
  model::Plugin bare = device();
  bare.state.reset();
  bare.params["gain"] = 99;
  frame({}, &bare);
  state().tonecast_capture_open = true;
  for (const std::optional<std::string>& text :
       {std::optional<std::string>(), std::optional<std::string>("{\"format\": 1")}) {
    bare.state = text;
    const auto shown = texts(&bare);
    EXPECT_TRUE(has(shown, "START HERE"));
    EXPECT_TRUE(has(shown, "Crunch voicing  \u00b7  a starting rig, nothing captured yet"));
    EXPECT_TRUE(has(shown, "+24.0 dB") || has(shown, "24.0 dB"));
    EXPECT_TRUE(has(shown, "nothing to compare yet"));
  }
  EXPECT_TRUE(sink_.actions().empty());
  // The A/B switch is disabled without a record: a click sends nothing.
  click("tc_ab#1");
  EXPECT_TRUE(sink_.actions().empty());
}

}  // namespace

namespace {

namespace chain = ::tonecast::chain;

// ---- the Rig tab as values ----

tc::RigSummary rig_summary(const chain::Chain& c) {
  tc::RigSummary s;
  s.rig_name = "Crunch guitar";
  s.voicing_name = "Crunch";
  s.voicing = "crunch";
  s.chain = c;
  return s;
}

chain::Slot slot(std::uint32_t id, std::string kind, bool on = true) {
  chain::Slot s;
  s.id = id;
  s.kind = std::move(kind);
  s.on = on;
  return s;
}

TEST(TonecastRig, CardsInSignalOrderWithTheirTexts) {
  chain::Chain c;
  c.pre = {slot(1, "overdrive"), slot(4, "chorus", false)};
  c.post = {slot(2, "echo")};
  c.cab = "4x12_closed";
  c.mic = "ribbon";
  c.mic_dist = 8;
  const auto cards = tc::rig_cards(rig_summary(c));
  using K = tc::RigCard::Kind;
  std::vector<K> kinds;
  std::vector<std::string> titles, details;
  for (const auto& card : cards) {
    kinds.push_back(card.kind);
    titles.push_back(card.title);
    details.push_back(card.detail);
  }
  EXPECT_EQ(kinds,
            (std::vector<K>{K::pedal, K::pedal, K::add_pedal, K::amp, K::cabinet, K::rack, K::add_rack}));
  EXPECT_EQ(titles, (std::vector<std::string>{"Overdrive", "Chorus", "+ Pedal", "Crunch amp",
                                              "4x12 Closed back", "Echo", "+ Rack"}));
  EXPECT_EQ(details[0], "Drive 4.0");
  EXPECT_EQ(details[1], "Off");  // a bypassed pedal
  EXPECT_FALSE(cards[1].on);
  EXPECT_EQ(details[3], "Crunch guitar");
  EXPECT_EQ(details[4], "Ribbon mic \u00b7 8 cm");
  EXPECT_EQ(details[5], "Time 380 ms");
  // A full zone has no add card; the rig's own cabinet is named by what it is.
  chain::Chain full;
  for (std::uint32_t i = 1; i <= tc::k_zone_slots; ++i) full.pre.push_back(slot(i, "gate"));
  tc::RigSummary s = rig_summary(full);
  s.report = ::tonecast::Report{};
  const auto more = tc::rig_cards(s);
  EXPECT_TRUE(std::none_of(more.begin(), more.end(), [](const auto& c) { return c.kind == K::add_pedal; }));
  EXPECT_EQ(tc::cabinet_title(s), "Captured cabinet");
  s.report.reset();
  EXPECT_EQ(tc::cabinet_title(s), "Generic cabinet");
  s.nam_description = "an amp";
  EXPECT_EQ(tc::cabinet_title(s), "No cabinet");
  EXPECT_EQ(tc::rig_cards(s)[tc::k_zone_slots].title, "NAM capture");
}

TEST(TonecastRig, SelectionStripAndValueTexts) {
  chain::Chain c;
  c.pre = {slot(3, "fuzz")};
  c.post = {slot(5, "hall"), slot(6, "graphic_eq")};
  using S = tc::RigSelection;
  EXPECT_EQ(tc::shown_selection({S::Kind::slot, 6}, c), (S{S::Kind::slot, 6}));
  EXPECT_EQ(tc::shown_selection({S::Kind::slot, 9}, c), (S{S::Kind::amp, 0}));  // a slot that is gone
  EXPECT_EQ(tc::shown_selection({S::Kind::cabinet, 0}, c), (S{S::Kind::cabinet, 0}));
  const auto place = tc::slot_place(c, 6);
  ASSERT_TRUE(place);
  EXPECT_TRUE(place->rack);
  EXPECT_EQ(place->index, 1u);
  EXPECT_EQ(place->count, 2u);
  EXPECT_FALSE(tc::slot_place(c, 4));
  // Cards centre while they fit, scroll (clamped) when they do not.
  const auto fit = tc::strip_layout(3, {0, 0, 1000, 50}, 99, 150);
  EXPECT_FLOAT_EQ(fit.overflow, 0);
  EXPECT_FLOAT_EQ(fit.cards[0].left, (1000 - 3 * 150 - 2 * 14) / 2.0f);
  const auto tight = tc::strip_layout(7, {0, 0, 400, 50}, 1e6f, 150);
  EXPECT_FLOAT_EQ(tight.cards[0].width(), 86);
  EXPECT_FLOAT_EQ(tight.overflow, 7 * 86 + 6 * 14 - 400);
  EXPECT_FLOAT_EQ(tight.scroll, tight.overflow);
  EXPECT_FLOAT_EQ(tight.cards.back().right, 400);
  const std::pair<const char*, double> texts[] = {{"", 4},     {"dB", 2},   {"dB", -0.01}, {"ms", 10},
                                                  {"ms", 380}, {"Hz", 0.8}, {"%", 40},     {"s", 1.8}};
  const char* want[] = {"4.0", "+2.0 dB", "0.0 dB", "10.0 ms", "380 ms", "0.80 Hz", "40 %", "1.8 s"};
  for (std::size_t i = 0; i < std::size(texts); ++i)
    EXPECT_EQ(tc::slot_value_text(texts[i].first, texts[i].second), want[i]) << i;
}

// The Rig tab of a Tonecast whose rig has two pedals and two rack units ("Ambient swells"),
// drawn docked (470 × 284 below the tabs) over a real engine with a kept sink.
class TonecastRigView : public ::testing::Test {
 protected:
  void SetUp() override {
    rec_.setup("track_add", {{"kind", "audio"}, {"name", "Gtr"}});
    const Json loaded = rec_.setup("tonecast_load", {{"track", "Gtr"}, {"rig", "Ambient swells"}});
    ASSERT_FALSE(loaded.contains("error")) << loaded.dump();
    track_ = rec_.app->project->tracks.at(0).id;
    frame();
    (void)sink_.actions();
  }
  const model::Plugin& device() const { return rec_.app->project->tracks.at(0).chain.at(0); }
  const chain::Chain rig() const { return ::tonecast::Rig::parse(device().state)->chain; }
  void frame(std::vector<app::shell::RawEvent> events = {}, double dt = 1.0 / 60) {
    ui_.frame(
        {std::move(events)},
        [&](const app::views::Area&) {
          rec_.app->frame_time = ImGui::GetTime();
          app::inspector::InspectorState& inspector = test_app::inspector_view(*rec_.app).record();
          app::inspector::prune_param_edits(inspector, device(), rec_.app->frame_time);
          const app::inspector::panels::PanelCtx ctx{
              app::app::snapshot_of(*rec_.app), sink_, inspector, track_, device(), nullptr};
          app::inspector::panels::tonecast_panel(ctx, {0, 0, 470, 314}, memory_);
        },
        dt);
  }
  ::panels::Vec2 centre(const std::string& control) {
    const auto r = tc::drawn_control(control);
    EXPECT_TRUE(r) << control;
    return r ? r->center() : ::panels::Vec2{};
  }
  void click_at(::panels::Vec2 q) {
    frame({test_app::move(q.x, q.y)});
    frame({test_app::down(q.x, q.y)});
    frame({test_app::up(q.x, q.y)});
  }
  void click(const std::string& control) { click_at(centre(control)); }
  std::vector<std::string> texts() {
    app::inspector::record_texts(true);
    frame();
    std::vector<std::string> out = app::inspector::recorded_texts();
    app::inspector::record_texts(false);
    return out;
  }
  tc::PanelState& state() {
    return app::inspector::panels::fx_panels(test_app::inspector_view(*rec_.app).record()).tonecast->state();
  }
  // The one rig edit sent since the last call, with the polls answered.
  Json one_edit() {
    auto sent = sink_.actions();
    EXPECT_EQ(sent.size(), 1u);
    if (sent.size() != 1) return Json();
    EXPECT_EQ(sent[0].name, "tonecast_rig");
    last_reply_ = sent[0].reply;
    return sent[0].args;
  }

  test_app::HeadlessUi ui_{1200, 600};
  test_app::RecordedApp rec_;
  KeepingSink sink_;
  app::inspector::panels::DevicePanelState memory_;
  std::string track_;
  app::views::CommandSink::Reply last_reply_;
};

TEST_F(TonecastRigView, TheFirstScreenShowsTheRigInWordsAndTheAmpsKnobs) {
  EXPECT_FALSE(state().tonecast_capture_open);
  // The two tabs over the panel, a strip 30 points high.
  const auto tab = tc::drawn_control("tc_view#1");
  ASSERT_TRUE(tab);
  EXPECT_EQ(tab->top, 0);
  EXPECT_EQ(tab->bottom, 30);
  const auto shown = texts();
  for (const char* t :
       {"PEDALS", "AMP", "CABINET", "RACK", "Squeeze", "Tremolo", "+ Pedal", "Clean amp", "2x12 Open back",
        "Echo", "Hall", "INPUT", "GAIN", "TREBLE", "OUTPUT", "Load .nam\u2026"})
    EXPECT_TRUE(std::find(shown.begin(), shown.end(), t) != shown.end()) << t;
  // No text names a command or a parameter key.
  for (const std::string& t : shown) {
    EXPECT_EQ(t.find('_'), std::string::npos) << t;
    EXPECT_EQ(t.find("tonecast"), std::string::npos) << t;
  }
  // "Load .nam…" sends the chosen file for the device's track.
  tc::set_nam_chooser(
      [] { return util::Result<std::optional<std::string>>(std::optional<std::string>("/x/a.nam")); });
  click("tc_rig_nam");
  tc::set_nam_chooser({});
  auto sent = sink_.actions();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "tonecast_load");
  EXPECT_EQ(sent[0].args, (Json{{"track", track_}, {"file", "/x/a.nam"}, {"instrument", "guitar"}}));
}

// A file name in another encoding goes out as valid text, so the command can be written as
// JSON (a stray byte would make its serialisation throw).
TEST_F(TonecastRigView, ANamFileNameThatIsNotUtf8IsSentWithItsStrayBytesReplaced) {
  tc::set_nam_chooser([] {
    return util::Result<std::optional<std::string>>(std::optional<std::string>("/x/b\xff\xfe.nam"));
  });
  click("tc_rig_nam");
  tc::set_nam_chooser({});
  const auto sent = sink_.actions();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].args.at("file"), "/x/b\xef\xbf\xbd\xef\xbf\xbd.nam");
  EXPECT_NO_THROW((void)sent[0].args.dump());
}

TEST_F(TonecastRigView, ASlotSelectedIsSwitchedMovedRemovedAndTurnedAsOneGesture) {
  const chain::Chain c = rig();
  ASSERT_EQ(c.pre.size(), 2u);
  const std::uint32_t trem = c.pre[1].id;
  click("tc_rig_slot" + std::to_string(trem));
  EXPECT_EQ(state().tonecast_selection, (tc::RigSelection{tc::RigSelection::Kind::slot, trem}));
  const auto shown = texts();
  for (const char* t : {"PEDAL 2 OF 2", "Tremolo", "RATE", "DEPTH"})
    EXPECT_TRUE(std::find(shown.begin(), shown.end(), t) != shown.end()) << t;
  EXPECT_TRUE(sink_.actions().empty());  // selecting sends nothing
  click("tc_rig_earlier");
  EXPECT_EQ(one_edit(), (Json{{"track", track_}, {"slot", trem}, {"op", "move"}, {"to", 0}}));
  click("tc_rig_later");  // already the last pedal: disabled
  EXPECT_TRUE(sink_.actions().empty());
  click("tc_rig_on");
  EXPECT_EQ(one_edit(), (Json{{"track", track_}, {"slot", trem}, {"op", "set"}, {"on", false}}));
  // The card's own switch does the same without changing the selection.
  const auto card = tc::drawn_control("tc_rig_slot" + std::to_string(c.pre[0].id));
  ASSERT_TRUE(card);
  click_at({card->right - 11, card->top + 11});
  EXPECT_EQ(one_edit(), (Json{{"track", track_}, {"slot", c.pre[0].id}, {"op", "set"}, {"on", false}}));
  EXPECT_EQ(state().tonecast_selection.slot, trem);
  // A drag of the rate knob: throttled values and the last, all under one gesture.
  const ::panels::Vec2 k = centre(fmt::format("tc_rig_knob/{}/rate", trem));
  frame({test_app::move(k.x, k.y)});
  frame({test_app::down(k.x, k.y)});
  for (int i = 1; i <= 6; ++i) frame({test_app::move(k.x, k.y - 8.0f * i)}, 0.05);
  frame({test_app::up(k.x, k.y - 48)});
  auto sent = sink_.actions();
  ASSERT_GE(sent.size(), 1u);
  std::set<std::string> gestures;
  double last = 0;
  for (const auto& s : sent) {
    ASSERT_EQ(s.name, "tonecast_rig");
    EXPECT_EQ(s.args["op"], "set");
    EXPECT_EQ(s.args["slot"], trem);
    gestures.insert(s.args["gesture"].get<std::string>());
    last = s.args["values"]["rate"].get<double>();
  }
  EXPECT_EQ(gestures.size(), 1u);
  EXPECT_GT(last, 4.0);  // raised from the rig's 4 Hz
  click("tc_rig_remove");
  EXPECT_EQ(one_edit(), (Json{{"track", track_}, {"slot", trem}, {"op", "remove"}}));
}

TEST_F(TonecastRigView, AddingAPedalSelectsItAndTheCabinetTakesItsMicrophone) {
  click("tc_rig_add_pedal");
  click("tc_rig_add_pedal#menu#0");  // the first pedal kind: Overdrive
  EXPECT_EQ(one_edit(), (Json{{"track", track_}, {"op", "add"}, {"kind", "overdrive"}}));
  ASSERT_TRUE(last_reply_);
  last_reply_(ok(Json{{"added", 9}, {"chain", Json::object()}}));
  EXPECT_EQ(state().tonecast_selection, (tc::RigSelection{tc::RigSelection::Kind::slot, 9}));
  frame();  // slot 9 is not in the rig the snapshot shows: the amp shows
  EXPECT_EQ(state().tonecast_selection.kind, tc::RigSelection::Kind::amp);
  // The cabinet (as the demo word sel=cab selects it): its microphone and placement.
  state().tonecast_selection = {tc::RigSelection::Kind::cabinet, 0};
  const auto shown = texts();
  for (const char* t : {"MICROPHONE", "POSITION", "DISTANCE", "2x12 Open back"})
    EXPECT_TRUE(std::find(shown.begin(), shown.end(), t) != shown.end()) << t;
  click("tc_rig_mic#2");
  EXPECT_EQ(one_edit(), (Json{{"track", track_}, {"op", "cab"}, {"mic", "condenser"}}));
}

}  // namespace
