// Plugin editors: the records and replies of the window driver, the helpers of editor
// driving, and a test plugin's editor opened out of sight in a virtual display, captured,
// read and operated in this process and through a helper process.

#include "host/editor.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "engine/plugdrive/drive.h"
#include "engine/plugdrive/editor_driver.h"
#include "host/plugin.h"
#include "native/ah.h"
#include "plugins/hosted.h"
#include "tests/host/fixture.h"
#include "tests/support/xvfb.h"

namespace hosttest {

using test_support::Xvfb;
namespace {

using Json = nlohmann::json;
namespace editor = host::editor;

// Only a false "ok" refuses: a reply without the key, or with text in it, counts as success. The
// error is passed on when it is a string, even an empty one; a missing or numeric error becomes
// the standard refusal. Empty or cut-off JSON is reported as a bad reply.
TEST(EditorRecords, DriverRepliesAreResultsOrTheirErrors) {
  struct Case {
    const char* reply;
    bool ok;
    const char* error;  // the whole error, or its start for the reader's own message
  };
  const Case cases[] = {
      {R"({"ok": false})", false, "the window driver refused"},
      {R"({"ok": false, "error": ""})", false, ""},
      {R"({"ok": false, "error": "the plugin's window is not open"})", false,
       "the plugin's window is not open"},
      {R"({"ok": false, "error": 3})", false, "the window driver refused"},
      {R"({"ok": true})", true, ""},
      {R"({})", true, ""},
      {R"({"ok": "no"})", true, ""},
      {"", false, "bad reply from the window driver: "},
      {"{\"ok\": tru", false, "bad reply from the window driver: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    auto r = editor::driver_reply(c.reply);
    ASSERT_EQ(r.ok(), c.ok);
    if (c.ok) continue;
    // An expected text ending in a colon and a space is a prefix: the wording after it is not
    // pinned down, but the length check demands that something follows.
    if (std::string(c.error).ends_with(": ")) {
      EXPECT_TRUE(r.error().starts_with(c.error)) << r.error();
      EXPECT_GT(r.error().size(), std::string(c.error).size());
    } else {
      EXPECT_EQ(r.error(), c.error);
    }
  }
}

TEST(EditorRecords, ShotsAndTextBoxesReadStrictly) {
  const Json good = {{"width", 800},      {"height", 600},  {"points_w", 400}, {"points_h", 300.5},
                     {"method", "views"}, {"blank", false}, {"spread", 12.5}};
  auto shot = editor::read_shot(good);
  ASSERT_TRUE(shot.ok()) << shot.error();
  EXPECT_EQ(shot->width, 800u);
  EXPECT_DOUBLE_EQ(shot->points_h, 300.5);
  EXPECT_TRUE(shot->png.empty());
  // Written back in the record's key order, without the driver's "spread".
  EXPECT_EQ(editor::to_json(*shot).dump(),
            R"({"width":800,"height":600,"points_w":400.0,"points_h":300.5,"method":"views","blank":false})");
  // Each row spoils one key of a fresh copy, so a refusal can come only from that key: 4294967296
  // is one past the largest 32-bit value, and 0 is a number, not a boolean.
  for (const auto& [key, value] : std::vector<std::pair<std::string, Json>>{{"width", 1.5},
                                                                            {"width", -1},
                                                                            {"height", 4294967296ull},
                                                                            {"method", 1},
                                                                            {"blank", 0},
                                                                            {"points_w", "a"}}) {
    Json bad = good;
    bad[key] = value;
    EXPECT_FALSE(editor::read_shot(bad).ok()) << key << " " << value;
  }
  Json missing = good;
  missing.erase("blank");
  EXPECT_FALSE(editor::read_shot(missing).ok());

  auto boxes = editor::parse_text_boxes(R"([{"text": "Gain", "x": 0.1, "y": 0.2, "w": 0.3, "h": 0.05}])");
  ASSERT_TRUE(boxes.ok()) << boxes.error();
  ASSERT_EQ(boxes->size(), 1u);
  EXPECT_EQ((*boxes)[0].text, "Gain");
  EXPECT_FLOAT_EQ((*boxes)[0].conf, 0.0f);
  EXPECT_FLOAT_EQ((*boxes)[0].y, 0.2f);
  // Powers of two are exact in a float, so they print as written here; a float 0.1 widened to
  // double would print extra digits.
  const editor::TextBox box{"Gain", 0.5f, 0.25f, 0.125f, 0.0625f, 1.0f};
  EXPECT_EQ(editor::to_json(box).dump(),
            R"({"text":"Gain","x":0.5,"y":0.25,"w":0.125,"h":0.0625,"conf":1.0})");
  EXPECT_FALSE(editor::parse_text_boxes(R"([{"text": "a", "y": 0, "w": 0, "h": 0}])").ok());
  // x is given twice. A plain nlohmann parse would accept this and keep one of them, so the
  // refusal has to come from the reader.
  EXPECT_FALSE(editor::parse_text_boxes(R"([{"text": "a", "x": 0, "x": 1, "y": 0, "w": 0, "h": 0}])").ok());
  // The byte 0xFF is not UTF-8, and the reader replaces it with U+FFFD instead of refusing the
  // list. The literal is split because the a of "ain" would be taken as another digit of the
  // escape.
  auto mended = editor::parse_text_boxes(
      "[{\"text\": \"G\xff"
      "ain\", \"x\": 0, \"y\": 0, \"w\": 0, \"h\": 0}]");
  ASSERT_TRUE(mended.ok()) << mended.error();
  EXPECT_EQ((*mended)[0].text, "G\uFFFDain");
  auto empty = editor::parse_text_boxes("[]");
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->empty());
  // Recognition of bytes that are no image finds nothing, which is not "no answer".
  const std::vector<std::uint8_t> junk = {1, 2, 3};
  auto none = editor::ocr_png(junk);
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());
}

// An editor driver whose window list is given.
class FakeDriver final : public plugdrive::EditorDriver {
 public:
  // The tests steer plugdrive::open through the reply of windows() alone; opening succeeds
  // whatever the title. windows_ is initialised with parentheses because braces can make nlohmann
  // wrap the value in an array.
  explicit FakeDriver(Json windows) : windows_(std::move(windows)) {}
  util::Status open_quiet(std::string_view) override { return {}; }
  void close_quiet() override {}
  util::Result<plugdrive::Shot> capture(bool, double) override { return util::fail(std::string("no")); }
  util::Result<Json> input(const Json&) override { return Json::object(); }
  util::Result<Json> windows() override { return windows_; }

