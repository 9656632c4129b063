/*
 * Pins how JSON arguments and a project become an export request: the time range, tail, output
 * path, stems, targets and tags, along with the wording of refusals. Most tests take the song from
 * project_with_clips, change a copy where a case needs it, and pass it to build_request, through
 * ok when success is expected. The expected numbers therefore depend on that song's clips, loop
 * and markers. The helpers for tags, file names and the range report are tested directly, without
 * a project.
 */
#include "engine/export/request.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <nlohmann/json.hpp>

#include "engine/model/project.h"

namespace {

using nlohmann::json;

// Each track has one clip from 0 to 30 s, which puts the song end at 30. Two markers share the
// name Chorus, so that ambiguous and numbered sections can be asked for, and only the first of
// them has a length of its own (10 to 14 s). Changing any of these values shifts expected results
// in several tests.
model::Project project_with_clips() {
  model::Project p = model::Project::new_("Demo", 48000.0);
  for (const char* name : {"Drums", "Bass", "Lead Vox"}) {
    model::Track t = model::Track::new_(model::TrackKind::audio, name, p.tracks.size());
    t.clips.push_back(model::Clip::audio("c", "ast_x", 0.0, 30.0));
    p.tracks.push_back(std::move(t));
  }
  // A fixed id lets the tests ask for this track by id; the other tracks' ids are read from the
  // project where they are needed.
  p.tracks[1].id = "trk_bass";
  p.loop_start = 4.0;
  p.loop_end = 8.0;
  p.markers.push_back({"m1", "Verse", 2.0, 0.0, ""});
  p.markers.push_back({"m2", "Chorus", 10.0, 4.0, ""});
  p.markers.push_back({"m3", "Bridge", 20.0, 0.0, ""});
  p.markers.push_back({"m4", "Chorus", 24.0, 0.0, ""});
  return p;
}

using export_::Asked;

// Uses EXPECT because the ASSERT macros return without a value and so cannot stand in a function
// that returns one. After a refusal the caller gets a default Request and goes on, so a std::get
// on its kind may fail as well.
export_::Request ok(Asked cmd, const json& args, const model::Project& p) {
  auto r = export_::build_request(cmd, args, p);
  EXPECT_TRUE(r.ok()) << args.dump() << ": " << (r.ok() ? "" : r.error());
  return r.ok() ? std::move(r.value()) : export_::Request{};
}

// Messages are compared whole, so their wording is part of what is kept. Some echo the argument in
// lower case ('Loops' gives 'loops'), others as typed ('ABC', 'BASS'). A range of half a
// millisecond, 12 to 12.0005, already counts as empty.
TEST(ExportRequest, EveryRefusalHasItsMessage) {
  const model::Project p = project_with_clips();
  model::Project two_bass = p;
  // Differs from the second track's name only in case, so asking for "BASS" matches two tracks and
  // must be refused rather than settled by the first match.
  two_bass.tracks[0].name = "bass";
  model::Project no_loop = p;
  // A loop of 10 ms is treated as no loop at all.
  no_loop.loop_end = no_loop.loop_start + 0.01;
  model::Project empty = p;
  // The tracks stay and only their clips go: a project counts as empty when it has nothing to
  // play, even if the range is given explicitly.
  for (auto& t : empty.tracks) t.clips.clear();
  struct Case {
    Asked cmd;
    json args;
    const model::Project* project;
    std::string message;
  } cases[] = {
      {Asked::Mix,
       {{"start", true}},
       &p,
       "'start' must be seconds or a time like \"bar 17\" or a section name"},
      {Asked::Mix,
       {{"end", json::array()}},
       &p,
       "'end' must be seconds or a time like \"bar 17\" or a section name"},
      {Asked::Mix,
       {{"section", "Outro"}},
       &p,
       "no section called 'Outro'. Markers: Verse (2.0s), Chorus (10.0s), Bridge (20.0s), Chorus (24.0s)"},
      {Asked::Mix,
       {{"section", "chorus 3"}},
       &p,
       "there are only 2 sections called 'chorus'. Markers: Verse (2.0s), Chorus (10.0s), Bridge (20.0s), "
       "Chorus (24.0s)"},
      {Asked::Mix,
       {{"section", "chorus"}},
       &p,
       "there are 2 sections called 'chorus' — say which (\"first chorus\", \"last chorus\", \"chorus 2\"). "
       "Markers: Verse (2.0s), Chorus (10.0s), Bridge (20.0s), Chorus (24.0s)"},
      {Asked::Mix, {{"range", "Loops"}}, &p, "unknown range 'loops' — use song, loop or custom"},
      {Asked::Mix,
       {{"range", "loop"}},
       &no_loop,
       "there is no loop range — set one with transport_set loop_start/loop_end"},
      {Asked::Mix, {{"start", 1}, {"end", 5}}, &empty, "the project is empty"},
      {Asked::Mix, {{"start", 12}, {"end", 12.0005}}, &p, "the range is empty (12.00s to 12.00s)"},
      {Asked::Mix, {{"tail", "ABC"}}, &p, "tail 'ABC' — use \"auto\", \"none\" or a number of seconds"},
      {Asked::Mix,
       {{"tail", json::array({1})}},
       &p,
       "tail must be \"auto\", \"none\" or a number of seconds"},
      {Asked::Targets,
       {{"targets", {"radio"}}},
       &p,
       "unknown target 'radio'. Presets: streaming, loud, archive, cd, mp3. Or give an object with name, "
       "lufs, "
       "ceiling_db, format"},
      {Asked::Stems, {{"stems", "Groups"}}, &p, "unknown stems 'groups' — use tracks or buses"},
      {Asked::Stems,
       {{"tracks", {"Keys"}}},
       &p,
       "no track 'Keys'. Tracks: Drums (" + p.tracks[0].id + "), Bass (trk_bass), Lead Vox (" +
           p.tracks[2].id + ")"},
      {Asked::Stems, {{"tracks", {"BASS"}}}, &two_bass, "several tracks are named 'BASS' — use the track id"},
      {Asked::Mix, {{"format", "ogg"}}, &p, "unknown format 'ogg' — use wav, flac or mp3"},
      {Asked::Mix, {{"path", "x.aiff"}}, &p, "cannot write .aiff files — use .wav, .flac or .mp3"},
  };
  for (const Case& c : cases) {
    auto r = export_::build_request(c.cmd, c.args, *c.project);
    ASSERT_FALSE(r.ok()) << c.args.dump();
    EXPECT_EQ(r.error(), c.message) << c.args.dump();
  }
}

TEST(ExportRequest, FirstFailureWins) {
  const model::Project p = project_with_clips();
  // An unreadable start is reported even though range song ignores it.
  auto r = export_::build_request(Asked::Mix, {{"range", "song"}, {"start", false}, {"tail", "x"}}, p);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "'start' must be seconds or a time like \"bar 17\" or a section name");
}

