/*
 * Checks how written times, lengths and section names turn into seconds, on small projects built
 * in memory. The `song` helper sets tempo, signature and, through one clip, the song's end;
 * `add_marker` gives it named sections. The tests then pass a project and a text to the parser and
 * compare the seconds or the error text, which is part of what is promised. At 120 beats a minute
 * a quarter note lasts 0.5 s and a 4/4 bar 2 s, and the expected numbers follow from that. The
 * last test checks the bar arithmetic directly, with a change of signature.
 */
#include "engine/automation/time_language.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/model/project.h"

namespace {

using automation::Marker;

// A project at `bpm` in `num`/`den` whose last clip ends at `end` seconds.
model::Project song(double bpm, std::uint32_t num, std::uint32_t den, double end = 0) {
  model::Project p = model::Project::new_("t", 48000);
  p.bpm = bpm;
  p.time_sig = {num, den};
  p.tracks.push_back(model::Track::new_(model::TrackKind::audio, "A", 0));
  // The clip alone decides where "end" lies. With `end` at 0 the track stays empty.
  if (end > 0) p.tracks[0].clips.push_back(model::Clip::audio("c", "a", 0, end));
  return p;
}

void add_marker(model::Project& p, std::string name, double time, double length = 0) {
  // The id keeps the capitals and spaces of the name, so "mk_Verse 2" can be looked up as it is. A
  // length of 0 leaves the section's end to be found from what follows it.
  p.markers.push_back(Marker{"mk_" + name, name, time, length, ""});
}

TEST(TimeLanguage, ReadsTimes) {
  model::Project p = song(120, 4, 4, 60);
  struct Case {
    const char* text;
    double want;
  };
  // Bars and beats count from 1: bar 17 starts after 16 bars, at 32 s, beat 3 adds 1 s, and a
  // third number counts sixteenths, 0.125 s each. So "12.5" is bar 12, beat 5, at 24 s, and needs
  // an "s" to mean seconds. "beat 8" alone is instead eight beats from the start, 4 s. In "bar
  // 17.5 beat 1" the beat is given separately, so .5 is half a bar.
  const Case cases[] = {
      {"17", 32},
      {"17.3", 33},
      {"17.3.2", 33.125},
      {"12.5", 24},
      {"12.5s", 12.5},
      {"12.5 sec", 12.5},
      {"250ms", 0.25},
      {"0s", 0},
      {"-3s", 0},
      {"1:23.5", 83.5},
      {"start", 0},
      {"TOP", 0},
      {"the end", 60},
      {"bar 17", 32},
      {"bar 17 beat 3", 33},
      {"bars 9", 16},
      {"bar 17.3", 33},
      {"bar 0", 0},
      {"beat 8", 4},
      {"end - 8 bars", 44},
      {"end - 8 bars + 2 beats", 45},
      {"  bar 3  ", 4},
      {"bar 17.5 beat 1", 33},
      // "nan" reads as a number, but a time that is not one starts at 0.
      {"nan:0", 0},
      {"1:nan", 0},
      {"bar nan", 0},
      {"bar 3 beat nan", 4},
      {"beat nan", 0},
      // White space is Unicode's, a no-break space included.
      {"\u00a0bar 3\u00a0", 4},
      {"12.5\u00a0s", 12.5},
      // Beyond a double's range a number still reads, as zero or infinity.
      {"1e-400s", 0},
  };
  for (const Case& c : cases) {
    auto t = automation::parse_time(p, c.text);
    ASSERT_TRUE(t) << c.text << ": " << t.error();
    EXPECT_NEAR(*t, c.want, 1e-9) << c.text;
  }
  // Four hundred nines exceed a double's range, yet the text must still read as some very late
  // time and not as an error.
  auto far = automation::parse_time(p, std::string(400, '9'));
  ASSERT_TRUE(far);
  EXPECT_GT(*far, 1e9);
  EXPECT_EQ(*automation::parse_time(p, "1e400s"), HUGE_VAL);
  // A song shorter than the length subtracted clamps at 0.
  model::Project short_song = song(120, 4, 4, 10);
  EXPECT_EQ(*automation::parse_time(short_song, "end - 8 bars"), 0);
  // 6/8: bar 3 starts at quarter note 6, beat 2 adds an eighth.
  EXPECT_NEAR(*automation::parse_time(song(120, 6, 8), "bar 3 beat 2"), 3.25, 1e-12);
}

TEST(TimeLanguage, RefusesWhatItCannotRead) {
  model::Project p = song(120, 4, 4, 60);
  struct Case {
    const char* text;
    std::string want;
  };
  // A bare number that cannot be a bar, such as 0 or -3, is refused with suggestions, while "17"
  // is read as a bar. Two colons make a timecode, whereas "1:23.5" with one is minutes and
  // seconds. The messages quote the text as it was typed, outer spaces included.
  const Case cases[] = {
      {"0", "'0' as text is ambiguous — give seconds as a number (or \"0s\"), bars as \"bar 0\""},
      {"-3", "'-3' as text is ambiguous — give seconds as a number (or \"-3s\"), bars as \"bar -3\""},
      {"1e400",
       "'1e400' as text is ambiguous — give seconds as a number (or \"1e400s\"), bars as \"bar 1e400\""},
      {"bar x", "cannot read the bar in 'bar x' — use \"bar 17\", \"bar 17 beat 3\" or \"17.3\""},
      {"bar 3 beat y", "cannot read the beat in 'bar 3 beat y'"},
      {"beats 8", "cannot read the beat in 'beats 8'"},
      {"1:2:3", "'1:2:3' is a timecode, and timecodes need a video in the project (video_import)"},
      {" 1:2:3 ", "' 1:2:3 ' is a timecode, and timecodes need a video in the project (video_import)"},
      {"chorus",
       "cannot read the time 'chorus': the project has no markers yet — add them with marker_add, or run "
       "sections_suggest to find the sections from the arrangement. Times are seconds as a number (or "
       "\"12.5s\"), "
       "bars as \"17\", \"17.3\", \"bar 17\", \"bar 17 beat 3\", then \"end\", \"end - 8 bars\" or a section "
       "name"},
  };
  for (const Case& c : cases) {
    auto t = automation::parse_time(p, c.text);
    ASSERT_FALSE(t) << c.text;
    EXPECT_EQ(t.error(), c.want);
  }
  // The rate in a timecode error is given to the millisecond, whatever its digits.
  model::Project filmed = song(120, 4, 4, 60);
  // With a video present the parser gets as far as the frame count. Frame 9999 is refused because
  // a second holds only about 1234 frames at this rate.
  filmed.video.emplace();
  filmed.video->path = "v.mp4";
  filmed.video->fps = 1234.5678;
  filmed.video->duration = 10;
  auto wrong = automation::parse_time(filmed, "00:00:00:9999");
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error(), "'00:00:00:9999' is not a timecode at 1234.568 fps");
  // A long run of operators is refused quickly rather than explored without end.
  std::string hyphens = "x";
  // Each hyphen might be a minus or part of a name, so following both readings at every one would
  // double the work 200 times over.
  for (int i = 0; i < 200; ++i) hyphens += "-1";
  EXPECT_FALSE(automation::parse_time(p, hyphens));
}