 private:
  Json windows_;
};

TEST(EditorDriving, OpeningPointsLikenessAndPlaces) {
  auto none = plugdrive::open(nullptr, "Synth");
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), "'Synth's window cannot be driven here (this plugin host does not support it)");
  FakeDriver tiny(Json{{"open", true}, {"points_w", 1}, {"points_h", 300}});
  auto closed = plugdrive::open(&tiny, "Synth");
  ASSERT_FALSE(closed.ok());
  EXPECT_EQ(closed.error(), "'Synth's window did not open");
  FakeDriver fine(Json{{"open", true}, {"points_w", 400}, {"points_h", 300}});
  auto size = plugdrive::open(&fine, "Synth");
  ASSERT_TRUE(size.ok()) << size.error();
  EXPECT_DOUBLE_EQ(size->points_w, 400);

  // A point comes as a pair or as an object with x and y, and negative values pass; a list of one
  // or a coordinate given as text is refused.
  EXPECT_EQ(plugdrive::point(Json::array({1.5, 2})).value().x, 1.5);
  EXPECT_EQ(plugdrive::point(Json{{"x", 3}, {"y", -4}}).value().y, -4);
  EXPECT_FALSE(plugdrive::point(Json::array({1})).has_value());
  EXPECT_FALSE(plugdrive::point(Json{{"x", "1"}, {"y", 2}}).has_value());

  using plugdrive::layout::similarity;
  // Case and punctuation are dropped before comparing, so "--" is left empty, and an empty side
  // scores 0.
  EXPECT_FLOAT_EQ(similarity("Cut-off", "CUTOFF"), 1.0f);
  EXPECT_FLOAT_EQ(similarity("", "x"), 0.0f);
  EXPECT_FLOAT_EQ(similarity("--", "ab"), 0.0f);
  // When one text contains the other, the score is 0.6 plus 0.4 times the ratio of their lengths
  // without spaces: cutoff has 6 letters and cutofffreq 10, giving 0.84. In the same way aa in
  // aaaa gives 0.6 + 0.4 × 2 / 4 = 0.8.
  EXPECT_NEAR(similarity("Cutoff", "Cutoff Freq"), 0.6 + 0.4 * 6.0 / 10.0, 1e-6);
  // Otherwise letter pairs count: each word has 4, one is shared, and twice 1 over 8 gives 0.25.
  EXPECT_NEAR(similarity("night", "nacht"), 2.0 * 1 / 8, 1e-6);  // only "ht" in common
  EXPECT_NEAR(similarity("aaaa", "aa"), 0.8, 1e-6);

  plugdrive::TextBox box{"Gain", 0.25, 0.5, 0.25, 0.02, 0.9};
  // The box is in fractions of the window: its left edge lies at 0.25 × 400 = 100, its right edge
  // at 200 and its middle at (0.5 + 0.01) × 300 = 153. Places 0 and 1 lie 0.9 × 8 = 7.2 points
  // outside the right and left edges, at 207.2 and 92.8; the last lies 48 points to the left, at
  // 52.
  const auto places = plugdrive::layout::beside(box, {400, 300});
  ASSERT_EQ(places.size(), 12u);
  EXPECT_DOUBLE_EQ(places[0].x, 200 + 0.9 * 8);  // 0.02 × 300 = 6 points: at least 8
  EXPECT_DOUBLE_EQ(places[1].x, 100 - 0.9 * 8);
  EXPECT_DOUBLE_EQ(places[0].y, 153);
  EXPECT_DOUBLE_EQ(places[11].x, 100 - 6 * 8);

  // The untitled window is left out of the names in the message; no stray window at all gives
  // nullopt, not an empty text.
  EXPECT_EQ(
      plugdrive::stray(Json{{"stray", Json::array({Json{{"title", "Activate"}}, Json{{"title", ""}}})}}),
      "it opened a window of its own (\"Activate\") (most likely a licence or activation prompt)");
  EXPECT_EQ(plugdrive::stray(Json{{"stray", Json::array()}}), std::nullopt);
}

