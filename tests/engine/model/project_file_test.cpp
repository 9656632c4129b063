// The project file: round trips, the pretty form, reading rules and their errors.
#include "engine/model/project_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "engine/model/json_value.h"
#include "engine/model/records_codec.h"

namespace model {
namespace {

using codec::read_record;
using codec::Style;
using codec::write_record;

// The name is built from p.type because type has already been moved from. Its inner quotes send
// the name through string escaping, and the two params are given out of key order.
Plugin device(std::string id, std::string type) {
  Plugin p;
  p.id = std::move(id);
  p.type = std::move(type);
  p.name = "Device \"" + p.type + "\"";
  p.params = {{"mix", 0.5}, {"gain", -3.25}};
  return p;
}

// A project that holds at least one of every record, with optional parts present.
Project full_project() {
  // The slash, quotes and newline in the name cover characters that are written as they are and
  // characters that must be escaped.
  Project p = Project::new_("Full / \"song\"\n", 44100.0);
  p.path = "/Users/me/Music/Full";
  p.time_sig = {7, 8};
  p.metronome_db = -6.5;
  p.metronome_pan = 0.25;
  p.loop_enabled = true;

  Track audio = Track::new_(TrackKind::audio, "Vox", 0);
  // The send names the id that the bus track is given further down in place of its own, so the two
  // must be changed together.
  audio.sends = {{"trk_busbus", -12.0}};
  audio.input = {0, 1};
  // The writer leaves this key out when it is true, so false is the value that puts it in the
  // file.
  audio.low_latency = false;
  Plugin comp = device("fx_comp01", "compressor");
  comp.sidechain = SideKey{"trk_keykey", true};
  // The state is itself JSON text but is stored as a string, so its quotes must survive a second
  // level of quoting.
  comp.state = R"({"a":1})";
  audio.chain = {comp, device("fx_eq0001", "eq")};
  Clip clip = Clip::audio("Take", "ast_vox001", 1.5, 4.0);
  clip.original_asset = "ast_raw001";
  clip.original_offset = 0.125;
  clip.fade_in_power = true;
  clip.tune = TuneState{"ast_raw001", 0.0, 4.0, "A", "minor", 0.85, 0.4, 1.0, 8.0, 45.0, -1.5, {}};
  // The second edit has no pitch, which must come back as absent and not as 0.
  clip.tune->notes = {{2, 61.5, 0.0, 0.1}, {5, std::nullopt, -0.25, 0.0}};
  stretch::StretchState st;
  st.source_asset = "ast_raw001";
  st.source_length = 4.0;
  st.length = 8.0;
  st.mode = stretch::Mode::mono;
  st.resolved = stretch::Mode::rhythmic;
  st.pitch = 1.5;
  // Two markers only a thousandth apart at the source must stay distinct, so the numbers may not
  // be rounded on the way out.
  st.markers = {{1.0, 2.0}, {1.001, 2.5}};
  st.follow_tempo = true;
  st.rendered_asset = "ast_str001";
  clip.stretch = st;
  takes::TakeGroup g;
  takes::Take t1;
  t1.id = "take_aaaaaa";
  t1.name = "Take 1";
  t1.color = "#d46a8c";
  t1.rating = 5;
  t1.asset = "ast_tk1001";
  t1.length = 4.0;
  // The second take starts as a copy of the first, then gives up its asset for notes and
  // controller events. That puts an audio take and a note take in one group.
  takes::Take t2 = t1;
  t2.id = "take_bbbbbb";
  t2.asset.reset();
  t2.notes = {Note{64, 90, 0.5, 0.25, {}}};
  t2.ctl = {{0.0, 64, 127}};
  g.takes = {t1, t2};
  // The third value of each segment is an index into the takes just above: 0 plays the first and 1
  // the second, so the order of g.takes matters.
  g.comp = {{0.0, 2.0, 0, 0.0}, {2.0, 4.0, 1, 0.01}};
  g.length = 4.0;
  g.audition = 1;
  g.flat_at = 0.5;
  clip.takes = g;
  audio.clips = {clip};
  audio.automation.mode = automation::Mode::touch;
  // The first lane has no index and holds one point with the default curve and one with its curve
  // and bend spelled out. The second is the opposite: both flags false, an index present and no
  // points.
  audio.automation.lanes = {
      {"volume", true, true, std::nullopt, {{0.0, -6.0}, {2.0, 0.0, automation::Curve::hold, 0.5}}},
      {"fx:fx_eq0001:gain", false, false, 7, {}}};

  Track keys = Track::new_(TrackKind::instrument, "Keys", 1);
  keys.instrument = device("fx_tide01", "tide");
  keys.midi_fx = device("fx_curr01", "current");
  keys.midi_in = "Keyboard";
  keys.midi_ch = 16;
  // One note carries expression curves and the other an expression with nothing in it. The empty
  // one must not come back as a note without expression: it is written as "expr":{}, whereas an
  // absent one has no key at all.
  Note n{60, 100, 0.0, 1.0, {}};
  NoteExpr& e = n.expr.emplace();
  e.bend = {{0.0, 0.0}, {0.5, -2.0}};
  e.pressure = {{0.25, 1.0}};
  Note empty_expr{62, 1, 1.0, 0.5, {}};
  empty_expr.expr.emplace();
  Clip midi = Clip::midi("Chords", {n, empty_expr}, 0.0, 2.0);
  midi.chords = {{0.0, 4.0, "Am7"}};
  // The bend value 8192 does not fit in 8 bits, so this event also checks that controller values
  // are kept at 16 bits.
  midi.ctl = {{0.0, 128, 8192}, {1.0, 1, 64}};
  keys.clips = {midi};

  Track bus = Track::new_(TrackKind::bus, "Verb", 2);
  bus.id = "trk_busbus";
  // An empty input list is a value of its own: it must come back empty and not as the input a new
  // track starts with.
  bus.input.clear();

  p.tracks = {audio, keys, bus};
  p.master.volume_db = -1.0;
  p.master.chain = {device("fx_limit1", "limiter")};
  p.master.automation.lanes = {{"volume", true, false, std::nullopt, {{0.0, 0.0}}}};
  // Each asset is stored under its own id, so the map key and the id inside the record have to
  // agree.
  p.assets["ast_vox001"] = {"ast_vox001", "vox.wav", "audio/vox.wav", 2, 48000.0, 192000, 4.0};
  // The frame count is the largest 64-bit unsigned value, which a double could not hold exactly,
  // so it must travel as an integer. The duration of 1e16 is the size at which the writer changes
  // to exponent form.
  p.assets["ast_raw001"] = {"ast_raw001", "raw.wav", "audio/raw.wav", 1, 44100.0, 18446744073709551615ull,
                            1e16};
  p.tempo.points = {{0.0, 120.0, true}, {16.0, 140.0, false}};
  // The signature stands before the bar here, while the file writes the bar first; swapping them
  // would not fit the types.
  p.tempo.sigs = {{{7, 8}, 8}};
  // The first marker has no length and no color, so both keys are left out of the file; the second
  // has both, so each path is taken.
  p.markers = {{"mk_aaaaaa", "Verse 1", 0.0, 0.0, ""}, {"mk_bbbbbb", "Chorus", 8.0, 8.0, "#e3a545"}};
  p.automation_follows_clips = false;
  reference::Reference ref{"ref_aaaaaa", "Ref", "ast_vox001", 2.0, true, 1.0, 9.0, std::nullopt};
  reference::Profile prof;
  prof.integrated_lufs = -9.3;
  // These are floats with no exact decimal form, so the written digits must lead back to the very
  // same float.
  prof.band_hz = {24.803f, 1000.0f, 20158.7f};
  prof.spectrum_db = {-120.0f, -3.1f, -40.25f};
  prof.short_term_lufs = {-12.1f};
  prof.short_term_hop_s = 0.1;
  reference::Reference ref2 = ref;
  ref2.id = "ref_bbbbbb";
  ref2.analysis = prof;
  p.references = {ref, ref2};
  // The first mapping leaves its port and plugin empty, and the second fills each field, so
  // together they cover the optional keys both absent and present.
  p.midi_map = {{std::nullopt, 0, 7, "trk_busbus", std::nullopt, "volume", -60.0, 6.0, false, false},
                {"Port A", 2, 21, "master", "fx_limit1", "ceiling", 20.0, 20000.0, true, true}};
  // The rate 30000/1001 is about 29.97003 and has no short decimal form, so it comes back equal
  // only if enough digits are written.
  Video v{"/movies/cut.mov",
          "cut",
          2.0,
          30000.0 / 1001.0,
          60.0,
          1920,
          1080,
          3600.0,
          true,
          "trk_busbus",
          "clip_x",
          {{"hit_aaaaaa", "Door", 1.25}}};
  p.video = v;
  return p;
}

// The project goes through three paths: pretty text, a JSON value and compact text. Each must give
// back an equal project, which holds only while a new field is handled by the reader, the writer
// and the comparison alike.
TEST(ProjectFile, FullProjectRoundTrips) {
  const Project p = full_project();
  const std::string text = write_project(p);
  auto back = read_project(text);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(*back, p);
  // Writing the loaded project again must give the same bytes, which also catches differences in
  // key order or number spelling that comparing projects would not show.
  EXPECT_EQ(write_project(*back), text);
  // The value form carries the same document.
  auto from_value = from_json<Project>(to_json(p));
  ASSERT_TRUE(from_value.ok()) << from_value.error();
  EXPECT_EQ(*from_value, p);
  // Compact text reads back too.
  auto compact = read_project(write_record(p, Style::compact));
  ASSERT_TRUE(compact.ok()) << compact.error();
  EXPECT_EQ(*compact, p);
}

// Fixes the exact bytes of a saved project: the key order, two spaces for each level, one array
// element per line, and empty lists and objects kept on one line. Whole doubles carry ".0", while
// integers such as the frame count do not.
TEST(ProjectFile, PrettyFormOfANewProject) {
  Project p = Project::new_("Song", 48000.0);
  p.tracks.push_back(Track::new_(TrackKind::audio, "A", 0));
  // The id is set by hand so that the expected text below can spell it out.
  p.tracks[0].id = "trk_abcdef";
  p.assets["ast_b2"] = {"ast_b2", "b", "b.wav", 2, 48000.0, 10, 0.5};
  // Some empty values are written and others are not: "path", "instrument" and "references" appear
  // although they hold nothing, while tempo, markers, the MIDI map and video are absent.
  EXPECT_EQ(write_project(p), R"({
  "name": "Song",
  "path": null,
  "sample_rate": 48000.0,
  "bpm": 120.0,
  "time_sig": [
    4,
    4
  ],
  "key": "C",
  "scale": "major",
  "loop_enabled": false,
  "loop_start": 0.0,
  "loop_end": 8.0,
  "metronome": false,
  "tracks": [
    {
      "id": "trk_abcdef",
      "name": "A",
      "kind": "audio",
      "color": "#5b8def",
      "volume_db": 0.0,
      "pan": 0.0,
      "mute": false,
      "solo": false,
      "armed": false,
      "monitor": false,
      "input": [
        0
      ],
      "output": "master",
      "sends": [],
      "instrument": null,
      "chain": [],
      "clips": []
    }
  ],
  "master": {
    "volume_db": 0.0,
    "chain": []
  },
  "assets": {
    "ast_b2": {
      "id": "ast_b2",
      "name": "b",
      "path": "b.wav",
      "channels": 2,
      "sample_rate": 48000.0,
      "frames": 10,
      "duration": 0.5
    }
  },
  "automation_follows_clips": true,
  "references": []
})");
}

// Numbers are written with the fewest digits that read back to the same value, so 0.1 + 0.2 needs
// all seventeen. Whole values get ".0" to stay recognisable as floating point, and minus zero
// keeps its sign.
TEST(ProjectFile, Numbers) {
  // Large values switch to an exponent between 9999999999999998.0 and 1e16. Small ones are still
  // plain at 0.00001 and have an exponent at 1.5e-7. JSON has no spelling for a value that is not
  // finite, so null is written.
  const struct {
    double v;
    const char* text;
  } doubles[] = {
      {120.0, "120.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {-6.0, "-6.0"},
      {0.25, "0.25"},
      {0.00001, "0.00001"},
      {0.000015, "0.000015"},
      {0.1 + 0.2, "0.30000000000000004"},
      {9999999999999998.0, "9999999999999998.0"},
      {1e16, "1e+16"},
      {1.5e-7, "1.5e-7"},
      {-2.5e-300, "-2.5e-300"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {123456.789, "123456.789"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& c : doubles) {
    codec::Out o;
    codec::write_double(o, c.v);
    EXPECT_EQ(o.text, c.text);
  }
  // Floats get digits of their own: 0.1f is written as 0.1, while the same value widened to a
  // double would need a long tail of digits.
  const struct {
    float v;
    const char* text;
  } floats[] = {
      {0.1f, "0.1"}, {-120.0f, "-120.0"}, {3.4e38f, "3.4e+38"}, {1e-7f, "1e-7"}, {24.803f, "24.803"}};
  // A new output object for each row keeps the texts from running together.
  for (const auto& c : floats) {
    codec::Out o;
    codec::write_float(o, c.v);
    EXPECT_EQ(o.text, c.text);
  }
}

// Only the quote, the backslash and control characters below 0x20 are escaped. The slash, the two
// bytes of é and the byte 0x7f pass through unchanged.
TEST(ProjectFile, TextEscapes) {
  const struct {
    // A std::string rather than a C string, because one row contains a zero byte, and its length
    // must be given for that byte to count.
    std::string in;
    const char* out;
  } cases[] = {
      {"plain", R"("plain")"},           {"a\"b\\c", R"("a\"b\\c")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"}, {std::string("\x01\x1f\0", 3), R"("\u0001\u001f\u0000")"},
      {"/é\x7f", "\"/é\x7f\""},
  };
  for (const auto& c : cases) {
    codec::Out o;
    codec::write_string(o, c.in);
    EXPECT_EQ(o.text, c.out);
    // The written string is placed in the smallest marker text, which needs only id, name and
    // time, so the reader has to undo exactly what the writer did.
    std::string text = R"({"id":)" + o.text + R"(,"name":"","time":0})";
    auto back = read_record<automation::Marker>(text);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(back->id, c.in);
  }
}

// Reads `text` as T and writes it back compact, or gives the reading error.
template <class T>
std::string rewrite(std::string_view text) {
  auto r = read_record<T>(text);
  // An error result holds no record, so it is tested before the record is written. Errors get a
  // prefix that no written record can begin with.
  return r.ok() ? write_record(*r, Style::compact) : "error: " + r.error();
}

// Each row reads a text as one record type and expects either its compact rewriting or the exact
// error. A rewriting shows several rules at once: missing optional keys get their defaults,
// unknown keys vanish, keys take the record's order, and integers in floating-point fields gain
// ".0". Keys such as a take group's "audition" are left out only when absent: 0 is a value and is
// written.
TEST(ProjectFile, RecordsReadAndWriteBack) {
  using Fn = std::function<std::string(std::string_view)>;
  // Errors about a value point at its last character. In {"frames":18446744073709551616} the key
  // and colon end at column 10 and the twenty digits at column 30. That number is one above the
  // 64-bit limit, so it arrives as floating point and is refused for its type, not its range. By
  // contrast 300 for an 8-bit field is an integer with an invalid value. A missing field is
  // reported at the closing brace.
  const struct {
    // A record may also be an array of its fields in order, and only some trailing fields may be
    // missing. A note with four of its five elements reads, and one with three is refused because
    // its length is absent. Too many elements are refused at the first extra one: for a ten-field
    // mapping that is the eleventh, at column 43.
    Fn fn;
    // Repeated keys are treated in two ways. In a record, {"cc":1,"cc":2} is an error at the
    // second key; in a device's params, which form a free map, the last value wins, so gain 1
    // followed by gain 3 gives 3. The params also come out sorted by key, whatever their order in
    // the text.
    const char* in;
    // Variant names are case-sensitive and may also be written as an object with one key and a
    // null value, so {"touch":null} reads as touch and is written back as the plain string. A
    // built-in device can come back under another type and name, while an external one keeps its
    // type even where its name changes.
    const char* out;
  } cases[] = {
      // Automation points, lanes, modes and markers.
      {rewrite<automation::Point>, R"({"t": 1.5, "v": -6})", R"({"t":1.5,"v":-6.0})"},
      {rewrite<automation::Point>, R"({"t":0,"v":0,"curve":"hold","bend":0.5,"label":"x"})",
       R"({"t":0.0,"v":0.0,"curve":"hold","bend":0.5})"},
      {rewrite<automation::Point>, R"({"t":0,"v":0,"curve":"exp"})",
       "error: unknown variant `exp`, expected one of `linear`, `hold` at line 1 column 26"},
      {rewrite<automation::Point>, R"({"v":0})", "error: missing field `t` at line 1 column 7"},
      {rewrite<automation::Lane>, R"({"param":"volume"})", R"({"param":"volume","read":true,"points":[]})"},
      {rewrite<automation::Lane>, R"({"param":"x","shown":false,"index":null})",
       R"({"param":"x","read":true,"points":[]})"},
      {rewrite<automation::Lane>, R"({"param":"x","index":3})",
       R"({"param":"x","read":true,"index":3,"points":[]})"},
      {rewrite<automation::Lane>, R"({"param":"x","index":-1})",
       "error: invalid value: integer `-1`, expected u64 at line 1 column 23"},
      {rewrite<automation::Lane>, R"({"param":"x","index":2.5})",
       "error: invalid type: floating point `2.5`, expected u64 at line 1 column 24"},
      {rewrite<automation::Automation>, "{}", R"({"mode":"read","lanes":[]})"},
      {rewrite<automation::Automation>, R"({"mode":{"touch":null}})", R"({"mode":"touch","lanes":[]})"},
      {rewrite<automation::Automation>, R"({"mode":"Touch"})",
       "error: unknown variant `Touch`, expected one of `read`, `touch`, `latch`, `write` at line 1 column "
       "15"},
      {rewrite<automation::Marker>, R"({"id":"m","name":"V","time":0,"length":0,"color":""})",
       R"({"id":"m","name":"V","time":0.0})"},
      {rewrite<automation::Marker>, R"({"color":"#e3a545","length":8,"id":"m","name":"C","time":8})",
       R"({"id":"m","name":"C","time":8.0,"length":8.0,"color":"#e3a545"})"},
      // Takes.
      {rewrite<takes::TakeGroup>, R"({"takes": [], "comp": []})", R"({"takes":[],"comp":[],"length":0.0})"},
      {rewrite<takes::TakeGroup>, R"({"takes":[],"comp":[],"audition":null})",
       R"({"takes":[],"comp":[],"length":0.0})"},
      {rewrite<takes::TakeGroup>, R"({"takes":[],"comp":[],"audition":1})",
       R"({"takes":[],"comp":[],"length":0.0,"audition":1})"},
      {rewrite<takes::TakeGroup>, R"({"takes":[]})", "error: missing field `comp` at line 1 column 12"},
      {rewrite<takes::TakeGroup>, R"({"comp":[]})", "error: missing field `takes` at line 1 column 11"},
      {rewrite<takes::TakeGroup>, R"({"takes":[],"comp":[],"audition":-1})",
       "error: invalid value: integer `-1`, expected u64 at line 1 column 35"},
      // A soloed first take and a flattening at offset 0 are present, not absent.
      {rewrite<takes::TakeGroup>, R"({"takes":[],"comp":[],"audition":0,"flat_at":0,"lanes":3})",
       R"({"takes":[],"comp":[],"length":0.0,"audition":0,"flat_at":0.0})"},
      {rewrite<takes::TakeGroup>, R"("x")",
       "error: invalid type: string \"x\", expected struct TakeGroup at line 1 column 3"},
      {rewrite<takes::Take>, R"({"id":"t","name":"Take 1"})",
       R"({"id":"t","name":"Take 1","rating":0,"start":0.0,"length":0.0,"offset":0.0,"gain_db":0.0})"},
      {rewrite<takes::Take>, R"({"id":"t","name":"n","rating":300})",
       "error: invalid value: integer `300`, expected u8 at line 1 column 33"},
      {rewrite<takes::Take>, R"({"id":"t","name":"n","rating":2.5})",
       "error: invalid type: floating point `2.5`, expected u8 at line 1 column 33"},
      {rewrite<takes::Take>, R"({"asset":"a","color":"#d46a8c","id":"t","name":"n","rating":5})",
       R"({"id":"t","name":"n","color":"#d46a8c","rating":5,"asset":"a","start":0.0,"length":0.0,"offset":0.0,"gain_db":0.0})"},
      {rewrite<takes::Seg>, R"({"start":0,"end":1,"take":0})",
       R"({"start":0.0,"end":1.0,"take":0,"xfade":0.0})"},
      {rewrite<takes::Seg>, R"({"start":0,"end":1})", "error: missing field `take` at line 1 column 19"},
      {rewrite<takes::Seg>, R"({"start":0,"end":1,"take":2,"xfade":0.25,"curve":"exp"})",
       R"({"start":0.0,"end":1.0,"take":2,"xfade":0.25})"},
      // Tempo.
      {rewrite<TempoTrack>, "{}", R"({"points":[],"sigs":[]})"},
      {rewrite<tempo::TempoPoint>, R"({"beat":16,"bpm":140})", R"({"beat":16.0,"bpm":140.0,"ramp":false})"},
      {rewrite<tempo::SigPoint>, R"({"sig":[7,8],"bar":8})", R"({"bar":8,"sig":[7,8]})"},
      {rewrite<tempo::SigPoint>, R"({"bar":1,"sig":[3]})",
       "error: invalid length 1, expected a tuple of size 2 at line 1 column 18"},
      {rewrite<tempo::SigPoint>, R"({"bar":1,"sig":[3,4,1]})",
       "error: invalid length 3, expected a tuple of size 2 at line 1 column 21"},
      {rewrite<tempo::SigPoint>, R"({"bar":1,"sig":[3.5,4]})",
       "error: invalid type: floating point `3.5`, expected u32 at line 1 column 19"},
      {rewrite<tempo::SigPoint>, R"({"bar":1,"sig":"3/4"})",
       "error: invalid type: string \"3/4\", expected a tuple of size 2 at line 1 column 20"},
      // Stretch.
      {rewrite<stretch::StretchState>,
       R"({"source_asset":"a","source_offset":0,"source_length":4,"length":8,"mode":"auto","resolved":"poly","rendered_asset":"r"})",
       R"({"source_asset":"a","source_offset":0.0,"source_length":4.0,"length":8.0,"mode":"auto","resolved":"poly","pitch":0.0,"formant":true,"markers":[],"follow_tempo":false,"rendered_asset":"r"})"},
      {rewrite<stretch::StretchState>,
       R"({"source_asset":"a","source_offset":0,"source_length":4,"length":8,"mode":"Poly"})",
       "error: unknown variant `Poly`, expected one of `auto`, `poly`, `rhythmic`, `mono` at line 1 column "
       "80"},
      {rewrite<stretch::WarpMarker>, R"({"src":1})", "error: missing field `dst` at line 1 column 9"},
      // References.
      {rewrite<reference::Reference>, R"(["r","Ref","a"])",
       R"({"id":"r","name":"Ref","asset":"a","offset":0.0,"loop_enabled":false,"loop_start":0.0,"loop_end":0.0,"analysis":null})"},
      {rewrite<reference::Reference>, R"(["r","Ref"])",
       "error: invalid length 2, expected struct Reference with 8 elements at line 1 column 11"},
      {rewrite<reference::Reference>,
       R"({"id":"r","name":"n","asset":"a","offset":2,"analysis":{},"extra":[1]})",
       R"({"id":"r","name":"n","asset":"a","offset":2.0,"loop_enabled":false,"loop_start":0.0,"loop_end":0.0,"analysis":{"duration_s":0.0,"integrated_lufs":0.0,"true_peak_dbtp":0.0,"loudness_range_lu":0.0,"short_term_max_lufs":0.0,"crest_db":0.0,"band_hz":[],"spectrum_db":[],"width_db":[],"correlation":[],"width_overall_db":0.0,"correlation_overall":0.0,"low_side_db":0.0,"low_correlation":0.0,"short_term_lufs":[],"short_term_hop_s":0.0,"loud_share":0.0}})"},
      {rewrite<reference::Profile>, R"({"band_hz":[1,"x"]})",
       "error: invalid type: string \"x\", expected f32 at line 1 column 17"},
      // Video.
      {rewrite<Video>,
       R"({"path":"p","name":"n","start":0,"fps":25,"duration":1,"width":1920,"height":1080,"tc_start":0,"audio_track":null,"hits":[]})",
       R"({"path":"p","name":"n","start":0.0,"fps":25.0,"duration":1.0,"width":1920,"height":1080})"},
      {rewrite<Video>, R"({"path":"p","name":"n","start":0,"fps":25,"duration":1,"width":1920.5})",
       "error: invalid type: floating point `1920.5`, expected u32 at line 1 column 69"},
      {rewrite<model::Hit>, R"({"id":"h","name":"n"})", "error: missing field `time` at line 1 column 21"},
      // Notes, controller events and tuning.
      {rewrite<Note>, R"({"pitch":200,"velocity":1,"start":0,"length":1,"expr":null})",
       R"({"pitch":200,"velocity":1,"start":0.0,"length":1.0})"},
      {rewrite<Note>, R"({"pitch":60,"velocity":1,"start":0,"length":1,"expr":{"bend":[]}})",
       R"({"pitch":60,"velocity":1,"start":0.0,"length":1.0,"expr":{}})"},
      {rewrite<Note>, R"([60,100,0,1])", R"({"pitch":60,"velocity":100,"start":0.0,"length":1.0})"},
      {rewrite<Note>, R"([60,100,0])",
       "error: invalid length 3, expected struct Note with 5 elements at line 1 column 10"},
      {rewrite<Note>, R"({"pitch":60.5})",
       "error: invalid type: floating point `60.5`, expected u8 at line 1 column 13"},
      {rewrite<Note>, R"({"pitch":256})",
       "error: invalid value: integer `256`, expected u8 at line 1 column 12"},
      {rewrite<NoteExpr>, R"({"slide":[[0,1,2]]})",
       "error: invalid length 3, expected a tuple of size 2 at line 1 column 16"},
      {rewrite<Ctl>, R"({"at":0,"num":128,"val":16383})", R"({"at":0.0,"num":128,"val":16383})"},
      {rewrite<Ctl>, R"({"at":0,"num":128,"val":70000})",
       "error: invalid value: integer `70000`, expected u16 at line 1 column 29"},
      {rewrite<NoteEdit>, R"({"index": 3})", R"({"index":3,"pitch":null,"start_shift":0.0,"end_shift":0.0})"},
      {rewrite<NoteEdit>, R"({"index":2,"pitch":61.5})",
       R"({"index":2,"pitch":61.5,"start_shift":0.0,"end_shift":0.0})"},
      {rewrite<NoteEdit>, R"({"index":-1})",
       "error: invalid value: integer `-1`, expected u64 at line 1 column 11"},
      {rewrite<TuneState>,
       R"({"source_asset":"a","source_offset":0,"source_length":1,"key":"C","scale":"major","strength":1,"drift":0,"vibrato":1,"tolerance_cents":8,"speed_ms":45,"notes":[]})",
       "error: missing field `formant` at line 1 column 162"},
      {rewrite<current::ChordMark>, R"({"at":4,"len":1,"name":"C"})", R"({"at":4.0,"len":1.0,"name":"C"})"},
      // Tracks, sends, devices and keys.
      {rewrite<Plugin>,
       R"({"id":"f","kind":"builtin","type":"derazir","name":"Derazir","bypass":false,"params":{"b":1,"a":2},"state":null})",
       R"({"id":"f","kind":"builtin","type":"videz","name":"Videz","bypass":false,"params":{"a":2.0,"b":1.0},"state":null})"},
      {rewrite<Plugin>,
       R"({"id":"f","kind":"external","type":"Derazir","name":"Sampler","bypass":true,"params":{"gain":1,"gain":3},"isolate":false})",
       R"({"id":"f","kind":"external","type":"Derazir","name":"Vero","bypass":true,"params":{"gain":3.0},"state":null,"isolate":false})"},
      {rewrite<Plugin>, R"(["f","builtin","eq","EQ",false,{}])",
       "error: invalid length 6, expected struct Plugin with 9 elements at line 1 column 34"},
      {rewrite<SideKey>, R"({"source":"trk_a"})", R"({"source":"trk_a","post_fader":false})"},
      {rewrite<Track>,
       R"({"id":"t","name":"n","kind":{"bus":null},"volume_db":0,"pan":0,"mute":false,"solo":false,"armed":false,"monitor":false,"input":[],"output":"master","sends":[],"midi_fx":null,"chain":[],"clips":[],"colour":"x"})",
       "error: missing field `color` at line 1 column 209"},
      {rewrite<Track>,
       R"({"id":"t","name":"n","kind":{"bus":null},"color":"c","volume_db":0,"pan":0,"mute":false,"solo":false,"armed":false,"monitor":false,"input":[],"output":"master","sends":[],"midi_fx":null,"chain":[],"clips":[],"automation":{"mode":"touch"},"low_latency":true,"midi_ch":16})",
       R"({"id":"t","name":"n","kind":"bus","color":"c","volume_db":0.0,"pan":0.0,"mute":false,"solo":false,"armed":false,"monitor":false,"input":[],"output":"master","sends":[],"instrument":null,"chain":[],"clips":[],"automation":{"mode":"touch","lanes":[]},"midi_ch":16})"},
      {rewrite<Track>, R"({"kind":"Audio"})",
       "error: unknown variant `Audio`, expected one of `audio`, `instrument`, `bus` at line 1 column 15"},
      {rewrite<Track>, R"({"kind":3})",
       "error: invalid type: integer `3`, expected variant identifier at line 1 column 9"},
      {rewrite<Track>, R"({"input":[0.5]})",
       "error: invalid type: floating point `0.5`, expected u64 at line 1 column 13"},
      {rewrite<Track>, R"({"midi_ch":-1})",
       "error: invalid value: integer `-1`, expected u8 at line 1 column 13"},
      {rewrite<MidiMap>, R"({"port":null,"cc":7,"track":"t","param":"volume","min":-60,"max":6})",
       R"({"ch":0,"cc":7,"track":"t","param":"volume","min":-60.0,"max":6.0})"},
      {rewrite<MidiMap>, R"({"cc":300})",
       "error: invalid value: integer `300`, expected u8 at line 1 column 9"},
      {rewrite<MidiMap>, R"({"cc":1,"track":"t1","param":"gain","min":0,"max":1,"plugin":null,"note":60})",
       R"({"ch":0,"cc":1,"track":"t1","param":"gain","min":0.0,"max":1.0})"},
      {rewrite<MidiMap>, R"({"cc":1,"cc":2})", "error: duplicate field `cc` at line 1 column 12"},
      {rewrite<MidiMap>, R"({"ch":-1})",
       "error: invalid value: integer `-1`, expected u8 at line 1 column 8"},
      {rewrite<MidiMap>, R"({"ch":1.5})",
       "error: invalid type: floating point `1.5`, expected u8 at line 1 column 9"},
      {rewrite<MidiMap>, R"({"stepped":1})",
       "error: invalid type: integer `1`, expected a boolean at line 1 column 12"},
      {rewrite<MidiMap>, R"(["in",0,7,"t1",null,"gain",0,1])",
       R"({"port":"in","ch":0,"cc":7,"track":"t1","param":"gain","min":0.0,"max":1.0})"},
      {rewrite<MidiMap>, R"(["in",0,7,"t1",null,"gain",0])",
       "error: invalid length 7, expected struct MidiMap with 10 elements at line 1 column 29"},
      {rewrite<MidiMap>, R"(["in",0,7,"t1",null,"gain",0,1,true,false,0])",
       "error: invalid length: more than 10 elements, expected struct MidiMap with 10 elements at line 1 "
       "column 43"},
      // Clips, master and assets.
      {rewrite<Clip>,
       R"({"id":"c","name":"n","kind":"audio","start":0,"length":1,"muted":false,"offset":0,"gain_db":0,"fade_in":0,"fade_out":0,"notes":[]})",
       R"({"id":"c","name":"n","kind":"audio","start":0.0,"length":1.0,"muted":false,"asset":null,"offset":0.0,"gain_db":0.0,"fade_in":0.0,"fade_out":0.0,"original_asset":null,"original_offset":null,"notes":[],"tune":null})"},
      {rewrite<Clip>,
       R"({"id":"c","name":"n","kind":"audio","start":0,"length":1,"muted":false,"offset":0,"gain_db":0,"fade_in":0,"fade_out":0})",
       "error: missing field `notes` at line 1 column 119"},
      {rewrite<Clip>,
       R"({"id":"c","name":"n","kind":"Audio","start":0,"length":1,"muted":false,"offset":0,"gain_db":0,"fade_in":0,"fade_out":0,"notes":[]})",
       "error: unknown variant `Audio`, expected one of `audio`, `midi` at line 1 column 35"},
      // Empty chord and controller lists and false fade flags are left out.
      {rewrite<Clip>,
       R"({"id":"c","name":"n","kind":"audio","start":0,"length":1,"muted":false,"asset":"a","offset":0,"gain_db":0,"fade_in":0,"fade_out":0,"original_asset":"b",)"
       R"("original_offset":2,"notes":[],"chords":[],"fade_in_power":true,"fade_out_power":false,"ctl":[]})",
       R"({"id":"c","name":"n","kind":"audio","start":0.0,"length":1.0,"muted":false,"asset":"a","offset":0.0,"gain_db":0.0,"fade_in":0.0,"fade_out":0.0,"original_asset":"b",)"
       R"("original_offset":2.0,"notes":[],"tune":null,"fade_in_power":true})"},
      {rewrite<Clip>, R"(["c","n","midi",0,1,false,null,0,0,0,0,null,null])",
       "error: invalid length 13, expected struct Clip with 21 elements at line 1 column 49"},
      {rewrite<Master>, R"([0.0, []])", R"({"volume_db":0.0,"chain":[]})"},
      {rewrite<Master>, R"([0.0])",
       "error: invalid length 1, expected struct Master with 3 elements at line 1 column 5"},
      {rewrite<Master>, R"([0.0,[],{},1])",
       "error: invalid length: more than 3 elements, expected struct Master with 3 elements at line 1 column "
       "12"},
      {rewrite<Master>, R"({"volume_db":0,"chain":[],"automation":{"mode":"read","lanes":[]}})",
       R"({"volume_db":0.0,"chain":[]})"},
      {rewrite<Asset>,
       R"({"id":"a","name":"n","path":"p","channels":2,"sample_rate":1,"frames":18446744073709551615,"duration":1})",
       R"({"id":"a","name":"n","path":"p","channels":2,"sample_rate":1.0,"frames":18446744073709551615,"duration":1.0})"},
      {rewrite<Asset>, R"({"frames":18446744073709551616})",
       "error: invalid type: floating point `18446744073709551616`, expected u64 at line 1 column 30"},
      {rewrite<Asset>, R"({"channels":-1})",
       "error: invalid value: integer `-1`, expected u32 at line 1 column 14"},
      {rewrite<Asset>, R"({"channels":2.5})",
       "error: invalid type: floating point `2.5`, expected u32 at line 1 column 15"},
  };
  // The input text is printed on a failure, since the rows have no names.
  for (const auto& c : cases) EXPECT_EQ(c.fn(c.in), c.out) << c.in;
}

// A small valid project text with `members` added after the required keys.
std::string project_text(std::string_view members = "") {
  // The closing brace is added after the members, so these must begin with a comma. The text
  // without them is 224 characters long, and the column numbers in the tests below rest on that
  // length: changing a key or value here shifts them all.
  return R"({"name":"x","path":null,"sample_rate":48000,"bpm":120,"time_sig":[4,4],"key":"C","scale":"major",)"
         R"("loop_enabled":false,"loop_start":0,"loop_end":8,"metronome":false,"tracks":[],)"
         R"("master":{"volume_db":0,"chain":[]},"assets":{})" +
         std::string(members) + "}";
}

// A text with only the required keys must load as exactly the project that Project::new_ makes. A
// default that differs between the reader and new_ shows up here, as the text has no tempo,
// markers, references or follow setting.
TEST(ProjectFile, OlderFilesLoadWithDefaults) {
  auto p = read_project(project_text());
  ASSERT_TRUE(p.ok()) << p.error();
  Project expected = Project::new_("x", 48000.0);
  EXPECT_EQ(*p, expected);
  EXPECT_EQ(write_project(*p), write_project(expected));
}

// Covers the rules for a whole file. An unknown key is skipped but still may not appear twice.
// White space after the document is allowed; anything else there, or a byte order mark in front,
// is refused. A newline restarts the column count, so the error on the third line is at column 13.
TEST(ProjectFile, ProjectLevelReadingRules) {
  const struct {
    // The repeated "name" shows how the columns come about: the text before its closing brace has
    // 223 characters, and the comma with the quoted key adds 7, which gives 230.
    std::string in;
    // When several required fields are missing, the first in record order is named. The text that
    // lacks "bpm" also lacks "path", which comes earlier, but that one is optional and so is not
    // reported.
    std::string error;  // empty: reads
  } cases[] = {
      // Unknown keys with any value are skipped, even deeply nested ones.
      {project_text(R"(,"future":{"a":[1,{"b":null}],"c":"d"})"), ""},
      {project_text(R"(,"tempo":{"points":[],"sigs":[]},"markers":[],"video":null)"), ""},
      {project_text(R"(,"name":"y")"), "duplicate field `name` at line 1 column 230"},
      {project_text(R"(,"assets":{})"), "duplicate field `assets` at line 1 column 232"},
      {project_text(R"(,"zz":1,"zz":[2])"), "duplicate field `zz` at line 1 column 235"},
      {R"({"name":"x","sample_rate":1,"time_sig":[4,4]})", "missing field `bpm` at line 1 column 45"},
      {project_text(R"(,"tracks2":1)") + " \t\r\n", ""},
      {project_text() + " {}", "trailing characters at line 1 column 226"},
      {"\xEF\xBB\xBF" + project_text(), "byte order mark before the document at line 1 column 1"},
      {project_text(R"(,"metronome_db":1e400)"), "number out of range at line 1 column 244"},
      {R"({"name":"x","path":null,"sample_rate":1,"bpm":120,"time_sig":"4/4"})",
       "invalid type: string \"4/4\", expected a tuple of size 2 at line 1 column 66"},
      {R"({"name":null})", "invalid type: null, expected a string at line 1 column 12"},
      {R"({"name":"x","master":3})", "invalid type: integer `3`, expected struct Master at line 1 column 22"},
      {"[]", "invalid length 0, expected struct Project with 22 elements at line 1 column 2"},
      {"\"project\"", "invalid type: string \"project\", expected struct Project at line 1 column 9"},
      {"{\n  \"name\": \"x\",\n  \"bpm\": true\n}",
       "invalid type: boolean `true`, expected f64 at line 3 column 13"},
      {R"({"name": })",
       "syntax error while parsing value - unexpected '}'; expected '[', '{', or a literal at line 1 column "
       "10"},
      {"",
       "syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal at line "
       "1 column 0"},
  };
  for (const auto& c : cases) {
    auto r = read_project(c.in);
    // A good read is mapped to the empty string, so one comparison covers both accepted and
    // refused texts.
    EXPECT_EQ(r.ok() ? "" : r.error(), c.error) << c.in;
  }
}

TEST(ProjectFile, NestingLimit) {
  // The top record is level 1; an unknown value adds levels below it.
  auto nested = [](int levels) {
    // Opens and closes the given number of arrays under a key the project does not know, so the
    // limit is shown to hold for skipped values as well.
    return project_text(R"(,"deep":)" + std::string(levels, '[') + std::string(levels, ']'));
  };
  // With the top record as level 1, 126 arrays reach level 127, the deepest one allowed.
  EXPECT_TRUE(read_project(nested(126)).ok());
  auto r = read_project(nested(127));
  ASSERT_FALSE(r.ok());
  // The error points at the bracket that goes too deep: 223 characters of project text, 8 for the
  // comma, key and colon, then the 127th bracket, at column 358.
  EXPECT_EQ(r.error(), "nested deeper than 127 levels at line 1 column 358");
}

// Some keys are written even when empty and others only when they hold something. Moving a key
// from one group to the other changes the text of saved files, and this test is meant to notice
// it.
TEST(ProjectFile, WrittenKeysFollowTheTables) {
  Project p = Project::new_("x", 48000.0);
  auto has = [](const Project& q, std::string_view key) {
    // A plain search for the quoted name anywhere in the text, at any depth. It works here because
    // the project has no tracks or assets whose own keys could match.
    return write_project(q).find("\"" + std::string(key) + "\"") != std::string::npos;
  };
  EXPECT_TRUE(has(p, "references"));
  EXPECT_TRUE(has(p, "path"));
  EXPECT_FALSE(has(p, "metronome_db") || has(p, "tempo") || has(p, "markers") || has(p, "midi_map") ||
               has(p, "video"));
  // A signature without any tempo point is enough to make the tempo key appear.
  p.tempo.sigs.push_back({{3, 4}, 4});
  EXPECT_TRUE(has(p, "tempo"));
  p.metronome_db = -6.5;
  // The space after the colon belongs to the pretty form, which write_project uses.
  EXPECT_NE(write_project(p).find("\"metronome_db\": -6.5"), std::string::npos);
}

// A value that is not finite is written as null, and null in a number field reads as 0, so such a
// project still opens. The value itself is lost, so the loaded project is checked field by field
// and not against the original.
TEST(ProjectFile, NonFiniteNumbersSaveAndLoadAgain) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  Project p = full_project();
  p.bpm = nan;
  p.metronome_db = inf;
  p.tracks[0].automation.lanes[0].points[0].v = -inf;
  p.references[1].analysis->spectrum_db[0] = -std::numeric_limits<float>::infinity();
  // This field is optional, so its null reads as no value, unlike the plain numbers above, which
  // become 0.
  p.tracks[0].clips[0].original_offset = nan;
  const std::string text = write_project(p);
  EXPECT_NE(text.find("\"bpm\": null"), std::string::npos);
  auto back = read_project(text);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(back->bpm, 0.0);
  EXPECT_EQ(back->metronome_db, 0.0);
  EXPECT_EQ(back->tracks[0].automation.lanes[0].points[0].v, 0.0);
  EXPECT_EQ(back->references[1].analysis->spectrum_db[0], 0.0f);
  // From here on the loaded project holds only finite numbers, which is why a further save and
  // load must leave its text unchanged.
  EXPECT_FALSE(back->tracks[0].clips[0].original_offset);
  // What loads saves again unchanged from then on.
  EXPECT_EQ(write_project(*read_project(write_project(*back))), write_project(*back));
}

// Bytes that are not valid UTF-8 are replaced in the saved text, so the file can be read again.
// The damage is marked one byte at a time: the sequence cut after two bytes gives two replacement
// characters, and the three-byte surrogate gives three. Valid sequences of two, three and four
// bytes stay as they are.
TEST(ProjectFile, TextsThatAreNotUtf8SaveAndLoadAgain) {
  const std::string kReplacement = "\xEF\xBF\xBD";
  struct Case {
    std::string name, read_back;
  };
  const Case cases[] = {
      {"Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB9", "Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB9"},
      {"take\xFF", "take" + kReplacement},
      {"cut \xE2\x82", "cut " + kReplacement + kReplacement},        // sequence cut short
      {"\xED\xA0\x80", kReplacement + kReplacement + kReplacement},  // a surrogate
      {"\xC0\xAF", kReplacement + kReplacement},                     // overlong form
  };
  for (const Case& c : cases) {
    Project p = Project::new_("Song", 48000.0);
    p.name = c.name;
    // The replacement may happen while writing or while reading; the test looks only at what comes
    // back from the pair.
    auto back = read_project(write_project(p));
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(back->name, c.read_back);
  }
}

// The value form sorts its keys alphabetically instead of in record order, so "color" moves to the
// front here. It must leave out the same keys as the text form does: an empty color and a zero
// length are missing from the first result.
TEST(ProjectFile, ValueFormOrdersKeysAndLeavesOutTheSameKeys) {
  automation::Marker m{"mk_a", "Verse", 1.0, 0.0, ""};
  EXPECT_EQ(to_json(m).dump(), R"({"id":"mk_a","name":"Verse","time":1.0})");
  m.length = 8.0;
  m.color = "#e3a545";
  EXPECT_EQ(to_json(m).dump(), R"({"color":"#e3a545","id":"mk_a","length":8.0,"name":"Verse","time":1.0})");
  Track t = Track::new_(TrackKind::instrument, "K", 0);
  const nlohmann::json j = track_json(t);
  // An instrument track without a device still has the key, set to null. The keys checked next are
  // missing altogether, so a reader of this value has to tell the two cases apart.
  EXPECT_TRUE(j.contains("instrument") && j["instrument"].is_null());
  EXPECT_FALSE(j.contains("midi_fx") || j.contains("low_latency") || j.contains("automation"));
  reference::Profile prof;
  prof.band_hz = {24.803f};
  // Widening the float directly would give a double slightly off 24.803, so the value has to be
  // formed from the float's shortest text.
  EXPECT_EQ(to_json(prof)["band_hz"][0].get<double>(), 24.803);  // the float as its text spells it
  // Reading from a value follows the same rules.
  auto bad = from_json<MidiMap>(nlohmann::json{{"cc", 7}, {"track", "t"}, {"param", "pan"}, {"min", -1}});
  ASSERT_FALSE(bad.ok());
  // A JSON value has no text position, so the message ends without the line and column that
  // reading from text adds.
  EXPECT_EQ(bad.error(), "missing field `max`");
  // Text written by one form is parsed and read by the other, which shows that the two agree on
  // keys and variants.
  auto bus = from_json<Track>(nlohmann::json::parse(write_record(t)));
  ASSERT_TRUE(bus.ok()) << bus.error();
  EXPECT_EQ(*bus, t);
}

// A refused value is quoted in part: a 1 MB string where the tempo or a track's kind goes, or
// one the JSON reader stops in, gives a short error.
TEST(ProjectFile, ARefusalQuotesOnlyTheStartOfALongValue) {
  // Each of the three texts puts the long string in a different place: a number field, a variant
  // name, and a string broken by a raw newline, where the JSON reader itself gives up before any
  // field is checked.
  const std::string long_text(1'000'000, 'a');
  for (const std::string& text : {R"({"name":"x","bpm":")" + long_text + R"("})",
                                  R"({"name":"x","tracks":[{"kind":")" + long_text + R"("}]})",
                                  R"({"name":"x","bpm":")" + long_text + "\n\"}"}) {
    auto p = read_project(text);
    ASSERT_FALSE(p);
    // The failure message is cut as well, so that a regression does not print a million
    // characters.
    EXPECT_LT(p.error().size(), 300u) << p.error().substr(0, 400);
    // At least 39 characters of the value must stand right before the ellipsis, so the error still
    // shows how the refused value begins.
    EXPECT_NE(p.error().find(std::string(39, 'a') + "\u2026"), std::string::npos) << p.error().substr(0, 400);
  }
}

}  // namespace
}  // namespace model
