// The vocal notes editor: the tune-request merging, the key snapping and labels, the notes
// reply as read, and a pitch drag on a note through the raw-input hook, which sends one
// audio_tune with the note's edit (with strength and drift 0 on an untuned clip).
#include "app/features/editors/vocal_notes.h"

#include <gtest/gtest.h>

#include <numbers>
#include <vector>

#include "app/app/view_sink.h"
#include "engine/media/wav_writer.h"
#include "engine/model/project.h"
#include "panels/widgets.h"
#include "tests/app/headless_ui.h"
#include "tests/support/temp_dir.h"
#include "ui/view_calc/tune_payload.h"

namespace {

using Json = nlohmann::json;
namespace ed = app::editors;

// An audio track "Vox" playing one second of a 440 Hz tone, imported from a WAV in `dir`.
void add_tone_track(test_app::RecordedApp& a, const std::filesystem::path& dir) {
  std::vector<float> x(48000, 0.0f);
  for (std::size_t i = 0; i < x.size(); ++i)
    x[i] = static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 440 * i / 48000.0));
  const std::span<const float> ch[] = {x};
  ASSERT_TRUE(media::write_wav(dir / "a.wav", ch, 16, 48000));
  const std::string track = a.setup("track_add", {{"kind", "audio"}, {"name", "Vox"}})["id"];
  ASSERT_FALSE(a.setup("clip_import", {{"track", track}, {"path", (dir / "a.wav").string()}, {"start", 0.0}})
                   .contains("error"));
}

TEST(VocalNotesRules, MergingSnappingLabelsAndReplies) {
  const ed::TuneRequest a{"c",
                          ed::TuneAsk::tune,
                          "Strength",
                          {{"clip", "c"}, {"strength", 0.5}, {"notes", Json::array({{{"index", 1}}})}}};
  const ed::TuneRequest b{
      "c", ed::TuneAsk::tune, "Note pitch", {{"clip", "c"}, {"notes", Json::array({{{"index", 2}}})}}};
  const ed::TuneRequest m = ed::merge_tune_requests(a, b);
  EXPECT_EQ(m.args["strength"], 0.5);
  EXPECT_EQ(m.args["notes"].size(), 2u) << "two queued note edits join, the earlier first";
  EXPECT_EQ(m.args["notes"][0]["index"], 1);
  EXPECT_EQ(m.message, "Note pitch");
  const ed::TuneRequest reset{
      "c", ed::TuneAsk::tune, "Note edits reset", {{"clip", "c"}, {"reset_notes", true}}};
  EXPECT_FALSE(ed::merge_tune_requests(a, reset).args.contains("notes"));
  const ed::TuneRequest other{"d", ed::TuneAsk::tune, "Key", {{"clip", "d"}, {"key", "C"}}};
  EXPECT_EQ(ed::merge_tune_requests(a, other).clip, "d") << "another clip replaces";

  const std::vector<int> minor{0, 2, 3, 5, 7, 8, 10};
  EXPECT_FLOAT_EQ(ed::snap_pitch(9, minor, false, 70.4f), 71.0f)
      << "A minor has no A#: the nearest in-key note";
  EXPECT_FLOAT_EQ(ed::snap_pitch(9, minor, false, 70.0f), 69.0f) << "a tie goes to the lower note";
  EXPECT_FLOAT_EQ(ed::snap_pitch(9, minor, true, 70.437f), 70.44f);
  std::vector<int> chromatic(12);
  for (int i = 0; i < 12; ++i) chromatic[i] = i;
  EXPECT_FLOAT_EQ(ed::snap_pitch(0, chromatic, false, 61.6f), 62.0f);
  EXPECT_EQ(ed::note_label(69.12f), "A4 +12 \u00a2");
  EXPECT_EQ(ed::note_label(59.96f), "C4 \u22124 \u00a2");
  EXPECT_EQ(ed::note_label(60.002f), "C4 0 \u00a2");

  const ed::PitchNotes p = ed::parse_pitch_notes(
      {{"notes", Json::array({{{"start", 1.0},
                               {"end", 1.5},
                               {"sung_midi", 69},
                               {"curve", Json::array({69, nullptr})},
                               {"now", {{"start", 1.0}, {"end", 1.5}, {"midi", 69.5}}},
                               {"edit", {{"pitch", 70}, {"start_shift", 0.02}}}},
                              {{"index", 4u}, {"start", 2.0}, {"end", 2.5}, {"edit", {{"pitch", nullptr}}}},
                              {{"start", 3.0}, {"end", 3.5}},
                              7,
                              {{"index", 5}, {"now", Json::object()}}})},
       {"mean_abs_cents_from_key_note", 12}});
  // An element that is no object is no note; a signed index counts; an empty "now" reads 0.
  ASSERT_EQ(p.notes.size(), 4u);
  EXPECT_EQ(p.notes_found, 4u);
  EXPECT_EQ(p.notes[3].index, 5u);
  EXPECT_TRUE(p.notes[3].has_now);
  EXPECT_EQ(p.notes[3].now_midi, 0.0f);
  EXPECT_EQ(p.notes[0].index, 0u);
  EXPECT_EQ(p.notes[1].index, 4u);
  EXPECT_TRUE(p.notes[0].has_now);
  EXPECT_TRUE(std::isnan(p.notes[0].curve[1]));
  // A note's own edit comes with it: the pitch only when it is a number, shifts 0 when missing.
  ASSERT_TRUE(p.notes[0].edit);
  EXPECT_EQ(p.notes[0].edit->pitch, 70.0);
  EXPECT_DOUBLE_EQ(p.notes[0].edit->start_shift, 0.02);
  EXPECT_DOUBLE_EQ(p.notes[0].edit->end_shift, 0.0);
  ASSERT_TRUE(p.notes[1].edit);
  EXPECT_FALSE(p.notes[1].edit->pitch);
  EXPECT_FALSE(p.notes[2].edit);
  EXPECT_TRUE(ed::parse_pitch_notes(Json::object()).notes.empty());
}

