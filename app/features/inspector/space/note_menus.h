#pragma once
// Note-value menus for the clip editors' drop-down lists and the dot rows of the chat and
// voice settings panels. Main thread, inside a frame (the menus inside an open list).

#include <span>
#include <string>
#include <string_view>

#include "panels/theme.h"

namespace app::inspector::space {

// The rows of the two menus, in order.
std::span<const std::string_view> note_values() noexcept;
std::span<const std::string_view> grid_values() noexcept;
// The index of the row ticked for a current choice, or rows.size() when none is.
std::size_t ticked_row(std::span<const std::string_view> rows, std::string_view current) noexcept;

// One check row per value, ticked when it is the current choice; a click makes its text the
// current choice. True when the choice changed.
bool note_value_menu(std::string& current);
bool grid_value_menu(std::string& current);

// A dot and a label in the enclosing row: flagged in red (#e06a5e), else grey; and a dot of a
// given colour before a label that turns red with it.
void dot_label_row(bool flagged, std::string_view label);
void dot_status_row(::panels::theme::Color dot, std::string_view label);

}  // namespace app::inspector::space
