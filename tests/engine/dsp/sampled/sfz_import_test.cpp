/*
 * Builds small SFZ libraries on disk and checks what the importer makes of them. The conversion
 * tests write WAV and SFZ files into a temporary folder, parse the SFZ, hand the result to convert
 * with a display name, and compare the manifest and the report counts. The import tests make the
 * whole trip in one call, then read the written folder back or check the error text. The bass
 * library is shared by the full conversion test and the folder test, so a change to it shifts the
 * expected numbers in both.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/content/sfz/convert.h"
#include "engine/content/sfz/import.h"
#include "engine/media/decode.h"
#include "tests/engine/dsp/sampled/corpus.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
namespace sfz = dsp::sampled::sfz;
using namespace sampled_corpus;

// A small fingered bass library: two keyswitched articulations with velocity layers and
// round robins, release samples, sampler-chunk loops and roots, and regions that cannot be used.
fs::path write_bass_library(const fs::path& root) {
  // The SFZ file goes into Programs and the audio into samples beside it, so default_path has to
  // climb one level. LICENSE.txt also lies above the SFZ file, which makes the licence lookup walk
  // up to find it.
  const fs::path lib = root / "Test Library";
  // Three files for each of the four roots make 12; the slap and release samples bring the library
  // to the 14 files that the report expects.
  for (int n : {28, 33, 38, 43}) {
    // Of the sample files, just the soft ones carry a sampler chunk, with root n and a loop whose
    // last frame, 4999, is inclusive. Their regions can therefore say pitch_keycenter=sample,
    // while the hard ones must spell the root out as a number.
    write_wav(lib / "samples" / ("soft_" + std::to_string(n) + ".wav"), tone(100, 9600, 44100), 44100,
              Smpl{std::uint32_t(n), std::pair{1000u, 4999u}});
    write_wav(lib / "samples" / ("hard_" + std::to_string(n) + "_a.wav"), tone(100, 9600, 44100), 44100);
    write_wav(lib / "samples" / ("hard_" + std::to_string(n) + "_b.wav"), tone(100, 9600, 44100), 44100);
  }
  write_wav(lib / "samples" / "slap.wav", tone(100, 4800, 44100), 44100);
  write_wav(lib / "samples" / "rel.wav", tone(100, 2400, 44100), 44100);
  write_text(lib / "LICENSE.txt", "Creative Commons CC BY 4.0");
  std::string text =
      "<control> default_path=../samples/ set_cc64=0 label_cc7=Volume\n"
      "<global> ampeg_release=0.3 cutoff=500\n"
      "<group> sw_last=24 sw_label=Finger sw_default=24\n";
  const int roots[] = {28, 33, 38, 43};
  // The zones meet without gap or overlap: 28-30, 31-35, 36-40 and 41-47. For i = 1 the root is
  // 33, so lo is 33 - 2 = 31 and hi is 38 - 3 = 35. The outer keys are fixed, and the test for i
  // == 3 also keeps roots[i + 1] inside the array.
  for (int i = 0; i < 4; ++i) {
    const int n = roots[i];
    const std::string lo = std::to_string(i == 0 ? 28 : n - 2),
                      hi = std::to_string(i == 3 ? 47 : roots[i + 1] - 3);
    const std::string key = " lokey=" + lo + " hikey=" + hi + " pitch_keycenter=sample";
    text += "<region> sample=soft_" + std::to_string(n) + ".wav lovel=1 hivel=80" + key + "\n";
    // The two hard regions of a root share keys and velocities and differ in seq_position, so they
    // end up as two round robins of one layer above the soft one.
    text += "<region> sample=hard_" + std::to_string(n) +
            "_a.wav lovel=81 hivel=127 seq_position=1 pitch_keycenter=" + std::to_string(n) + " lokey=" + lo +
            " hikey=" + hi + "\n";
    // One region per root has trigger=first, which gives the count of 4 under that entry in the
    // report.
    text += "<region> sample=hard_" + std::to_string(n) +
            "_b.wav lovel=81 hivel=127 seq_position=2 pitch_keycenter=" + std::to_string(n) + " lokey=" + lo +
            " hikey=" + hi + " trigger=first\n";
  }
  // The slap and release regions are usable. The bare group header after them drops the release
  // trigger and the keyswitch, so the six regions that follow each fail for a reason of their own:
  // a generator, a missing file, controller 64 resting at 0 when 64 is needed, crossed keys,
  // crossed velocities, and no sample at all.
  text +=
      "<group> sw_last=25 sw_label=Slap\n<region> sample=slap.wav lokey=28 hikey=47 pitch_keycenter=38 "
      "loop_mode=one_shot\n"
      "<group> trigger=release sw_last=24\n<region> sample=rel.wav lokey=28 hikey=47 pitch_keycenter=38\n"
      "<group>\n<region> sample=*sine\n<region> sample=gone.wav\n<region> sample=slap.wav locc64=64\n"
      "<region> sample=slap.wav lokey=60 hikey=50\n<region> sample=slap.wav lovel=90 hivel=80\n<region>\n"
      "<curve> v0=0\n";
  write_text(lib / "Programs" / "Test Bass.sfz", text);
  return lib / "Programs" / "Test Bass.sfz";
}

TEST(SfzImport, ConvertsABassLibrary) {
  test_support::TempDir dir("sfz-convert");
  const fs::path file = write_bass_library(dir.path());
  auto parsed = sfz::parse(file);
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  auto [m, report] = sfz::convert(file, *parsed, "Test Bass");
  // Twelve layered regions, the slap, the release and six unusable ones make 20. The skip reasons
  // below add up to 6, the difference from the 14 imported.
  EXPECT_EQ(report.regions, 20u);
  EXPECT_EQ(report.imported_regions, 14u);
  EXPECT_EQ(report.skipped,
            (std::map<std::string, std::uint64_t>{{"built-in generator sample (*sine, *noise ...)", 1},
                                                  {"empty key range", 1},
                                                  {"empty velocity range", 1},
                                                  {"needs a controller away from its default (locc/hicc)", 1},
                                                  {"no sample", 1},
                                                  {"sample file not found", 1}}));
  // The missing file is reported with the default_path prefix as the SFZ writes it, not as a
  // resolved path on disk.
  EXPECT_EQ(report.missing_files, std::vector<std::string>{"../samples/gone.wav"});
  EXPECT_EQ(report.ignored.at("cutoff"), 19u);
  EXPECT_EQ(report.ignored.at("trigger=first (played as attack)"), 4u);
  // Controller opcodes are counted under one name with N in place of the number, so locc64 appears
  // as loccN and label_cc7 as label_ccN.
  EXPECT_EQ(report.used.at("loccN"), 1u);
  EXPECT_EQ(report.ignored_control, std::vector<std::string>{"label_ccN"});
  EXPECT_EQ(report.skipped_headers.at("curve"), 1u);
  EXPECT_EQ(report.files, 14u);
  ASSERT_EQ(m.articulations.size(), 3u);
  EXPECT_EQ(m.articulations[0].id, "finger");
  EXPECT_EQ(m.articulations[0].keyswitch, 24);
  EXPECT_EQ(m.articulations[1].id, "slap");
  EXPECT_EQ(m.articulations[1].kind, "oneshot");
  // Release regions form an articulation of their own, tied through for_ to the one that shares
  // their sw_last of 24. That is how two keyswitches lead to three articulations.
  EXPECT_EQ(m.articulations[2].id, "finger-release");
  EXPECT_EQ(m.articulations[2].for_, "finger");
  EXPECT_EQ(m.profile, "fretted");
  EXPECT_EQ(m.family, "bass");
  ASSERT_TRUE(m.fretted);
  EXPECT_EQ(m.fretted->strings.size(), 4u);
  EXPECT_EQ(m.fretted->frets, 20);
  EXPECT_EQ(m.range, (std::array<std::uint8_t, 2>{28, 47}));
  // ampeg_release comes from the global header in seconds and is stored in milliseconds: 0.3
  // becomes 300.
  EXPECT_EQ(m.play.at("release_ms"), 300);
  EXPECT_EQ(m.play.at("release_noise"), 1);
  EXPECT_EQ(m.play.at("legato"), 0);
  const auto& first = m.articulations[0].zones[0];
  EXPECT_EQ(first.root, 28);
  ASSERT_EQ(first.layers.size(), 2u);
  EXPECT_EQ(first.layers[0].vel, (std::array<std::uint8_t, 2>{1, 80}));
  EXPECT_EQ(first.layers[1].rr.size(), 2u);
  ASSERT_TRUE(first.layers[0].rr[0].loop_frames);
  // The sampler chunk's inclusive end of 4999 turns into an exclusive end of 5000.
  EXPECT_EQ((*first.layers[0].rr[0].loop_frames)[1], 5000u);
  // The streamed message is evaluated only when the check fails, so front() is never called on an
  // empty list.
  EXPECT_TRUE(m.problems().empty()) << m.problems().front();
  ASSERT_GE(report.notes.size(), 1u);
  // Note names count C4 as 60, which makes keys 24 and 25 C1 and C#1.
  EXPECT_EQ(report.notes[0], "2 keyswitches (C1, C#1); regions without sw_last play in every articulation");
  EXPECT_EQ(report.articulations[0].round_robins, 2u);
}

// An articulation that most of its regions make one-shot is named by its id in the note about
// the regions that sustain.
TEST(SfzImport, LoopModeNoteNamesTheArticulationId) {
  test_support::TempDir dir("sfz-loop-note");
  const fs::path lib = dir.path() / "Hits";
  std::string text;
  for (int n : {40, 41, 42, 43}) {
    write_wav(lib / (std::to_string(n) + ".wav"), tone(100, 4800, 44100), 44100);
    // Keys 40 to 42 are one-shot and 43 has no loop_mode, so three of four regions decide the kind
    // and one is left for the note to count. Without a sw_last the articulation gets the id
    // default, the name the note has to use.
    text += "<region> sample=" + std::to_string(n) + ".wav key=" + std::to_string(n) +
            (n < 43 ? " loop_mode=one_shot\n" : "\n");
  }
  write_text(lib / "Hits.sfz", text);
  auto parsed = sfz::parse(lib / "Hits.sfz");
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  auto [m, report] = sfz::convert(lib / "Hits.sfz", *parsed, "Hits");
  ASSERT_EQ(m.articulations.size(), 1u);
  EXPECT_EQ(m.articulations[0].kind, "oneshot");
  EXPECT_EQ(report.notes, std::vector<std::string>{
                              "1 default: regions whose loop_mode differs from the articulation (oneshot)"});
}

// "loop_mode without loop points" counts the regions that want a loop (by their loop_mode, or
// without one by their file's loop) and get none from their opcodes or their file.
TEST(SfzImport, LoopModeWithoutLoopPointsCountsWantedLoops) {
  test_support::TempDir dir("sfz-loop-asked");
  // The two files differ in their sampler chunk: plain.wav can loop only through opcodes, while
  // looped.wav brings a loop from frame 1000 up to 5000.
  write_wav(dir / "plain.wav", tone(100, 9600), 48000);
  write_wav(dir / "looped.wav", tone(100, 9600), 48000, Smpl{60, std::pair{1000u, 4999u}});
  // loops tells whether the imported sample ends up with a loop, counted whether the report lists
  // a wanted loop that was not found. Both are false when no loop is wanted, and they cannot both
  // be true for a single region.
  struct Case {
    std::string opcodes;
    bool loops;
    bool counted;
  };
  // In the second case the loop would end at 50, before its start at 100, so the opcodes give no
  // loop and the plain file has none to fall back on. The third has the points in order and needs
  // nothing from the file.
  const Case cases[] = {
      {"sample=plain.wav loop_mode=loop_continuous", false, true},
      {"sample=plain.wav loop_mode=loop_sustain loop_start=100 loop_end=50", false, true},
      {"sample=plain.wav loop_mode=loop_continuous loop_start=100 loop_end=2000", true, false},
      {"sample=looped.wav loop_mode=loop_sustain", true, false},
      {"sample=plain.wav loop_mode=no_loop", false, false},
      // The file's loop, cut off by the region's own start: no loop, though the file wants one.
      {"sample=looped.wav loop_start=6000", false, true},
      {"sample=looped.wav loop_mode=one_shot", false, false},
  };
  for (const Case& c : cases) {
    write_text(dir / "one.sfz", "<region> key=60 " + c.opcodes + "\n");
    auto parsed = sfz::parse(dir / "one.sfz");
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    auto [m, report] = sfz::convert(dir / "one.sfz", *parsed, "One");
    ASSERT_EQ(report.imported_regions, 1u) << c.opcodes;
    EXPECT_EQ(m.articulations.at(0).zones.at(0).layers.at(0).rr.at(0).loop_frames.has_value(), c.loops)
        << c.opcodes;
    // count gives 0 or 1 for the presence of the entry, so this also catches an entry that should
    // not be there, where at() would throw.
    EXPECT_EQ(report.ignored.count("loop_mode without loop points"), c.counted ? 1u : 0u) << c.opcodes;
  }
}

// A controller number written with leading zeros is the same controller, in the control
// section's defaults and in a region's conditions alike.
TEST(SfzImport, ControllerNumbersWithLeadingZeros) {
  test_support::TempDir dir("sfz-cc-zeros");
  const fs::path lib = dir.path() / "Pads";
  write_wav(lib / "a.wav", tone(100, 4800, 44100), 44100);
  // skipped tells whether the region's condition fails at the controller's default. There is one
  // region per case, so it also settles whether 0 or 1 regions are imported.
  const struct {
    std::string control, region;
    bool skipped;
  } cases[] = {
      {"", "locc0064=64", true},                   // controller 64 rests at 0, below 64
      {"set_cc0064=100", "locc64=64", false},      // its default is 100
      {"set_cc064=100", "hicc00000064=90", true},  // at 100 it is above 90
  };
  for (const auto& c : cases) {
    // With no control text the header is left out altogether, so the first case relies on the
    // resting value that holds without any set_cc.
    write_text(lib / "Pads.sfz", (c.control.empty() ? "" : "<control> " + c.control + "\n") +
                                     "<region> sample=a.wav key=60 " + c.region + "\n");
    auto parsed = sfz::parse(lib / "Pads.sfz");
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    auto [m, report] = sfz::convert(lib / "Pads.sfz", *parsed, "Pads");
    EXPECT_EQ(report.skipped.count("needs a controller away from its default (locc/hicc)"),
              c.skipped ? 1u : 0u)
        << c.control << " / " << c.region;
    EXPECT_EQ(report.imported_regions, c.skipped ? 0u : 1u) << c.control << " / " << c.region;
  }
}

// Imports the same library twice under one root, first in place and then with copies. The second
// run has its own id and so its own folder, which keeps the two results apart.
TEST(SfzImport, WritesTheFolderInPlaceOrWithCopies) {
  test_support::TempDir dir("sfz-import");
  const fs::path file = write_bass_library(dir.path());
  const fs::path root = dir / "Instruments";
  auto in_place = sfz::import(file, root, {});
  ASSERT_TRUE(in_place.ok()) << in_place.error();
  EXPECT_EQ(in_place->folder, root / "test-bass");
  EXPECT_EQ(in_place->manifest.license, "CC-BY-4.0");
  EXPECT_EQ(in_place->manifest.made.at("samples"), "in place");
  EXPECT_EQ(in_place->manifest.about,
            "Sampled bass: 2 velocity layers, 2 round robins, release samples, 2 keyswitched articulations. "
            "Imported "
            "from Test Bass.sfz (14 regions; 2 SFZ opcodes not used, listed in sfz-import.json).");
  // Directory iteration has no fixed order, so the names are sorted before they are compared. The
  // complete list also shows that the in-place import copies neither samples nor the licence file.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(in_place->folder))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"instrument.json", "sfz-import.json"}));
  const auto report = nlohmann::json::parse(std::ifstream(in_place->folder / "sfz-import.json"));
  EXPECT_EQ(report["imported_regions"], 14);
  EXPECT_EQ(report["range"], nlohmann::json::array({28, 47}));
  EXPECT_EQ(report.begin().key(), "articulations");  // parsed back sorted; the file keeps its own order
  // The order of keys on disk can only be seen in the raw bytes. rfind with position 0 is a prefix
  // test: it matches at the very start or not at all.
  std::ifstream raw(in_place->folder / "sfz-import.json");
  std::string first_lines(64, '\0');
  raw.read(first_lines.data(), 64);
  EXPECT_EQ(first_lines.rfind("{\n  \"sfz\": ", 0), 0u);

  sfz::ImportOptions copy;
  copy.copy = true;
  // The id is put into folder form before use: lower case, with a hyphen for the space.
  copy.id = "Copied Bass";
  copy.license = "";
  auto copied = sfz::import(file, root, copy);
  ASSERT_TRUE(copied.ok()) << copied.error();
  EXPECT_EQ(copied->folder, root / "copied-bass");
  EXPECT_EQ(copied->manifest.license, "");
  EXPECT_EQ(copied->report.notes.back(),
            "copied 14 samples into the instrument folder as 48 kHz 24-bit FLAC");
  EXPECT_TRUE(fs::exists(copied->folder / "LICENSE.txt"));
  // The first soft sample was written at 44.1 kHz, so its loop has to move with the resampled
  // audio. The ratio is 160/147: 1000 becomes 1088.4 and 5000 becomes 5442.2, kept as whole
  // frames. Left unscaled, the loop would cover a different stretch of sound.
  const auto& s = copied->manifest.articulations[0].zones[0].layers[0].rr[0];
  EXPECT_EQ(s.files.at("main"), "samples/0000-soft-28.flac");
  // The 44.1 kHz loop (1000, 5000) moves to 48 kHz frames.
  EXPECT_EQ(*s.loop_frames, (std::array<std::uint64_t, 2>{1088, 5442}));
  auto decoded = media::decode(copied->folder / "samples" / "0000-soft-28.flac");
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  EXPECT_EQ(decoded->sample_rate, 48000);
  // 9600 frames at 44.1 kHz come to about 10449 at 48 kHz; the tolerance of two frames leaves room
  // for rounding at the ends.
  EXPECT_NEAR(double(decoded->channels[0].size()), 9600 * 48000.0 / 44100, 2);
  EXPECT_TRUE(copied->manifest.problems(copied->folder).empty());
}

TEST(SfzImport, ABareFileNameFindsTheLicenceInTheCurrentFolder) {
  test_support::TempDir dir("sfz-import-bare");
  write_wav(dir / "a.wav", tone(220, 4800), 48000);
  write_text(dir / "Bare.sfz", "<region>sample=a.wav\n");
  write_text(dir / "LICENSE", "Released under CC0");
  // The current folder belongs to the whole process, so it is put back straight after the import
  // and before the first check. ASSERT_TRUE returns from the test on failure, and a restore placed
  // after it would be skipped, leaving later tests in the wrong folder.
  const fs::path before = fs::current_path();
  fs::current_path(dir.path());
  // A bare name has an empty parent path, which must be read as the current folder for the licence
  // to be found.
  auto r = sfz::import("Bare.sfz", dir / "Instruments", {});
  fs::current_path(before);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->manifest.license, "CC0-1.0");
}

TEST(SfzImport, ErrorsInTheUsersWords) {
  test_support::TempDir dir("sfz-import");
  const fs::path root = dir / "Instruments";
  auto folder = sfz::import(dir.path(), root, {});
  EXPECT_EQ(folder.error(), dir.path().string() + " is not an SFZ file");
  // Opcodes without a region header parse without error but yield no regions. That has its own
  // message, apart from the case below where regions exist and none is usable.
  write_text(dir / "frag.sfz", "sample=x.wav\n");
  EXPECT_EQ(sfz::import(dir / "frag.sfz", root, {}).error(),
            (dir / "frag.sfz").string() +
                " gave no playable instrument: it has no <region>s (an #include fragment?)");
  // None of the four files exists at this point, and a.wav is written only after the check.
  // Written earlier, it would make one region usable and the import would no longer fail.
  write_text(dir / "gone.sfz",
             "<region>sample=a.wav\n<region>sample=b.wav\n<region>sample=c.wav\n<region>sample=d.wav\n");
  EXPECT_EQ(sfz::import(dir / "gone.sfz", root, {}).error(),
            (dir / "gone.sfz").string() +
                " gave no playable instrument: none of its 4 regions could be used ({\"sample file not "
                "found\": 4})");
  write_wav(dir / "a.wav", tone(100, 1000), 48000);
  sfz::ImportOptions bad;
  // No character of this id can be kept, so nothing is left to name the folder.
  bad.id = "!!!";
  write_text(dir / "one.sfz", "<region>sample=a.wav\n");
  EXPECT_EQ(sfz::import(dir / "one.sfz", root, bad).error(), "give the instrument an id");
  sfz::ImportOptions blank;
  // A name made of spaces counts as not given, and the title comes from the file name instead:
  // one.sfz gives One.
  blank.name = "   ";
  auto ok = sfz::import(dir / "one.sfz", root, blank);
  ASSERT_TRUE(ok.ok()) << ok.error();
  EXPECT_EQ(ok->manifest.name, "One");
  EXPECT_EQ(ok->manifest.about, "Sampled instrument: 1 velocity layer. Imported from one.sfz (1 regions).");
}

TEST(SfzImport, FindsFilesAndMakesNames) {
  test_support::TempDir dir("sfz-find");
  // The paths probe depth, case and odd names. x.sfz lies three folders down and is found, y.sfz
  // lies four down and is not. A.SFZ shows that the extension may be in capitals. std::filesystem
  // sees .sfz as a stem without an extension, and it is left out.
  for (const char* p : {"a/b/c/x.sfz", "a/b/c/d/y.sfz", "A.SFZ", ".sfz", "z.txt", "m/n.sfz"})
    write_text(dir / p, "");
  EXPECT_EQ(sfz::find_sfz(dir.path()),
            (std::vector<fs::path>{dir / "A.SFZ", dir / "a/b/c/x.sfz", dir / "m/n.sfz"}));
  EXPECT_EQ(sfz::pretty("grand_piano-v2"), "Grand Piano V2");
  EXPECT_EQ(sfz::pretty("__x"), "X");
  EXPECT_EQ(sfz::pretty("my_grand-piano.soft"), "My Grand Piano Soft");
  // Only the first letter of a word is raised and the others keep their case, so pIANO becomes
  // PIANO and not Piano.
  EXPECT_EQ(sfz::pretty("pIANO_mf"), "PIANO Mf");
  EXPECT_EQ(sfz::pretty(" -._"), "");
}

}  // namespace

namespace {

// One region's keys, root and velocities as the conversion reads them.
TEST(SfzImport, RegionKeysRootsAndVelocities) {
  test_support::TempDir dir("sfz-regions");
  write_wav(dir / "x.wav", tone(100, 2000), 48000);
  // control is a header line placed before the region, and may be empty. keys, root and vel are
  // what the converted zone must hold once offsets, defaults and limits have been applied.
  struct Case {
    std::string control, opcodes;
    std::array<std::uint8_t, 2> keys;
    int root;
    std::array<std::uint8_t, 2> vel;
  };
  // Unreadable keys fall back to 0 and 127, and a hikey of 200 is held at 127. With c4 as 60,
  // note_offset=2 gives 62 and octave_offset=-1 gives 48. In the last case the keys come to
  // -2147483647 + 2147483647 = 0 and -2147483520 + 2147483647 = 127, while the default root of 60
  // plus the offset would leave 32 bits and is held at 127.
  const Case cases[] = {
      {"", "key=36 pitch_keycenter=40", {36, 36}, 36, {1, 127}},  // a one-key zone keeps its key as root
      {"", "key=36", {36, 36}, 36, {1, 127}},
      {"", "lokey=x hikey=y pitch_keycenter=c4", {0, 127}, 60, {1, 127}},
      // Velocities 1..63 (0 counts as 1, 63.9 as 63); the empty layer above joins the one below.
      {"", "lokey=40 hikey=200 lovel=0 hivel=63.9", {40, 127}, 60, {1, 127}},
      {"<control> note_offset=2", "lokey=c4 hikey=c4", {62, 62}, 62, {1, 127}},
      {"<control> octave_offset=-1", "key=c4", {48, 48}, 48, {1, 127}},
      // A note offset at the top of 32 bits: the default root lies above every key.
      {"<control> note_offset=2147483647", "lokey=-2147483647 hikey=-2147483520", {0, 127}, 127, {1, 127}},
  };
  for (const Case& c : cases) {
    write_text(dir / "one.sfz", c.control + "\n<region> sample=x.wav " + c.opcodes + "\n");
    auto parsed = sfz::parse(dir / "one.sfz");
    ASSERT_TRUE(parsed.ok());
    auto [m, report] = sfz::convert(dir / "one.sfz", *parsed, "One");
    ASSERT_EQ(m.articulations.size(), 1u) << c.opcodes;
    const auto& z = m.articulations[0].zones;
    ASSERT_FALSE(z.empty()) << c.opcodes;
    EXPECT_EQ(*z.front().keys, c.keys) << c.opcodes;
    EXPECT_EQ(*z.back().keys, c.keys) << c.opcodes;  // tracking regions merge into one zone
    EXPECT_EQ(z.front().root, c.root) << c.opcodes;
    EXPECT_EQ(z.front().layers[0].vel, c.vel) << c.opcodes;
  }
  // Skips: an empty sample name and crossed velocities; loop_mode without loop points. A
  // missing file whose keys are crossed counts as missing: the file is looked for first.
  write_text(dir / "bad.sfz",
             "<region> sample= \n<region> sample=x.wav lovel=90 hivel=80\n<region> sample=x.wav "
             "loop_mode=loop_continuous\n<region> sample=gone.wav lokey=60 hikey=50\n");
  auto parsed = sfz::parse(dir / "bad.sfz");
  auto [m, report] = sfz::convert(dir / "bad.sfz", *parsed, "Bad");
  EXPECT_EQ(report.skipped.at("sample file not found"), 2u);
  EXPECT_EQ(report.skipped.at("empty velocity range"), 1u);
  EXPECT_EQ(report.skipped.count("empty key range"), 0u);
  EXPECT_EQ(report.missing_files, (std::vector<std::string>{"", "gone.wav"}));
  EXPECT_EQ(report.ignored.at("loop_mode without loop points"), 1u);
  EXPECT_FALSE(m.articulations[0].zones[0].layers[0].rr[0].loop_frames);
  // A bass whose lowest sample is below a five-string's B plays as generic.
  write_text(dir / "low.sfz", "<region> sample=x.wav key=20\n");
  parsed = sfz::parse(dir / "low.sfz");
  auto [low, low_report] = sfz::convert(dir / "low.sfz", *parsed, "Electric Bass");
  // Key 20 is G#0, three semitones under a five-string's B0 at 23. Only the playing profile
  // changes; the family still follows the name.
  EXPECT_EQ(low.profile, "generic");
  EXPECT_EQ(low.family, "bass");
  EXPECT_EQ(low_report.notes.back(),
            "bass goes below a standard tuning (lowest sample G#0): plays as generic, not on strings");
  parsed = sfz::parse(dir / "low.sfz");
  // Bassoon begins with the letters of bass and still gets no family, so a matching prefix is not
  // enough.
  EXPECT_EQ(sfz::convert(dir / "low.sfz", *parsed, "Bassoon Section").first.family, "");
}

// "inf" and "nan" are no numbers: each opcode falls back to its default instead of carrying a
// value that no field can hold.
TEST(SfzImport, NonFiniteValuesCountAsAbsent) {
  test_support::TempDir dir("sfz-non-finite");
  write_wav(dir / "x.wav", tone(100, 2000), 48000);
  // Apart from the sample and the key, every value here is non-finite, so the region has to
  // convert like one that gives just those two.
  write_text(dir / "one.sfz",
             "<region> sample=x.wav key=60 offset=inf end=nan lovel=nan hivel=-inf volume=inf "
             "amplitude=nan seq_position=inf lorand=nan\n");
  auto parsed = sfz::parse(dir / "one.sfz");
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  auto [m, report] = sfz::convert(dir / "one.sfz", *parsed, "One");
  ASSERT_EQ(m.articulations.size(), 1u);
  ASSERT_EQ(m.articulations[0].zones.size(), 1u);
  const auto& layer = m.articulations[0].zones[0].layers.at(0);
  EXPECT_EQ(layer.vel, (std::array<std::uint8_t, 2>{1, 127}));
  ASSERT_EQ(layer.rr.size(), 1u);
  EXPECT_FALSE(layer.rr[0].offset);
  EXPECT_FALSE(layer.rr[0].end);
  // volume falls back to 0 dB and amplitude to full level, which together leave the gain at 0 dB.
  EXPECT_EQ(layer.rr[0].gain_db, 0.0f);
  // An end far past any file stays far past it: the inclusive end plus one does not wrap to 0.
  write_text(dir / "huge.sfz", "<region> sample=x.wav key=60 end=1e30\n");
  auto huge = sfz::parse(dir / "huge.sfz");
  ASSERT_TRUE(huge.ok()) << huge.error();
  const auto far = sfz::convert(dir / "huge.sfz", *huge, "Huge").first;
  ASSERT_EQ(far.articulations.size(), 1u);
  const auto& rr = far.articulations[0].zones.at(0).layers.at(0).rr.at(0);
  // 1e30 does not fit in 64 bits, so the end may be dropped or held at a large value, and both
  // pass. An end of 0 would leave no audio to play.
  EXPECT_TRUE(!rr.end || *rr.end > 0);
}

}  // namespace
