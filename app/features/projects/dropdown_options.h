#pragma once
// The list inside a dropdown's popup: one full-width selectable row per option, the current one
// drawn selected. Main thread, inside the open popup.

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace app::projects {

// A click stores the row's index in `picked`; the dropdown that opened the popup applies it and
// closes the popup. A current index outside the list selects no row; an empty list draws nothing.
void dropdown_options(std::span<const char* const> options, std::size_t current,
                      std::optional<std::size_t>& picked);

}  // namespace app::projects
