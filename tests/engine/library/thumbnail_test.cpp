#include "engine/library/thumbnail.h"

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

using nlohmann::json;

namespace {

using Channels = std::vector<std::vector<float>>;

model::Track track(model::TrackKind kind, std::vector<model::Clip> clips, std::string color = "#123456") {
  model::Track t;
  t.id = "t" + std::to_string(clips.size());
  t.kind = kind;
  t.color = std::move(color);
  t.clips = std::move(clips);
  return t;
}

model::Clip audio_clip(double start, double length, double offset = 0.0, double gain_db = 0.0) {
  model::Clip c = model::Clip::audio("a", "snd", start, length);
  c.offset = offset;
  c.gain_db = gain_db;
  return c;
}

model::Note note(std::uint8_t pitch, double start, double length) {
  model::Note n;
  n.pitch = pitch;
  n.start = start;
  n.length = length;
  return n;
}

// One audio clip over the project; its level columns from `channels` at 1000 Hz.
json columns_of(const model::Clip& clip, const Channels& channels, double project_end) {
  model::Project p;
  std::vector<model::Clip> clips{clip};
  if (project_end > clip.start + clip.length) {
    model::Clip tail = audio_clip(0.0, project_end);
    tail.muted = true;  // only stretches the project
    clips.push_back(tail);
  }
  p.tracks.push_back(track(model::TrackKind::audio, clips));
  library::DecodedAudio audio{{"snd", &channels}};
  json thumb = library::thumbnail(p, &audio, 1000.0);
  const json& c = thumb["lanes"][0]["clips"][0];
  return c.contains("p") ? c["p"] : json();
}

TEST(Thumbnail, LanesLengthAndMutedClips) {
  model::Project empty;
  json thumb = library::thumbnail(empty, nullptr, 48000.0);
  EXPECT_EQ(thumb.dump(), R"({"lanes":[],"length":0.0,"v":1})");

  model::Project p;
  model::Clip muted = audio_clip(4.0, 6.0);  // ends at 10 s: the project's end
  muted.muted = true;
  p.tracks.push_back(track(model::TrackKind::bus, {}));  // no lane
  p.tracks.push_back(track(model::TrackKind::audio, {}, "#ff0000"));
  p.tracks.push_back(track(model::TrackKind::audio, {audio_clip(0.0625, 2.0), muted}));
  p.tracks.push_back(track(model::TrackKind::bus, {muted}, "#00ff00"));  // a lane, no clips
  p.tracks.push_back(track(model::TrackKind::instrument, {model::Clip::midi("m", {}, 1.0, 1.0)}));
  thumb = library::thumbnail(p, nullptr, 48000.0);
  EXPECT_EQ(thumb["length"], 10.0);
  ASSERT_EQ(thumb["lanes"].size(), 4u);
  EXPECT_EQ(thumb["lanes"][0].dump(), R"({"clips":[],"color":"#ff0000","kind":"audio"})");
  // Start rounded to 0.001, halves away from zero; no audio given, so no columns.
  EXPECT_EQ(thumb["lanes"][1]["clips"].dump(), R"([{"l":2.0,"s":0.063}])");
  EXPECT_EQ(thumb["lanes"][2].dump(), R"({"clips":[],"color":"#00ff00","kind":"bus"})");
  EXPECT_EQ(thumb["lanes"][3]["clips"].dump(), R"([{"l":1.0,"n":[],"s":1.0}])");
  EXPECT_EQ(thumb["lanes"][3]["kind"], "instrument");
}

TEST(Thumbnail, LevelColumnCountsAndValues) {
  const Channels full(1, std::vector<float>(10000, 1.0f));       // 10 s at 1000 Hz
  const Channels quarter(1, std::vector<float>(10000, -0.25f));  // the absolute value counts
  const Channels silence(1, std::vector<float>(10000, 0.0f));
  struct Case {
    const char* what;
    model::Clip clip;
    const Channels* audio;
    double end;
    std::size_t count;
    int value;
  };
  const Case cases[] = {
      {"as long as the project", audio_clip(0, 10), &full, 10, 320, 255},
      {"a thousandth of it", audio_clip(0, 0.01), &full, 10, 1, 255},
      {"a third of it, rounded up", audio_clip(0, 1), &full, 3, 107, 255},
      {"peak 0.25", audio_clip(0, 10), &quarter, 10, 320, 127},
      {"gain -60 dB", audio_clip(0, 10, 0, -60), &full, 10, 320, 0},
      {"gain -61 dB", audio_clip(0, 10, 0, -61), &full, 10, 320, 0},
      {"gain +6 dB limited to full scale", audio_clip(0, 10, 0, 6), &quarter, 10, 320, 180},
      {"gain -20 dB", audio_clip(0, 10, 0, -20), &full, 10, 320, 80},
      {"endless gain over silence", audio_clip(0, 10, 0, INFINITY), &silence, 10, 320, 0},
  };
  for (const Case& c : cases) {
    json p = columns_of(c.clip, *c.audio, c.end);
    ASSERT_TRUE(p.is_array()) << c.what;
    EXPECT_EQ(p.size(), c.count) << c.what;
    EXPECT_EQ(p, json(std::vector<int>(c.count, c.value))) << c.what;
  }
}

TEST(Thumbnail, ColumnsFollowTheClipsOffsetAndEveryChannel) {
  // Silence for 2 s, then full scale for 2 s, on the left only; the right holds 0.25 throughout.
  Channels stereo(2, std::vector<float>(4000, 0.0f));
  for (std::size_t i = 2000; i < 4000; ++i) stereo[0][i] = 1.0f;
  for (float& s : stereo[1]) s = 0.25f;
  // The first 2 s: only the right channel sounds.
  EXPECT_EQ(columns_of(audio_clip(0, 2), stereo, 2), json(std::vector<int>(320, 127)));
  // Trimmed 2 s into the file: the loud part.
  EXPECT_EQ(columns_of(audio_clip(0, 2, 2.0), stereo, 2), json(std::vector<int>(320, 255)));
  // 1 s in, 2 s long, placed at 5 s of a 7 s project: 92 columns, the first half quiet.
  json p = columns_of(audio_clip(5, 2, 1.0), stereo, 7);
  ASSERT_EQ(p.size(), 92u);
  EXPECT_EQ(p[0], 127);
  EXPECT_EQ(p[45], 127);
  EXPECT_EQ(p[46], 255);
  EXPECT_EQ(p[91], 255);
  // Past the end of the audio the columns are 0.
  EXPECT_EQ(columns_of(audio_clip(0, 2, 5.0), stereo, 2), json(std::vector<int>(320, 0)));
  // A right channel shorter than the left is read only as far as it goes.
  const Channels ragged{std::vector<float>(1000, 0.5f), std::vector<float>(10, 1.0f)};
  json r = columns_of(audio_clip(0, 1), ragged, 1);
  EXPECT_EQ(r[0], 255);
  EXPECT_EQ(r[319], 180);
}

TEST(Thumbnail, ColumnsReadAbout96SamplesEach) {
  // One column of 10000 frames reads every 104th: a click between them is not seen.
  Channels clicks(1, std::vector<float>(10000, 0.0f));
  clicks[0][52] = 1.0f;
  EXPECT_EQ(columns_of(audio_clip(0, 10), clicks, 10000), json::array({0}));
  clicks[0][104] = 1.0f;
  EXPECT_EQ(columns_of(audio_clip(0, 10), clicks, 10000), json::array({255}));
}

TEST(Thumbnail, ColumnsOnlyWithTheClipsDecodedAudio) {
  const Channels full(1, std::vector<float>(1000, 1.0f));
  model::Project p;
  model::Clip no_asset = audio_clip(0, 1);
  no_asset.asset.reset();
  model::Clip other = audio_clip(0, 1);
  other.asset = "gone";
  p.tracks.push_back(track(model::TrackKind::audio, {audio_clip(0, 1), no_asset, other}));
  library::DecodedAudio audio{{"snd", &full}};
  json clips = library::thumbnail(p, &audio, 1000.0)["lanes"][0]["clips"];
  EXPECT_TRUE(clips[0].contains("p"));
  EXPECT_FALSE(clips[1].contains("p"));
  EXPECT_FALSE(clips[2].contains("p"));
  library::DecodedAudio none;
  EXPECT_FALSE(library::thumbnail(p, &none, 1000.0)["lanes"][0]["clips"][0].contains("p"));

  // A project whose clips all end at 0 s has no columns.
  model::Project zero;
  zero.tracks.push_back(track(model::TrackKind::audio, {audio_clip(0, 0)}));
  EXPECT_EQ(library::thumbnail(zero, &audio, 1000.0)["lanes"][0]["clips"].dump(), R"([{"l":0.0,"s":0.0}])");
}

TEST(Thumbnail, NotesInSecondsFromTheClipsStart) {
  model::Project p;
  p.bpm = 120.0;
  std::vector<model::Note> notes;
  for (int i = 0; i < 200; ++i) notes.push_back(note(static_cast<std::uint8_t>(i % 128), 1.0 + i, 1.0));
  p.tracks.push_back(track(model::TrackKind::instrument, {model::Clip::midi("m", notes, 2.0, 100.0)}));
  json n = library::thumbnail(p, nullptr, 48000.0)["lanes"][0]["clips"][0]["n"];
  ASSERT_EQ(n.size(), 160u);
  EXPECT_EQ(n[0].dump(), "[0.5,0.5,0]");
  EXPECT_EQ(n[159].dump(), "[80.0,0.5,31]");

  // With a tempo change the notes follow the map: 120 bpm for 4 beats (2 s), then 60 bpm.
  p.tempo.points = {{0.0, 120.0, false}, {4.0, 60.0, false}};
  p.tracks[0].clips[0] = model::Clip::midi("m", {note(64, 3.0, 2.0)}, 0.0, 10.0);
  n = library::thumbnail(p, nullptr, 48000.0)["lanes"][0]["clips"][0]["n"];
  EXPECT_EQ(n.dump(), "[[1.5,1.5,64]]");  // beat 3 at 1.5 s; beat 5 at 3 s
}

}  // namespace
