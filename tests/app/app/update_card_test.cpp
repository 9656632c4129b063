// The update card's texts and progress row by status, without a display.
#include "app/app/cloud/update_card.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

namespace tu = update;

TEST(UpdateCard, SizeTextsAndTheProgressRow) {
  // A size of 0 yields words instead of a number, and 400000 bytes reads as 1 MB because a real
  // download is not shown as 0 MB. A megabyte here is 1,000,000 bytes, so 98100000 gives 98.
  EXPECT_EQ(app::cloud_ui::download_size_text(0), "a short download");
  EXPECT_EQ(app::cloud_ui::download_size_text(400000), "1 MB download");
  EXPECT_EQ(app::cloud_ui::download_size_text(98100000), "98 MB download");
  struct Case {
    std::uint64_t done, size;
    bool verifying;
    app::cloud_ui::ProgressRow row;
  };
  // 41.3 of 98.1 MB is 0.421, shown as 42%. With size 0 there is nothing to divide by: the bar is
  // full once any bytes have arrived and empty before that. While verifying, "Downloaded" replaces
  // the byte counts.
  for (const Case& c :
       {Case{41300000, 98100000, false, {41300000.0f / 98100000, "41.3 MB of 98.1 MB", "42%"}},
        Case{150, 0, false, {1, "0.0 MB of 0.0 MB", "100%"}},
        Case{0, 0, false, {0, "0.0 MB of 0.0 MB", "0%"}},
        Case{98100000, 98100000, true, {1, "Downloaded", "100%"}}}) {
    // The byte count differs in every case, so it tells which one failed.
    SCOPED_TRACE(c.done);
    EXPECT_EQ(app::cloud_ui::progress_row(c.done, c.size, c.verifying), c.row);
  }
}

TEST(UpdateCard, TextsFollowTheStatus) {
  const tu::UpdateOffer offer = app::cloud_ui::sample_release_notes();
  // The copy carries one note more than the sample, and the view is expected to return just the
  // sample's own notes.
  tu::UpdateOffer many = offer;
  many.notes.push_back("A fourth note is not shown.");
  const auto available =
      app::cloud_ui::update_card_view(tu::status::Available{many}, "0.7.0", "host.test", false);
  EXPECT_EQ(available.title, "Tembrix 0.7.4 is available");
  EXPECT_EQ(available.subtitle, "You have 0.7.0  \u00b7  98 MB download");
  EXPECT_EQ(available.notes, offer.notes);
  EXPECT_FALSE(available.message);

  tu::DownloadProgress progress;
  EXPECT_EQ(
      app::cloud_ui::update_card_view(tu::status::Downloading{offer, progress}, "0.7.0", "host.test", false),
      (app::cloud_ui::UpdateCardView{"Downloading Tembrix 0.7.4", "", {}, std::nullopt}));
  // The flag is reached through a pointer, and setting it is enough to turn the title from
  // "Downloading" to "Checking".
  progress.verifying->store(true);
  EXPECT_EQ(
      app::cloud_ui::update_card_view(tu::status::Downloading{offer, progress}, "0.7.0", "host.test", false)
          .title,
      "Checking Tembrix 0.7.4");

  const tu::PreparedInstall swap{tu::PreparedInstall::Kind::SwapBundle, "/a", "/b"};
  EXPECT_EQ(
      app::cloud_ui::update_card_view(tu::status::Ready{offer, swap}, "0.7.0", "host.test", true).message,
      "It installs when you quit Tembrix, then Tembrix reopens.");
  // The reason given in the status leads the message; the fixed sentence after it names the host
  // passed in.
  const auto failed = app::cloud_ui::update_card_view(tu::status::Failed{"The download stopped.", offer},
                                                      "0.7.0", "host.test", false);
  EXPECT_EQ(failed.title, "The update didn't install");
  EXPECT_EQ(failed.message,
            "The download stopped. Nothing was changed; you can try again or download it from host.test.");
}

TEST(UpdateCard, NotesLinkAndTheSlideIn) {
  const std::string changelog = "https://host.test/changelog/";
  EXPECT_EQ(app::cloud_ui::notes_link("https://host.test/notes/1.0", "host.test", changelog),
            "https://host.test/notes/1.0");
  EXPECT_EQ(app::cloud_ui::notes_link("https://host.test:8443/notes", "host.test", changelog),
            "https://host.test:8443/notes");
  // Each of these falls back to the changelog: another host, plain http, host.test as a mere
  // prefix of a longer name, host.test as the user part before an @, and an empty link.
  for (const char* elsewhere :
       {"https://other.test/notes", "http://host.test/notes", "https://host.test.evil/x",
        "https://host.testx/", "https://host.test:1@other.test/x", ""})
    EXPECT_EQ(app::cloud_ui::notes_link(elsewhere, "host.test", changelog), changelog) << elsewhere;

  // 0.14 s to come in and as long to go; a frame time that is no number finishes at once.
  EXPECT_FLOAT_EQ(app::cloud_ui::card_anim(0, true, 0.07f), 0.5f);
  // 0.1 / 0.14 adds about 0.71, which would pass 1, so the result is clamped.
  EXPECT_FLOAT_EQ(app::cloud_ui::card_anim(0.5f, true, 0.1f), 1);
  EXPECT_FLOAT_EQ(app::cloud_ui::card_anim(1, false, 0.07f), 0.5f);
  EXPECT_FLOAT_EQ(app::cloud_ui::card_anim(0.2f, false, 0.1f), 0);
  EXPECT_FLOAT_EQ(app::cloud_ui::card_anim(0.2f, true, std::nanf("")), 1);
  EXPECT_FLOAT_EQ(app::cloud_ui::card_drop(0), 8);
  // The drop eases out rather than shrinking evenly: halfway it is 1, as 8 × 0.5³ gives, not 4.
  EXPECT_FLOAT_EQ(app::cloud_ui::card_drop(0.5f), 1);
  EXPECT_FLOAT_EQ(app::cloud_ui::card_drop(1), 0);
}

}  // namespace