// The engine's plugin host in a virtual display of the test's own.
class EditorTest : public HostTest {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp here, so without a display HostTest::SetUp does not run and
    // the test bodies are skipped, not failed.
    if (!xvfb_.start()) GTEST_SKIP() << "Xvfb is not installed or did not start";
    HostTest::SetUp();
  }
  Xvfb xvfb_;
};

bool is_png(const std::vector<std::uint8_t>& bytes) {
  return bytes.size() > 8 && bytes[0] == 0x89 && bytes[1] == 'P' && bytes[2] == 'N' && bytes[3] == 'G';
}

// Gives an X window the opacity hint 0 (fully transparent), or takes the hint away, through
// the X library loaded here (its headers' macros would clash with the names of this file).
bool set_transparent(unsigned long window, bool transparent) {
  void* lib = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) return false;
  using Open = void* (*)(const char*);
  using Intern = unsigned long (*)(void*, const char*, int);
  using Change =
      int (*)(void*, unsigned long, unsigned long, unsigned long, int, int, const unsigned char*, int);
  using Delete = int (*)(void*, unsigned long, unsigned long);
  using Sync = int (*)(void*, int);
  using Close = int (*)(void*);
  // The types above repeat Xlib's signatures in plain types: Display* as void*, Atom and Window as
  // unsigned long. They must agree with the library, since dlsym checks nothing.
  auto open = reinterpret_cast<Open>(::dlsym(lib, "XOpenDisplay"));
  auto intern = reinterpret_cast<Intern>(::dlsym(lib, "XInternAtom"));
  auto change = reinterpret_cast<Change>(::dlsym(lib, "XChangeProperty"));
  auto remove = reinterpret_cast<Delete>(::dlsym(lib, "XDeleteProperty"));
  auto sync = reinterpret_cast<Sync>(::dlsym(lib, "XSync"));
  auto close = reinterpret_cast<Close>(::dlsym(lib, "XCloseDisplay"));
  void* d = open != nullptr ? open(nullptr) : nullptr;
  if (d == nullptr || !intern || !change || !remove || !sync || !close) return false;
  const unsigned long atom = intern(d, "_NET_WM_WINDOW_OPACITY", 0);
  // Xlib reads format 32 data as an array of long, 8 bytes each on 64-bit Linux, so a 32-bit
  // variable here would be read past its end.
  const long clear = 0;  // a 32-bit property travels as longs
  constexpr unsigned long k_cardinal = 6;
  if (transparent) {
    change(d, window, atom, k_cardinal, 32, 0 /* replace */, reinterpret_cast<const unsigned char*>(&clear),
           1);
  } else {
    remove(d, window, atom);
  }
  // Requests are buffered; XSync sends them and waits until the server has handled them, so a
  // count made on another connection right afterwards sees the change.
  sync(d, 0);
  close(d);
  return true;
}

