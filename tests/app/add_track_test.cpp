
// The delete key on a selected track that is not among the picked ones removes that track
// and says so, with the way back.
TEST(ActionKeys, DeleteTrackRemovesTheSelectedTrackAndSaysSo) {
  test_app::RecordedApp a;
  const std::string keep = a.setup("track_create", {{"type", "audio"}})["id"];
  const std::string gone = a.setup("track_create", {{"type", "audio"}})["id"];
  a.app->selection.selected_track = gone;
  a.app->selection.selected_tracks = {keep};
  ASSERT_TRUE(app::shortcuts::run_action(*a.app, "delete_track"));
  const auto sent = a.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "track_remove");
  ASSERT_TRUE(a.apply(sent));
  ASSERT_EQ(a.app->project->tracks.size(), 1u);
  EXPECT_EQ(a.app->project->tracks[0].id, keep);
  ASSERT_TRUE(a.app->status);
  EXPECT_EQ(a.app->status->text,
            "Deleted 1 track  \u00b7  Undo (" + app::shortcuts::shortcut_text("undo") + ")");
  EXPECT_FALSE(a.app->status->error);
}
