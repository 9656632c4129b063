#pragma once
// Device state records refuse a JSON object that names one key twice (a parsed value keeps
// only one of them, so the check runs on the text). Pure; any thread.

#include <string_view>

namespace dsp {

// True when some object in the JSON text names a key twice; false for text that does not
// parse at all (the caller's own parse reports that).
bool has_repeated_keys(std::string_view text);

}  // namespace dsp
