// The projects list entry and the thumbnail reader: the date label, numbers of either JSON
// kind, the default lane colour, notes given without a pitch and elements of the wrong kind.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ui/projects_model/library_entry.h"
#include "ui/projects_model/thumbnail.h"

namespace {

namespace pj = app::projects_ui;
using nlohmann::json;

TEST(ProjectEntry, DateLabelNumbersAndThumbnail) {
  const auto label = [](const char* times) {
    json entry = json::parse(times);
    entry["modified_label"] = "M";
    entry["opened_label"] = "O";
    return pj::read_project_entry(entry).when_label;
  };
  EXPECT_EQ(label(R"({"modified":10,"opened":20})"), "O");
  EXPECT_EQ(label(R"({"modified":10,"opened":10})"), "M");
  EXPECT_EQ(label("{}"), "M");
  EXPECT_EQ(pj::read_project_entry(json::parse(R"({"bpm":120})")).bpm, 120);
  EXPECT_EQ(pj::read_project_entry(json::parse(R"({"bpm":120.0})")).bpm, 120);
  EXPECT_EQ(pj::read_project_entry(json::parse(R"({"tracks":-1})")).tracks, 0u);
  EXPECT_EQ(pj::read_project_entry(json::parse(R"({"tracks":3.0})")).tracks, 0u);
  EXPECT_FALSE(pj::read_project_entry(json::parse(R"({"missing":1})")).missing);
  EXPECT_FALSE(pj::read_project_entry(json::array()).thumbnail);
}

TEST(ProjectEntry, ThumbnailLanesClipsAndNotes) {
  const auto t = pj::read_thumbnail(json::parse(
      R"({"length":8,"lanes":[{"clips":[{"s":1,"l":2,"p":[12,0.5,"x",300,-3],"n":[[0.5,0.25],[1,1,64],[2,1,"hi"],[3,1,300],[4,1,-5]]}]}]})"));
  ASSERT_TRUE(t);
  ASSERT_EQ(t->lanes.size(), 1u);
  EXPECT_EQ(t->lanes[0].color, panels::theme::hex("#5b8def"));
  const auto& clip = t->lanes[0].clips.at(0);
  // A peak keeps its lowest byte (300 reads 44); a fraction, a text or a negative number reads 0.
  EXPECT_EQ(clip.peaks, (std::vector<std::uint8_t>{12, 0, 0, 44, 0}));
  ASSERT_EQ(clip.notes.size(), 5u);
  EXPECT_EQ(clip.notes[0].pitch, 60);  // a note without a pitch sits in the middle
  EXPECT_FLOAT_EQ(clip.notes[0].length, 0.25f);
  EXPECT_EQ(clip.notes[1].pitch, 64);
  EXPECT_EQ(clip.notes[2].pitch, 60);
  EXPECT_EQ(clip.notes[3].pitch, 44);
  EXPECT_EQ(clip.notes[4].pitch, 60);
  // Elements that are no objects, and notes short of elements, read with their defaults.
  const auto odd =
      pj::read_thumbnail(json::parse(R"({"lanes":[3,{"color":5,"clips":[null,{"s":1,"n":[[0.5],[]]}]}]})"));
  ASSERT_TRUE(odd);
  ASSERT_EQ(odd->lanes.size(), 2u);
  EXPECT_EQ(odd->lanes[0].color, panels::theme::hex("#5b8def"));
  EXPECT_TRUE(odd->lanes[0].clips.empty());
  EXPECT_EQ(odd->lanes[1].color, panels::theme::hex("#5b8def"));
  ASSERT_EQ(odd->lanes[1].clips.size(), 2u);
  EXPECT_EQ(odd->lanes[1].clips[0].start, 0);
  EXPECT_EQ(odd->lanes[1].clips[0].length, 0);
  EXPECT_EQ(odd->lanes[1].clips[1].start, 1);
  const auto& short_notes = odd->lanes[1].clips[1].notes;
  ASSERT_EQ(short_notes.size(), 2u);
  EXPECT_FLOAT_EQ(short_notes[0].start, 0.5f);
  EXPECT_EQ(short_notes[0].length, 0);
  EXPECT_EQ(short_notes[0].pitch, 60);
  EXPECT_EQ(short_notes[1].start, 0);
  EXPECT_EQ(short_notes[1].pitch, 60);
  const auto none = pj::read_thumbnail(json::parse(R"({"lanes":7})"));
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->lanes.empty());
  EXPECT_EQ(none->length, 0);
}

}  // namespace