// A missing list of boxes reads as false. The threshold of 0.6 lets a longer line pass: "Gain dB"
// contains the word and scores 0.6 + 0.4 × 4 / 6, about 0.87.
bool reads(const std::optional<std::vector<plugdrive::TextBox>>& boxes, std::string_view word) {
  if (!boxes) return false;
  return std::any_of(boxes->begin(), boxes->end(), [&](const plugdrive::TextBox& b) {
    return plugdrive::layout::similarity(b.text, word) >= 0.6f;
  });
}

// Takes one plugin through the life of its window in order: nothing open, quiet window, gestures,
// the user's window, hidden, quiet again. Each part relies on the state the part before it left,
// so the steps cannot be moved freely.
TEST_F(EditorTest, AnEditorInThisProcessOpensOutOfSightAndIsCapturedReadAndOperated) {
  const std::string uid = uid_of("gain");
  auto loaded = host::Plugin::load(uid, 512, 48000);
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  std::shared_ptr<host::Plugin> plugin = *loaded;

  // Nothing is open yet.
  auto before = plugin->editor_capture(1.0);
  ASSERT_FALSE(before.ok());
  EXPECT_EQ(before.error(), "the plugin's window is not open");
  auto gesture = plugin->editor_input(Json{{"kind", "click"}, {"at", {10, 10}}});
  ASSERT_FALSE(gesture.ok());
  EXPECT_EQ(gesture.error(), "the plugin's window is not open");
  // The default given to value() is the opposite of what is expected, here and in the similar
  // checks below, so a missing key fails the check instead of passing it.
  EXPECT_EQ(plugin->editor_windows().value("open", true), false);

  // The title holds a NUL byte in the middle, passed on by giving the length 3; the window must
  // open all the same.
  ASSERT_TRUE(plugin->editor_open_quiet(std::string("T\0x", 3)).ok());
  const Json windows = plugin->editor_windows();
  EXPECT_EQ(windows.value("open", false), true);
  EXPECT_EQ(windows.value("on_screen", true), false);
  const double w = windows.value("points_w", 0.0), h = windows.value("points_h", 0.0);
  ASSERT_GE(w, 2);
  ASSERT_GE(h, 2);
  EXPECT_TRUE(windows.at("stray").empty()) << windows.dump();
  // The quiet window counts among the process's windows (from any thread, on a connection of
  // its own); a process without windows has none.
  EXPECT_GE(ah_count_windows_of_pid(static_cast<std::int32_t>(::getpid())), 1);
  EXPECT_EQ(ah_count_windows_of_pid(static_cast<std::int32_t>(::getppid())), 0);
  // A fully transparent window is not counted; without the hint it counts again.
  {
    const int counted = ah_count_windows_of_pid(static_cast<std::int32_t>(::getpid()));
    const auto quiet = windows.at("window_id").get<unsigned long>();
    ASSERT_TRUE(set_transparent(quiet, true));
    EXPECT_EQ(ah_count_windows_of_pid(static_cast<std::int32_t>(::getpid())), counted - 1);
    ASSERT_TRUE(set_transparent(quiet, false));
    EXPECT_EQ(ah_count_windows_of_pid(static_cast<std::int32_t>(::getpid())), counted);
  }

  // Scales are clamped to 0.25..3; the image is the view's points times the scale.
  for (const auto& [asked, used] : std::vector<std::pair<double, double>>{{2, 2}, {5, 3}, {0.1, 0.25}}) {
    auto shot = plugin->editor_capture(asked);
    ASSERT_TRUE(shot.ok()) << shot.error();
    EXPECT_EQ(shot->width, static_cast<std::uint32_t>(std::max(1l, std::lround(used * w)))) << asked;
    EXPECT_EQ(shot->height, static_cast<std::uint32_t>(std::max(1l, std::lround(used * h)))) << asked;
    EXPECT_DOUBLE_EQ(shot->points_w, w);
    EXPECT_FALSE(shot->blank);
    EXPECT_EQ(shot->method, "views");
    EXPECT_TRUE(is_png(shot->png));
  }

  // The generic editor names its parameter; recognition reads it.
  auto shot = plugin->editor_capture(2.0);
  ASSERT_TRUE(shot.ok());
  auto boxes = editor::ocr_png(shot->png);
  ASSERT_TRUE(boxes.has_value());
  EXPECT_TRUE(std::any_of(
      boxes->begin(), boxes->end(),
      [](const editor::TextBox& b) { return plugdrive::layout::similarity(b.text, "Gain") >= 0.6f; }))
      << "nothing reads 'Gain' in " << boxes->size() << " boxes";
  // The raw reply writes each box's keys in the order text, x, y, w, h, conf.
  {
    // The C interface hands over a string that is released with ah_free; parsing copies what is
    // needed, so it is freed before the assertion that may leave the test.
    char* raw = ah_ocr_png(shot->png.data(), static_cast<std::int64_t>(shot->png.size()));
    ASSERT_NE(raw, nullptr);
    // ordered_json keeps the keys as they were written; plain json sorts them by name and would
    // hide the order.
    const auto reply = nlohmann::ordered_json::parse(raw);
    ah_free(raw);
    ASSERT_FALSE(reply.empty());
    std::vector<std::string> keys;
    for (const auto& [key, value] : reply.front().items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"text", "x", "y", "w", "h", "conf"}));
  }

  // A drag along the parameter's slider (the generic editor's first row, 40 points high)
  // moves the parameter.
  const float start = plugin->params().at(0).value;
  // The drag runs along the middle of the 40-point row, from the centre of the window to 4 points
  // short of its right edge.
  auto dragged = plugin->editor_input(
      Json{{"kind", "drag"}, {"from", {w * 0.5, 20}}, {"to", {w - 4, 20}}, {"steps", 1}});
  ASSERT_TRUE(dragged.ok()) << dragged.error();
  EXPECT_EQ(dragged->value("in_popup", true), false);
  EXPECT_FALSE(dragged->value("view", std::string()).empty());
  EXPECT_NE(plugin->params().at(0).value, start);

  struct Refused {
    Json gesture;
    const char* error;
  };
  const Refused refused[] = {
      {Json{{"kind", "wave"}}, "unknown gesture 'wave'"},
      {Json::object(), "unknown gesture ''"},
      {Json{{"kind", "key"}, {"key", "F5"}}, "unknown key 'F5'"},
      {Json{{"kind", "key"}}, "unknown key ''"},
  };
  for (const Refused& r : refused) {
    auto answer = plugin->editor_input(r.gesture);
    ASSERT_FALSE(answer.ok()) << r.gesture;
    EXPECT_EQ(answer.error(), r.error);
  }
  // These need only be accepted; what they do to the editor is not checked. They cover modifiers,
  // a single letter as key, text beyond ASCII, and both ways to give a place: x and y, or at.
  for (const Json& g : {Json{{"kind", "key"}, {"key", "Escape"}, {"mods", {"Shift", "fn"}}},
                        Json{{"kind", "key"}, {"key", "a"}}, Json{{"kind", "text"}, {"text", "hé"}},
                        Json{{"kind", "scroll"}, {"x", 10}, {"y", 10}, {"dy", -2.5}},
                        Json{{"kind", "double_click"}, {"at", {5, 5}}, {"button", "right"}},
                        Json{{"kind", "move"}, {"at", {1, 1}}}}) {
    auto answer = plugin->editor_input(g);
    EXPECT_TRUE(answer.ok()) << g << ": " << answer.error();
  }
  auto dismissed = plugin->editor_input(Json{{"kind", "dismiss_popups"}});
  ASSERT_TRUE(dismissed.ok());
  EXPECT_EQ(dismissed->value("closed", -1), 0);

  // Showing replaces the quiet window with the user's window; hiding leaves nothing open.
  ASSERT_TRUE(plugin->show_editor("Test Gain").ok());
  EXPECT_TRUE(plugin->editor_visible());
  auto shown = plugin->editor_capture(1.0);
  ASSERT_TRUE(shown.ok()) << shown.error();
  plugin->hide_editor();
  EXPECT_FALSE(plugin->editor_visible());
  auto hidden = plugin->editor_capture(1.0);
  ASSERT_FALSE(hidden.ok());
  EXPECT_EQ(hidden.error(), "the plugin's window is not open");
  ASSERT_TRUE(plugin->editor_open_quiet("again").ok());
  EXPECT_EQ(plugin->editor_windows().value("open", false), true);
  plugin->editor_close_quiet();
  EXPECT_EQ(plugin->editor_windows().value("open", true), false);
}

