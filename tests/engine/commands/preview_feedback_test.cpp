// note_preview (one held or released note reaching the preview queue, the project untouched)
// and feedback_send (a draft left for the Send Feedback form, nothing sent).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/commands/feedback_cmd.h"
#include "engine/commands/note_preview_cmd.h"
#include "engine/engine/io_shared.h"
#include "tests/engine/commands/harness.h"

namespace {

using cmdtest::json;

struct NotePreview : ::testing::Test {
  NotePreview() : h(commands::note_preview::command_list()) {}
  // This one track is reachable both by its name T0 and by its id trk_0, and the cases use both
  // forms.
  void SetUp() override { h.add_tracks(1); }
  // The queued events of the track in the engine's queue (taken as the renderer takes them).
  std::vector<dsp::MidiEvent> queued() {
    std::vector<dsp::MidiEvent> events;
    events.reserve(64);
    // Taking empties the queue, which is why each case can expect exactly one event.
    h.engine->shared().note_previews.take("trk_0", events);
    return events;
  }
  cmdtest::Harness h;
};

TEST_F(NotePreview, PressesAndReleasesWithClampedPitchAndVelocity) {
  struct Case {
    json args;
    int note, velocity;  // velocity 0: a release
    bool on;
  };
  // Pitch is held to 0 to 127 and the velocity of a press to 1 to 127. The lower bound matters
  // because MIDI reads a note-on with velocity 0 as a release. A velocity that is not whole, such
  // as 90.5, gives the default of 100, and an "on" that is no boolean counts as a press.
  const Case cases[] = {
      {{{"track", "T0"}, {"pitch", 60}}, 60, 100, true},
      {{{"track", "trk_0"}, {"pitch", 200}}, 127, 100, true},
      {{{"track", "T0"}, {"pitch", -5}}, 0, 100, true},
      {{{"track", "T0"}, {"pitch", 60}, {"velocity", 0}}, 60, 1, true},
      {{{"track", "T0"}, {"pitch", 60}, {"velocity", -3}}, 60, 1, true},
      {{{"track", "T0"}, {"pitch", 60}, {"velocity", 300}}, 60, 127, true},
      {{{"track", "T0"}, {"pitch", 60}, {"velocity", 90.5}}, 60, 100, true},
      {{{"track", "T0"}, {"pitch", 60}, {"on", "yes"}}, 60, 100, true},
      {{{"track", "T0"}, {"pitch", 64}, {"on", false}, {"velocity", 90}}, 64, 0, false},
  };
  const std::string before = h.text();
  const std::size_t undo = h.undo_depth();
  for (const Case& c : cases) {
    const json r = h.ok("note_preview", c.args);
    EXPECT_EQ(r, (json{{"pitch", c.note}, {"on", c.on}})) << c.args.dump();
    const std::vector<dsp::MidiEvent> events = queued();
    ASSERT_EQ(events.size(), 1u) << c.args.dump();
    // The mask drops the channel from the status byte. Both MIDI spellings of a release are
    // accepted: a note-off status, or a note-on with velocity 0.
    const bool off = (events[0].data[0] & 0xF0) == 0x80 || events[0].data[2] == 0;
    EXPECT_EQ(events[0].data[1], c.note) << c.args.dump();
    EXPECT_EQ(off, c.velocity == 0) << c.args.dump();
    if (c.velocity != 0) {
      EXPECT_EQ(events[0].data[2], c.velocity) << c.args.dump();
    }
  }
  EXPECT_EQ(h.text(), before);
  EXPECT_EQ(h.undo_depth(), undo);
}

TEST_F(NotePreview, RefusesWithoutTrackOrWholePitch) {
  EXPECT_EQ(h.err("note_preview", {{"pitch", 60}}), "track is required");
  EXPECT_EQ(h.err("note_preview", {{"track", 3}, {"pitch", 60}}), "track is required");
  // The track is resolved before the pitch is read.
  EXPECT_NE(h.err("note_preview", {{"track", "Nope"}}).find("no track 'Nope'"), std::string::npos);
  // Whole means an integer in the JSON itself, so 60.0 is refused as well. The large value is the
  // highest unsigned 64-bit number, which does not fit a signed one.
  for (const json& pitch : {json(60.0), json("60"), json(18446744073709551615ull), json()})
    EXPECT_EQ(h.err("note_preview", {{"track", "T0"}, {"pitch", pitch}}), "pitch is required")
        << pitch.dump();
  EXPECT_TRUE(queued().empty());
}

TEST(FeedbackSend, LeavesTheLastDraftForTheForm) {
  cmdtest::Harness h;
  engine::Engine& e = *h.engine;
  // Nothing is pending before the first send, so the drafts seen later come from the calls below.
  EXPECT_FALSE(commands::feedback::take_pending_draft(e));
  const json r =
      commands::feedback::feedback_send(e, {{"kind", "  IDEA "}, {"message", " I wish\r\nit looped\x7f "}})
          .value();
  EXPECT_EQ(r["kind"], "feature");
  EXPECT_EQ(r["sent"], false);
  EXPECT_EQ(r["ok"], true);
  // The first draft has not been taken yet, and this one replaces it rather than queueing behind
  // it.
  ASSERT_TRUE(commands::feedback::feedback_send(e, {{"kind", "bug"}, {"message", "It stopped \u00e9"}}));
  const auto draft = commands::feedback::take_pending_draft(e);
  ASSERT_TRUE(draft);
  EXPECT_EQ(draft->kind, "bug");
  EXPECT_EQ(draft->message, "It stopped \u00e9");
  // Taking a draft also clears it, so the form receives it once.
  EXPECT_FALSE(commands::feedback::take_pending_draft(e));
  // Tab and newline survive, while the carriage return, the control byte and U+0085, encoded as C2
  // 85, are dropped. The literal is split because a following "e" would otherwise be read as part
  // of the hex escape.
  EXPECT_EQ(commands::feedback::clean_message("a\tb\nc\rd\x01\xc2\x85"
                                              "e"),
            "a\tb\ncde");
}

TEST(FeedbackSend, RefusesBadKindsAndMessages) {
  cmdtest::Harness h;
  engine::Engine& e = *h.engine;
  // Exactly 5000 characters are still accepted. The text below has 4999 + 2 = 5001 characters in
  // 5003 bytes, and the refusal names 5001, so the limit counts characters and not bytes.
  const std::string max(5000, 'x');
  std::string over = std::string(4999, 'x') + "\u00e9\u00e9";  // 5001 characters, more bytes
  const struct {
    json args;
    std::string error;  // empty: accepted
  } cases[] = {
      {{{"kind", "question"}, {"message", "x"}}, "kind must be bug, feature or other"},
      {json::object(), "kind must be bug, feature or other"},
      {{{"kind", "other"}, {"message", " \r\n \r"}},
       "message is empty: write what the user wants to tell the developers"},
      {{{"kind", "other"}, {"message", over}}, "message is 5001 characters; keep it under 5000"},
      {{{"kind", "other"}, {"message", max}}, ""},
  };
  for (const auto& c : cases) {
    const auto r = commands::feedback::feedback_send(e, c.args);
    if (c.error.empty())
      EXPECT_TRUE(r) << c.args.dump().substr(0, 60);
    else
      EXPECT_EQ(r ? std::string() : r.error(), c.error) << c.args.dump().substr(0, 60);
  }
  // The cases share one engine and only the last is accepted, so the pending draft must be its
  // message.
  const auto draft = commands::feedback::take_pending_draft(e);
  ASSERT_TRUE(draft);
  EXPECT_EQ(draft->message.size(), 5000u);
}

}  // namespace
