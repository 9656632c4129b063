// The sampled-instrument, Chop and Salvage panels: their pure rules (keyboard range, header
// texts, fret positions, hero look, crate texts, record labels, pad grid, subtitles), their
// reply handlers, and their gestures drawn without a window over a real engine: a click on the
// fingerboard plays the note (heard in the rendered audio), an SFZ is imported from the
// picker, a cut is heard and reversed (and undone), a record is dug and the crate fetched
// from a fake server on 127.0.0.1.
#include <gtest/gtest.h>
#include <httplib.h>
#include <imgui.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/app/view_sink.h"
#include "app/features/inspector/panels/action_error.h"
#include "app/features/inspector/panels/chop_kit.h"
#include "app/features/inspector/panels/chop_panel.h"
#include "app/features/inspector/panels/device_panel.h"
#include "app/features/inspector/panels/fx_panels.h"
#include "app/features/inspector/panels/salvage_panel.h"
#include "app/features/inspector/panels/sampled_panel.h"
#include "app/features/inspector/param_model.h"
#include "app/kit/widgets/draw.h"
#include "engine/content/crate.h"
#include "engine/dsp/sampled/fixture.h"
#include "engine/dsp/sampled/format.h"
#include "engine/dsp/sampled/load.h"
#include "engine/dsp/sampled/state.h"
#include "engine/dsp/tap/fx_tap.h"
#include "engine/engine/engine.h"
#include "engine/engine/record_forms.h"
#include "engine/media/wav_writer.h"
#include "engine/model/project.h"
#include "engine/modules/sampled/sampled_cmds.h"
#include "engine/net/fetch.h"
#include "tests/app/headless_ui.h"
#include "tests/app/panel_harness.h"
#include "tests/engine/net/zip_fixture.h"
#include "tests/support/panel_runs.h"
#include "tests/support/serving.h"
#include "tests/support/shots.h"
#include "tests/support/temp_dir.h"
#include "ui/projects_model/crate_fetch.h"