TEST_F(EditorTest, APluginsOwnEditorWindowIsReadFromTheServerAndClicked) {
  const std::string uid = uid_of("editor");
  auto loaded = host::Plugin::load(uid, 512, 48000);
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  std::shared_ptr<host::Plugin> plugin = *loaded;
  EXPECT_TRUE(plugin->info().has_editor);
  ASSERT_TRUE(plugin->editor_open_quiet("Test Editor").ok());
  const Json windows = plugin->editor_windows();
  const double w = windows.value("points_w", 0.0), h = windows.value("points_h", 0.0);
  ASSERT_GE(w, 2) << windows.dump();
  ASSERT_GE(h, 2) << windows.dump();

  // Our components paint nothing of it; the server holds its pixels although the window lies
  // off every display.
  auto shot = plugin->editor_capture(1.0);
  ASSERT_TRUE(shot.ok()) << shot.error();
  EXPECT_EQ(shot->method, "window");
  EXPECT_FALSE(shot->blank);
  EXPECT_TRUE(is_png(shot->png));

  // A click at nine tenths of its width sets the gain there.
  auto clicked = plugin->editor_input(Json{{"kind", "click"}, {"at", {w * 0.9, h * 0.5}}});
  ASSERT_TRUE(clicked.ok()) << clicked.error();
  EXPECT_EQ(clicked->value("view", std::string()), "embedded window");
  // The value is read straight after the call, so the click must have reached the plugin by the
  // time editor_input returns. The tolerance of 0.02 leaves room for rounding to whole pixels.
  EXPECT_NEAR(plugin->params().at(0).value, 0.9, 0.02);
  plugin->editor_close_quiet();
}

