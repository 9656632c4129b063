#pragma once
// Splitting user text into words at Unicode white space (tab, line breaks, space, U+0085,
// U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000), for preset
// searches and the step-pattern language. Any thread.

#include <string>
#include <string_view>
#include <vector>

namespace dsp {

// The pieces between runs of white space, empty pieces dropped; views into `text`.
std::vector<std::string_view> white_split(std::string_view text);

// The same pieces, each in its full Unicode lower case ("ÉTÉ" gives "été").
std::vector<std::string> lowercase_words(std::string_view text);

}  // namespace dsp
