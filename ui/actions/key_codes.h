#pragma once
// Key codes of raw input events: the window toolkit's codes, which are ASCII for the printable
// keys (letters in upper case).

namespace app::shell::key_codes {

inline constexpr int k_space = 32, k_comma = 44, k_minus = 45, k_period = 46, k_slash = 47, k_equal = 61,
                     k_escape = 256, k_enter = 257, k_tab = 258, k_backspace = 259, k_delete = 261,
                     k_right = 262, k_left = 263, k_down = 264, k_up = 265, k_page_up = 266,
                     k_page_down = 267, k_home = 268, k_end = 269, k_f1 = 290;

}  // namespace app::shell::key_codes