// The editor over (0, 0)–(1200, 500) on the "Vox" clip, with its notes already read: A4 at
// 0.1–0.4 s and C5 at 0.5–0.9 s. Commands go to `sink`.
class NotesEditorRun {
 public:
  explicit NotesEditorRun(const char* dir_name) : dir_(dir_name) {
    add_tone_track(a_, dir_.path());
    clip = a_.app->project->tracks[0].clips[0];
    auto notes = std::make_shared<ed::PitchNotes>();
    notes->notes.resize(2);
    notes->notes[0].start = 0.1, notes->notes[0].end = 0.4, notes->notes[0].sung_midi = 69;
    notes->notes[1].start = 0.5, notes->notes[1].end = 0.9, notes->notes[1].sung_midi = 72,
    notes->notes[1].index = 1;
    notes->notes_found = 2;
    st.notes[clip.id].data = notes;
    st.notes[clip.id].loaded_json = app::notes::tune_state_json(clip);
  }
  void frame(app::shell::RawInput in) { frame(std::move(in), clip); }
  // A frame over `shown`, which may differ from the clip the notes were read for.
  void frame(app::shell::RawInput in, const model::Clip& shown) {
    ui_.frame(in, [&](const app::views::Area& area) {
      app::views::Area r = area;
      r.rect = {0, 0, 1200, 500};
      const app::views::Snapshot snap = app::app::snapshot_of(*a_.app);
      app::app::AppEngineReads reads(*a_.app);
      app::app::AppRequestSink requests(*a_.app);
      ed::vocal_notes_editor({snap, sink, reads, requests, a_.app->shared_views}, st, {}, selection, r,
                             a_.app->project->tracks[0], shown);
    });
  }

 private:
  test_support::TempDir dir_;
  test_app::RecordedApp a_;
  test_app::HeadlessUi ui_{1200, 500};

 public:
  model::Clip clip;
  ed::VocalNotesState st;
  test_app::RecordingSink sink;
  std::vector<std::size_t> selection;
};

