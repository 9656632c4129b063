#pragma once
// The update card: a small floating card at the lower right of the window that follows the
// self-update's status (an offer, its download, the verified download ready to install, a
// failure) and turns its buttons into the update state's operations. Main thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/update/state.h"

namespace app::app {
struct App;
}

namespace app::views {
struct ViewIo;
}

namespace app::cloud_ui {

enum class CardAction : std::uint8_t {
  Update,
  Later,
  Skip,
  OpenNotes,
  Cancel,
  Install,
  Dismiss,
  DownloadPage
};

// The card's texts for one frame.
struct UpdateCardView {
  std::string title;
  std::string subtitle;            // may be empty
  std::vector<std::string> notes;  // at most 3
  std::optional<std::string> message;
  bool operator==(const UpdateCardView&) const = default;
};

// "<n> MB download" (bytes ÷ 1,000,000, at least 1), or "a short download" for an unknown size.
std::string download_size_text(std::uint64_t bytes);
// The texts by status; `host` is the update host named in a failure, `pending` whether the
// ready install already waits for quit.
UpdateCardView update_card_view(const update::UpdateStatus& status, std::string_view running,
                                std::string_view host, bool pending);

// The download's progress row: the filled fraction and its two texts.
struct ProgressRow {
  float fraction = 0;
  std::string left, right;
  bool operator==(const ProgressRow&) const = default;
};
ProgressRow progress_row(std::uint64_t done, std::uint64_t size, bool verifying);

// The address "What's new" opens: the offer's notes address when it lies on the update site
// ("https://<host>/..." or "https://<host>:<port>/..."), else the changelog page.
std::string notes_link(std::string_view notes_url, std::string_view host, std::string_view changelog);

// The card's appearance: a value t that follows whether it is shown over 0.14 s (dt seconds a
// frame); the card is drawn while t > 0, lowered by card_drop(t) = 8 × (1 − t)³ points.
float card_anim(float t, bool shown, float dt);
float card_drop(float t);

// The offer the screenshot scenes show.
update::UpdateOffer sample_release_notes();
// Puts the update state into the status a screenshot scene names ("update", "update-ready",
// "update-failed", "update-progress", "update-checking"); other names change nothing.
void apply_update_fixture(std::string_view scene);

// The card's record between frames: its appearance (card_anim's t).
struct UpdateCardState {
  float anim = 0;
};
UpdateCardState& update_card_state(app::App& app);

// Draws the card while the status asks for it (never popping up during playback, hidden while
// recording) and has the application carry out the clicked action (`carry_out_card_action`).
void update_card_step(const views::ViewIo& io, UpdateCardState& state);
// What a clicked button does to the update state, on the status `view` the card showed. Test
// runs open no web page. The application's side: the download's repaints and the saved
// preferences need it.
void carry_out_card_action(app::App& app, CardAction action, const update::UpdateView& view);

}  // namespace app::cloud_ui
