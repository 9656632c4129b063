// The export dialog's settings as the export command and the file plan, the status line of its
// bottom band and the lines of its written-file report (pure, no window).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/app/export_window.h"
#include "engine/export/request.h"
#include "engine/model/project.h"

namespace {

using Json = nlohmann::json;
namespace eu = app::export_ui;

// Builds tracks with the ids tA, tB and tC. A stays without clips and so has no stem, B's clip
// runs to 11 s and C's to 12 s, which makes 12 the song's end. The tests below rely on these ids,
// names and lengths, so a change here alters their expected commands, file names and range ends.
model::Project demo_project() {
  model::Project p = model::Project::new_("Demo", 48000.0);
  const char* names[] = {"A", "B", "C"};
  for (int i = 0; i < 3; ++i) {
    model::Track t = model::Track::new_(model::TrackKind::audio, names[i], p.tracks.size());
    // Replaces the id the track was made with by a fixed one, so that stem_choices can be keyed by
    // it and the expected "tracks" list can spell it out.
    t.id = std::string("t") + names[i];
    if (i > 0) t.clips.push_back(model::Clip::audio("take", "as1", 0.0, 10.0 + i));
    p.tracks.push_back(t);
  }
  return p;
}

// Each case changes a new dialog through its setter, and the command built from that dialog must
// match in name and in arguments. The expected JSON is complete, so an argument that is added or
// dropped fails as surely as a wrong value.
TEST(ExportDialogCommand, EachDialogStateSendsItsCommand) {
  const model::Project project = demo_project();
  struct Case {
    // More than a label for failures: the loop below looks for the word "muted" in it and mutes
    // track C when it is there, so rewording a case can change what it tests.
    const char* what;
    // A plain function pointer, which the lambdas convert to because they capture nothing. A
    // setter that captured a local would not compile here.
    void (*set)(eu::ExportDialog&);
    const char* command;
    const char* args;
  };
  const Case cases[] = {
      {"a new record on the Mix tab", [](eu::ExportDialog&) {}, "export_mix",
       R"({"range":"song","tail":"auto","tail_db":-80.0,"tail_max":15.0,"format":"wav","bit_depth":24,
           "dither":true,"path":"/x/Demo.wav","master":true})"},
      {"FLAC after WAV 32 float, custom range, fixed tail, real time, 96 kHz",
       [](eu::ExportDialog& d) {
         // Format 1 is FLAC. Bits stays at the 32-bit float choice made for WAV, yet the command
         // must carry 24, so the depth is adjusted to the format when the command is built.
         d.format = 1;
         d.bits = 2;
         d.range = eu::Range::custom;
         // The range runs backwards on purpose: 4 to 2 goes out unchanged, as building the command
         // does not put the ends in order. Opening the dialog is where such a range is replaced.
         d.start = 4;
         d.end = 2;
         // A fixed tail sends its length as a number, here the dialog's default of 2.0, in place
         // of "auto" with its tail_db and tail_max.
         d.tail = eu::Tail::fixed;
         d.realtime = true;
         d.rate = 4;
         d.mix_master = false;
         // The spaces around the name are trimmed while the one inside stays, giving "/x/My
         // Mix.flac".
         d.name = "  My Mix ";
       },
       "export_mix",
       R"({"start":4.0,"end":2.0,"tail":2.0,"realtime":true,"format":"flac","bit_depth":24,"sample_rate":96000,
           "dither":true,"path":"/x/My Mix.flac","master":false})"},
      {"MP3 VBR with tags (a blank artist, a year padded with spaces of every kind)",
       [](eu::ExportDialog& d) {
         d.format = 2;
         d.mp3_vbr = true;
         d.tail = eu::Tail::none;
         d.title = " Song ";
         d.artist = "   ";
         // U+2003, U+2009 and U+202F are Unicode spaces that trimming only ASCII blanks would
         // leave in place. The year must come out as "1999", and the artist made of blanks must
         // vanish from the tags altogether.
         d.year = "\u2003 1999\u2009\u202f";
         d.track = "3/12";
       },
       "export_mix",
       R"({"range":"song","tail":"none","format":"mp3","mp3_mode":"vbr","dither":true,"path":"/x/Demo.mp3",
           "master":true,"tags":{"title":"Song","year":"1999","track":"3/12"}})"},
      {"Stems untouched (a muted track off by default) names no tracks",
       [](eu::ExportDialog& d) { d.tab = eu::Tab::stems; }, "export_stems",
       R"({"range":"song","tail":"auto","tail_db":-80.0,"tail_max":15.0,"format":"wav","bit_depth":24,"dither":true,
           "dir":"/x/Stems","stems":"tracks","master":false})"},
      {"Stems with one unticked, by bus, prefix, through the master",
       [](eu::ExportDialog& d) {
         d.tab = eu::Tab::stems;
         // With one stem off, the command has to list those that remain. Only tC is left, since
         // track A has no clips and is no stem to begin with.
         d.stem_choices["tB"] = false;
         d.stems_prefix = " Song ";
         d.stems_master = true;
       },
       "export_stems",
       R"({"range":"song","tail":"auto","tail_db":-80.0,"tail_max":15.0,"format":"wav","bit_depth":24,"dither":true,
           "dir":"/x/Stems","stems":"tracks","master":true,"prefix":"Song","tracks":["tC"]})"},
      {"a stem unticked and ticked again is the default again",
       [](eu::ExportDialog& d) {
         d.tab = eu::Tab::stems;
         // The map now holds an entry for tB, but it equals the default. The command must compare
         // choices with their defaults rather than test whether the map is empty, or it would list
         // tracks here.
         d.stem_choices["tB"] = true;
       },
       "export_stems",
       R"({"range":"song","tail":"auto","tail_db":-80.0,"tail_max":15.0,"format":"wav","bit_depth":24,"dither":true,
           "dir":"/x/Stems","stems":"tracks","master":false})"},
      {"Delivery with the default targets and the loop range",
       [](eu::ExportDialog& d) {
         d.tab = eu::Tab::delivery;
         d.range = eu::Range::loop;
         // With an empty name the command has no "name" argument, while the next case sets one and
         // sees it sent. Delivery also writes to the folder itself, where stems go to a "Stems"
         // folder inside it.
         d.name = "";
       },
       "export_targets",
       R"({"range":"loop","tail":"auto","tail_db":-80.0,"tail_max":15.0,"dir":"/x","targets":[
           {"name":"streaming","format":"wav","bit_depth":24,"ceiling_db":-1.0,"lufs":-14.0},
           {"name":"loud","format":"wav","bit_depth":24,"ceiling_db":-1.0,"lufs":-9.0},
           {"name":"archive","format":"wav","bit_depth":24,"ceiling_db":-1.0}]})"},
      {"Delivery with the cd and mp3 targets on, named",
       [](eu::ExportDialog& d) {
         d.tab = eu::Tab::delivery;
         d.name = "Master";
         // Sets every target, so the ones on by default are switched off as well. The two left
         // show a target's own settings: cd brings 16 bits and 44100 Hz but no loudness, mp3
         // brings a loudness and a constant bit rate.
         for (eu::DeliveryTarget& t : d.targets)
           t.enabled = std::string(t.key) == "cd" || std::string(t.key) == "mp3";
       },
       "export_targets",
       R"({"range":"song","tail":"auto","tail_db":-80.0,"tail_max":15.0,"dir":"/x","name":"Master","targets":[
           {"name":"cd","format":"wav","bit_depth":16,"ceiling_db":-1.0,"sample_rate":44100},
           {"name":"mp3","format":"mp3","bit_depth":24,"ceiling_db":-1.0,"lufs":-14.0,"mp3_mode":"cbr"}]})"},
      {"a folder whose name is not UTF-8 goes out mended (Mix)",
       [](eu::ExportDialog& d) { d.dir = "/x\xff"; }, "export_mix",
       R"({"range":"song","tail":"auto","tail_db":-80.0,"tail_max":15.0,"format":"wav","bit_depth":24,
           "dither":true,"path":"/x\ufffd/Demo.wav","master":true})"},
      {"a folder whose name is not UTF-8 goes out mended (Stems)",
       [](eu::ExportDialog& d) {
         d.tab = eu::Tab::stems;
         // 0xC3 opens a two-byte UTF-8 sequence that is never completed. It must become a single
         // U+FFFD without swallowing the slash that follows when "Stems" is appended.
         d.dir = "/x\xc3";
       },
       "export_stems",
       R"({"range":"song","tail":"auto","tail_db":-80.0,"tail_max":15.0,"format":"wav","bit_depth":24,"dither":true,
           "dir":"/x\ufffd/Stems","stems":"tracks","master":false})"},
      {"a folder whose name is not UTF-8 goes out mended (Delivery)",
       [](eu::ExportDialog& d) {
         d.tab = eu::Tab::delivery;
         // 0xFF cannot occur anywhere in UTF-8. The JSON library throws when it serialises such a
         // string with its default settings, so the byte has to be replaced before the command is
         // sent.
         d.dir = "/x\xff";
         for (eu::DeliveryTarget& t : d.targets) t.enabled = std::string(t.key) == "archive";
       },
       "export_targets",
       R"({"range":"song","tail":"auto","tail_db":-80.0,"tail_max":15.0,"dir":"/x\ufffd","targets":[
           {"name":"archive","format":"wav","bit_depth":24,"ceiling_db":-1.0}]})"},
  };
  for (const Case& c : cases) {
    eu::ExportDialog d;
    d.dir = "/x";
    c.set(d);
    // A copy for each case, so that the mute set on the next line does not carry over into later
    // cases.
    model::Project p = project;
    p.tracks[2].mute = std::string(c.what).find("muted") != std::string::npos;
    const auto [name, args] = eu::export_command(d, p);
    EXPECT_EQ(name, c.command) << c.what;
    // Compares parsed values, so key order and 4 against 4.0 make no difference, while the order
    // of arrays such as the targets does. The dump in the message replaces invalid bytes, because
    // the default handler would throw and hide the mismatch.
    EXPECT_EQ(args, Json::parse(c.args)) << c.what << "\n"
                                         << args.dump(-1, ' ', false, Json::error_handler_t::replace);
  }
}

