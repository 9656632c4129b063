#pragma once
// The what's-new card: six short notes on what changed, shown from Help › What's New and
// dismissed with "Got it", which is remembered in the UX state. Main thread.

#include <array>
#include <string_view>

#include "panels/geometry.h"

namespace app::app {
struct App;
}
namespace app::views {
struct ViewIo;
}

namespace app::sounds_ui {

struct NewsItem {
  std::string_view title, text;
};
const std::array<NewsItem, 6>& news_items();

// The action "whats_new": shows or hides the card; news seen is left as it was.
void toggle_whats_new(app::App& app);
bool whats_new_shown(app::App& app);

// Every frame: slides the card in or out over 0.14 s, following the shared switch
// (`io.shared.news`), and handles "Got it" (news seen, through the requests).
void whats_new_step(const views::ViewIo& io);
// The card in its 380 × 408 area.
void whats_new_cards(const views::ViewIo& io, panels::Rect area);

}  // namespace app::sounds_ui
