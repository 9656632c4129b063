/*
 * Feeds fixed inputs to the functions that reduce error texts, device settings, screen sizes and
 * crash details to the short words sent as analytics properties. Most tests walk a table and
 * stream the input into the failure message, so a broken row names itself. The `props` methods
 * write into a JSON object the test passes in, and the result is compared by key or as a whole.
 * The screen values are shared state: `set_screen` stores them, and `context` and `add_context`
 * read them back.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "engine/analytics_insight/context.h"
#include "engine/analytics_insight/crash_info.h"
#include "engine/analytics_insight/crash_text.h"
#include "engine/analytics_insight/error_kind.h"

namespace {

namespace in = analytics::insight;

// Some texts hold words of more than one kind, so the rows pin the order of matching. "Bad
// setting" is `settings`, yet "Reopen the settings" is `file_open`: the "open" inside "Reopen"
// counts and is tried first. "Microphone not found" likewise goes to `file_open`, while blocked
// access to it is `audio_permission`.
TEST(ErrorKinds, FirstMatchingRowDecides) {
  // The last text is split after `\x89` because a hex escape takes in all hex digits that follow
  // it, and the C of CRITURE is one.
  const std::pair<const char*, const char*> cases[] = {
      {"", "other"},
      {"ARM A TRACK first", "record_needs_arm"},
      {"Recording failed: disk full", "record_failed"},
      {"The audio device is in use", "audio_device_busy"},
      {"Could not load the plugin", "file_open"},
      {"Reopen the settings", "file_open"},
      {"The recorder stopped", "record_failed"},
      {"Microphone access was blocked", "audio_permission"},
      {"Microphone not found", "file_open"},
      {"No input on this device", "audio_input"},
      {"No ASIO driver", "audio_no_device"},
      {"Audio not started", "audio_open_failed"},
      {"Bounce went wrong", "export"},
      {"Could not decode it", "file_import"},
      {"VST crashed", "plugin"},
      {"Sign in again", "assistant"},
      {"Bad setting", "settings"},
      {"The project is locked", "project"},
      {"\xc3\x89"
       "CRITURE",
       "other"},
  };
  for (const auto& [text, kind] : cases) EXPECT_EQ(in::error_kind_of(text), kind) << text;
  // Here an empty text means there was no error and gives `none`, and only unrecognised text gives
  // `other`; `error_kind_of` answers `other` to both.
  const std::pair<const char*, const char*> audio[] = {
      {"", "none"},
      {"Device was unplugged", "device_gone"},
      {"Sample rate 12345 not supported", "unsupported_format"},
      {"ASIO driver crashed", "driver"},
      {"error 0x8889000A", "busy"},
      {"No output device", "no_device"},
      {"Access denied", "permission"},
      {"something odd", "other"},
  };
  for (const auto& [text, kind] : audio) EXPECT_EQ(in::audio_error_kind(text), kind) << text;
}

TEST(ContextProperties, DeviceAndSessionBuckets) {
  // The values sit on the midpoints between bucket sizes, and a midpoint goes down: 96 lies
  // halfway between 64 and 128 and gives 64, 97 gives 128. In the same way 1536 is still 1024 and
  // 1537 is 2048+. Zero has a bucket of its own.
  const std::pair<std::uint32_t, const char*> buffers[] = {{0, "default"}, {96, "64"},     {97, "128"},
                                                           {384, "256"},   {1536, "1024"}, {1537, "2048+"}};
  for (const auto& [n, bucket] : buffers) {
    nlohmann::json p;
    in::AudioDevice d;
    d.buffer = n;
    d.props(p);
    EXPECT_EQ(p["buffer_bucket"], bucket) << n;
  }
  nlohmann::json p;
  // Free text does not reach the properties: the unknown words "weird" and "later" come out as
  // `other` and `change`, and the driver name is lowered to its listed word.
  in::AudioDevice d{in::DeviceResult::Failed, "CoreAudio", 44100, 256, "weird", "later", true};
  d.props(p);
  EXPECT_EQ(p, (nlohmann::json{{"result", "failed"},
                               {"driver", "coreaudio"},
                               {"sample_rate", 44100},
                               {"buffer_bucket", "256"},
                               {"error_kind", "other"},
                               {"when", "change"},
                               {"has_input", true}}));
  for (const char* driver : {"ASIO4ALL", ""}) {
    d.driver = driver;
    // Writes into the object already filled above, so the new driver word has to replace
    // `coreaudio`.
    d.props(p);
    EXPECT_EQ(p["driver"], "other");
  }
  // The result is a number for a listed rate and a word otherwise, which is why 48000 is compared
  // with an integer and the other two with strings.
  EXPECT_EQ(in::sample_rate_word(12000), "other");
  EXPECT_EQ(in::sample_rate_word(0), "none");
  EXPECT_EQ(in::sample_rate_word(48000), 48000);

  // A limit belongs to the bucket above it: 60 gives 60-120 and 120 gives 120+. Negative lengths
  // count as the shortest bucket. NaN compares false with any limit, so it needs its own answer.
  const std::pair<double, const char*> minutes[] = {
      {0.5, "0-1"}, {-3, "0-1"}, {60, "60-120"}, {120, "120+"}, {NAN, "unknown"}};
  for (const auto& [m, bucket] : minutes) {
    nlohmann::json s;
    in::SessionSummary{m, 0, false, false, false}.props(s);
    EXPECT_EQ(s["minutes_bucket"], bucket) << m;
  }
  // Unlike the minutes, a track limit belongs to the bucket below it: 4 is still 1-4, and 5 starts
  // the next.
  const std::pair<std::uint64_t, const char*> tracks[] = {
      {0, "0"}, {4, "1-4"}, {5, "5-8"}, {16, "9-16"}, {17, "17-32"}, {32, "17-32"}, {33, "33+"}};
  for (const auto& [n, bucket] : tracks) EXPECT_EQ(in::tracks_bucket(n), bucket) << n;
}

TEST(ContextProperties, InstrumentKindsAndSystemWords) {
  for (const in::InstrumentKind kind : {in::InstrumentKind::Tide, in::InstrumentKind::Videz,
                                        in::InstrumentKind::Other, in::InstrumentKind::Plugin})
    EXPECT_EQ(in::instrument_kind_of_word(in::instrument_kind_word(kind)), kind);
  // Words are matched with their case. The loop above shows that the kind's own word reads back as
  // `Tide`, so this capitalised form is a different word and falls to `Other`.
  EXPECT_EQ(in::instrument_kind_of_word("Tide"), in::InstrumentKind::Other);
  EXPECT_EQ(in::clean_major("14.5"), "14");
  EXPECT_EQ(in::clean_major("10.15.7"), "10");
  EXPECT_EQ(in::clean_major("abc"), "unknown");
  // Outer spaces go, the part before the first dot is taken, and it is cut to three digits: 6123
  // becomes 612.
  EXPECT_EQ(in::clean_major(" 6123.1 "), "612");
  // The code ends at the first `-` or `_`. What is left must be as short as a language code: "en"
  // and "gsw" pass, "C" and "english" do not.
  for (const auto& [text, word] :
       std::initializer_list<std::pair<const char*, const char*>>{{"en-GB", "en"},
                                                                  {"zh_Hant", "zh"},
                                                                  {"gsw", "gsw"},
                                                                  {"english", "unknown"},
                                                                  {"C", "unknown"},
                                                                  {"de_DE.UTF-8", "de"}})
    EXPECT_EQ(in::clean_language(text), word) << text;
  // Scale and width are bucketed independently, so a zero in one leaves the other usable. A scale
  // of 1.125, halfway between 1 and 1.25, goes up to 1.25, and a width of 1099.9 is not rounded up
  // to 1100.
  const std::tuple<float, float, const char*, const char*> screens[] = {
      {1.0f, 1099.9f, "1", "<1100"},  {1.1f, 1920, "1", "1920+"},   {1.125f, 1440, "1.25", "1440-1679"},
      {2.0f, 1280, "2", "1280-1439"}, {2.625f, 0, "3+", "unknown"}, {0, 1700, "unknown", "1680-1919"}};
  for (const auto& [scale, width, sb, wb] : screens) {
    in::set_screen(scale, width);
    const in::Context c = in::context();
    EXPECT_EQ(c.screen_scale_bucket, sb) << scale;
    EXPECT_EQ(c.screen_bucket, wb) << width;
  }
  nlohmann::json p;
  // Reads the screen stored by the last row above, whose scale is 0; moving that row changes the
  // expectation below. The exact size means that a property added to the context has to be counted
  // here too.
  in::add_context(p);
  EXPECT_EQ(p.size(), 4u);
  EXPECT_EQ(p["screen_scale_bucket"], "unknown");
}

// A path is kept from the folder that holds `src`, so the home or work folders before it drop out;
// without a `src` folder only the file name stays. Backslashes become slashes, and spaces and
// non-ASCII bytes are removed.
TEST(CrashText, Locations) {
  const std::tuple<const char*, std::uint32_t, std::string> cases[] = {
      {"C:\\work\\proj\\engine\\src\\io", 7, "engine/src/io:7"},
      {"/home/dev/proj/engine/src/dsp/eq", 1, "engine/src/dsp/eq:1"},
      {"build/gen/table", 3, "table:3"},
      {"/a/src/my file\xc3\xa9.cpp", 9, "a/src/myfile.cpp:9"},
      {"plain", 0, "plain:0"},
  };
  for (const auto& [file, line, want] : cases)
    EXPECT_EQ(analytics::insight::CrashLocation::make(file, line).text(), want) << file;
  // The cut to 120 characters applies to the path alone; the line number is added afterwards and
  // survives.
  EXPECT_EQ(analytics::insight::CrashLocation::make(std::string(300, 'a'), 5).text(),
            std::string(120, 'a') + ":5");
}

// The first frame that names one of the program's own modules wins, and `std::` frames before it
// are skipped. The hash at the end of the symbol is cut off. An "at" line after the frame adds its
// location without the column, so `engine:88:5` ends as `engine:88`, and a line number that cannot
// be read becomes 0. "x4" is no frame number, so that line is passed over.
TEST(CrashText, FirstOwnFrame) {
  const std::pair<const char*, const char*> cases[] = {
      {"0: std::panicking::begin\n12: tembrix_engine::engine::Engine::command::h0123abcd\n"
       "   at /x/engine/src/engine:88:5\n",
       "tembrix_engine::engine::Engine::command @ engine/src/engine:88"},
      {"3: <tembrix_host::Foo as Trait>::run\n", "tembrix_host::FooasTrait>::run"},
      {"3: tembrix::app::handle\n", "tembrix::app::handle"},
      {"0: std::thread::run\n5: tembrix_assistant::chat::send\n", "tembrix_assistant::chat::send"},
      {"1: std::rt::lang_start\n2: main\n", ""},
      {"4: tembrix::x::y\nat /a/src/b.cpp:abc:2", "tembrix::x::y @ a/src/b.cpp:0"},
      {"x4: tembrix::x::y\n", ""},
      {": tembrix::x::y\n", "tembrix::x::y"},  // no digits before ": " are no other characters
  };
  for (const auto& [trace, want] : cases) EXPECT_EQ(in::first_app_frame(trace), want) << trace;
}

// Only known shapes of name pass through. The prefix alone is not enough: a suffix of 33 letters
// or one with an underscore still gives `other`, as does a thread without a name.
TEST(CrashText, ThreadWords) {
  EXPECT_EQ(in::thread_word("tembrix-io"), "tembrix-io");
  EXPECT_EQ(in::thread_word("main"), "main");
  EXPECT_EQ(in::thread_word("tembrix-" + std::string(33, 'a')), "other");
  EXPECT_EQ(in::thread_word("tembrix-a_b"), "other");
  EXPECT_EQ(in::thread_word("worker"), "other");
  EXPECT_EQ(in::thread_word(std::nullopt), "other");
}

// Quoted text is replaced as a whole, so a path with a space in it goes too; an unclosed quote
// takes the rest of the message with it. The apostrophe in "can't" opens no quote. A source path
// shrinks to its file name but keeps line and column. A run of white space, Unicode spaces
// included, becomes one space, the two bytes of é become one `?`, and the length is cut to 160.
TEST(CrashText, SanitizedMessages) {
  const std::pair<std::string, std::string> cases[] = {
      {"could not open '/Users/ana/Music/My Song.wav': file not found",
       "could not open \"?\": file not found"},
      {"cannot read /Users/ana/take.wav", "cannot read <path>"},
      {"failed at engine/src/queue.cpp:12:5 today", "failed at queue.cpp:12:5 today"},
      {"can't start", "can't start"},
      {"mail ana@example.com now", "mail <redacted> now"},
      {"bad value 'abc def", "bad value \"?"},
      {"  a \t\n b\xe2\x80\x83"
       "c  ",
       "a b c"},
      {"caf\xc3\xa9", "caf?"},
      {"", ""},
      {std::string(200, 'x'), std::string(160, 'x')},
  };
  for (const auto& [raw, want] : cases) EXPECT_EQ(in::sanitize_message(raw), want) << raw;
}

TEST(CrashText, InfoPropertiesLeaveEmptyFieldsOut) {
  nlohmann::json p;
  in::CrashInfo{"a:1", "", "", "", ""}.props(p);
  EXPECT_EQ(p, (nlohmann::json{{"location", "a:1"}}));
  // `props` only adds keys, so a fresh object keeps those of the first case out of the second
  // comparison.
  p = nlohmann::json::object();
  in::CrashInfo{"a:1", "", "m", "main", "+0x1"}.props(p);
  EXPECT_EQ(p,
            (nlohmann::json{{"location", "a:1"}, {"message", "m"}, {"thread", "main"}, {"frames", "+0x1"}}));
  // The offsets of this very call stack lie in the test program.
  const std::string frames = in::capture_frames();
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames.rfind("+0x", 0), 0u);
}

}  // namespace
