// The plugin folder as the studio reads and writes it, the content blocks for the model, the
// pictures a person brings, the application's readers of the folder, the prompt and the
// tool tables.

#include <gtest/gtest.h>

#include "studio/content.h"
#include "studio/plugin_files.h"
#include "studio/prompt.h"
#include "studio/session.h"
#include "studio/tool_table.h"
#include "tests/engine/platform/test_env.h"
#include "tests/studio/studio_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace studio_test;
using studio::Session;

// Opening has side effects: it creates the folder with its missing parents and assets, but writes
// no studio.json until save is called.
TEST(StudioSession, OpensAnyFolderAndSavesOnlyTheConversation) {
  test_support::TempDir dir("studio-session");
  const fs::path folder = dir / "new" / "tape";
  Session s = Session::open(folder);
  EXPECT_TRUE(fs::is_directory(folder / "assets"));
  EXPECT_TRUE(s.messages.empty() && s.source.empty() && s.params.empty());
  EXPECT_FALSE(fs::exists(folder / "studio.json"));

  // Parts of the wrong kind are dropped one by one and do not fail the open: messages is an object
  // here and counts as none, and the 3 among the params is skipped while both strings around it
  // stay.
  write(folder / "studio.json", R"({"messages":{"a":1},"x":2})");
  write(folder / "plugin.json", R"({"params":["gain",3,"mix"]})");
  write(folder / "source.rs", "fn main() {}");
  s = Session::open(folder);
  EXPECT_TRUE(s.messages.empty());
  EXPECT_EQ(s.params, (std::vector<std::string>{"gain", "mix"}));
  EXPECT_EQ(s.source, "fn main() {}");
  write(folder / "studio.json", "not json");
  EXPECT_TRUE(Session::open(folder).messages.empty());

  // The unknown key "extra" must be gone after the save. The exact text can be compared because
  // nlohmann::json writes object keys in sorted order, so "content" precedes "role" and "text"
  // precedes "type".
  write(folder / "studio.json", R"({"extra":true,"messages":[]})");
  s = Session::open(folder);
  s.messages.push_back({{"role", "user"}, {"content", json::array({{{"type", "text"}, {"text", "hi"}}})}});
  ASSERT_TRUE(s.save().ok());
  EXPECT_EQ(read(folder / "studio.json"),
            R"({"messages":[{"content":[{"text":"hi","type":"text"}],"role":"user"}]})");
}

// Two writers share the folder, and neither may lose the other's part: recording the digest keeps
// the one saved message, and saving a reopened session keeps the digest. The digest is recorded
// after the first save, so the session s never holds it; only the reopened one does.
TEST(StudioSession, ModuleDigestIsKeptBesideTheConversation) {
  test_support::TempDir dir("studio-digest");
  Session s = Session::open(dir.path());
  s.messages.push_back({{"role", "user"}, {"content", json::array()}});
  ASSERT_TRUE(s.save().ok());
  ASSERT_TRUE(studio::record_wasm_digest(dir.path(), "abc").ok());
  EXPECT_EQ(studio::recorded_wasm_digest(dir.path()), "abc");
  Session again = Session::open(dir.path());
  EXPECT_EQ(again.messages.size(), 1u);
  EXPECT_EQ(again.wasm_sha256, "abc");
  ASSERT_TRUE(again.save().ok());
  EXPECT_EQ(studio::recorded_wasm_digest(dir.path()), "abc");
}

