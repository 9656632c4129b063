/*
 * Draws the automatic-check setting from one copy of the update view and turns clicks into
 * requests to the application. The pill changes the update state directly and hands the resulting
 * preferences on to be saved, while the button asks for a check.
 */
#include "app/app/cloud/updates_card.h"

#include <string>

#include "app/app/cloud/update_run.h"
#include "app/app/projects/library_cards.h"
#include "app/features/views/view_io.h"
#include "app/kit/widgets/buttons.h"
#include "engine/analytics/queue.h"
#include "engine/update/state.h"
#include "panels/widgets.h"

namespace app::cloud_ui {

void updates_card(const views::ViewIo& io, float width) {
  namespace tu = update;
  const std::optional<tu::UpdateView> view = tu::update_view();
  if (!view) return;
  projects_ui::card_heading("UPDATES");
  const projects_ui::PillRow row = projects_ui::card_pill_row("lib_updates", view->prefs.automatic,
                                                              "Check for updates automatically", width);
  // The width follows the label at size 11.5 with 20 to spare, so the button grows with its text
  // while its right edge stays on the row's.
  const float button_w = panels::widgets::text_width("Check Now", 11.5f) + 20;
  const float top = row.row.top + 1;
  if (widgets::btn("update_check_now", {row.row.right - button_w, top, row.row.right, top + 26}, "Check Now",
                   widgets::k_no_icon, widgets::ButtonStyle::secondary)
          .clicked)
    io.requests.check_updates_now();
  if (row.clicked) {
    // The new value is the opposite of the one drawn this frame. Saving needs both returned
    // preferences and a definite "not a test run"; an empty answer compares unequal to false and
    // saves nothing.
    if (const std::optional<tu::Prefs> prefs = tu::set_automatic_checks(!view->prefs.automatic);
        prefs && tu::updates_test_run() == false)
      io.requests.save_update_prefs(*prefs);
  }
  projects_ui::card_note("Once a day Tembrix asks " + update_host() +
                             " for the newest version number. Nothing about you or your projects is sent. "
                             "This is " +
                             std::string(analytics::build_version()) + ".",
                         width);
}

}  // namespace app::cloud_ui
