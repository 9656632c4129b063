/*
 * Reads the consent state each frame and draws a heading, a pill row and a note from it; a click
 * hands the negated value to save_sharing_choice, which stores it through the requests and reports
 * a failed save.
 */
#include "app/app/privacy_card.h"

#include "app/app/privacy_window.h"
#include "app/app/projects/library_cards.h"
#include "app/features/views/view_io.h"
#include "app/kit/app/consent.h"

namespace app::app {

void privacy_card(const views::ViewIo& io, float width) {
  const bool on = consent().sharing;
  projects_ui::card_heading("USAGE DATA");
  if (projects_ui::card_pill_row("lib_usage", on, "Share anonymous feature counts and crash locations", width)
          .clicked)
    save_sharing_choice(io.sink, requested_sharing_save(io.requests), !on, std::nullopt);
  projects_ui::card_note(
      "Never your audio, names, file paths, assistant requests or plugin names. Tembrix \xe2\x96\xb8 "
      "Privacy\xe2\x80\xa6 lists exactly what is sent.",
      width);
}

}  // namespace app::app