// The default tail is automatic only when the range runs to the song end without an end, loop or
// section being asked for. The last chorus also stops at 30 s, yet gets none. Times are not cut to
// the song: "1:05" to "70s" gives 65 to 70, though the clips stop at 30. A bar lasts 2 s here, so
// bar 3 starts at 4 s.
TEST(ExportRequest, Ranges) {
  const model::Project p = project_with_clips();
  struct Case {
    json args;
    double start, end;
    int tail;  // 0 none, 1 auto
  } cases[] = {
      {json::object(), 0, 30, 1},
      {{{"range", "song"}, {"start", 5}}, 0, 30, 1},
      {{{"start", 10}}, 10, 30, 1},
      {{{"start", 10}, {"end", 20}}, 10, 20, 0},
      {{{"start", -5}, {"end", 3}}, 0, 3, 0},
      {{{"range", "LOOP"}}, 4, 8, 0},
      {{{"section", "first chorus"}}, 10, 14, 0},  // a length of its own
      {{{"section", "verse"}}, 2, 10, 0},          // ends at the next marker
      {{{"section", "last chorus"}}, 24, 30, 0},   // no later marker: the song end
      {{{"section", "chorus 1"}, {"end", 12}}, 10, 12, 0},
      {{{"start", "1:05"}, {"end", "70s"}}, 65, 70, 0},
      {{{"start", "bar 3"}, {"end", "bar 5"}}, 4, 8, 0},  // bars through the tempo map (120 bpm, 4/4)
  };
  for (const Case& c : cases) {
    const export_::Request r = ok(Asked::Mix, c.args, p);
    EXPECT_DOUBLE_EQ(r.start, c.start) << c.args.dump();
    EXPECT_DOUBLE_EQ(r.end, c.end) << c.args.dump();
    // Only tells automatic from the rest; a tail in seconds would pass as 0 too. The Tails test
    // separates all three.
    EXPECT_EQ(std::holds_alternative<export_::TailAuto>(r.tail), c.tail == 1) << c.args.dump();
  }
  // Numbered marker names are found by their number, as everywhere in the time language.
  model::Project numbered = p;
  // Now the number is part of the name. "chorus 2" has to find the marker at 24 s by name,
  // although no name occurs twice any more.
  numbered.markers[1].name = "Chorus 1";
  numbered.markers[3].name = "Chorus 2";
  const export_::Request second = ok(Asked::Mix, {{"section", "chorus 2"}}, numbered);
  EXPECT_DOUBLE_EQ(second.start, 24);
  EXPECT_DOUBLE_EQ(second.end, 30);
  model::Project longer = p;
  longer.tracks[0].clips[0].length = 80.0;  // the chorus at 24 s is not the song end
  // The explicit end replaces the section's own end at 80 s, which leaves 24 to 24.0005, too short
  // to be a range.
  EXPECT_FALSE(export_::build_request(Asked::Mix, {{"section", "Chorus 2"}, {"end", 24.0005}}, longer).ok());
}