// The steps build on one dialog: until it is reset with {}, each expectation also depends on the
// fields set before it.
TEST(ExportDialogCommand, ThePlanNamesEveryFileWithItsSettings) {
  model::Project project = demo_project();
  eu::ExportDialog d;
  d.dir = "/x";
  // Captures the dialog by reference, so each call plans from its current state. A row is
  // flattened to "file | summary" to let one comparison cover both.
  const auto plan = [&] {
    std::vector<std::string> out;
    for (const eu::PlanRow& r : eu::export_plan(d, project)) out.push_back(r.file + " | " + r.summary);
    return out;
  };
  using Rows = std::vector<std::string>;
  EXPECT_EQ(plan(), Rows{"Demo.wav | WAV  \u00b7  24-bit  \u00b7  48 kHz"});
  // Bits 0 is 16-bit, which adds "dithered" to the summary, and rate 1 is 44.1 kHz. The 48 kHz in
  // the row before is the demo project's own rate, used while none is chosen.
  d.bits = 0;
  d.rate = 1;
  EXPECT_EQ(plan(), Rows{"Demo.wav | WAV  \u00b7  16-bit dithered  \u00b7  44.1 kHz"});
  // The 16-bit choice is still set but means nothing for MP3, so the bit rate takes its place. The
  // 44.1 kHz choice carries over.
  d.format = 2;
  EXPECT_EQ(plan(), Rows{"Demo.mp3 | MP3  \u00b7  320 kbps  \u00b7  44.1 kHz"});
  // Stems are numbered by their place among all tracks: A has no clips.
  d = {};
  d.tab = eu::Tab::stems;
  d.stems_prefix = "Song";
  EXPECT_EQ(plan(), (Rows{"Song 02 B.wav | WAV  \u00b7  24-bit  \u00b7  48 kHz",
                          "Song 03 C.wav | WAV  \u00b7  24-bit  \u00b7  48 kHz"}));
  // B and C are the only tracks with clips, so turning both off leaves an empty plan, not a
  // fallback to all stems.
  d.stem_choices = {{"tB", false}, {"tC", false}};
  EXPECT_TRUE(plan().empty());
  d = {};
  d.tab = eu::Tab::delivery;
  d.name = "My Song";
  // The targets are addressed by position: 1 is loud and 3 is cd. Reordering the default list
  // would switch other targets and break the rows below, which follow the list's order.
  d.targets[1].enabled = false;
  d.targets[3].enabled = true;
  EXPECT_EQ(
      plan(),
      (Rows{"My Song - streaming.wav | WAV  \u00b7  24-bit  \u00b7  48 kHz  \u00b7  -14.0 LUFS, -1.0 dBTP",
            "My Song - archive.wav | WAV  \u00b7  24-bit  \u00b7  48 kHz  \u00b7  mix level",
            "My Song - cd.wav | WAV  \u00b7  16-bit dithered  \u00b7  44.1 kHz  \u00b7  mix level"}));
  for (eu::DeliveryTarget& t : d.targets) t.enabled = false;
  EXPECT_TRUE(plan().empty());
}