TEST(VocalNotesEditor, APitchDragSendsOneNoteEdit) {
  NotesEditorRun run("tembrix-vocal-notes");
  ASSERT_FALSE(HasFatalFailure());
  ed::VocalNotesState& st = run.st;
  const model::Clip& clip = run.clip;
  auto frame = [&](app::shell::RawInput in) { run.frame(std::move(in)); };
  frame({{test_app::move(1190, 490)}});
  frame({{test_app::move(1190, 490)}});
  // The lane from x 54 and y 75; the view fitted the notes: find note 0's middle.
  const float x0 = 54 + static_cast<float>((0.25 - st.scroll) * st.zoom);
  const float y0 = 75 + (st.top_pitch - 69) * st.row_height;
  frame({{test_app::move(x0, y0)}});
  frame({{test_app::down(x0, y0)}});
  for (int i = 1; i <= 4; ++i)
    frame({{test_app::move(x0, y0 - st.row_height * 2 * static_cast<float>(i) / 4)}});
  frame({{test_app::up(x0, y0 - st.row_height * 2)}});
  ASSERT_EQ(run.sink.sent.size(), 1u);
  EXPECT_EQ(run.sink.sent[0].first, "audio_tune");
  const Json& args = run.sink.sent[0].second;
  EXPECT_EQ(args["clip"], clip.id);
  ASSERT_EQ(args["notes"].size(), 1u);
  EXPECT_EQ(args["notes"][0]["index"], 0);
  EXPECT_EQ(args["notes"][0]["pitch"], 71.0) << "two rows up in A minor: B4";
  EXPECT_EQ(args["strength"], 0.0);
  EXPECT_EQ(args["drift"], 0.0);
  EXPECT_EQ(run.selection, (std::vector<std::size_t>{0}));
  EXPECT_TRUE(st.in_flight);
}