// A length needs a start time because bars can differ in length along the song. The result is the
// distance in seconds from that start and may be negative.
TEST(TimeLanguage, Lengths) {
  model::Project p = song(120, 6, 8);
  EXPECT_NEAR(*automation::duration_from(p, 0, "2 beats"), 0.5, 1e-12);  // two eighths
  model::Project four = song(120, 4, 4);
  EXPECT_NEAR(*automation::duration_from(four, 9, "-1 bar"), -2,
              1e-12);  // middle of bar 5 to middle of bar 4
  EXPECT_NEAR(*automation::duration_from(four, 0, "1.5s"), 1.5, 1e-12);
  EXPECT_NEAR(*automation::duration_from(four, 0, "250 ms"), 0.25, 1e-12);
  // A bare number is seconds here, while the same text given as a time would be bar 7.
  EXPECT_NEAR(*automation::duration_from(four, 3, "7"), 7, 1e-12);
  EXPECT_NEAR(*automation::duration_from(four, 0, "2\u00a0beats"), 1, 1e-12);
  // Each bar keeps the length of its own signature.
  four.tempo.sigs = {{{3, 4}, 2}};
  // The first two bars are 4/4 and the third is 3/4: 2 + 2 + 1.5 = 5.5 s.
  EXPECT_NEAR(*automation::duration_from(four, 0, "3 bars"), 5.5, 1e-12);
  // A number with an unknown unit and a text without a readable number get different messages, so
  // the user learns which half was wrong.
  EXPECT_EQ(automation::duration_from(four, 0, "8 furlongs").error(),
            "unknown length unit 'furlongs' — use bars, beats, s or ms");
  EXPECT_EQ(automation::duration_from(four, 0, "eight bars").error(),
            "cannot read the length 'eight bars' — use e.g. \"8 bars\", \"2 beats\", \"1.5s\"");
}

