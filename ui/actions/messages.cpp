/*
 * Joins ready-made labels and error texts into one display string by plain concatenation; an empty
 * piece still leaves its separator in place.
 */
#include "ui/actions/messages.h"

#include "ui/actions/labels.h"

namespace app::app {

std::string midi_map_line(const model::Project& project, const model::MidiMap& map) {
  return midi_ui::target_label(project, map) + "  \u2190  " + midi_ui::cc_label(map);
}

std::string error_with_context(std::string_view context, std::string_view error) {
  std::string text(context);
  text += ": ";
  text += error;
  return text;
}

}  // namespace app::app