TEST(ExportDialogCommand, TimesSizesAndFolders) {
  EXPECT_EQ(eu::minutes_text(185.24, 1), "3:05.2");
  EXPECT_EQ(eu::minutes_text(65.25, 3), "1:05.250");
  // Rounding has to happen before the split into minutes and seconds: 59.96 becomes 60.0 at one
  // decimal and must carry over to 1:00.0 instead of showing 0:60.0.
  EXPECT_EQ(eu::minutes_text(59.96, 1), "1:00.0");
  EXPECT_EQ(eu::minutes_text(0, 3), "0:00.000");
  // Sizes use decimal units, 1000 bytes to the kB. 120 bytes would round to 0, so a small file is
  // shown as 1 kB.
  EXPECT_EQ(eu::size_text(120), "1 kB");
  EXPECT_EQ(eu::size_text(412'400), "412 kB");
  EXPECT_EQ(eu::size_text(34'560'000), "34.6 MB");
  EXPECT_EQ(eu::size_text(2'345'000'000), "2.35 GB");
  EXPECT_EQ(eu::tilde_dir("/home/me/Music/Exports", "/home/me"), "~/Music/Exports");
  // The home folder must match up to a path separator. "/home/me" is a textual prefix of
  // "/home/meg/x" but not a parent of it, so the path stays whole.
  EXPECT_EQ(eu::tilde_dir("/home/meg/x", "/home/me"), "/home/meg/x");
}

// Opening fills in only what is empty: a folder and a name the user typed stay, and a range
// whose end is not after its start becomes the whole song, whichever range is chosen.
TEST(ExportDialogOpen, FillsWhatIsEmptyAndKeepsWhatWasTyped) {
  const model::Project project = demo_project();  // its last clip ends at 12 s
  struct Case {
    const char* what;
    void (*set)(eu::ExportDialog&);
    // Null stands for the project's default exports folder, which is computed at run time and so
    // cannot be written in the table.
    const char* dir;
    const char* name;
    double end;
  };
  const std::string exports = export_::exports_dir(project).string();
  const Case cases[] = {
      {"a fresh dialog on the song range", [](eu::ExportDialog&) {}, nullptr, "Demo", 12},
      {"a custom range ending at its start",
       [](eu::ExportDialog& d) {
         // Start and end are both 3, an empty range, so opening must replace the end by the song's
         // end, 12.
         d.range = eu::Range::custom;
         d.start = 3;
         d.end = 3;
       },
       nullptr, "Demo", 12},
      {"a custom range the user set",
       [](eu::ExportDialog& d) {
         d.range = eu::Range::custom;
         d.start = 1;
         d.end = 2;
       },
       nullptr, "Demo", 2},
      {"a typed folder and name",
       [](eu::ExportDialog& d) {
         d.dir = "/x";
         d.name = "Take 2";
       },
       "/x", "Take 2", 12},
  };
  for (const Case& c : cases) {
    eu::ExportDialog d;
    c.set(d);
    // Plays the part of an error left from an earlier attempt. Opening must clear it, or the
    // status line would still show it in the reopened dialog.
    d.start_error = "There is no loop range. Drag one on the top of the ruler.";
    eu::open_export_dialog(d, project, std::nullopt);
    EXPECT_TRUE(d.open) << c.what;
    EXPECT_EQ(d.dir, c.dir != nullptr ? std::string(c.dir) : exports) << c.what;
    EXPECT_EQ(d.name, c.name) << c.what;
    EXPECT_DOUBLE_EQ(d.end, c.end) << c.what;
    EXPECT_FALSE(d.start_error) << c.what;
  }
}

// The cases also fix which source wins: a pending start goes before the reported state, and a
// start error before the idle text.
TEST(ExportDialogStatus, TheBottomBandSaysWhatTheExportDoes) {
  struct Case {
    bool waiting;
    const char* start_error;
    const char* status;
    // The number of files planned, used by the "Ready" text. After an export the count comes from
    // the result instead: one case plans 2 files, reports 1 and must read "1 file".
    std::size_t plan;
    const char* text;
    eu::Tone tone;
    double progress;
  };
  const Case cases[] = {
      {true, nullptr, R"({"state":"done"})", 1, "Starting\u2026", eu::Tone::dim, 0},
      {false, "an export is already running", R"({"state":"idle"})", 1, "an export is already running",
       eu::Tone::red, 0},
      {false, nullptr, R"({"state":"cancelling","progress":0.4})", 1, "Stopping\u2026", eu::Tone::dim, 0.4},
      {false, nullptr, R"({"state":"running","stage":"Rendering the mix","progress":0.42})", 1,
       "Rendering the mix", eu::Tone::text, 0.42},
      {false, nullptr, R"({"state":"running"})", 1, "Rendering", eu::Tone::text, 0},
      {false, nullptr, R"({"state":"cancelled"})", 1, "Cancelled. Nothing was left on disk.", eu::Tone::dim,
       0},
      {false, nullptr, R"({"state":"failed","error":"cannot write /x: permission denied"})", 1,
       "cannot write /x: permission denied", eu::Tone::red, 0},
      {false, nullptr, R"({"state":"failed"})", 1, "The export failed", eu::Tone::red, 0},
      {false, nullptr, R"({"state":"done","elapsed":12.34,"result":{"files":[{},{}]}})", 2,
       "Done: 2 files in 12.3 s", eu::Tone::green, 1},
      {false, nullptr, R"({"state":"done","elapsed":1,"result":{"files":[{}]}})", 2, "Done: 1 file in 1.0 s",
       eu::Tone::green, 1},
      {false, nullptr, R"({"state":"idle"})", 1, "Ready: 1 file to ~/Exports", eu::Tone::dim, 0},
      {false, nullptr, "null", 3, "Ready: 3 files to ~/Exports", eu::Tone::dim, 0},
      {false, nullptr, R"({"state":"idle"})", 0, "Nothing is selected to export.", eu::Tone::dim, 0},
  };
  for (const Case& c : cases) {
    eu::ExportDialog d;
    d.waiting = c.waiting;
    // Null means no error, so the field is left unset rather than assigned from a null pointer.
    if (c.start_error) d.start_error = c.start_error;
    const eu::StatusLine line = eu::status_line(d, Json::parse(c.status), c.plan, "~/Exports");
    EXPECT_EQ(line.text, c.text) << c.status;
    EXPECT_EQ(line.tone, c.tone) << c.status;
    EXPECT_DOUBLE_EQ(line.progress, c.progress) << c.status;
  }
}

// Feeds the report one file's measurements at a time. An entry is 86 high when it has a line of
// advice and 68 without one, so height and advice must change together.
TEST(ExportDialogReport, EachWrittenFileGetsItsVerdict) {
  struct Case {
    const char* file;
    float height;
    const char* verdict;  // empty: none
    unsigned colour;
    const char* advice;
    unsigned level, peak;  // the loudness and true peak values' colours
  };
  const Case cases[] = {
      {R"({"target_lufs":-14,"integrated_lufs":-14.0,"true_peak_dbtp":-1.2,"ceiling_db":-1,"within_tolerance":true})",
       68, "on target  -14.0 LUFS, under -1.0 dBTP", 0x58b98a, "", 0x58b98a, 0x58b98a},
      {R"({"target_lufs":-9,"integrated_lufs":-9.4,"true_peak_dbtp":-1.0,"within_tolerance":true,
          "note":"this is as loud as the limiter takes this mix; within tolerance of the target"})",
       86, "0.4 LU under -9.0 LUFS, within tolerance", 0xd9b83c,
       "The limiter has no more loudness to give on this mix.", 0x58b98a, 0x58b98a},
      {R"({"target_lufs":-14,"integrated_lufs":-14.1,"true_peak_dbtp":-0.5,"ceiling_db":-1,"within_tolerance":false,
          "note":"the true peak is over the ceiling"})",
       86, "true peak is over the -1.0 dBTP ceiling", 0xe06a5e,
       "The encoder overshoots here. Lower the ceiling a little.", 0xe06a5e, 0xe06a5e},
      {R"({"target_lufs":-9,"integrated_lufs":-11.5,"true_peak_dbtp":-1.0,"ceiling_db":-1,"within_tolerance":false,
          "note":"could not reach the loudness target with a limiter alone — the mix may need level or compression first"})",
       86, "off target: 2.5 LU from -9.0 LUFS", 0xe06a5e,
       "The limiter ran out. The mix needs level or compression first.", 0xe06a5e, 0xe06a5e},
      // A delivery file without the engine's verdict: the values keep the text colour.
      {R"({"target_lufs":-14,"integrated_lufs":-14.0,"true_peak_dbtp":-0.5,"ceiling_db":-1,"note":"x"})", 86,
       "true peak is over the -1.0 dBTP ceiling", 0xe06a5e,
       "The limiter ran out. The mix needs level or compression first.", 0xd9dce1, 0xd9dce1},
      // Neither a verdict nor a note: no advice, so the short entry.
      {R"({"target_lufs":-14,"integrated_lufs":-14.0,"true_peak_dbtp":-1.2,"ceiling_db":-1})", 68,
       "off target: 0.0 LU from -14.0 LUFS", 0xe06a5e, "", 0xd9dce1, 0xd9dce1},
      {R"({"integrated_lufs":-12,"true_peak_dbtp":0.3,"level":"the mix's own level"})", 68, "", 0, "",
       0xd9dce1, 0xe06a5e},
      {R"({"integrated_lufs":-12,"true_peak_dbtp":-0.2,"level":"the mix's own level"})", 68, "", 0, "",
       0xd9dce1, 0x9aa0a9},
  };
  for (const Case& c : cases) {
    const Json f = Json::parse(c.file);
    const eu::ReportEntry e = eu::report_entry(f);
    // Packs a colour as 0xRRGGBB to compare with the table, for example 0x58, 0xb9 and 0x8a into
    // 0x58b98a. Each channel is widened to unsigned before it is shifted.
    const auto rgb = [](panels::theme::Color k) {
      return (unsigned{k.r} << 16) | (unsigned{k.g} << 8) | k.b;
    };
    EXPECT_EQ(rgb(e.level), c.level) << c.file;
    EXPECT_EQ(rgb(e.peak), c.peak) << c.file;
    EXPECT_EQ(e.height, c.height) << c.file;
    EXPECT_EQ(e.advice, c.advice) << c.file;
    // Files without a loudness target get no verdict. Their entry shows the "level" text as its
    // detail, and the loop moves on because there is no verdict to read below.
    if (*c.verdict == 0) {
      EXPECT_FALSE(e.verdict) << c.file;
      EXPECT_EQ(e.detail, "the mix's own level");
      continue;
    }
    // An assertion rather than an expectation, since the next lines dereference the verdict and
    // must not run when it is absent.
    ASSERT_TRUE(e.verdict) << c.file;
    EXPECT_EQ(e.verdict->first, c.verdict);
    const panels::theme::Color k = e.verdict->second;
    EXPECT_EQ((unsigned{k.r} << 16) | (unsigned{k.g} << 8) | k.b, c.colour) << c.file;
  }
  // Both a level as low as -100 and a missing measurement read as "silent", so a report lacking
  // the key still gives a usable text.
  EXPECT_EQ(eu::level_text(Json::parse(R"({"integrated_lufs":-100})"), "integrated_lufs"), "silent");
  EXPECT_EQ(eu::level_text(Json::object(), "true_peak_dbtp"), "silent");
  EXPECT_EQ(eu::level_text(Json::parse(R"({"true_peak_dbtp":1.5})"), "true_peak_dbtp"), "+1.5");
  // -0.01 rounds to zero at one decimal and must lose its minus sign, while a positive value such
  // as 1.5 gets an explicit plus.
  EXPECT_EQ(eu::level_text(Json::parse(R"({"true_peak_dbtp":-0.01})"), "true_peak_dbtp"), "0.0");
}

}  // namespace
