#pragma once
// Device state records refuse a JSON object that names one key twice (a parsed value keeps
// only one of them, so the check runs on the text). Pure; any thread.

#include <initializer_list>
#include <string_view>

namespace dsp {

// True when a record of the JSON text names a key twice: the root object, or an object that
// is an element of the array under one of the root's `listed` keys. Every other object is the
// value of a key that no record knows and is skipped unchecked. False for text that does not
// parse at all (the caller's own parse reports that).
bool has_repeated_keys(std::string_view text, std::initializer_list<std::string_view> listed = {});

// True when the root object of the JSON text names `key` twice; other keys may repeat.
bool repeats_root_key(std::string_view text, std::string_view key);

}  // namespace dsp