// Zero and negative lengths mean no tail, also when written as text, and null means automatic.
// Numbers are capped, so 300 becomes 120 seconds.
TEST(ExportRequest, Tails) {
  const model::Project p = project_with_clips();
  struct Case {
    json tail;
    int kind;  // 0 none, 1 auto, 2 seconds
    double seconds;
  } cases[] = {{"Auto", 1, 0}, {true, 1, 0},    {"off", 0, 0},  {false, 0, 0}, {0, 0, 0},      {-3, 0, 0},
               {300, 2, 120},  {"2.5", 2, 2.5}, {"none", 0, 0}, {"-1", 0, 0},  {nullptr, 1, 0}};
  for (const Case& c : cases) {
    const export_::Request r = ok(Asked::Mix, {{"tail", c.tail}}, p);
    // Compares the position in the tail variant, so reordering its alternatives breaks this table.
    EXPECT_EQ(static_cast<int>(r.tail.index()), c.kind) << c.tail.dump();
    if (c.kind == 2) {
      EXPECT_DOUBLE_EQ(std::get<export_::TailSeconds>(r.tail).seconds, c.seconds);
    }
  }
  // No tail is given, so it is automatic and its two settings apply. Out-of-range values are moved
  // to the nearest limit, not refused: the floor stays between -140 and -20 dB, the length at 120
  // s or less.
  const export_::Request clamped = ok(Asked::Mix, {{"tail_db", -200}, {"tail_max", 500}}, p);
  EXPECT_DOUBLE_EQ(std::get<export_::TailAuto>(clamped.tail).floor_db, -140);
  EXPECT_DOUBLE_EQ(std::get<export_::TailAuto>(clamped.tail).max_seconds, 120);
  const export_::Request high = ok(Asked::Mix, {{"tail_db", -5}}, p);
  EXPECT_DOUBLE_EQ(std::get<export_::TailAuto>(high.tail).floor_db, -20);
}