TEST(TimeLanguage, Sections) {
  model::Project p = song(120, 4, 4, 100);
  add_marker(p, "Verse 1", 0);
  add_marker(p, "Chorus 1", 20);
  add_marker(p, "Verse 2", 40);
  add_marker(p, "Chorus 2", 60);
  // Added last although it starts before "Chorus 2"; the messages below list markers by time, not
  // by insertion. It is also not counted among the sections called "chorus".
  add_marker(p, "Pre-Chorus", 50, 4);
  EXPECT_EQ(automation::find_section(p, "last chorus")->name, "Chorus 2");
  EXPECT_EQ(automation::find_section(p, "chorus 2")->name, "Chorus 2");
  EXPECT_EQ(automation::find_section(p, "the first verse")->name, "Verse 1");
  EXPECT_EQ(automation::find_section(p, "mk_Verse 2")->name, "Verse 2");
  EXPECT_EQ(
      automation::find_section(p, "chorus").error(),
      "there are 2 sections called 'chorus' — say which (\"first chorus\", \"last chorus\", \"chorus 2\"). "
      "Markers: Verse 1 (0.0s), Chorus 1 (20.0s), Verse 2 (40.0s), Pre-Chorus (50.0s), Chorus 2 (60.0s)");
  EXPECT_EQ(automation::find_section(p, "third chorus").error(),
            "there are only 2 sections called 'chorus'. Markers: Verse 1 (0.0s), Chorus 1 (20.0s), Verse 2 "
            "(40.0s), "
            "Pre-Chorus (50.0s), Chorus 2 (60.0s)");
  // Its own length decides where this section ends, 50 + 4 = 54.
  EXPECT_EQ(*automation::parse_time(p, "pre-chorus"), 50);  // a hyphen in a name is no arithmetic
  EXPECT_EQ(*automation::parse_time(p, "pre-chorus end"), 54);
  EXPECT_EQ(*automation::parse_time(p, "chorus 2 - 1 bar"), 58);
  // No marker follows, so the section runs to the song's end at 100. "Verse 1" has no length
  // either but has a successor, so it ends where "Chorus 1" starts, at 20.
  EXPECT_EQ(*automation::parse_time(p, "last chorus end"), 100);
  EXPECT_EQ(*automation::parse_time(p, "verse 2 start"), 40);
  EXPECT_EQ(*automation::parse_time(p, "verse 1 end"), 20);
  // The section name of a time text is read lower-cased, and so is quoted.
  EXPECT_EQ(*automation::parse_time(p, "Verse 1 END"), 20);
  EXPECT_EQ(automation::parse_time(p, "Bridge End").error(),
            "no section called 'bridge'. Markers: Verse 1 (0.0s), Chorus 1 (20.0s), Verse 2 (40.0s), "
            "Pre-Chorus (50.0s), Chorus 2 (60.0s)");
  // The two edges report differently: an unknown name with "end" gives the section error alone,
  // while "start" puts it inside the general message, which quotes the text as typed.
  EXPECT_TRUE(automation::parse_time(p, "Bridge Start")
                  .error()
                  .starts_with("cannot read the time 'Bridge Start': no section called 'bridge'. Markers: "));
}

TEST(TimeLanguage, BarHelpers) {
  model::Project p = song(120, 4, 4);
  p.tempo.sigs = {{{3, 4}, 2}};
  // Two 4/4 bars take 4 s, so bar 3 starts at 4 and its second beat is at 4.5. Bar 0 and a NaN
  // both give the start of the song.
  EXPECT_NEAR(automation::bar_time(p, 3, 2), 4.5, 1e-12);
  EXPECT_NEAR(automation::bar_time(p, 0, 1), 0, 1e-12);
  EXPECT_EQ(automation::bar_time(p, std::nan(""), 1), 0);
  EXPECT_EQ(automation::bar_beat(p, std::nan("")).bar, 1);
  // 4.75 is 0.75 s into bar 3, or one and a half beats, and beats count from 1, hence 2.5.
  const automation::BarBeat bb = automation::bar_beat(p, 4.75);
  EXPECT_EQ(bb.bar, 3);
  EXPECT_EQ(bb.beat, 2.5);
  // Second 5 falls in bar 3, which lasts three quarters; second 1 is still in a 4/4 bar.
  EXPECT_NEAR(automation::bar_len_at(p, 5), 1.5, 1e-12);
  EXPECT_NEAR(automation::bar_len_at(p, 1), 2, 1e-12);
}

}  // namespace