// Trimming an edge of two selected neighbours: the edge stops at the other note, which stays
// where it is although it is selected too.
TEST(VocalNotesEditor, ATrimmedEdgeStopsAtASelectedNeighbour) {
  struct Case {
    const char* what;
    double edge;       // the pressed edge (seconds)
    float inside;      // which way into the note the press lies (points)
    float dx;          // the drag (points)
    std::size_t note;  // the note whose edge is checked
    const char* key;
    double expected;
  };
  const Case cases[] = {
      {"note 0's end stops at note 1's start", 0.4, -2, 150, 0, "end", 0.5},
      {"note 1's start stops at note 0's end", 0.5, 2, -150, 1, "start", 0.4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NotesEditorRun run("tembrix-vocal-notes-trim");
    ASSERT_FALSE(HasFatalFailure());
    ed::VocalNotesState& st = run.st;
    auto frame = [&](app::shell::RawInput in) { run.frame(std::move(in)); };
    frame({{test_app::move(1190, 490)}});
    frame({{test_app::move(1190, 490)}});
    run.selection = {0, 1};
    const float x = 54 + static_cast<float>((c.edge - st.scroll) * st.zoom) + c.inside;
    const float y = 75 + (st.top_pitch - (c.note == 0 ? 69 : 72)) * st.row_height;
    frame({{test_app::move(x, y)}});
    frame({{test_app::down(x, y)}});
    for (int i = 1; i <= 4; ++i) frame({{test_app::move(x + c.dx * static_cast<float>(i) / 4, y)}});
    frame({{test_app::up(x + c.dx, y)}});
    ASSERT_EQ(run.sink.sent.size(), 1u);
    EXPECT_EQ(run.sink.sent[0].second.value("notes", Json::array()).size(), 2u) << "both selected notes";
    const Json notes = run.sink.sent[0].second.value("notes", Json::array());
    bool found = false;
    for (const Json& e : notes)
      if (e.value("index", 99u) == c.note && e.contains(c.key)) {
        found = true;
        EXPECT_NEAR(e[c.key].get<double>(), c.expected, 1e-9);
      }
    EXPECT_TRUE(found) << notes.dump();
  }
}

// A setting dragged while its first render runs: the first value goes out at once, the later
// ones wait merged into one request that carries the last value.
TEST(VocalNotesEditor, ADraggedSettingSendsOneRequestAndQueuesTheRest) {
  NotesEditorRun run("tembrix-vocal-notes-drag");
  ASSERT_FALSE(HasFatalFailure());
  ed::VocalNotesState& st = run.st;
  test_app::RecordingSink& sink = run.sink;
  auto frame = [&](app::shell::RawInput in) { run.frame(std::move(in)); };
  // The Strength field: after its label at x 8, 58 wide, on the controls row (y 33..53).
  const float x = 8 + panels::widgets::text_width("Strength", 10.5f) + 4 + 29, y = 44;
  frame({{test_app::move(x, y)}});
  frame({{test_app::down(x, y)}});
  for (int i = 1; i <= 12; ++i) frame({{test_app::move(x - 2.0f * static_cast<float>(i), y)}});
  std::size_t tunes = 0;
  for (const auto& [name, args] : sink.sent) tunes += name == "audio_tune" ? 1 : 0;
  EXPECT_EQ(tunes, 1u) << "one request renders";
  ASSERT_TRUE(st.queued);
  frame({{test_app::up(x - 24, y)}});
  ASSERT_TRUE(st.queued);
  ASSERT_TRUE(st.queued->args.contains("strength"));
  EXPECT_LT(st.queued->args["strength"].get<double>(), sink.sent.back().second["strength"].get<double>())
      << "the waiting request holds the last, lower value";
  EXPECT_NEAR(st.pending_values.at("strength"), st.queued->args["strength"].get<double>(), 0.001);
}

// While the clip renders, the status pill at the lane's top right holds its text inset 6 points
// across and 3 up and down: 10.5 points of text make a pill 16.5 tall, from 9 below the lane's
// top (75).
TEST(VocalNotesEditor, TheRenderingPillFitsItsText) {
  NotesEditorRun run("tembrix-vocal-notes-pill");
  ASSERT_FALSE(HasFatalFailure());
  run.st.in_flight = run.clip.id;
  run.frame({});
  run.frame({});
  const std::uint32_t fill = IM_COL32(0x27, 0x2b, 0x30, 239);
  const float w = panels::widgets::text_width("Rendering\u2026", 10.5f) + 12;
  EXPECT_GT(test_app::painted_packed(fill, 1190 - w - 1, 83, 1191, 101), 0u);
  EXPECT_EQ(test_app::painted_packed(fill, 0, 101, 1200, 110), 0u) << "no taller than the text and its inset";
  EXPECT_EQ(test_app::painted_packed(fill, 0, 75, 1190 - w - 1, 110), 0u) << "no wider either";
}

// The notes read for a clip stand until the clip plays other audio: a gain change keeps them, a
// trimmed or moved clip asks for its notes again.
TEST(VocalNotesEditor, ATrimmedOrMovedClipIsReadAgain) {
  NotesEditorRun run("tembrix-vocal-notes-key");
  ASSERT_FALSE(HasFatalFailure());
  const model::Clip clip = run.clip;
  const ed::NotesEntry read = run.st.notes[clip.id];
  // Whether one frame of the editor over `shown`, with the notes read for `clip`, asks for notes.
  auto reads_again = [&](const model::Clip& shown) {
    run.st = ed::VocalNotesState{};
    run.st.notes[clip.id] = read;
    run.sink.sent.clear();
    run.frame({}, shown);
    for (const auto& [name, args] : run.sink.sent)
      if (name == "pitch_notes") return true;
    return false;
  };
  model::Clip louder = clip, trimmed = clip, moved = clip;
  louder.gain_db = -6;
  trimmed.offset = 0.2;
  trimmed.length = clip.length - 0.2;
  moved.start = clip.start + 1;
  EXPECT_FALSE(reads_again(clip));
  EXPECT_FALSE(reads_again(louder));
  EXPECT_TRUE(reads_again(trimmed));
  EXPECT_TRUE(reads_again(moved));
}

}  // namespace