TEST(ExportRequest, MixPathsAndFolders) {
  model::Project p = project_with_clips();
  const char* home = getenv("HOME");
  ASSERT_NE(home, nullptr);
  // A relative path lies in the library folder.
  setenv("TEMBRIX_LIBRARY_DIR", "/tmp/tembrix-lib", 1);
  // An explicit format wins over a known extension, so a.wav with flac becomes a.flac. An unknown
  // ending such as .final counts as part of the name and gets the extension added. Without a
  // format, the extension keeps its case, as in a.WAV.
  struct Case {
    json args;
    std::string path;
  } cases[] = {
      {{{"path", "~/mix"}, {"format", "flac"}}, std::string(home) + "/mix.flac"},
      {{{"path", "a.wav"}, {"format", "flac"}}, "/tmp/tembrix-lib/a.flac"},
      {{{"path", "a.WAV"}}, "/tmp/tembrix-lib/a.WAV"},
      {{{"path", "take.final"}, {"format", "wav"}}, "/tmp/tembrix-lib/take.final.wav"},
      {{{"path", " b.mp3 "}, {"format", "wav"}}, "/tmp/tembrix-lib/b.wav"},
      {{{"path", "x/.././c.wav"}}, "/tmp/tembrix-lib/c.wav"},
  };
  for (const Case& c : cases) {
    const export_::Request r = ok(Asked::Mix, c.args, p);
    EXPECT_EQ(std::get<export_::MixKind>(r.kind).path, c.path) << c.args.dump();
  }
  EXPECT_EQ(std::get<export_::MixKind>(ok(Asked::Mix, json::object(), p).kind).path,
            "/tmp/tembrix-lib/Exports/Demo/Demo.wav");
  // Once the project has a folder, default outputs move from the library into its bounces folder.
  // A relative path that is asked for still resolves against the library, as "masters" shows
  // below.
  p.path = "/songs/Demo";
  EXPECT_EQ(std::get<export_::MixKind>(ok(Asked::Mix, json::object(), p).kind).path,
            "/songs/Demo/bounces/Demo.wav");
  EXPECT_EQ(std::get<export_::StemsKind>(ok(Asked::Stems, json::object(), p).kind).folder,
            "/songs/Demo/bounces/Stems");
  EXPECT_EQ(std::get<export_::TargetsKind>(ok(Asked::Targets, {{"dir", "  /out  "}}, p).kind).folder, "/out");
  EXPECT_EQ(std::get<export_::TargetsKind>(ok(Asked::Targets, {{"dir", "masters"}}, p).kind).folder,
            "/tmp/tembrix-lib/masters");
  // ".." cannot lead a relative path out of the library folder.
  for (const auto& [cmd, args] : std::vector<std::pair<Asked, json>>{{Asked::Mix, {{"path", "../x/./c.wav"}}},
                                                                     {Asked::Stems, {{"dir", "../x"}}}}) {
    const auto refused = export_::build_request(cmd, args, p);
    ASSERT_FALSE(refused.ok()) << args.dump();
    EXPECT_NE(refused.error().find(" leads out of the library folder (/tmp/tembrix-lib)"), std::string::npos)
        << refused.error();
  }
  unsetenv("TEMBRIX_LIBRARY_DIR");
}

TEST(ExportRequest, StemsSettings) {
  const model::Project p = project_with_clips();
  struct Case {
    json prefix;
    std::string expected;
  } prefixes[] = {{"???", ""}, {"Untitled", ""}, {"My Song", "My Song "}, {5, ""}};
  for (const Case& c : prefixes) {
    const export_::Request r = ok(Asked::Stems, {{"prefix", c.prefix}}, p);
    EXPECT_EQ(std::get<export_::StemsKind>(r.kind).prefix, c.expected) << c.prefix.dump();
  }
  const export_::Request r =
      ok(Asked::Stems, {{"tracks", {"lead vox", "trk_bass", "trk_bass"}}, {"stems", "Busses"}}, p);
  const auto& k = std::get<export_::StemsKind>(r.kind);
  ASSERT_TRUE(k.tracks);
  // Names match without regard to case and become ids, in the order asked. The repeated track is
  // kept, so code that reads this list has to expect duplicates.
  EXPECT_EQ(*k.tracks, (std::vector<std::string>{p.tracks[2].id, "trk_bass", "trk_bass"}));
  EXPECT_EQ(k.split, export_::StemSplit::Buses);
  EXPECT_EQ(export_::find_track(p, "BASS").value(), "trk_bass");
  EXPECT_FALSE(k.master);
  // The text "no" does not switch the master off for a mix; it stays on, while for stems it is off
  // unless asked for.
  EXPECT_TRUE(std::get<export_::MixKind>(ok(Asked::Mix, {{"master", "no"}}, p).kind).master);
}