namespace {

namespace fs = std::filesystem;
namespace sm = app::inspector::sampled;
namespace ch = app::inspector::chop;
namespace art = app::inspector::sampled_art;
namespace sg = app::salvage_get;
using Json = nlohmann::json;
using panels::Rect;

bool write_mono(const fs::path& path, const std::vector<float>& x) {
  const std::span<const float> ch(x);
  return static_cast<bool>(media::write_wav(path, std::span(&ch, 1), 16, 48000));
}

// A tone of `hz` that sounds in the first half of each quarter second.
std::vector<float> gated_tone(double seconds, double hz) {
  std::vector<float> x(static_cast<std::size_t>(seconds * 48000));
  for (std::size_t i = 0; i < x.size(); ++i)
    x[i] = (i / 6000) % 2 == 0 ? 0.5f * static_cast<float>(std::sin(6.2831853 * hz * i / 48000)) : 0.0f;
  return x;
}

// A 16 × 16 grey picture (binary PNM, which the decoder reads).
std::string grey_picture() { return "P6 16 16 255\n" + std::string(16 * 16 * 3, '\x80'); }

// Three eight-bar records of 100 bpm as WAV data (the decoders read what the bytes are,
// whatever the name says) with grey covers: (name in the crate, bytes), catalogue first.
std::vector<std::pair<std::string, std::string>> crate_files() {
  Json list = Json::array();
  std::vector<std::pair<std::string, std::string>> files;
  const char* ids[] = {"003-funk", "012-gospel", "020-italo"};
  const char* titles[] = {"Horn Street", "Soul Kitchen", "Night Drive"};
  const char* styles[] = {"funk", "gospel soul", "funk"};
  test_support::TempDir tmp("tembrix-crate-wav");
  for (int r = 0; r < 3; ++r) {
    Json beats = Json::array(), downbeats = Json::array();
    for (int b = 0; b < 32; ++b) beats.push_back(b * 0.6);
    for (int b = 0; b < 32; b += 4) downbeats.push_back(b);
    list.push_back({{"id", ids[r]},
                    {"title", titles[r]},
                    {"style", styles[r]},
                    {"era", 1970 + r},
                    {"vocals", r == 1},
                    {"key", "A"},
                    {"scale", "minor"},
                    {"bpm", 100.0},
                    {"beats", beats},
                    {"downbeats", downbeats},
                    {"seconds", 19.2},
                    {"file", std::string("records/") + ids[r] + ".mp3"}});
    EXPECT_TRUE(write_mono(tmp / "r.wav", gated_tone(19.2, 110 * (r + 1))));
    std::ifstream in(tmp / "r.wav", std::ios::binary);
    files.emplace_back(std::string("records/") + ids[r] + ".mp3",
                       std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    files.emplace_back(std::string("covers/") + ids[r] + ".jpg", grey_picture());
  }
  files.insert(files.begin(), {"catalog.json", list.dump()});
  return files;
}

std::string crate_archive() {
  std::vector<breaker_test::ZipItem> items;
  for (auto& [name, bytes] : crate_files()) items.push_back({name, bytes, name == "catalog.json"});
  return breaker_test::make_zip(items);
}

// The crate installed in `folder`.
void install_crate(const fs::path& folder) {
  for (auto& [name, bytes] : crate_files()) {
    fs::create_directories((folder / name).parent_path());
    std::ofstream(folder / name, std::ios::binary) << bytes;
  }
}

// ---- Pure rules -------------------------------------------------------------------------

TEST(SampledHeader, KeyboardRangeNoteNamesAndTexts) {
  struct Case {
    std::uint8_t low, high;
    std::vector<std::pair<int, std::size_t>> switches;
    std::uint8_t lo, hi;
  };
  const Case cases[] = {{40, 64, {}, 36, 71},
                        {40, 64, {{24, 0}}, 24, 71},
                        {100, 127, {}, 96, 127},
                        {60, 60, {}, 60, 83},
                        {40, 64, {{90, 1}}, 36, 71}};
  for (const Case& c : cases) {
    const auto [lo, hi] = sm::keyboard_range(c.low, c.high, c.switches);
    EXPECT_EQ(lo, c.lo) << int(c.low);
    EXPECT_EQ(hi, c.hi) << int(c.low);
  }
  EXPECT_EQ(sm::note_name(60), "C4");
  EXPECT_EQ(sm::note_name(0), "C-1");
  EXPECT_EQ(sm::note_name(28), "E1");
  EXPECT_EQ(sm::loading_text(0.4f), "Loading 40%");
  EXPECT_EQ(sm::loading_text(0.999f), "Loading 100%");
  const std::vector<std::string> names = {"E", "A", "D", "G"};
  EXPECT_EQ(sm::string_choice_label(1, names, 4), "1 G");
  EXPECT_EQ(sm::string_choice_label(4, names, 4), "4 E");
  EXPECT_EQ(sm::string_choice_label(1, names, 12), "1");  // past the names the instrument gives

  dsp::sampled::format::Manifest m;
  m.family = "Bass";
  m.profile = "fretted";
  m.range = {28, 67};
  EXPECT_EQ(sm::subtitle(m, 4, 24), "BASS  ·  FRETTED  ·  4 STRINGS  ·  24 FRETS  ·  E1–G4");
  m.family.clear();
  EXPECT_EQ(sm::subtitle(m, 0, 0), "FRETTED  ·  E1–G4");
}

// The panel redraws at once while it moves or waits for a load, and only polls a failed one.
TEST(SampledHeader, NextFrameWhileGlowingLoadingOrFailed) {
  const std::size_t lengths[] = {128};
  dsp::tap::FxTap loading(dsp::tap::make_rings(lengths)), ready(dsp::tap::make_rings(lengths));
  loading.set_bin(0, 0.5f);
  ready.set_bin(0, 1.0f);
  const auto held = std::make_shared<const sm::Inst>();
  struct Case {
    const char* what;
    std::uint64_t key;
    bool inst, failed;
    float glow;
    const dsp::tap::FxTap* tap;
    sm::NextFrame want;
  };
  const Case cases[] = {
      {"nothing named", 0, false, false, 0, nullptr, sm::NextFrame::when_asked},
      {"loaded and still", 7, true, false, 0, &ready, sm::NextFrame::when_asked},
      {"a fading key", 7, true, false, 0.02f, &ready, sm::NextFrame::at_once},
      {"a key just out", 7, true, false, 0.01f, nullptr, sm::NextFrame::when_asked},
      {"the tap says loading", 0, false, false, 0, &loading, sm::NextFrame::at_once},
      {"a load awaited", 7, false, false, 0, nullptr, sm::NextFrame::at_once},
      {"a failed load", 7, false, true, 0, &ready, sm::NextFrame::poll},
      {"a failed load, the tap loading again", 7, false, true, 0, &loading, sm::NextFrame::at_once},
  };
  for (const Case& c : cases) {
    sm::SampledPanelState st;
    st.load_key = c.key;
    if (c.inst) st.inst = held;
    st.load_failed = c.failed;
    st.key_glow[40] = c.glow;
    EXPECT_EQ(sm::next_frame(st, c.tap), c.want) << c.what;
  }
}

TEST(SampledArt, StylesHeroLookAndPaintingWindow) {
  EXPECT_EQ(art::style_for_family("Grand Piano").name, "piano");
  EXPECT_EQ(art::style_for_family("piano ").name, "generic");
  EXPECT_EQ(art::style_for_family("ukulele").name, "generic");
  const auto black = art::legible(panels::theme::rgb(0, 0, 0));
  EXPECT_EQ(black, panels::theme::rgb(0x85, 0x85, 0x85));
  // The washes of the five styles over the panel's base colour.
  const std::pair<const char*, unsigned> washes[] = {{"bass", 0x181315},
                                                     {"piano", 0x181616},
                                                     {"guitar", 0x191615},
                                                     {"keys", 0x191514},
                                                     {"generic", 0x181819}};
  for (const auto& [family, rgb] : washes) {
    dsp::sampled::format::Manifest m;
    m.family = family == std::string("keys") ? "organ" : family;
    const art::HeroLook look = art::hero_look("/nowhere", m, panels::theme::rgb(0x15, 0x16, 0x19));
    EXPECT_EQ((look.wash.r << 16) | (look.wash.g << 8) | look.wash.b, rgb) << family;
    EXPECT_EQ(look.key, "bundled:" + std::string(family) + "-hero");
  }
  EXPECT_EQ(art::thumb_source(std::string(), "Bass").key, "bundled:bass-thumb");
  const auto band = art::hero_window(1200, 130, 1280.0f / 426.0f, 0.5f);
  EXPECT_NEAR(band[1], 0.3375, 0.002);
  EXPECT_NEAR(band[3], 0.6625, 0.002);
  const auto cropped = art::hero_window(200, 130, 3.0f, 0.5f);
  EXPECT_GT(cropped[0], 0.4f);  // the picture's right part stays
  EXPECT_EQ(cropped[2], 1.0f);
  // The hero's shades fade the backdrop in and out: every corner of them, clear ones
  // included, carries the backdrop's colour, so no shade darkens toward black.
  test_app::HeadlessUi ui(800, 400);
  std::vector<ImU32> corners;
  ui.frame({}, [&](const app::views::Area&) {
    ImDrawList* p = ImGui::GetForegroundDrawList();
    const int from = p->VtxBuffer.Size;
    art::paint_hero(p, {0, 0, 600, 200}, art::Art{1, 1280, 426}, 0.5f, panels::theme::rgb(0x2f, 0x11, 0x14));
    // The picture's own quad is white (untinted); the rest are the shades and the veil.
    for (int i = from; i < p->VtxBuffer.Size; ++i)
      if ((p->VtxBuffer[i].col & 0x00ffffffu) != 0x00ffffffu) corners.push_back(p->VtxBuffer[i].col);
  });
  ASSERT_FALSE(corners.empty());
  for (const ImU32 c : corners) EXPECT_EQ(c & 0x00ffffffu, IM_COL32(0x2f, 0x11, 0x14, 0)) << std::hex << c;
  // A picture that the decoder reads is scaled down to the width asked for, never up.
  test_support::TempDir dir("tembrix-art");
  std::ofstream(dir / "t.ppm", std::ios::binary) << grey_picture();
  EXPECT_EQ(art::prepare_picture(dir / "t.ppm", 8)->width, 8);
  EXPECT_EQ(art::prepare_picture(dir / "t.ppm", 192)->width, 16);
  EXPECT_EQ(art::prepare_picture(dir / "missing.jpg", 192), nullptr);
  // The built-in pictures: a hero of 1280 x 426, a thumbnail of 160 x 160, never enlarged.
  const auto hero = art::prepare_picture(art::BuiltIn{"bass", true}, 1600);
  EXPECT_EQ(std::pair(hero->width, hero->height), std::pair(1280, 426));
  const auto thumb = art::prepare_picture(art::BuiltIn{"bass", false}, 192);
  EXPECT_EQ(std::pair(thumb->width, thumb->height), std::pair(160, 160));
  const auto narrow = art::prepare_picture(art::BuiltIn{"piano", true}, 640);
  EXPECT_EQ(std::pair(narrow->width, narrow->height), std::pair(640, 213));
}

TEST(SampledSurface, FretPositionsFollowTheRule) {
  const float open = std::clamp(600.0f / 26, 22.0f, 44.0f);
  EXPECT_NEAR(open, 23.08, 0.01);
  EXPECT_NEAR(sm::fret_x(open, 600, 24, 12) - open, 342.79, 0.05);
  EXPECT_FLOAT_EQ(sm::fret_x(open, 600, 24, 24), 600);
  EXPECT_TRUE(sm::compact({0, 0, 779, 900}));   // inner width 759
  EXPECT_TRUE(sm::compact({0, 0, 1400, 469}));  // height 469
  EXPECT_EQ(sm::header_height({0, 0, 1200, 500}), 112);
  EXPECT_EQ(sm::header_height({0, 0, 1200, 650}), 130);
  EXPECT_EQ(sm::header_height({0, 0, 1200, 800}), 150);
}

TEST(SampledReplies, InstrumentListAndImport) {
  sm::SampledPanelState st;
  st.list_requested = true;
  sm::on_instruments_reply(
      st, Json{{"installed", Json::array({{{"name", "A"}, {"path", "/a"}, {"family", "Bass"}},
                                          {{"name", "B"}, {"thumb", "/b.jpg"}},
                                          7})}});
  EXPECT_FALSE(st.list_requested);
  ASSERT_EQ(st.instruments->size(), 3u);
  EXPECT_EQ((*st.instruments)[0].thumb.key, "bundled:bass-thumb");
  EXPECT_EQ((*st.instruments)[1].thumb.key, "/b.jpg");
  EXPECT_EQ((*st.instruments)[2].name, "");
  sm::on_instruments_reply(st, util::fail("no"));
  EXPECT_TRUE(st.instruments && st.instruments->empty());

  test_app::RecordingSink sink;
  // The engine's answer: a list of imported instruments, the first one used.
  sm::on_sfz_import_reply(
      st, sink, "t1",
      Json{{"imported", Json::array({{{"name", "Keys"},
                                      {"path", "/lib/keys"},
                                      {"report", {{"ignored", {{"a", 1}, {"b", 2}, {"c", 3}}}}}},
                                     {{"name", "Other"}, {"path", "/lib/other"}}})}});
  ASSERT_EQ(sink.sent.size(), 1u);
  EXPECT_EQ(sink.sent[0].first, "sampled_load");
  EXPECT_EQ(sink.sent[0].second, (Json{{"track", "t1"}, {"instrument", "/lib/keys"}}));
  EXPECT_FALSE(st.instruments.has_value());  // asked for again
  // Nameless, without a path: announced as SFZ, nothing loaded; an error keeps the list.
  st.instruments = std::vector<sm::InstrumentEntry>{};
  sm::on_sfz_import_reply(st, sink, "t1", Json{{"imported", Json::array()}});
  EXPECT_EQ(sink.sent.size(), 1u);
  // A single record where the list belongs is no instrument to load.
  sm::on_sfz_import_reply(st, sink, "t1", Json{{"imported", {{"name", "Keys"}, {"path", "/lib/keys"}}}});
  EXPECT_EQ(sink.sent.size(), 1u);
  st.instruments = std::vector<sm::InstrumentEntry>{};
  sm::on_sfz_import_reply(st, sink, "t1", util::fail("not an SFZ"));
  EXPECT_TRUE(st.instruments.has_value());
  ASSERT_TRUE(st.error->has_value());
  EXPECT_EQ((*st.error)->text, "not an SFZ");
}

// A sink that answers every command at once with the answer it holds.
class AnsweringSink final : public app::views::CommandSink {
 public:
  explicit AnsweringSink(commands::CmdResult answer) : answer_(std::move(answer)) {}
  void send(std::string_view, Json, Reply on_reply) override {
    if (on_reply) on_reply(answer_);
  }
  void send_threaded(std::string_view name, Json args, Reply on_reply) override {
    send(name, std::move(args), std::move(on_reply));
  }
  void send_reporting(std::string_view, Json, ReportingReply on_reply) override { on_reply(*this, answer_); }
  void show_status(std::string text, bool error) override { status = {std::move(text), error}; }
  std::pair<std::string, bool> status;

 private:
  commands::CmdResult answer_;
};

// The import's status line names the first instrument and counts the keys of its report's
// "ignored" object; any other shape counts none.
TEST(SampledReplies, TheImportMessageNamesTheInstrumentAndCountsIgnoredOpcodes) {
  struct Case {
    Json reply;
    std::string text;
  };
  const auto imported = [](Json first) { return Json{{"imported", Json::array({std::move(first)})}}; };
  const Case cases[] = {
      {imported({{"name", "Keys"}, {"report", {{"ignored", {{"a", 0}, {"b", "x"}, {"c", nullptr}}}}}}),
       "Imported Keys (3 opcodes not used; sfz-import.json in its folder lists them)"},
      {imported({{"name", "Keys"}, {"report", {{"ignored", Json::array({"a", "b"})}}}}),
       "Imported Keys (0 opcodes not used; sfz-import.json in its folder lists them)"},
      {imported({{"name", 7}, {"report", "none"}}),
       "Imported SFZ (0 opcodes not used; sfz-import.json in its folder lists them)"},
      {Json{{"imported", Json::array()}},
       "Imported SFZ (0 opcodes not used; sfz-import.json in its folder lists them)"},
  };
  for (const Case& c : cases) {
    sm::SampledPanelState st;
    st.instruments = std::vector<sm::InstrumentEntry>{};
    AnsweringSink sink(Json::object());
    sm::on_sfz_import_reply(st, sink, "t1", c.reply);
    EXPECT_EQ(sink.status, std::pair(c.text, false)) << c.reply.dump();
    EXPECT_FALSE(st.instruments.has_value()) << c.reply.dump();
  }
}

// A failed command keeps its text for the control it was sent from (and the status line); a
// later success from that control clears it, one from another control does not.
TEST(PanelActions, AFailureShowsWhereTheUserActed) {
  auto slot = std::make_shared<std::optional<app::inspector::panels::ActionError>>();
  AnsweringSink failing(util::fail("track 'Keys' has no Vero"));
  app::inspector::panels::send_action(failing, slot, "sm_keys", "sampled_audition", Json::object());
  ASSERT_TRUE(slot->has_value());
  EXPECT_EQ((*slot)->where, "sm_keys");
  EXPECT_EQ((*slot)->text, "track 'Keys' has no Vero");
  EXPECT_EQ(failing.status, (std::pair<std::string, bool>{"track 'Keys' has no Vero", true}));
  AnsweringSink working(Json::object());
  app::inspector::panels::send_action(working, slot, "sm_board", "sampled_audition", Json::object());
  EXPECT_TRUE(slot->has_value());
  app::inspector::panels::send_action(working, slot, "sm_keys", "sampled_audition", Json::object());
  EXPECT_FALSE(slot->has_value());
}

TEST(ChopKit, CrateTextsLabelsAndMarks) {
  EXPECT_EQ(sg::status_text(sg::Downloading{10485760, 52428800}),
            "Downloading the crate… 20%  (10 of 50 MB)");
  EXPECT_EQ(sg::status_text(sg::Downloading{1048575, 0}), "Downloading the crate… 0 MB");
  EXPECT_EQ(sg::status_text(sg::Downloading{160u << 20, 320u << 20}),
            "Downloading the crate… 50%  (160 of 320 MB)");
  EXPECT_EQ(sg::status_text(sg::Starting{}), "Asking for the crate…");
  EXPECT_EQ(sg::status_text(sg::Installing{}), "Unpacking the records…");
  EXPECT_EQ(sg::status_text(sg::Done{154}), "154 records in the crate. Dig in.");
  EXPECT_FALSE(sg::status_text(sg::Idle{}).has_value());

  dsp::salvage::Record r;
  r.id = "7";
  r.title = "Sunday";
  r.era = 1972;
  r.key = "F";
  r.scale = "minor";
  r.vocals = true;
  EXPECT_EQ(ch::record_labels({&r}), std::vector<std::string>{"7  Sunday · 1972 · F minor · vocals"});
  EXPECT_EQ(ch::record_number("012-gospel"), "012");
  EXPECT_EQ(ch::capitalize_first("hip hop"), "Hip hop");
  EXPECT_EQ(ch::capitalize_first("ßa"), "SSa");
  // The full upper-case mapping, whatever the letter's length in UTF-8.
  EXPECT_EQ(ch::capitalize_first("\u1e01bc"), "\u1e00bc");
  EXPECT_EQ(ch::capitalize_first("\u01c6azz"), "\u01c4azz");
  EXPECT_EQ(ch::capitalize_first("\U00010428x"), "\U00010400x");
  EXPECT_EQ(ch::capitalize_first("\xff"
                                 "ab"),
            "\xff"
            "ab");
  EXPECT_EQ(ch::capitalize_first(""), "");
  EXPECT_EQ(ch::bar_labels(2), (std::vector<std::string>{"From bar 1", "From bar 2"}));
  const std::pair<double, std::string> starts[] = {
      {65.3, "1:05.3"}, {0, "0:00.0"}, {59.96, "1:00.0"}, {119.97, "2:00.0"}, {-1, "0:00.0"}};
  for (const auto& [at, want] : starts) EXPECT_EQ(ch::minutes_text(at), want) << at;
  // The styles of a crate and the records of one.
  std::vector<dsp::salvage::Record> crate(3);
  crate[0].style = "funk";
  crate[1].style = "soul";
  crate[1].label = "Deep soul";
  crate[2].style = "funk";
  crate[2].label = "ignored";
  const auto styles = ch::crate_styles(crate);
  ASSERT_EQ(styles.size(), 2u);
  EXPECT_EQ(styles[0].name, "Funk");
  EXPECT_EQ(styles[1].name, "Deep soul");
  EXPECT_EQ(ch::records_of_style(crate, styles, 0).size(), 3u);
  EXPECT_EQ(ch::records_of_style(crate, styles, 1).size(), 2u);
  const panels::Vec2 c{100, 50};
  EXPECT_NEAR(ch::chop_mark_points(c, 0).x, 89, 1e-4);
  EXPECT_NEAR(ch::chop_mark_points(c, 0).y, 51.2, 1e-4);
  EXPECT_NEAR(ch::chop_mark_points(c, 6).x, 95.7, 1e-3);
  EXPECT_NEAR(ch::chop_mark_points(c, 6).y, 45.645, 1e-3);
  EXPECT_NEAR(ch::chop_mark_points(c, 24).x, 114.6, 1e-3);
}

TEST(ChopPanelRules, PadsKeymapSubtitlesAndHoverTexts) {
  const std::pair<std::size_t, std::pair<std::size_t, std::size_t>> grids[] = {
      {5, {8, 1}}, {12, {12, 1}}, {17, {12, 2}}, {30, {15, 2}}};
  for (const auto& [n, grid] : grids) EXPECT_EQ(ch::pad_grid(n), grid) << n;
  const std::pair<double, int> keymaps[] = {{1.4, 1}, {1.5, 2}, {-1, 0}, {7, 2}};
  for (const auto& [v, mode] : keymaps) EXPECT_EQ(ch::keymap_mode(v), mode) << v;
  dsp::chop::State st;
  st.from = "Lead Vox";
  EXPECT_EQ(ch::chop_subtitle(st, 0, 0, 60),
            "Pick a track on the right to cut it into a playable instrument");
  st.slices.resize(16);
  st.slices[0].pitch = 68.6f;
  EXPECT_EQ(ch::chop_subtitle(st, 0, 0, 60),
            "16 cuts of Lead Vox. Pads C2–D#3 pick a cut, keys from C4 play cut 1 (sung A4)");
  EXPECT_EQ(ch::chop_subtitle(st, 1, 0, 60), "16 cuts of Lead Vox, one per key from C2");
  EXPECT_EQ(ch::chop_subtitle(st, 2, 0, 60), "Cut 1 of Lead Vox (sung A4) across the whole keyboard");
  dsp::chop::Slice cut;
  cut.s = 1;
  cut.e = 1.25;
  EXPECT_EQ(ch::cut_hover(cut, 1), "Cut 2 · 250 ms");
  cut.tune = -1.5f;
  cut.rev = true;
  EXPECT_EQ(ch::cut_hover(cut, 1), "Cut 2 · 250 ms · reversed · -1.5 st");
  cut.tune = 0.3f;
  cut.rev = false;
  EXPECT_EQ(ch::cut_hover(cut, 1), "Cut 2 · 250 ms · +0.3 st");
}

// The picked cut's shading and pad outline go in the Pads keymap; its number and pad waveform
// keep the accent there, and a pad lit past 0.5 draws its waveform dark.
TEST(SalvagePanelRules, CutMarksOfThePickedAndSoundingCuts) {
  using app::inspector::salvage_panel::CutMarks;
  struct Case {
    bool picked;
    int keymap;
    float glow;
    CutMarks want;
  };
  const Case cases[] = {
      {true, 0, 0, {true, true, true}},        {true, 2, 0, {true, true, true}},
      {true, 1, 0, {false, true, true}},       {true, 1, 0.6f, {false, true, false}},
      {false, 0, 0.3f, {false, false, false}}, {false, 1, 0.31f, {false, true, false}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(app::inspector::salvage_panel::cut_marks(c.picked, c.keymap, c.glow), c.want)
        << c.picked << " " << c.keymap << " " << c.glow;
}

// A column's waveform line spans its own entries' extremes, also when they all lie on one side
// of zero; a column always takes at least its first entry.
TEST(SalvagePanelRules, ColumnExtremesOfTheOverview) {
  const std::vector<std::pair<float, float>> pairs = {
      {-0.5f, 0.4f}, {0.2f, 0.6f}, {0.1f, 0.3f}, {-0.7f, -0.2f}, {-0.4f, -0.1f}};
  struct Case {
    std::size_t a, b;
    std::pair<float, float> want;
  };
  const Case cases[] = {
      {0, 2, {-0.5f, 0.6f}},   // both signs
      {1, 3, {0.1f, 0.6f}},    // above zero only
      {3, 5, {-0.7f, -0.1f}},  // below zero only
      {2, 2, {0.1f, 0.3f}},    // an empty span reads its first entry
      {4, 9, {-0.4f, -0.1f}},  // the end held to the list
      {5, 6, {0.0f, 0.0f}},    // past the list
  };
  for (const Case& c : cases)
    EXPECT_EQ(app::inspector::salvage_panel::entry_extremes(pairs, c.a, c.b), c.want) << c.a << " " << c.b;
}

// ---- Gestures over a real engine ----------------------------------------------------------

// One instrument track with its device drawn by the dispatcher in a toolkit without a window.
class DeviceUi {
 public:
  explicit DeviceUi(Rect rect) : rect_(rect) {}
  const model::Plugin& device() const { return *rec.app->project->track(track)->instrument; }
  void frame(std::vector<app::shell::RawEvent> events = {}) {
    ui.frame({std::move(events)},
             [&](const app::views::Area&) { test_app::draw_device_panel(rec, rect_, track, device()); });
  }
  void click(float x, float y, int button = 0) {
    frame({test_app::move(x, y)});
    frame({test_app::down(x, y, button)});
    frame({test_app::up(x, y, button)});
    frame({test_app::move(x + 300, y + 300)});
  }
  app::inspector::panels::FxPanels& panels() {
    return app::inspector::panels::fx_panels(test_app::inspector_view(*rec.app).record());
  }

  test_app::HeadlessUi ui{1400, 800};
  test_app::RecordedApp rec;
  std::string track;

 private:
  Rect rect_;
};

std::optional<app::app::CommandRequest> first_named(const std::vector<app::app::CommandRequest>& sent,
                                                    const std::string& name) {
  for (const auto& s : sent)
    if (s.name == name) return s;
  return std::nullopt;
}

class VeroUi : public ::testing::Test {
 protected:
  VeroUi() {
    // Before any engine thread starts.
    setenv("TEMBRIX_INSTRUMENTS_DIR", root_.path().c_str(), 1);
    EXPECT_TRUE(dsp::sampled::fixture::write_bass(root_.path()));
    ui_ = std::make_unique<DeviceUi>(Rect{0, 0, 1200, 600});
    const Json loaded = ui_->rec.setup("sampled_load", {{"instrument", "fixture-bass"}, {"wait", true}});
    ui_->track = loaded.value("track_id", "");
  }
  ~VeroUi() override {
    ui_.reset();
    unsetenv("TEMBRIX_INSTRUMENTS_DIR");
  }
  sm::SampledPanelState& state() { return ui_->panels().sampled->state(); }
  test_support::TempDir root_{"tembrix-vero-ui"};
  std::unique_ptr<DeviceUi> ui_;
};

// Nothing is sent but the list request until the user acts; the panel then shows the loaded
// bass, and a click on the top string's open column plays that string's open note, which
// renders as sound.
TEST_F(VeroUi, AFretClickPlaysTheStringsNoteAndItSounds) {
  ASSERT_FALSE(ui_->track.empty());
  // The instrument loads on a thread of its own: a loaded machine can take seconds.
  for (int i = 0; i < 750 && !(ui_->panels().sampled && state().inst); ++i) {
    ui_->frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(state().inst) << state().status;
  auto sent = ui_->rec.sent();
  for (const auto& s : sent) EXPECT_EQ(s.name, "sampled_instruments");
  EXPECT_EQ(state().subtitle.substr(0, 4), "BASS");
  // The layout of a 1200 × 600 panel: the fingerboard from x 64 and y 167 to 412, four strings.
  const float g = (412.0f - 167.0f) / 4;
  ui_->click(85, 167 + g * 0.5f);
  sent = ui_->rec.sent();
  const auto audition = first_named(sent, "sampled_audition");
  ASSERT_TRUE(audition);
  const int open = state().inst->opens[3];
  EXPECT_EQ(audition->args, (Json{{"track", ui_->track}, {"note", open}, {"string", 1}, {"velocity", 96}}));
  const auto rendered = commands::sampled::render_note(ui_->device(), open, 96, 1, 48000, 0.3, 0.6);
  ASSERT_TRUE(rendered) << rendered.error();
  float peak = 0;
  for (float v : rendered->left) peak = std::max(peak, std::abs(v));
  EXPECT_GT(peak, 0.01f);
  EXPECT_TRUE(ui_->rec.apply({*audition}));
}

// The picker's menu ends in "Import SFZ…": the chosen file goes to the engine, which makes the
// instrument; its reply loads it on the track.
TEST_F(VeroUi, AnSfzIsImportedFromThePickerAndLoaded) {
  const fs::path lib = root_.path() / "sfz";
  fs::create_directories(lib);
  std::ofstream(lib / "tone.sfz") << "<region>sample=tone.wav pitch_keycenter=60 bogus_opcode=3\n";
  ASSERT_TRUE(write_mono(lib / "tone.wav", gated_tone(0.1, 262)));
  sm::set_sfz_chooser([&] { return util::Result<std::optional<std::string>>((lib / "tone.sfz").string()); });
  for (int i = 0; i < 30 && !(ui_->panels().sampled && state().inst); ++i) ui_->frame();
  auto list = first_named(ui_->rec.sent(), "sampled_instruments");
  ASSERT_TRUE(list);
  sm::on_instruments_reply(state(), ui_->rec.engine->command("sampled_instruments", Json::object()));
  ASSERT_FALSE(state().instruments->empty());
  // The picker sits at the header's right end: from x 954 to 1190 around y 32.
  ui_->click(1000, 32);
  for (int i = 0; i < 3; ++i) ui_->frame();
  // The menu: one 42-high row per instrument, 2 apart, a separator, then the import row.
  const float import_y = 35 + 2 + 6 + static_cast<float>(state().instruments->size()) * 44 + 3 + 15;
  ui_->click(1010, import_y);
  sm::set_sfz_chooser({});
  // The import runs on a thread of its own; its reply announces it and loads the instrument.
  ASSERT_TRUE(ui_->rec.app->status);
  EXPECT_EQ(ui_->rec.app->status->text, "Importing SFZ…");
  ASSERT_TRUE(ui_->rec.settle([&] { return ui_->rec.app->status->text != "Importing SFZ…"; }));
  EXPECT_EQ(ui_->rec.app->status->text.rfind("Imported ", 0), 0u) << ui_->rec.app->status->text;
  EXPECT_NE(ui_->rec.app->status->text.find("(1 opcodes not used;"), std::string::npos)
      << ui_->rec.app->status->text;
  const auto load = first_named(ui_->rec.sent(), "sampled_load");
  ASSERT_TRUE(load);
  EXPECT_EQ(load->args["track"], ui_->track);
  ASSERT_TRUE(ui_->rec.apply({*load}));
  const auto st = dsp::sampled::state::State::parse(ui_->device().state);
  EXPECT_EQ(st.instrument, load->args["instrument"].get<std::string>());
}

// A Chop made from the demo's kind of source: a click on a cut in the waveform hears it (and
// picks it for the keys), a right click on its pad reverses it in one undo step.
TEST(ChopUi, ACutIsHeardAndAPadReversedAndUndone) {
  test_support::TempDir dir("tembrix-chop-ui");
  DeviceUi ui(Rect{0, 0, 1000, 560});
  ASSERT_TRUE(write_mono(dir / "vox.wav", gated_tone(2, 220)));
  ui.rec.setup("track_add", {{"kind", "instrument"}, {"name", "Chops"}});
  ui.track = ui.rec.app->project->tracks.back().id;
  ui.rec.setup("track_set_instrument", {{"track", ui.track}, {"type", "chop"}});
  const Json made =
      ui.rec.setup("chop", {{"target", ui.track}, {"source", (dir / "vox.wav").string()}, {"how", "grid"}});
  ASSERT_FALSE(made.contains("error")) << made.dump();
  const auto state = dsp::chop::State::parse(ui.device().state);
  ASSERT_GE(state.slices.size(), 2u);
  // The overview is read on a thread of its own: a loaded machine can take seconds.
  for (int i = 0; i < 1500 && !(ui.panels().chop && ui.panels().chop->memory().chop_overview); ++i) {
    ui.frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(ui.panels().chop->memory().chop_overview);
  EXPECT_TRUE(ui.rec.sent().empty());  // nothing until the user acts
  // The pads are 117.5 wide, so pad 2's outline starts at x 137.5; its 1-point left side is
  // drawn on one pixel column, not smeared over two: the stroke's outer and inner vertices at
  // the top end of that side lie evenly around a pixel's middle.
  const float yP = 560 - 16 - 48 - 40 - 44 - 44;
  const float H = std::clamp((yP - (16 + 28)) * 0.42f, 44.0f, 120.0f);
  const float pad_w = (1000 - 32 - 7 * 4) / 8.0f;
  {
    const ImU32 line = app::widgets::col(ch::chop_palette().line, 255);
    std::vector<ImVec2> side;
    const ImDrawData* data = ImGui::GetDrawData();
    for (int i = 0; data != nullptr && i < data->CmdListsCount; ++i)
      for (const ImDrawVert& v : data->CmdLists[i]->VtxBuffer)
        if ((v.col & 0x00ffffffu) == (line & 0x00ffffffu) && v.pos.x > 16 + pad_w &&
            v.pos.x < 16 + pad_w + 9 && v.pos.y > yP - H - 4 && v.pos.y < yP - H / 2)
          side.push_back(v.pos);
    ASSERT_FALSE(side.empty());
    const ImVec2 outer =
        *std::min_element(side.begin(), side.end(), [](ImVec2 a, ImVec2 b) { return a.x < b.x; });
    float inner = outer.x;
    for (const ImVec2& v : side)
      if (std::fabs(v.y - outer.y) < 1 && v.x < outer.x + 4) inner = std::max(inner, v.x);
    const float middle = (outer.x + inner) / 2;
    EXPECT_NEAR(middle - std::floor(middle), 0.5, 0.01) << outer.x << " " << inner;
  }
  // Wide layout of a 1000 × 560 panel: the waveform from y 60; cut 2's band.
  const double len = ui.panels().chop->memory().chop_overview->seconds;
  const float xl = 26, w = 1000 - 32 - 20;
  const float cut_x = xl + static_cast<float>(w * (state.slices[1].s + state.slices[1].e) / 2 / len);
  ui.click(cut_x, 120);
  auto sent = ui.rec.sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].name, "fx_set");  // Split: the cut is picked for the keys first
  EXPECT_EQ(sent[0].args["params"]["slice"], 1);
  EXPECT_EQ(sent[1].name, "chop_audition");
  EXPECT_EQ(sent[1].args, (Json{{"target", ui.track}, {"slice", 1}}));
  ASSERT_TRUE(ui.rec.apply(sent));
  // The pads: 8 columns in the rectangle above the controls; pad 1's centre.
  ui.click(16 + pad_w / 2, yP - H / 2, 1);
  sent = ui.rec.sent();
  const auto flip = first_named(sent, "chop_slice");
  ASSERT_TRUE(flip);
  EXPECT_EQ(flip->args, (Json{{"target", ui.track}, {"slice", 0}, {"reverse", true}}));
  ASSERT_TRUE(ui.rec.apply({*flip}));
  EXPECT_TRUE(dsp::chop::State::parse(ui.device().state).slices[0].rev);
  ui.rec.setup("undo", Json::object());
  EXPECT_FALSE(dsp::chop::State::parse(ui.device().state).slices[0].rev);
}

// A crate served from 127.0.0.1: the compact Salvage panel offers "GET THE CRATE", a click
// fetches and installs it; then DIG puts a record on the device (one undo step), and a bad
// state draws the no-record texts without sending anything.
TEST(SalvageUi, TheCrateIsFetchedThenARecordDug) {
  test_support::TempDir dir("tembrix-salvage-ui");
  setenv("TEMBRIX_SALVAGE_DIR", (dir / "salvage").c_str(), 1);
  const std::string archive = crate_archive();
  httplib::Server server;
  const Json described = {
      {"file", "crate.zip"}, {"bytes", archive.size()}, {"sha256", net::sha256_hex(archive)}};
  server.Get("/crate/crate.json", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(described.dump(), "application/json");
  });
  server.Get("/crate/crate.zip", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(archive, "application/zip");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  setenv("TEMBRIX_SALVAGE_URL", ("http://127.0.0.1:" + std::to_string(port) + "/crate/").c_str(), 1);
  struct Serving {
    test_support::Serving listening;
    ~Serving() {
      listening.stop();
      unsetenv("TEMBRIX_SALVAGE_URL");
      unsetenv("TEMBRIX_SALVAGE_DIR");
    }
  } serving{test_support::Serving(server)};
  {
    DeviceUi ui(Rect{0, 0, 800, 500});
    const std::shared_ptr<sg::CrateFetch> crate = ui.rec.app->shared_views.inspector.crate;
    crate->set_download(&dsp::salvage::download);
    ui.rec.setup("track_add", {{"kind", "instrument"}, {"name", "Salvage"}});
    ui.track = ui.rec.app->project->tracks.back().id;
    ui.rec.setup("track_set_instrument", {{"track", ui.track}, {"type", "salvage"}});
    for (int i = 0; i < 3; ++i) ui.frame();
    EXPECT_TRUE(ui.rec.sent().empty());
    // Wide: inner right 784; the button from x 604 to 784 around y 26.
    ui.click(700, 26);
    for (int i = 0; i < 500 && !std::holds_alternative<sg::Done>(crate->status()); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(std::holds_alternative<sg::Done>(crate->status()))
        << sg::status_text(crate->status()).value_or("idle");
    EXPECT_EQ(std::get<sg::Done>(crate->status()).count, 3u);
    ASSERT_EQ(dsp::salvage::crate_records()->size(), 3u);
    // DIG, 64 wide at the right end of the title row.
    ui.click(752, 26);
    const auto dig = first_named(ui.rec.sent(), "salvage");
    ASSERT_TRUE(dig);
    EXPECT_EQ(dig->args["target"], ui.track);
    const std::string id = dig->args["record"];
    EXPECT_TRUE(dsp::salvage::find(id));
    ASSERT_TRUE(ui.rec.apply({*dig}));
    EXPECT_EQ(app::inspector::salvage_panel::salvage_state(ui.device()).record, id);
    ui.rec.setup("undo", Json::object());
    EXPECT_EQ(app::inspector::salvage_panel::salvage_state(ui.device()).record, "");
  }
}

// Without a crate, a failed fetch's message sits under GET THE CRATE from the button's left
// edge, clear of the style buttons left of the crate column (1400 wide: the column from
// x 836.4, the button from y 130 to 160).
TEST(SalvageUi, AFailedFetchSaysSoUnderTheButton) {
  test_support::TempDir dir("tembrix-salvage-failed");
  setenv("TEMBRIX_SALVAGE_DIR", (dir / "salvage").c_str(), 1);
  {
    DeviceUi ui(Rect{0, 0, 1400, 800});
    ui.rec.setup("track_add", {{"kind", "instrument"}, {"name", "Salvage"}});
    ui.track = ui.rec.app->project->tracks.back().id;
    ui.rec.setup("track_set_instrument", {{"track", ui.track}, {"type", "salvage"}});
    ui.rec.app->shared_views.inspector.crate->set_status(
        sg::Failed{"Couldn't get the crate: the server could not be reached from here"});
    for (int i = 0; i < 3; ++i) ui.frame();
    constexpr std::uint32_t k_accent = 0xd9a441;
    EXPECT_GT(test_app::painted(k_accent, 836, 166, 1400, 182), 0u);
    EXPECT_EQ(test_app::painted(k_accent, 0, 166, 836, 182), 0u);
  }
  unsetenv("TEMBRIX_SALVAGE_DIR");
}

// Eight records overflow the strip of a 1400-wide panel (the crate column from x 836.4 to 1382,
// sleeves 118 square 12 apart from y 52): its right arrow, centred at (1368, 111), stands over
// the clipped fifth sleeve. A click on it scrolls the strip by 0.8 of its width and puts no
// record on the device; then the left arrow scrolls it back.
TEST(SalvageUi, AnArrowOverASleeveScrollsAndPicksNoRecord) {
  test_support::TempDir dir("tembrix-salvage-arrows");
  Json list = Json::array();
  for (int r = 0; r < 8; ++r) {
    const std::string id = "00" + std::to_string(r + 1) + "-funk";
    list.push_back({{"id", id},
                    {"title", "Record " + std::to_string(r + 1)},
                    {"style", "funk"},
                    {"era", 1970 + r},
                    {"vocals", false},
                    {"key", "A"},
                    {"scale", "minor"},
                    {"bpm", 100.0},
                    {"beats", Json::array({0.0, 0.6, 1.2, 1.8})},
                    {"downbeats", Json::array({0})},
                    {"seconds", 2.4},
                    {"file", "records/" + id + ".mp3"}});
  }
  fs::create_directories(dir / "salvage");
  std::ofstream(dir / "salvage" / "catalog.json") << list.dump();
  setenv("TEMBRIX_SALVAGE_DIR", (dir / "salvage").c_str(), 1);
  {
    DeviceUi ui(Rect{0, 0, 1400, 800});
    ui.rec.setup("track_add", {{"kind", "instrument"}, {"name", "Salvage"}});
    ui.track = ui.rec.app->project->tracks.back().id;
    ui.rec.setup("track_set_instrument", {{"track", ui.track}, {"type", "salvage"}});
    for (int i = 0; i < 3; ++i) ui.frame();
    ASSERT_EQ(dsp::salvage::crate_records()->size(), 8u);
    ASSERT_TRUE(ui.panels().chop);
    const auto scroll = [&] { return ui.panels().chop->memory().salvage_strip_scroll; };
    EXPECT_EQ(scroll(), 0.0f);
    ui.click(1368, 111);
    EXPECT_FALSE(first_named(ui.rec.sent(), "salvage"));
    EXPECT_NEAR(scroll(), 0.8f * 545.6f, 0.1f);
    ui.click(850.4f, 111);
    EXPECT_FALSE(first_named(ui.rec.sent(), "salvage"));
    EXPECT_EQ(scroll(), 0.0f);
  }
  unsetenv("TEMBRIX_SALVAGE_DIR");
}

// ---- Screenshot runs of the built program ----------------------------------------------

namespace ts = test_support;

struct SampledPanelShot {
  std::string args, env;
  unsigned accent;                  // the panel's accent, counted in its region
  std::vector<const char*> header;  // texts of the panel's top band
  std::vector<const char*> body;    // texts below it
  std::vector<const char*> absent;  // texts that must not show
};

// Each panel on the demo's tracks: Vero with the fixture bass (in its own window and docked,
// compact), a Vero without an instrument, the demo's Chop of the lead vocal, a Chop with no
// cuts, the full-size Salvage with a crate and the compact one without: checked by the accent
// in the panel's region and the panel's own texts.
TEST(SamplePanelsRun, EachPanelOnTheDemoSong) {
  if (!ts::has_virtual_display()) GTEST_SKIP() << "Xvfb is not installed";
  test_support::TempDir dir("tembrix-sample-panels");
  install_crate(dir / "crate");
  const std::string crate = "TEMBRIX_SALVAGE_DIR=" + (dir / "crate").string();
  const std::string empty = "TEMBRIX_SALVAGE_DIR=" + (dir / "nocrate").string();
  const std::string chop_cmd = R"(track_set_instrument {"track": "Keys", "type": "chop"})";
  const std::string fresh_chop = "--track Keys --cmd " + ts::shell_quote(chop_cmd) + " --fx instrument";
  const std::string fresh_vero =
      "--track Keys --cmd " +
      ts::shell_quote(R"(track_set_instrument {"track": "Keys", "type": "sampled"})") + " --fx instrument";
  const SampledPanelShot shots[] = {
      {"--select fxwin-sampled",
       "",
       0xff6a13,
       {"fixture bass", "core", "bass"},
       {"fingered", "pick", "level"},
       {}},
      {"--select fx-sampled", "", 0xff6a13, {"fixture bass"}, {"fingered", "legato"}, {}},
      {fresh_vero, "", 0xff6a13, {"no instrument"}, {"plays recorded instruments"}, {"fingered"}},
      {"--select fxwin-chop",
       "",
       0xff7a3d,
       {"chop", "cuts of lead vox", "re-chop"},
       {"cut by notes", "loop", "filter", "comp"},
       {}},
      {fresh_chop, "", 0xff7a3d, {"pick a track"}, {"no recording yet", "filter"}, {"cuts of"}},
      {"--select fxwin-salvage",
       crate,
       0xd9a441,
       {"soul kitchen", "the crate"},
       {"melody", "whole record", "grit", "cut on beats"},
       {}},
      {"--select fx-salvage",
       empty,
       0xd9a441,
       {"salvage", "get the crate"},
       {"start digging"},
       {"all styles"}},
  };
  // The fresh Chop is a later picture of the fresh Vero's run (TEMBRIX_SHOT_STEPS): the Vero
  // undone, the Chop put on the same track of the same demo song.
  constexpr std::size_t k_vero = 2, k_chop = 4;
  std::vector<std::size_t> run_of;  // shot i's run, and its picture in that run
  std::vector<std::size_t> picture_of;
  std::vector<ts::ShotRun> runs;
  for (std::size_t i = 0; i < std::size(shots); ++i) {
    if (i == k_chop) {
      run_of.push_back(run_of[k_vero]);
      picture_of.push_back(1);
      continue;
    }
    run_of.push_back(runs.size());
    picture_of.push_back(0);
    runs.push_back(
        {"--demo " + ts::shell_quote((dir / ("song" + std::to_string(i))).string()) + " " + shots[i].args,
         "TEMBRIX_PANEL_RECT=1" + (shots[i].env.empty() ? "" : " " + shots[i].env)});
  }
  const fs::path chop_picture = dir / std::to_string(run_of[k_chop]) / "chop.png";
  std::ofstream(dir / "steps") << chop_picture.string() << "\tKeys\tinstrument\t" << chop_cmd << '\n';
  runs[run_of[k_vero]].env += " TEMBRIX_SHOT_STEPS=" + (dir / "steps").string();
  ASSERT_TRUE(ts::run_shots(TEMBRIX_EXE, dir.path(), runs, "1600x1000", 4));
  ts::for_each_shot(std::size(shots), [&](std::size_t i) {
    const fs::path d = dir / std::to_string(run_of[i]);
    ASSERT_EQ(ts::read_file(d / "status"), "0\n") << i << ts::read_file(d / "err");
    const auto pictures = ts::shot_pictures(ts::read_file(d / "out"));
    ASSERT_GT(pictures.size(), picture_of[i]) << i << ts::read_file(d / "out");
    const ts::ShotPicture& shot = pictures[picture_of[i]];
    EXPECT_EQ(shot.file, (i == k_chop ? chop_picture : d / "shot.png").string()) << i;
    const auto& rect = shot.rect;
    ASSERT_TRUE(rect) << i << ts::read_file(d / "out");
    const ts::Pixels px = ts::load_png(shot.file);
    ASSERT_FALSE(px.empty());
    EXPECT_GE(ts::count_colour(px, *rect, shots[i].accent), 20) << i;
    const int band = std::min(90, (rect->y1 - rect->y0) / 4);
    const std::string top = ts::text_in(px, {rect->x0, rect->y0, rect->x1, rect->y0 + band});
    // The whole panel, then, when a text of the body is not read in it, the panel in strips (a
    // waveform beside a text confuses the reading of a whole panel). Strips overlap by half, so
    // that every line lies whole in one of them.
    std::string all = ts::text_in(px, *rect);
    const auto all_read = [&] {
      return std::all_of(shots[i].body.begin(), shots[i].body.end(),
                         [&](const char* t) { return all.find(t) != std::string::npos; });
    };
    const int strips = 6, h = (rect->y1 - rect->y0 + strips - 1) / strips;
    for (int k = 0; k < 2 * strips - 1 && !all_read(); ++k)
      all += ts::text_in(
          px, {rect->x0, rect->y0 + k * h / 2, rect->x1, std::min(rect->y1, rect->y0 + k * h / 2 + h)});
    // A small caption right above a waveform is read only in a strip about its own height.
    for (int y = rect->y0; y < rect->y1 && !all_read(); y += 4)
      all += ts::text_in(px, {rect->x0, y, rect->x1, std::min(rect->y1, y + 12)});
    for (const char* t : shots[i].header)
      EXPECT_NE(top.find(t), std::string::npos) << i << " " << t << ":\n" << top;
    for (const char* t : shots[i].body)
      EXPECT_NE(all.find(t), std::string::npos) << i << " " << t << ":\n" << all;
    for (const char* t : shots[i].absent)
      EXPECT_EQ(all.find(t), std::string::npos) << i << " " << t << ":\n" << all;
  });
}

}  // namespace