TEST(StudioContent, PicturesReachTheModelSmallAndFlat) {
  struct Case {
    int w, h, out_w, out_h;
  };
  // The longer side is brought down to 1024 and the other follows: 2000x1500 scales by 0.512, and
  // 1500 * 0.512 = 768. A width of exactly 1024 is left alone. For 3000x1 the height would come to
  // about 0.34, so it is held at 1 to keep a picture at all.
  for (const Case& c : {Case{2000, 1500, 1024, 768}, Case{1024, 200, 1024, 200}, Case{3000, 1, 1024, 1}}) {
    const json block = studio::image_block(picture(c.w, c.h));
    EXPECT_EQ(block["source"]["media_type"], "image/jpeg");
    const Decoded d = decode_block(block);
    EXPECT_EQ(d.w, c.out_w) << c.w << "x" << c.h;
    EXPECT_EQ(d.h, c.out_h) << c.w << "x" << c.h;
  }
  // Transparent pixels on mid-grey, opaque ones as they are (within JPEG's error).
  const Decoded clear = decode_block(studio::image_block(picture(16, 16, 0)));
  // With alpha 0 the fixture's own colour (200, 40, 10) must not show through, since JPEG has no
  // alpha to hide it.
  EXPECT_NEAR(clear.rgb[0], 96, 3);
  EXPECT_NEAR(clear.rgb[1], 96, 3);
  const Decoded solid = decode_block(studio::image_block(picture(16, 16, 255)));
  // 200 and 10 are the red and blue that picture() paints.
  EXPECT_NEAR(solid.rgb[0], 200, 6);
  EXPECT_NEAR(solid.rgb[2], 10, 6);
  const std::string text = "not a picture";
  // Bytes that cannot be decoded are not refused here: they pass through unchanged, as base64 and
  // labelled PNG.
  const json raw =
      studio::image_block(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  EXPECT_EQ(raw,
            json({{"type", "image"},
                  {"source",
                   {{"type", "base64"}, {"media_type", "image/png"}, {"data", "bm90IGEgcGljdHVyZQ=="}}}}));
}

TEST(StudioContent, ClippedJsonAndPlainNames) {
  const json nine = json::array({1, 2, 3, 4, 5, 6, 7, 8, 9});
  // The list is 9 digits, 8 commas and 2 brackets, 19 bytes, so a limit of 19 leaves it whole.
  // With a limit of 10 the 9 bytes "[1,2,3,4," remain before the mark.
  EXPECT_EQ(studio::clipped_json(nine, 19), "[1,2,3,4,5,6,7,8,9]");
  EXPECT_EQ(studio::clipped_json(nine, 10), "[1,2,3,4,\u2026 (cut)");
  // The limit counts bytes. The text is a quote and then two bytes for each letter; a cut after 2
  // bytes would split the first letter, so only the quote is kept.
  EXPECT_EQ(studio::clipped_json(json("\u00e9\u00e9"), 3),
            "\"\u2026 (cut)");  // never half a character
  // Keys come out sorted, whatever order they were given in.
  EXPECT_EQ(studio::clipped_json(json{{"b", 1}, {"a", 2}}, 100), R"({"a":2,"b":1})");
  EXPECT_EQ(studio::text_content("x"), json::parse(R"([{"type":"text","text":"x"}])"));
  for (const char* good : {"a.png", "knob_v2-big.png", "Bg.png"})
    EXPECT_TRUE(studio::is_plain_png_name(good)) << good;
  // 61 letters and the ending make a name of 65 characters, which is too long. Among the others,
  // capitals are refused only in the ending: Bg.png passes above and bg.PNG does not.
  const std::string long_name = std::string(61, 'a') + ".png";
  for (const std::string& bad :
       std::vector<std::string>{"bg.PNG", "my bg.png", "a/b.png", ".png", ".bg.png", "../bg.png", long_name})
    EXPECT_FALSE(studio::is_plain_png_name(bad)) << bad;
}

// A lossless 3 x 2 WebP of the colour (0x20, 0x60, 0xc0), written by libwebp.
const std::vector<std::uint8_t> k_webp = {0x52, 0x49, 0x46, 0x46, 0x1e, 0x00, 0x00, 0x00, 0x57, 0x45,
                                          0x42, 0x50, 0x56, 0x50, 0x38, 0x4c, 0x11, 0x00, 0x00, 0x00,
                                          0x2f, 0x02, 0x40, 0x00, 0x00, 0x07, 0x50, 0xb0, 0x82, 0x14,
                                          0xb8, 0xff, 0x81, 0x88, 0xe8, 0x7f, 0x00, 0x00};

// An uncompressed little-endian RGB TIFF of one colour, in one strip.
std::vector<std::uint8_t> tiff(std::uint32_t w, std::uint32_t h, std::uint8_t r, std::uint8_t g,
                               std::uint8_t b) {
  // The TIFF header: "II" for little-endian, the format's number 42, and the offset 8 at which the
  // directory starts, right after these eight bytes.
  std::vector<std::uint8_t> out = {'I', 'I', 42, 0, 8, 0, 0, 0};
  // Appends the low byte first, as "II" promises: put(258, 2) adds 2 and then 1.
  const auto put = [&out](std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  // Offsets are worked out before anything is written: header 8, entry count 2, nine entries of 12
  // bytes and the closing 4 put the bit depths at 122, and their 6 bytes put the pixels at 128.
  // Adding an entry means raising k_entries, and both offsets follow.
  constexpr std::uint32_t k_entries = 9, k_bits_at = 8 + 2 + 12 * k_entries + 4, k_pixels_at = k_bits_at + 6;
  // Each row is tag, field type, count, and value or offset, in rising tag order as TIFF asks.
  // Three 16-bit depths do not fit the four-byte value field, so entry 258 holds their offset
  // instead. A single 16-bit value written as four little-endian bytes still lands in the first
  // two, where readers look for it.
  const std::uint32_t entries[k_entries][4] = {{256, 4, 1, w}, {257, 4, 1, h}, {258, 3, 3, k_bits_at},
                                               {259, 3, 1, 1}, {262, 3, 1, 2}, {273, 4, 1, k_pixels_at},
                                               {277, 3, 1, 3}, {278, 4, 1, h}, {279, 4, 1, w * h * 3}};
  put(k_entries, 2);
  for (const auto& e : entries) {
    put(e[0], 2);
    put(e[1], 2);
    put(e[2], 4);
    put(e[3], 4);
  }
  // A zero offset says that no further directory follows. The three depths and then the pixels
  // must come next in this order, or k_bits_at and k_pixels_at would point at the wrong bytes.
  put(0, 4);
  for (int i = 0; i < 3; ++i) put(8, 2);
  for (std::uint32_t i = 0; i < w * h; ++i) out.insert(out.end(), {r, g, b});
  return out;
}

// All cases go into one session and one folder, so the checks after the loop can look at what each
// of them left on disk, refused ones included.
TEST(StudioPictures, AddImageStoresAPngOrSaysWhy) {
  test_support::TempDir dir("studio-add");
  Session s = Session::open(dir.path());
  const std::string not_picture = "hello";
  const auto bytes_of = [](const std::string& t) { return std::vector<std::uint8_t>(t.begin(), t.end()); };
  struct Case {
    std::string file;
    std::vector<std::uint8_t> bytes;
    std::string answer;
  };
  const std::string name_rule = "file must be a plain name ending in .png (letters, digits, - and _).";
  // The first case hands in a JPEG under a .png name, which has to be converted. 4096 and 4097
  // stand on either side of the size limit, and the 5000x1 TIFF shows that the limit holds for
  // that format too.
  const std::vector<Case> cases = {
      {"bg.png", picture(960, 540, 255, true), "Saved bg.png (960x540)."},
      {"bg.PNG", picture(8, 8), name_rule},
      {"x.png", bytes_of(not_picture), "That file is not a picture Tembrix can read (PNG or JPEG)."},
      {"huge.png", picture(4097, 10), "The picture is too large: at most 4096 pixels on a side."},
      {"edge.png", picture(4096, 2), "Saved edge.png (4096x2)."},
      {"web.png", k_webp, "Saved web.png (3x2)."},
      {"scan.png", tiff(5, 3, 10, 200, 90), "Saved scan.png (5x3)."},
      {"wide.png", tiff(5000, 1, 0, 0, 0), "The picture is too large: at most 4096 pixels on a side."},
  };
  for (const Case& c : cases) EXPECT_EQ(text_of(s.add_image(c.file, c.bytes)), c.answer) << c.file;
  const Decoded stored = decode(bytes_of(read(dir / "assets" / "bg.png")));
  EXPECT_EQ(stored.w, 960);
  // A PNG file starts with one byte and then the letters PNG. Decoding alone would not tell, as
  // decode reads JPEG just as well.
  EXPECT_EQ(read(dir / "assets" / "bg.png").substr(1, 3), "PNG");
  EXPECT_FALSE(fs::exists(dir / "assets" / "huge.png"));
  EXPECT_FALSE(fs::exists(dir / "assets" / "x.png"));
  EXPECT_FALSE(fs::exists(dir / "assets" / "wide.png"));
  // WebP and TIFF are stored as PNGs of their own pixels.
  const Decoded web = decode(bytes_of(read(dir / "assets" / "web.png")));
  const Decoded scan = decode(bytes_of(read(dir / "assets" / "scan.png")));
  // Exact values can be compared because the WebP is lossless, the TIFF uncompressed and PNG loses
  // nothing.
  EXPECT_EQ(std::vector<std::uint8_t>(web.rgb.begin(), web.rgb.begin() + 3),
            (std::vector<std::uint8_t>{0x20, 0x60, 0xc0}));
  // The last pixel is checked, so a picture read short or from a wrong offset would show.
  EXPECT_EQ(std::vector<std::uint8_t>(scan.rgb.end() - 3, scan.rgb.end()),
            (std::vector<std::uint8_t>{10, 200, 90}));
  // The same name again keeps the second picture only.
  EXPECT_EQ(text_of(s.add_image("bg.png", picture(20, 10))), "Saved bg.png (20x10).");
  EXPECT_EQ(decode(bytes_of(read(dir / "assets" / "bg.png"))).w, 20);
}

TEST(StudioFiles, SlugRule) {
  // Letters are lower-cased first, then each run of other characters than a-z and 0-9 becomes one
  // dash, and dashes at the ends go. "Fuzz++ Box" has the run "++ " and gives fuzz-box; the
  // accented first letter of the third case becomes a leading dash and vanishes. When nothing is
  // left the name is my-plugin, and a result of 60 characters is cut to 40.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Tape Wobble!", "tape-wobble"},
      {"-----", "my-plugin"},
      {"\u00c9cho", "cho"},
      {"\u212aick", "kick"},           // the Kelvin sign lower-cases to k
      {"\u0130stanbul", "i-stanbul"},  // i and a combining dot
      {"a - b", "a-b"},
      {"", "my-plugin"},
      {"Fuzz++ Box", "fuzz-box"},
      {std::string(60, 'x'), std::string(40, 'x')},
  };
  for (const auto& [name, slug] : cases) EXPECT_EQ(studio::plugin_slug(name), slug) << name;
}

TEST(StudioFiles, ListedFoldersTimesAndSubmissionBody) {
  test_support::TempDir dir("studio-files");
  // Makes one plugin folder; a null pointer leaves that file out, which is how half-made folders
  // are built.
  const auto make = [&](const std::string& name, const char* studio, const char* manifest) {
    fs::create_directories(dir / name / "assets");
    if (studio) write(dir / name / "studio.json", studio);
    if (manifest) write(dir / name / "plugin.json", manifest);
    return dir / name;
  };
  // Only a folder with both studio.json and plugin.json is an entry. A manifest that does not
  // parse still counts and takes the folder's name, while a name that is present but empty is kept
  // as empty.
  EXPECT_FALSE(studio::studio_plugin_entry(make("installed", nullptr, R"({"name":"X"})")));
  EXPECT_FALSE(studio::studio_plugin_entry(make("unbuilt", "{}", nullptr)));
  EXPECT_EQ(studio::studio_plugin_entry(make("broken", "{}", "{"))->name, "broken");
  EXPECT_EQ(studio::studio_plugin_entry(make("empty", "{}", R"({"name":""})"))->name, "");
  EXPECT_EQ(studio::studio_plugin_entry(make("tape", "{}", R"({"name":"Tape Wobble"})"))->name,
            "Tape Wobble");

  const fs::path folder = make("my-plugin", "{}", R"({"name":"Tape Wobble","kind":"effect"})");
  write(folder / "source.rs", "src");
  write(folder / "panel.json", R"({"size":[960,540]})");
  write(folder / "assets" / "bg.png", "PNGBYTES");
  // Only bg.png may reach the body: this file has the ending in capitals, the next is no picture,
  // and x.png is a directory despite its name.
  write(folder / "assets" / "art.PNG", "x");
  write(folder / "assets" / "notes.txt", "x");
  fs::create_directories(folder / "assets" / "x.png");
  write(folder / "assets" / "\xff.png", "x");  // a name that is not UTF-8 cannot go into the body
  const json body = studio::read_plugin_project(folder, "my-plugin", "Try it.");
  // nlohmann's dump throws on a string that is not UTF-8, so a bad file name let into the body
  // would surface here.
  EXPECT_NO_THROW((void)body.dump());
  // The body has been read already, so this does not change it. The file goes because it would
  // keep its fresh time among the aged ones below.
  fs::remove(folder / "assets" / "\xff.png");
  // The slug is made from the manifest's name, not from the folder name passed in, which is
  // my-plugin.
  EXPECT_EQ(body, json({{"assets", {{"bg.png", "UE5HQllURVM="}}},
                        {"kind", "effect"},
                        {"name", "Tape Wobble"},
                        {"panel", {{"size", {960, 540}}}},
                        {"slug", "tape-wobble"},
                        {"source", "src"},
                        {"summary", "Try it."}}));
  const json missing = studio::read_plugin_project(dir / "none", "none", "");
  // With no manifest there is no name to make a slug of, and the one passed in is used. Missing
  // files give nulls, not an error.
  EXPECT_EQ(missing["slug"], "none");
  EXPECT_TRUE(missing["panel"].is_null() && missing["name"].is_null() && missing["assets"].empty());

  const auto before = studio::panel_files_time(folder);
  EXPECT_NE(before, (studio::FileTime{0, 0}));
  // Everything left in the folder that might count is set back two hours, even the files that are
  // not PNGs. The file written next is then newer by far more than the file system's time steps,
  // and the comparison needs no sleep.
  fs::last_write_time(folder / "panel.json", fs::file_time_type::clock::now() - std::chrono::hours(2));
  fs::last_write_time(folder / "assets" / "bg.png", fs::file_time_type::clock::now() - std::chrono::hours(2));
  fs::last_write_time(folder / "assets" / "art.PNG",
                      fs::file_time_type::clock::now() - std::chrono::hours(2));
  fs::last_write_time(folder / "assets" / "notes.txt",
                      fs::file_time_type::clock::now() - std::chrono::hours(2));
  fs::last_write_time(folder / "assets" / "x.png", fs::file_time_type::clock::now() - std::chrono::hours(2));
  const auto old = studio::panel_files_time(folder);
  write(folder / "assets" / "new.png", "x");
  EXPECT_GT(studio::panel_files_time(folder), old);
  // {0, 0} is the answer when there is nothing to look at.
  EXPECT_EQ(studio::panel_files_time(dir / "none"), (studio::FileTime{0, 0}));
}

TEST(StudioPrompt, GuidesInOrderAndTheBlocksLeftOutOnRequest) {
  platform_test::EnvGuard env;
  env.set("TMB_STUDIO_NO_BLOCKS", nullptr);
  const std::string full = studio::system_prompt();
  // Two calls must give the same text, byte for byte.
  EXPECT_EQ(full, studio::system_prompt());
  std::size_t at = 0;
  for (const char* heading :
       {"You are the Plugin Studio assistant inside Tembrix, a DAW.",
        "How you work, in this order:", "Rules for the code:", "Rules for the panel and art:",
        "# The SDK (this is the whole of it; read it closely)", "pub trait Plugin", "pub fn describe",
        "pub struct Slot", "macro_rules! export", "pub mod dsp;", "pub mod math", "fn within_their_bounds",
        "# The dsp blocks (optional parts; you can always write your own)",
        "# A complete effect, for the shape of good code", "# A complete instrument", "# The panel format",
        "The example effect's panel:"}) {
    // Each search starts where the last heading was found, so a heading that stands too early is
    // reported as missing. That is what checks the order.
    const std::size_t found = full.find(heading, at);
    ASSERT_NE(found, std::string::npos) << heading;
    at = found;
  }
  EXPECT_NE(full.find("- Use the `tembrix_plug::dsp` blocks"), std::string::npos);
  // The SDK is given whole: no elided bodies.
  EXPECT_EQ(full.find("/* ... */"), std::string::npos);
  // A local named like a helper the examples call hides the helper, and the example no longer
  // compiles.
  for (const char* helper : {"mix", "tanh", "db_to_gain", "mtof", "undenormal", "equal_power"})
    EXPECT_EQ(full.find(std::string("let ") + helper + " ="), std::string::npos) << helper;
  env.set("TMB_STUDIO_NO_BLOCKS", "");
  // The variable is looked up at each call: both prompts are built in one process and still
  // differ.
  const std::string lean = studio::system_prompt();
  EXPECT_EQ(lean.find("# The dsp blocks"), std::string::npos);
  EXPECT_EQ(lean.find("tembrix_plug::dsp` blocks"), std::string::npos);
  // Where the section was taken out, the fence before it and the next heading stay one blank line
  // apart.
  EXPECT_NE(lean.find("```\n\n# A complete effect, for the shape of good code"), std::string::npos);
  // The example panel passes the panel decoder and is written out with one-space indents.
  const std::size_t panel = full.find("```json\n") + 8;
  // The 8 added above skips the three backticks, "json" and the line break, so the text starts at
  // the panel itself.
  const std::string panel_text = full.substr(panel, full.find("\n```", panel) - panel);
  // With exceptions off, text that does not parse gives a discarded value, which is not an object,
  // so the check fails without throwing.
  EXPECT_TRUE(json::parse(panel_text, nullptr, false).is_object());
  // ordered_json keeps the keys as written; plain json would sort them and the round trip could
  // differ from the text.
  EXPECT_EQ(panel_text, nlohmann::ordered_json::parse(panel_text).dump(1));
}

// The two tables differ on purpose: the studio's own agent has finish as its last tool, which
// outside agents do not get, and outside tools name their plugin by slug.
TEST(StudioTools, TablesForTheAgentAndForOutsideAgents) {
  const json own = studio::tool_table();
  const json outside = studio::agent_tools();
  ASSERT_EQ(own.size(), 6u);
  EXPECT_EQ(own.back()["name"], "finish");
  ASSERT_EQ(outside.size(), 9u);
  std::map<std::string, json> by_name;
  for (const json& t : outside) by_name[t["name"].get<std::string>()] = t;
  EXPECT_FALSE(by_name.contains("studio_finish"));
  EXPECT_EQ(by_name["studio_view_panel"]["input_schema"]["required"], json::array({"slug"}));
  // The slug stands before the tool's own required arguments.
  EXPECT_EQ(by_name["studio_make_art"]["input_schema"]["required"],
            json::array({"slug", "kind", "description", "file"}));
  EXPECT_EQ(by_name["studio_guide"]["input_schema"],
            json({{"type", "object"}, {"properties", json::object()}}));
  // A tool that requires nothing has no "required" member at all, rather than an empty list.
  EXPECT_FALSE(own[4]["input_schema"].contains("required"));
  // Counts the descriptions that end with the note, so that exactly one tool carries it; the check
  // after the count says which.
  int free_note = 0;
  for (const json& t : outside)
    free_note += t["description"].get<std::string>().ends_with("studio_add_image is free.");
  EXPECT_EQ(free_note, 1);
  EXPECT_TRUE(
      by_name["studio_make_art"]["description"].get<std::string>().ends_with("studio_add_image is free."));
}

}  // namespace