// Names must differ per file, so case is ignored and the format counts. The fourth entry,
// "Streaming", collides with three earlier ones and becomes "Streaming 4" in its own spelling. The
// flac entry keeps the plain name because its file has another extension.
TEST(ExportRequest, TargetNamesAreMadeUnique) {
  const model::Project p = project_with_clips();
  const export_::Request r = ok(Asked::Targets,
                                {{"targets",
                                  {"streaming",
                                   "streaming",
                                   {{"preset", "streaming"}},
                                   {{"name", "Streaming"}, {"lufs", -14}},
                                   {{"name", "streaming"}, {"lufs", -14}, {"format", "flac"}},
                                   // One file on a file system that ignores case, beyond ASCII too.
                                   {{"name", "Été"}, {"lufs", -14}},
                                   {{"name", "été"}, {"lufs", -14}}}},
                                 {"name", "My: Song"}},
                                p);
  const auto& k = std::get<export_::TargetsKind>(r.kind);
  std::vector<std::string> names;
  for (const auto& t : k.targets) names.push_back(t.name);
  EXPECT_EQ(names, (std::vector<std::string>{"streaming", "streaming 2", "streaming 3", "Streaming 4",
                                             "streaming", "Été", "été 2"}));
  EXPECT_EQ(k.base_name, "My_Song");
  const export_::Request d = ok(Asked::Targets, {{"targets", json::array()}}, p);
  // An empty list is not an error: it falls back to a default set of three targets.
  EXPECT_EQ(std::get<export_::TargetsKind>(d.kind).targets.size(), 3u);
}

// Text is trimmed and dropped if nothing remains, whole numbers become text, and true is ignored
// instead of being written as a word.
TEST(ExportRequest, Tags) {
  const json args = {
      {"tags", {{"title", "  Song  "}, {"artist", "   "}, {"year", 2024}, {"track", 3}, {"album", true}}}};
  EXPECT_EQ(export_::tag_arg(args, "title"), "Song");
  EXPECT_EQ(export_::tag_arg(args, "artist"), std::nullopt);
  EXPECT_EQ(export_::tag_arg(args, "year"), "2024");
  EXPECT_EQ(export_::tag_arg(args, "track"), "3");
  EXPECT_EQ(export_::tag_arg(args, "album"), std::nullopt);
}

// A run of spaces and replaced characters shrinks to one character, decided in these cases by how
// the run starts: "Mix: final" gives an underscore, "a / b" a space. Dots and spaces at the front
// are dropped. The limit of 80 counts characters, not bytes: 79 letters plus "é" take 81 bytes in
// UTF-8 and stay whole.
TEST(ExportRequest, Sanitize) {
  const std::string hundred(100, 'a');
  struct Case {
    std::string in, out;
  } cases[] = {
      {"  ..My/Song:: take 2.1  ", "My_Song_take 2_1"},
      {"Rock & Roll (Live)", "Rock & Roll (Live)"},
      {"???", "Untitled"},
      {"a / b", "a b"},
      {"Mix: final", "Mix_final"},
      {"", "Untitled"},
      {"Café Ünïcode 日本", "Café Ünïcode 日本"},
      {"fire 🔥 mix", "fire mix"},
      {"fire🔥mix", "fire_mix"},
      {"歌：最終", "歌_最終"},  // a full-width colon is punctuation, not a letter
      {hundred, std::string(80, 'a')},
      {std::string(79, 'a') + "é", std::string(79, 'a') + "é"},
  };
  for (const Case& c : cases) EXPECT_EQ(export_::sanitize(c.in), c.out) << c.in;
}

// Times are rounded to three decimals, 1.23456 to 1.235. JSON has no NaN, so an unknown tail
// length is reported as null.
TEST(ExportRequest, RangeReport) {
  EXPECT_EQ(export_::range_report(1.23456, 2, std::nan("")),
            json::parse(R"({"start":1.235,"end":2.0,"tail_seconds":null})"));
}

}  // namespace