// Both plugins are the same gain; only the flag given to hosted differs. The loop puts both
// through the same checks, so a driver must behave alike wherever its plugin runs.
TEST_F(EditorTest, EditorsOfTrackPluginsAreDrivenInProcessAndInTheirHelper) {
  const std::string uid = uid_of("gain");
  build({{hosted("fx_in", uid, false), hosted("fx_iso", uid, true)}}, enginetest::constant(4800, 0.5f, 0.5f));
  for (const char* id : {"fx_in", "fx_iso"}) {
    SCOPED_TRACE(id);
    auto plugin = ext(id);
    ASSERT_NE(plugin, nullptr);
    auto driver = plugdrive::driver_of(plugin);
    ASSERT_NE(driver, nullptr);
    auto size = plugdrive::open(driver.get(), "Test Gain");
    ASSERT_TRUE(size.ok()) << size.error();
    auto shot = driver->capture(true, 2.0);
    ASSERT_TRUE(shot.ok()) << shot.error();
    EXPECT_FALSE(shot->blank);
    EXPECT_TRUE(is_png(shot->png));
    EXPECT_EQ(shot->width, static_cast<std::uint32_t>(std::lround(size->points_w * 2)));
    EXPECT_TRUE(reads(shot->texts, "Gain"));
    // Without the request for text the field has no value at all, which differs from an empty list
    // of boxes.
    auto without = driver->capture(false, 1.0);
    ASSERT_TRUE(without.ok());
    EXPECT_FALSE(without->texts.has_value());

    const double before = plugin->params().at(0).value;
    auto dragged = driver->input(
        Json{{"kind", "drag"}, {"from", {size->points_w * 0.5, 20}}, {"to", {size->points_w - 4, 20}}});
    ASSERT_TRUE(dragged.ok()) << dragged.error();
    EXPECT_NE(plugin->params().at(0).value, before);

    auto windows = driver->windows();
    ASSERT_TRUE(windows.ok());
    EXPECT_EQ(plugdrive::stray(*windows), std::nullopt) << windows->dump();
    driver->close_quiet();
    // windows() still answers after the quiet window is closed, and reports it as not open.
    EXPECT_EQ(driver->windows()->value("open", true), false);
  }
}

}  // namespace
}  // namespace hosttest
